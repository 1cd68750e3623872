// The window bar.
#include "mdi_button_group.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

namespace dorvel::ui {

// The layout starts with a single stretch. Buttons are inserted before it, so they pack to the
// left.
TMDIButtonGroup::TMDIButtonGroup(QMdiArea *area, QWidget *parent)
    : QWidget(parent), FArea(area), FLayout(new QHBoxLayout(this)), FMenu(new QMenu(this))
{
    FLayout->setContentsMargins(2, 1, 2, 1);
    FLayout->setSpacing(2);
    FLayout->addStretch(1);
    setMinimumHeight(ButtonHeight + 2);

    // The title's text is a placeholder; prepareMenu replaces it each time the menu opens.
    FTitle = FMenu->addAction(QStringLiteral("<none>"));
    FMenu->addSeparator();
    FRestore = FMenu->addAction(QStringLiteral("Restore"));
    FMinimize = FMenu->addAction(QStringLiteral("Minimize"));
    FMaximize = FMenu->addAction(QStringLiteral("Maximize"));
    FMenu->addSeparator();
    FMinimizeAll = FMenu->addAction(QStringLiteral("Minimize All"));
    FCloseAll = FMenu->addAction(QStringLiteral("Close All"));
    FMenu->addSeparator();
    FClose = FMenu->addAction(QStringLiteral("Close"));
    FMenu->setDefaultAction(FClose);

    // Every per-window action acts on FHot and does nothing when FHot is empty. FHot is the child
    // whose button the pointer last entered or whose context menu was requested.
    connect(FTitle, &QAction::triggered, this, [this] {
        if (FHot) {
            FArea->setActiveSubWindow(FHot);
            FHot->raise();
            FHot->setFocus();
        }
    });
    connect(FRestore, &QAction::triggered, this, [this] { if (FHot) FHot->showNormal(); });
    connect(FMinimize, &QAction::triggered, this, [this] { if (FHot) FHot->showMinimized(); });
    connect(FMaximize, &QAction::triggered, this, [this] { if (FHot) FHot->showMaximized(); });
    connect(FClose, &QAction::triggered, this, [this] { if (FHot) FHot->close(); });
    connect(FMinimizeAll, &QAction::triggered, this, [this] {
        for (QMdiSubWindow *child : FArea->subWindowList())
            child->showMinimized();
    });
    connect(FCloseAll, &QAction::triggered, this, [this] {
        // allClosed is emitted after closeAllSubWindows whether or not every child actually
        // closed.
        FArea->closeAllSubWindows();
        emit allClosed();
    });
    connect(FMenu, &QMenu::aboutToShow, this, &TMDIButtonGroup::prepareMenu);
    // The checked button follows the active sub-window, so at most one button is checked.
    connect(FArea, &QMdiArea::subWindowActivated, this, &TMDIButtonGroup::updateChecked);
    SetControls();
}

void TMDIButtonGroup::AddButton(QMdiSubWindow *child, const QIcon &icon)
{
    // A null child, or one that already has a button, is ignored.
    if (!child || FButtons.contains(child))
        return;
    auto *button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(ButtonWidth, ButtonHeight);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setIcon(icon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setText(child->windowTitle());
    button->setToolTip(child->windowTitle());
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    button->installEventFilter(this);
    // count() - 1 is the stretch's index, so each new button goes after the existing ones and
    // before the stretch.
    FLayout->insertWidget(FLayout->count() - 1, button);
    FButtons.insert(child, button);

    // A minimized child is first shown normally, then activated.
    connect(button, &QToolButton::clicked, this, [this, child] {
        if (child->isMinimized())
            child->showNormal();
        FArea->setActiveSubWindow(child);
    });
    // FHot is set before the menu pops up. The menu's aboutToShow then runs prepareMenu, which
    // retitles the menu and enables the actions for that child.
    connect(button, &QWidget::customContextMenuRequested, this, [this, child, button](const QPoint &at) {
        FHot = child;
        FMenu->popup(button->mapToGlobal(at));
    });
    // destroyed passes only a QObject pointer, so removeButton finds the button by comparing
    // addresses.
    connect(child, &QObject::destroyed, this, [this](QObject *gone) { removeButton(gone); });
    connect(child, &QWidget::windowTitleChanged, this, [this, child](const QString &title) { SetCaption(child, title); });
    // Syncs the new button's checked state with whichever child is active now.
    updateChecked(FArea->activeSubWindow());
}

void TMDIButtonGroup::SetCaption(QMdiSubWindow *child, const QString &caption)
{
    if (QToolButton *button = FButtons.value(child)) {
        button->setText(caption);
        button->setToolTip(caption);
    }
}

QString TMDIButtonGroup::Caption(QMdiSubWindow *child) const
{
    const QToolButton *button = FButtons.value(child);
    return button ? button->text() : QString();
}

void TMDIButtonGroup::SetControls()
{
    // Minimize All and Close All stay enabled; only the actions tied to one child depend on FHot.
    const bool hot = !FHot.isNull();
    for (QAction *action : {FTitle, FRestore, FMinimize, FMaximize, FClose})
        action->setEnabled(hot);
}

bool TMDIButtonGroup::eventFilter(QObject *watched, QEvent *event)
{
    // Entering a button makes its child the hot one. A linear search over the map finds it by
    // matching the button.
    if (event->type() == QEvent::Enter) {
        for (auto it = FButtons.cbegin(); it != FButtons.cend(); ++it)
            if (it.value() == watched)
                FHot = it.key();
    }
    return QWidget::eventFilter(watched, event);
}

void TMDIButtonGroup::removeButton(QObject *child)
{
    // The child is being destroyed: only its address is still good for the lookup.
    for (auto it = FButtons.begin(); it != FButtons.end(); ++it) {
        if (static_cast<QObject *>(it.key()) == child) {
            // The button is taken out of the map at once, so later lookups miss it, while
            // deleteLater defers its deletion to the event loop.
            it.value()->deleteLater();
            FButtons.erase(it);
            break;
        }
    }
    SetControls();
}

void TMDIButtonGroup::updateChecked(QMdiSubWindow *active)
{
    for (auto it = FButtons.cbegin(); it != FButtons.cend(); ++it)
        it.value()->setChecked(it.key() == active);
}

void TMDIButtonGroup::prepareMenu()
{
    FTitle->setText(FHot ? FHot->windowTitle() : QStringLiteral("<none>"));
    SetControls();
}

} // namespace dorvel::ui
