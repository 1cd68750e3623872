// The header bar.
#include "omni_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>

namespace dorvel::ui {

// The caption is bold and the whole bar uses the highlight colours. The image label's events pass
// through eventFilter so that a double-click on it can close the frame. The bar starts hidden
// until an attached frame is maximized.
TOmniBar::TOmniBar(QWidget *parent) : QWidget(parent), FImage(new QLabel(this)), FCaption(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(FImage);
    layout->addWidget(FCaption, 1);
    QFont bold = FCaption->font();
    bold.setBold(true);
    FCaption->setFont(bold);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
    setPalette(colours);
    FImage->installEventFilter(this);
    hide();
}

void TOmniBar::Attach(QMdiSubWindow *frame)
{
    FFrame = frame;
    if (!frame)
        return;
    // Each state change re-reads the icon and shows or hides the bar.
    connect(frame, &QMdiSubWindow::windowStateChanged, this, [this] { follow(); });
    connect(frame, &QWidget::windowTitleChanged, this, [this](const QString &title) { SetCaption(title); });
    FImage->setPixmap(frame->windowIcon().pixmap(16, 16));
    SetCaption(frame->windowTitle());
    // Sets the visibility for the frame's current state at once, without waiting for a change.
    follow();
}

void TOmniBar::SetCaption(const QString &caption)
{
    FCaption->setText(caption);
}

QString TOmniBar::Caption() const
{
    return FCaption->text();
}

// The bar is visible exactly while the frame is maximized. Because FFrame is a QPointer, a
// destroyed frame makes this do nothing.
void TOmniBar::follow()
{
    if (FFrame) {
        FImage->setPixmap(FFrame->windowIcon().pixmap(16, 16));
        setVisible(FFrame->isMaximized());
    }
}

bool TOmniBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FImage && event->type() == QEvent::MouseButtonDblClick && FFrame) {
        FFrame->close();
        // Returning true consumes the double-click. It then goes no further, so it cannot also
        // reach the bar's own maximize toggle for a frame that was just closed.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TOmniBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (!FFrame)
        return;
    // Toggles the frame: maximized becomes normal, anything else becomes maximized.
    if (FFrame->isMaximized())
        FFrame->showNormal();
    else
        FFrame->showMaximized();
}

} // namespace dorvel::ui
