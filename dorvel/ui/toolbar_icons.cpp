// Toolbar icons by caption.
#include "toolbar_icons.h"

#include <QAction>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

#include <utility>

namespace dorvel::ui {

namespace {

// Captions of the windows' commands (without "&" and a closing "...") and the icon names
// closest to them; later names stand in where a theme lacks the first.
const std::pair<const char *, const char *> captionIcons[] = {
    {"New", "document-new"},
    {"Open", "document-open"},
    {"Properties", "document-properties"},
    {"SQL Editor", "accessories-text-editor"},
    {"Query History", "document-open-recent"},
    {"Repair database", "tools-check-spelling system-run"},
    {"Preferences", "preferences-system"},
    {"Exit", "application-exit"},
    {"Close", "window-close"},
    {"Save", "document-save"},
    {"Find", "edit-find"},
    {"Execute", "media-playback-start"},
    {"Stop", "media-playback-stop"},
    {"Export", "document-save-as"},
    {"Export data to", "document-save-as"},
    {"acImport", "document-import document-open"},
    {"Refresh", "view-refresh"},
    {"Insert", "list-add"},
    {"Edit", "document-edit accessories-text-editor"},
    {"Delete", "edit-delete"},
    {"Empty table", "edit-clear"},
    {"BLOB Editor", "x-office-document"},
};

// A caption as the button shows it: no "&" marks, no closing "...".
QString plainCaption(const QString &caption)
{
    // For example, "&Open..." becomes "Open". Trimming also drops any space left before the dots.
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    if (plain.endsWith(QLatin1String("...")))
        plain.chop(3);
    return plain.trimmed();
}

// Pixmaps at 16, 22 and 32 let each toolbar size pick a sharp one. Each is a rounded grey square
// showing the first letter of the plain caption in upper case.
QIcon drawnIcon(const QString &caption)
{
    QIcon icon;
    for (int size : {16, 22, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(96, 96, 96));
        painter.setBrush(QColor(236, 236, 236));
        // Inset by 1.5 so the one-pixel pen falls on pixel centres. The corner radius grows with
        // the size, about 5.3 at 32.
        painter.drawRoundedRect(QRectF(1.5, 1.5, size - 3, size - 3), size / 6.0, size / 6.0);
        QFont font = painter.font();
        // The letter is two thirds of the icon by integer division: 10 px at 16, 14 at 22 and 21
        // at 32.
        font.setPixelSize(size * 2 / 3);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(64, 64, 64));
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, plainCaption(caption).left(1).toUpper());
        // Painting is ended before the pixmap is added, so the copy taken holds the finished
        // drawing.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QStringList ToolbarIconNames(const QString &caption)
{
    const QString plain = plainCaption(caption);
    // An exact, case-sensitive match on the plain caption. The names split on spaces become
    // fallbacks in order; "Edit", for example, gives document-edit and then
    // accessories-text-editor.
    for (const auto &[text, names] : captionIcons) {
        if (plain == QLatin1String(text))
            return QString::fromLatin1(names).split(QLatin1Char(' '));
    }
    return {};
}

QIcon ToolbarIcon(const QString &caption)
{
    // The first name the theme resolves wins. When none resolves, or the caption is not in the
    // table, a letter icon is drawn instead.
    for (const QString &name : ToolbarIconNames(caption)) {
        QIcon themed = QIcon::fromTheme(name);
        if (!themed.isNull())
            return themed;
    }
    return drawnIcon(caption);
}

void GiveToolbarIcons(QToolBar *toolbar)
{
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(16, 16));
    for (QAction *action : toolbar->actions()) {
        // Separators, actions without text and actions that already have an icon are skipped, so
        // an icon set by hand stays.
        if (action->isSeparator() || action->text().isEmpty() || !action->icon().isNull())
            continue;
        action->setIcon(ToolbarIcon(action->text()));
    }
}

} // namespace dorvel::ui
