// Actions that belong to one child window.
#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;

namespace dorvel::ui {

// An action of the window: added to it, and with a shortcut that only the window (or a widget
// inside it) reacts to, so that several child windows can use the same keys.
QAction *AddWindowAction(QWidget *window, const QString &text, const QKeySequence &key = QKeySequence());

} // namespace dorvel::ui
