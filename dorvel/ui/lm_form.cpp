// Layout restore on first show, save on close.
#include "lm_form.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>

namespace dorvel::ui {

TLMForm::TLMForm(TLayoutManagerINIStorage *storage, const QString &section, QWidget *parent)
    : QWidget(parent)
{
    // With null storage, FLayout stays null, and showEvent and SaveLayout then neither read nor
    // write anything.
    if (storage)
        FLayout = std::make_unique<TLayoutManager>(*storage, section);
}

void TLMForm::ApplyPlacement(const TLayoutManager &manager, QWidget *target)
{
    TWindowPlacement placement;
    if (!target || !manager.ReadPlacement(placement))
        return;
    target->resize(placement.Rect.size());
    target->move(placement.Rect.topLeft());
    // Only Maximized is applied; Normal keeps the restored rectangle.
    if (placement.WindowState == TWindowPlacement::Maximized)
        target->setWindowState(target->windowState() | Qt::WindowMaximized);
    // A window is never restored minimized: it would start out of sight.
}

QRect TLMForm::FitIntoArea(const QRect &rect, const QSize &area, const QSize &minimum)
{
    if (area.width() <= 0 || area.height() <= 0)
        return rect;
    const auto fit = [](int length, int available, int least) {
        // The lower bound is least, raised to at least 1 and cut to available. Length 900 with
        // available 600 and least 200 gives 600. Length 50 with the same bounds gives 200. A least
        // of 800 against 600 available gives 600.
        return qBound(qMin(qMax(least, 1), available), length, available);
    };
    const int width = fit(rect.width(), area.width(), minimum.width());
    const int height = fit(rect.height(), area.height(), minimum.height());
    // The position is clamped so the whole rectangle fits. In an 800-wide area, a 600-wide window
    // at x 500 moves to x 200; one at x -30 moves to 0.
    return QRect(qBound(0, rect.x(), area.width() - width), qBound(0, rect.y(), area.height() - height), width, height);
}

void TLMForm::FitIntoMdiArea(QWidget *frame)
{
    auto *child = qobject_cast<QMdiSubWindow *>(frame);
    // The area lays out maximized and minimized children itself, so their geometry is left alone.
    if (!child || !child->mdiArea() || child->isMaximized() || child->isMinimized())
        return;
    // The area as it is without scroll bars: a child that fits makes them go away.
    const QSize area = child->mdiArea()->maximumViewportSize();
    const QRect fitted = FitIntoArea(child->geometry(), area, child->minimumSizeHint());
    if (fitted != child->geometry())
        child->setGeometry(fitted);
}

void TLMForm::CapturePlacement(TLayoutManager &manager, const QWidget *target)
{
    if (!target)
        return;
    TWindowPlacement placement;
    // normalGeometry is an empty rectangle for a widget that is not a window, so an MDI frame
    // falls back to its current geometry.
    placement.Rect = target->normalGeometry().isValid() ? target->normalGeometry() : target->geometry();
    if (target->isMaximized())
        placement.WindowState = TWindowPlacement::Maximized;
    else if (target->isMinimized())
        placement.WindowState = TWindowPlacement::Minimized;
    manager.WritePlacement(placement);
}

QWidget *TLMForm::placementTarget()
{
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        return frame;
    return this;
}

void TLMForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The restore runs only on the first show. A window hidden and shown again keeps its current
    // placement.
    if (FRestored)
        return;
    FRestored = true;
    if (FLayout)
        ApplyPlacement(*FLayout, placementTarget());
    FitIntoMdiArea(placementTarget());
    // Once more when the pending layouts are done: the area may still be settling (a panel
    // shown beside it just now).
    QTimer::singleShot(0, this, [this] { FitIntoMdiArea(placementTarget()); });
    if (!FLayout)
        return;
    // Values are read after the placement, then the subclass hook runs, so it sees the restored
    // values.
    FLayout->RestoreValues();
    LayoutRestored();
}

void TLMForm::closeEvent(QCloseEvent *event)
{
    SaveLayout();
    QWidget::closeEvent(event);
}

void TLMForm::SaveLayout()
{
    // FSaved keeps closeEvent and an explicit SaveLayout call from saving twice.
    if (FSaved || !FLayout)
        return;
    FSaved = true;
    // The hook runs before the values are written, so a subclass can SetValue its current state
    // and have it saved.
    LayoutSaving();
    CapturePlacement(*FLayout, placementTarget());
    FLayout->SaveValues();
}

} // namespace dorvel::ui
