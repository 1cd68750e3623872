// Icons for the toolbars of Dorvel's windows: each command's picture from the icon theme, by
// the command's caption, or a drawn stand-in when the theme has none.
#pragma once

#include <QIcon>
#include <QString>

class QToolBar;

namespace dorvel::ui {

// The freedesktop icon names for a toolbar caption ("Open", "Execute", ...), the first the
// theme has wins; empty for a caption with no picture of its own.
QStringList ToolbarIconNames(const QString &caption);

// The icon of a caption: from the theme, else a neutral drawn square with the caption's first
// letter, so that every button keeps the same size.
QIcon ToolbarIcon(const QString &caption);

// Gives every action of the toolbar its icon and shows the captions beside them.
void GiveToolbarIcons(QToolBar *toolbar);

} // namespace dorvel::ui
