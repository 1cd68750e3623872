// Actions that belong to one child window.
#include "window_actions.h"

#include <QAction>
#include <QWidget>

namespace dorvel::ui {

QAction *AddWindowAction(QWidget *window, const QString &text, const QKeySequence &key)
{
    auto *created = new QAction(text, window);
    if (!key.isEmpty()) {
        created->setShortcut(key);
        created->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    window->addAction(created);
    return created;
}

} // namespace dorvel::ui
