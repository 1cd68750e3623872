// The window bar: one bold 150 x 22 button per MDI child with its image and caption. A click
// brings the child to the front; the context menu acts on the hot window (the button last
// pointed at).
#pragma once

#include <QHash>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QMdiArea;

class QMenu;
class QToolButton;

namespace dorvel::ui {

class TMDIButtonGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 150;
    static constexpr int ButtonHeight = 22;

    explicit TMDIButtonGroup(QMdiArea *area, QWidget *parent = nullptr);

    // Adds the button of a child; it goes away with the child.
    void AddButton(QMdiSubWindow *child, const QIcon &icon);
    void SetCaption(QMdiSubWindow *child, const QString &caption);
    QString Caption(QMdiSubWindow *child) const;
    int ButtonCount() const { return int(FButtons.size()); }

    QMdiSubWindow *HotWindow() const { return FHot; }
    void SetHotWindow(QMdiSubWindow *child) { FHot = child; }

    // The context menu's actions, in menu order.
    QAction *TitleAction() const { return FTitle; }
    QAction *RestoreAction() const { return FRestore; }
    QAction *MinimizeAction() const { return FMinimize; }
    QAction *MaximizeAction() const { return FMaximize; }
    QAction *MinimizeAllAction() const { return FMinimizeAll; }
    QAction *CloseAllAction() const { return FCloseAll; }
    QAction *CloseAction() const { return FClose; }
    QMenu *ContextMenu() const { return FMenu; }

    // Enables the hot-window items.
    void SetControls();

signals:
    // Close All was chosen and every child is closed (the main window resets its counters).
    void allClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void removeButton(QObject *child);
    void updateChecked(QMdiSubWindow *active);
    void prepareMenu();

    QMdiArea *FArea;
    QHBoxLayout *FLayout;
    QHash<QMdiSubWindow *, QToolButton *> FButtons;
    QPointer<QMdiSubWindow> FHot;
    QMenu *FMenu;
    QAction *FTitle, *FRestore, *FMinimize, *FMaximize, *FMinimizeAll, *FCloseAll, *FClose;
};

} // namespace dorvel::ui
