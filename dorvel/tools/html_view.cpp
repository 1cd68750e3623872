// The HTML view that refuses to navigate.
#include "html_view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace dorvel::tools {

THtmlView::THtmlView(QWidget *parent) : QTextBrowser(parent)
{
    // Link clicks neither load a page nor open an external application; the view keeps showing the
    // document it was given.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
}

// Returns an empty value for every type and URL, so no image or style sheet named in the HTML is
// ever loaded.
QVariant THtmlView::loadResource(int, const QUrl &)
{
    return {};
}

void THtmlView::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    // Only a source starting with "about:blank" reaches the base class, and then as an empty URL,
    // which clears the view; every other source is dropped.
    if (name.toString().startsWith(QLatin1String("about:blank")))
        QTextBrowser::doSetSource(QUrl(), type);
}

void THtmlView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

void THtmlView::mousePressEvent(QMouseEvent *event)
{
    // Swallowing both right-button press and release keeps the base class from acting on them.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTextBrowser::mousePressEvent(event);
}

void THtmlView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTextBrowser::mouseReleaseEvent(event);
}

} // namespace dorvel::tools
