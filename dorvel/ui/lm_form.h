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
