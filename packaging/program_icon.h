// The programs' window icon, named as in the hicolor icon theme, and the icon theme itself.
#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// From the icon theme when the program is installed where the desktop looks; else the PNG
// sizes beside the program: <prefix>/share/icons/hicolor/ of its own install, or the build's
// packaging/icons/ when it runs from the build tree.
inline QIcon ProgramIcon(const QString &name)
{
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList bases = {programFolder + QStringLiteral("/../share/icons/hicolor/"),
                               programFolder + QStringLiteral("/../packaging/icons/")};
    for (const QString &base : bases) {
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QString file = base + QStringLiteral("%1x%1/apps/").arg(size) + name + QStringLiteral(".png");
            if (QFileInfo::exists(file))
                icon.addFile(file, QSize(size, size));
        }
        if (!icon.isNull())
            break;
    }
    return icon;
}

// Without a desktop that names an icon theme (a bare X server, a window manager alone) Qt finds
// no themed icon at all; Adwaita, which the package depends on, fills in then. Some platforms
// (offscreen) search no icon folder of the system: the XDG data folders' icons are added.
inline void UseIconThemeWhenNoneIsSet()
{
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = folder + QStringLiteral("/icons");
        if (!paths.contains(icons) && QFileInfo(icons).isDir())
            paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString name = QIcon::themeName();
    if (name.isEmpty() || name == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}
