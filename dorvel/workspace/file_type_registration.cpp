// File type registration in the user's XDG files.
#include "file_type_registration.h"

#include "atomic_file.h"
#include "settings_ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace dorvel::workspace {

namespace {

constexpr const char *DefaultsSection = "Default Applications";
constexpr const char *EntrySection = "Desktop Entry";
// The types bound to the program: our own, which the per-extension packages define, and the
// shared type of SQLite databases, which the installed MIME definition (and the system's)
// gives to the same files; each with the desktop entry's key that remembers the default it
// replaced ("" when there was none).
struct TBoundType {
    const char *type;
    const char *previousKey;
};
const QList<TBoundType> &boundTypes()
{
    static const QList<TBoundType> types = {
        {TFileTypeRegistration::MimeType, "X-Ostrel-Previous-Default"},
        {TFileTypeRegistration::SharedMimeType, "X-Ostrel-Previous-Default-Shared"},
    };
    return types;
}

QString envFolder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : fallback;
}

// A desktop entry's Exec value for a program: quoted as the desktop entry format asks.
QString execLine(const QString &program)
{
    QString quoted = program;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    quoted.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    return QStringLiteral("\"%1\" %f").arg(quoted);
}

// The program of an Exec value: the first argument, quotes and escapes removed.
QString execProgram(const QString &exec)
{
    QString program;
    const QString text = exec.trimmed();
    if (text.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                program += text.at(++i);
                continue;
            }
            if (c == QLatin1Char('"'))
                break;
            program += c;
        }
        return program;
    }
    return text.section(QLatin1Char(' '), 0, 0);
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

TFileTypeRegistration::TFileTypeRegistration(const QString &programPath, const QString &dataHome, const QString &configHome)
    : FProgramPath(programPath), FDataHome(dataHome), FConfigHome(configHome)
{
}

TFileTypeRegistration TFileTypeRegistration::ForCurrentUser(const QString &programPath)
{
    const QString home = QDir::homePath();
    return TFileTypeRegistration(programPath, envFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share")),
                                 envFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config")));
}

QString TFileTypeRegistration::normalized(const QString &extension)
{
    QString plain = extension;
    plain.remove(QLatin1Char('.'));
    return plain.toLower();
}

QString TFileTypeRegistration::DesktopFilePath() const
{
    return FDataHome + QStringLiteral("/applications/") + QLatin1String(DesktopFileName);
}

QString TFileTypeRegistration::PackagePath(const QString &extension) const
{
    return FDataHome + QStringLiteral("/mime/packages/ostrel-dorvel-%1.xml").arg(normalized(extension));
}

QString TFileTypeRegistration::MimeAppsPath() const
{
    return FConfigHome + QStringLiteral("/mimeapps.list");
}

bool TFileTypeRegistration::IsRegistered() const
{
    const TSettingsIni entry(DesktopFilePath());
    const QString program = execProgram(entry.ReadString(QLatin1String(EntrySection), QStringLiteral("Exec"), QString()));
    if (program.isEmpty())
        return false;
    return QFileInfo(program).absoluteFilePath() == QFileInfo(FProgramPath).absoluteFilePath();
}

bool TFileTypeRegistration::Register(const QString &extension)
{
    const QString ext = normalized(extension);
    if (ext.isEmpty())
        return false;
    const QString package = QStringLiteral(
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                "  <mime-type type=\"%1\">\n"
                                "    <comment>SQLite database</comment>\n"
                                "    <glob pattern=\"*.%2\"/>\n"
                                "  </mime-type>\n"
                                "</mime-info>\n")
                                .arg(QLatin1String(MimeType), xmlEscaped(ext));
    bool ok = WriteFileAtomically(PackagePath(ext), package.toUtf8());

    TSettingsIni mimeApps(MimeAppsPath());
    const QString section = QLatin1String(DefaultsSection);
    TSettingsIni entry(DesktopFilePath());
    const QString entrySection = QLatin1String(EntrySection);
    // The default each type had is kept once, from the first registration, so unregistering
    // gives back what the user had.
    const bool hadEntry = entry.SectionExists(entrySection);
    QStringList previous;
    for (const TBoundType &bound : boundTypes()) {
        const QString current = mimeApps.ReadString(section, QLatin1String(bound.type), QString());
        previous << (hadEntry ? entry.ReadString(entrySection, QLatin1String(bound.previousKey), QString())
                              : (current == QLatin1String(DesktopFileName) ? QString() : current));
    }
    entry.EraseSection(entrySection);
    entry.WriteString(entrySection, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.WriteString(entrySection, QStringLiteral("Name"), QStringLiteral("Ostrel Dorvel"));
    entry.WriteString(entrySection, QStringLiteral("Comment"), QStringLiteral("SQLite database"));
    entry.WriteString(entrySection, QStringLiteral("Exec"), execLine(FProgramPath));
    entry.WriteString(entrySection, QStringLiteral("Icon"), QStringLiteral("ostrel-dorvel"));
    entry.WriteString(entrySection, QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.WriteString(entrySection, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    QString types;
    for (const TBoundType &bound : boundTypes())
        types += QLatin1String(bound.type) + QLatin1Char(';');
    entry.WriteString(entrySection, QStringLiteral("MimeType"), types);
    for (qsizetype i = 0; i < boundTypes().size(); ++i)
        entry.WriteString(entrySection, QLatin1String(boundTypes()[i].previousKey), previous[i]);
    ok = entry.UpdateFile() && ok;

    for (const TBoundType &bound : boundTypes())
        mimeApps.WriteString(section, QLatin1String(bound.type), QLatin1String(DesktopFileName));
    ok = mimeApps.UpdateFile() && ok;
    refreshMimeDatabase();
    return ok;
}

bool TFileTypeRegistration::Unregister(const QString &extension)
{
    (void)extension; // one extension takes the shared binding with it
    bool ok = true;
    QStringList previous;
    bool hadEntry = false;
    {
        const TSettingsIni entry(DesktopFilePath());
        hadEntry = entry.SectionExists(QLatin1String(EntrySection));
        for (const TBoundType &bound : boundTypes())
            previous << entry.ReadString(QLatin1String(EntrySection), QLatin1String(bound.previousKey), QString());
    }
    for (const QString &ext : Extensions()) {
        const QString package = PackagePath(ext);
        if (QFileInfo::exists(package) && !QFile::remove(package))
            ok = false;
    }
    if (QFileInfo::exists(DesktopFilePath()) && !QFile::remove(DesktopFilePath()))
        ok = false;
    // The folders registering made are left out again when nothing else is in them.
    QDir data(FDataHome);
    data.rmdir(QStringLiteral("mime/packages"));
    data.rmdir(QStringLiteral("mime"));
    data.rmdir(QStringLiteral("applications"));

    if (QFileInfo::exists(MimeAppsPath())) {
        TSettingsIni mimeApps(MimeAppsPath());
        const QString section = QLatin1String(DefaultsSection);
        // Only our own defaults are taken back; one the user chose since then stays.
        bool changed = false;
        for (qsizetype i = 0; hadEntry && i < boundTypes().size(); ++i) {
            const QString type = QLatin1String(boundTypes()[i].type);
            if (mimeApps.ReadString(section, type, QString()) != QLatin1String(DesktopFileName))
                continue;
            if (previous[i].isEmpty())
                mimeApps.DeleteKey(section, type);
            else
                mimeApps.WriteString(section, type, previous[i]);
            changed = true;
        }
        if (changed) {
            if (mimeApps.Keys(section).isEmpty())
                mimeApps.EraseSection(section);
            if (mimeApps.Content().trimmed().isEmpty()) {
                if (!QFile::remove(MimeAppsPath()))
                    ok = false;
            } else {
                ok = mimeApps.UpdateFile() && ok;
            }
        }
    }
    refreshMimeDatabase();
    return ok;
}

void TFileTypeRegistration::refreshMimeDatabase() const
{
    // Best effort, and only where the user already has a MIME cache of their own: building one
    // would leave files behind that unregistering could not tell from the user's.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    const QString mimeFolder = FDataHome + QStringLiteral("/mime");
    if (tool.isEmpty() || !QFileInfo::exists(mimeFolder + QStringLiteral("/mime.cache")))
        return;
    QProcess process;
    process.start(tool, {mimeFolder});
    process.waitForFinished(10000);
}

} // namespace dorvel::workspace
