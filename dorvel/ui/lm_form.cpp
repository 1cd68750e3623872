// Layout restore on first show, save on close.
#include "lm_form.h"

#include <QMdiSubWindow>
#include <QCloseEvent>
#include <QShowEvent>

namespace dorvel::ui {

TLMForm::TLMForm(TLayoutManagerINIStorage *storage, const QString &section, QWidget *parent)
    : QWidget(parent)
{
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
    if (placement.WindowState == TWindowPlacement::Maximized)
        target->setWindowState(target->windowState() | Qt::WindowMaximized);
    // A window is never restored minimized: it would start out of sight.
}

void TLMForm::CapturePlacement(TLayoutManager &manager, const QWidget *target)
{
    if (!target)
        return;
    TWindowPlacement placement;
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
    if (FRestored || !FLayout)
        return;
    FRestored = true;
    ApplyPlacement(*FLayout, placementTarget());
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
    if (FSaved || !FLayout)
        return;
    FSaved = true;
    LayoutSaving();
    CapturePlacement(*FLayout, placementTarget());
    FLayout->SaveValues();
}

} // namespace dorvel::ui
