// The layout-remembering window base: restores its position, size, state and registered values
// when first shown and writes them back when it closes. An MDI child keeps the placement of the
// sub-window that frames it.
#pragma once

#include "layout_manager.h"

#include <QWidget>

namespace dorvel::ui {

class TLMForm : public QWidget {
    Q_OBJECT
public:
    // storage may be null (a window that remembers nothing, as in some tests).
    TLMForm(TLayoutManagerINIStorage *storage, const QString &section, QWidget *parent = nullptr);

    TLayoutManager *LayoutManager() { return FLayout.get(); }

    // Reads/writes the placement of target (the window, or its frame) through manager.
    static void ApplyPlacement(const TLayoutManager &manager, QWidget *target);
    static void CapturePlacement(TLayoutManager &manager, const QWidget *target);

    // Where a window of rect goes in an area of the given size: no larger than the area, no
    // smaller than minimum (as far as the area allows), and moved so that it lies wholly inside.
    // An empty area changes nothing.
    static QRect FitIntoArea(const QRect &rect, const QSize &area, const QSize &minimum = QSize());
    // Brings an MDI child's frame inside its area's visible part (after a stored layout from
    // a larger window, or a first size larger than the area). Other windows stay as they are.
    static void FitIntoMdiArea(QWidget *frame);

protected:
    // Called after the registered values were read / before they are written.
    virtual void LayoutRestored() {}
    virtual void LayoutSaving() {}
    // Saves the layout; subclasses that refuse a close call it only when they accept.
    void SaveLayout();

    void showEvent(QShowEvent *event) override;
    // Saves the layout and closes; windows that may refuse override it.
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *placementTarget();
    std::unique_ptr<TLayoutManager> FLayout;
    bool FRestored = false;
    bool FSaved = false;
};

} // namespace dorvel::ui
