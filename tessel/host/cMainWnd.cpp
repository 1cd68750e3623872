/*
 * The main window holds a tab strip with a corner menu, a tool band holding the toolbar, a status
 * bar, and the current sheet page, all placed by MainLayout::compute. Application shortcuts,
 * PageUp/PageDown in edit fields and toolbar clicks all become command ids. command() routes them
 * to tab switching or to the start module's Lua interface: "?keypressed" for keys, or the function
 * named after the button. A global pointer lets instance() find the window. A depth counter,
 * raised by each event and command, lets the delay timer hold back its tick while handling is
 * nested. Closing asks the script's "?close", then saves the window placement and ends the event
 * loop.
 */
#include "cMainWnd.h"
#include "HelpFiles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "AppMetrics.h"
#include "CTracer.h"
#include "CodePage.h"
#include "HostDialogs.h"
#include "InformationScript.h"
#include "KeyCommands.h"
#include "MainLayout.h"
#include "Paths.h"
#include "WindowPlacement.h"
#include "cIni.h"
#include "cLua.h"
#include "lua.h"

#ifndef TESSEL_FILE_VERSION
// Used only when the build defines no file version; the About box shows it.
#define TESSEL_FILE_VERSION "6.0.0"
#endif

namespace {

// Set by the constructor and cleared by the destructor only while it still points to that window;
// instance() returns it.
cMainWnd* g_mainWindow = nullptr;
// How many event() and command() calls of the main window are on the stack right now; timerEvent
// reads it to detect nesting.
int g_depth = 0;

// Counts the nesting of the main window's handling (events and commands).
struct NestingGuard {
    NestingGuard() { ++g_depth; }
    ~NestingGuard() { --g_depth; }
    // Copies are forbidden: a copy would decrement the count once more than it was incremented.
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

constexpr int kGlyphList = 0xE702;

// qobject_cast also matches subclasses, so any widget derived from these three text classes counts
// as an edit field.
bool isEditField(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

}  // namespace

// PageUp and PageDown without Shift, Ctrl or Alt in an edit field are not given to the field:
// they become the key commands "PG-UP" and "PG-DOWN" of the main window.
class EditPageKeys : public QObject {
public:
    explicit EditPageKeys(cMainWnd& window) : m_window(window) {}

protected:
    // Both the shortcut override and the press are caught. Accepting the override keeps Qt's
    // shortcuts from taking the key, and the command is sent only on the press, so it goes out
    // once per key.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_PageUp && key->key() != Qt::Key_PageDown)
            return false;
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            return false;
        // The filter is installed on the whole application and sees events for every object, so
        // the test is made on the focus widget rather than on watched.
        if (!isEditField(QApplication::focusWidget()))
            return false;
        if (event->type() == QEvent::KeyPress)
            m_window.command(key->key() == Qt::Key_PageUp ? cmd::kPageUpInEdit : cmd::kPageDownInEdit, 0);
        event->accept();
        return true;
    }

private:
    cMainWnd& m_window;
};

// --- status bar -----------------------------------------------------------------------------

cStatusBar::cStatusBar(QWidget* parent) : QStatusBar(parent), m_first(new QLabel(this)) {
    setSizeGripEnabled(true);
    // Stretch 1 gives the first label all spare width, which pushes any later widgets to the right
    // end.
    addWidget(m_first, 1);
}

void cStatusBar::setFirstPart(const QString& text) { m_first->setText(text); }

QString cStatusBar::firstPart() const { return m_first->text(); }

void cStatusBar::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel line in the palette's mid colour is drawn across the top edge after the normal
    // painting.
    p.drawLine(0, 0, width() - 1, 0);
}

// --- creation -------------------------------------------------------------------------------

cMainWnd* cMainWnd::instance() { return g_mainWindow; }

int cMainWnd::nestingDepth() { return g_depth; }

cMainWnd::cMainWnd() : m_toolImages(appmetrics::charHeight()), m_tabImages(appmetrics::charHeight()) {
    // Registered first, so instance() already returns this window while the rest of the
    // constructor runs.
    g_mainWindow = this;
    bindTo(this);
    setWindowTitle(QStringLiteral("Tessel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The minimum is twelve scroll-bar widths each way: with a 16-pixel scroll bar, 192 by 192
    // pixels.
    setMinimumSize(12 * scrollBar, 12 * scrollBar);
    setAutoFillBackground(true);

    createTabStrip();
    m_status = new cStatusBar(this);
    createToolBand();
    // applyTheme uses m_band, so it must run after createToolBand.
    applyTheme();
    createShortcuts();
    m_editPageKeys = std::make_unique<EditPageKeys>(*this);
    // The window owns the filter; the destructor takes it off the application before the
    // unique_ptr deletes it.
    QApplication::instance()->installEventFilter(m_editPageKeys.get());
    mainLua().open();
    setAcceptDrops(true);
    // Last, because it measures the band, status bar and tab strip built above.
    layoutChildren();
}

cMainWnd::~cMainWnd() {
    // The application object may already be gone when the window is destroyed, hence the check.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_editPageKeys.get());
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

void cMainWnd::createTabStrip() {
    m_tabRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_tabRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_tabs = new QTabBar(m_tabRow);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setFont(appmetrics::boldFont());
    // Tabs keep their natural width instead of stretching across the row.
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_tabImages.setBackground(QColor(240, 240, 240));
    m_tabImages.add(kGlyphList, false);
    m_tabs->setIconSize(QSize(m_tabImages.size(), m_tabImages.size()));
    row->addWidget(m_tabs, 1, Qt::AlignTop | Qt::AlignLeft);

    // The commands of the window menu, at the right end of the tab strip.
    m_cornerButton = new QToolButton(m_tabRow);
    m_cornerButton->setText(QStringLiteral("\u2630"));
    m_cornerButton->setAutoRaise(true);
    m_cornerButton->setFocusPolicy(Qt::NoFocus);
    m_cornerButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_cornerButton);
    menu->addAction(QStringLiteral("&About Tessel\u2026"), this, [this] { showAbout(); });
    menu->addAction(QStringLiteral("&Internet Infos"), this, [this] { runInformationScript(); });
    menu->addAction(QStringLiteral("&Console"), this, [this] { startConsole(); });
    menu->addAction(QStringLiteral("&Help"), this, [this] { showHelp(); });
    m_cornerButton->setMenu(menu);
    // The tab bar takes stretch 1 and the button 0, so the button stays at the right end.
    row->addWidget(m_cornerButton, 0, Qt::AlignTop | Qt::AlignRight);

    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // index is -1 when no tab remains; only real indices reach the callback, but the layout is
        // redone either way.
        if (m_tabActivated && index >= 0)
            m_tabActivated(index);
        layoutChildren();
    });
}

void cMainWnd::createToolBand() {
    m_band = new QFrame(this);
    m_band->setAutoFillBackground(true);
    // The band colour is scaled twice, the same value applyTheme gives the band; the window
    // background is scaled once.
    const QColor bandColour = appmetrics::scaled95(appmetrics::scaled95(appmetrics::themeColour()));
    auto* lay = new QHBoxLayout(m_band);
    lay->setContentsMargins(2, 1, 2, 1);
    m_toolbar = new QToolBar(QStringLiteral("Toolbar"), m_band);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(m_toolImages.size(), m_toolImages.size()));
    m_toolbar->setFocusPolicy(Qt::NoFocus);
    m_toolImages.setBackground(bandColour);
    m_toolImages.add(kGlyphList, false);
    lay->addWidget(m_toolbar);
    lay->addStretch(1);
    QObject::connect(m_toolbar, &QToolBar::actionTriggered, this, [this](QAction* action) {
        const int id = action->data().toInt();
        // Actions without a command id read as 0 and are ignored.
        if (id == 0)
            return;
        // A button that a script checked without being a check button stays as it was.
        const ToolbarButton* button = m_buttons.byCommand(id);
        // Qt has already toggled a checkable action by the time this signal arrives, so toggling
        // again puts back the state the script set.
        if (button && !button->checkable && action->isCheckable())
            action->setChecked(!action->isChecked());
        // lParam 1 makes toolbarCommand's fromMenu false; shortcuts pass 0.
        command(id, 1);  // from a control
    });
}

void cMainWnd::createShortcuts() {
    struct Accelerator {
        QKeySequence keys;
        int id;
    };
    const Accelerator accelerators[] = {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown), cmd::kNextSheet},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageUp), cmd::kPreviousSheet},
        {QKeySequence(Qt::Key_F1), cmd::kF1},
        {QKeySequence(Qt::CTRL | Qt::Key_F2), cmd::kF2},
        {QKeySequence(Qt::Key_F3), 32821}, {QKeySequence(Qt::Key_F4), 32822},
        {QKeySequence(Qt::Key_F5), 32823}, {QKeySequence(Qt::Key_F6), 32824},
        {QKeySequence(Qt::Key_F7), 32825}, {QKeySequence(Qt::Key_F8), 32826},
        {QKeySequence(Qt::Key_F9), 32827}, {QKeySequence(Qt::Key_F10), 32828},
        {QKeySequence(Qt::Key_F11), cmd::kF11}, {QKeySequence(Qt::Key_F12), cmd::kF12},
        {QKeySequence(Qt::CTRL | Qt::Key_Down), cmd::kCtrlDown},
        {QKeySequence(Qt::CTRL | Qt::Key_Up), cmd::kCtrlUp},
        {QKeySequence(Qt::CTRL | Qt::Key_O), cmd::kCtrlO},
        {QKeySequence(Qt::CTRL | Qt::Key_S), cmd::kCtrlS},
        {QKeySequence(Qt::CTRL | Qt::Key_P), cmd::kCtrlP},
    };
    for (const Accelerator& a : accelerators) {
        auto* shortcut = new QShortcut(a.keys, this);
        // The shortcuts fire only while this window is the active window.
        shortcut->setContext(Qt::WindowShortcut);
        const int id = a.id;
        // lParam 0: for an id that is a toolbar button, this arrives at the script with fromMenu
        // true.
        QObject::connect(shortcut, &QShortcut::activated, this, [this, id] { command(id, 0); });
    }
}

void cMainWnd::applyTheme() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, appmetrics::scaled95(appmetrics::themeColour()));
    setPalette(pal);
    QPalette bandPal = m_band->palette();
    const QColor bandColour = appmetrics::scaled95(appmetrics::scaled95(appmetrics::themeColour()));
    bandPal.setColor(QPalette::Window, bandColour);
    // Button is set as well as Window, so the toolbar's buttons take the band colour.
    bandPal.setColor(QPalette::Button, bandColour);
    m_band->setPalette(bandPal);
    update();
}

// --- toolbar --------------------------------------------------------------------------------

bool cMainWnd::addToolbarButton(const ToolbarButton& button) {
    // False until createToolBand has made the toolbar.
    if (!m_toolbar)
        return false;
    // Separators take no command id, enabled or checked state.
    if (button.separator) {
        m_toolbar->addSeparator();
        return true;
    }
    // The label is converted from the code page to UTF-8 for Qt; button.image indexes the tool
    // image list.
    auto* action = new QAction(m_toolImages.icon(button.image), QString::fromStdString(CodePage::toUtf8(button.text)), m_toolbar);
    action->setData(button.commandId);
    if (button.dropDownArrow || button.wholeDropDown)
        action->setMenu(new QMenu(m_toolbar));  // shows the arrow; the command opens the script's menu
    m_toolbar->addAction(action);
    if (button.dropDownArrow || button.wholeDropDown) {
        // A tool button widget exists only after addAction, which is why this second test comes
        // after it.
        if (auto* tb = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action))) {
            // InstantPopup makes the whole button open the menu; MenuButtonPopup gives a separate
            // arrow part.
            tb->setPopupMode(button.wholeDropDown ? QToolButton::InstantPopup : QToolButton::MenuButtonPopup);
            QObject::connect(action->menu(), &QMenu::aboutToShow, this, [this, action] {
                // The drop-down part is handled as the button's command, which usually opens
                // the script's own menu: the empty placeholder closes first.
                QMenu* placeholder = action->menu();
                const int id = action->data().toInt();
                // Both are zero-delay timers queued in this order: the placeholder closes before
                // the command runs, and lParam 1 matches a click.
                QTimer::singleShot(0, placeholder, &QMenu::close);
                QTimer::singleShot(0, this, [this, id] { command(id, 1); });
            });
        }
    }
    action->setEnabled(button.enabled);
    action->setCheckable(button.checkable);
    // Runs after setCheckable, because setToolbarButtonChecked decides from the action and the
    // button entry how to show a non-check button.
    setToolbarButtonChecked(button.commandId, button.checked);
    // The band height can change with each new button.
    layoutChildren();
    return true;
}

// The button's action holds its state: a click on a check button changes it, and the
// scripts' functions read and change that same state.
QAction* cMainWnd::toolbarAction(int commandId) const {
    // Id 0 is refused because separators and other id-less actions read as 0. With duplicate ids,
    // the first action added wins.
    if (!m_toolbar || commandId == 0)
        return nullptr;
    for (QAction* action : m_toolbar->actions())
        if (action->data().toInt() == commandId)
            return action;
    return nullptr;
}

bool cMainWnd::toolbarButtonChecked(int commandId) const {
    QAction* action = toolbarAction(commandId);
    return action && action->isChecked();
}

void cMainWnd::setToolbarButtonEnabled(int commandId, bool enabled) {
    if (QAction* action = toolbarAction(commandId))
        action->setEnabled(enabled);
}

void cMainWnd::setToolbarButtonChecked(int commandId, bool checked) {
    QAction* action = toolbarAction(commandId);
    if (!action)
        return;
    // Checked is the button's state, also for buttons that are not check buttons: those show
    // it, but a click does not change it (see createToolBand).
    const ToolbarButton* button = m_buttons.byCommand(commandId);
    const bool checkButton = button && button->checkable;
    if (!checkButton)
        action->setCheckable(checked || action->isChecked());
    action->setChecked(checked);
    if (!checkButton && !checked)
        action->setCheckable(false);
}

QWidget* cMainWnd::toolbarButtonWidget(int commandId) const {
    QAction* action = toolbarAction(commandId);
    // Null for an unknown id.
    return action ? m_toolbar->widgetForAction(action) : nullptr;
}

void cMainWnd::setToolbarTextBeside(bool beside) {
    m_toolbar->setToolButtonStyle(beside ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
    // adjustSize first, so layoutChildren measures the new toolbar height.
    m_toolbar->adjustSize();
    layoutChildren();
}

// --- layout ---------------------------------------------------------------------------------

void cMainWnd::layoutChildren() {
    int bandHeight = -1;
    if (m_band) {
        // The toolbar's size changes with its buttons and style: measure it afresh.
        m_toolbar->updateGeometry();
        m_band->layout()->invalidate();
        // The band is at least the toolbar's hint plus two, which covers the layout's top and
        // bottom margins of one each.
        bandHeight = std::max(m_band->layout()->sizeHint().height(), m_toolbar->sizeHint().height() + 2);
    }
    const int statusHeight = m_status ? m_status->sizeHint().height() : -1;
    int tabHeight = -1;
    if (m_tabs)
        tabHeight = m_tabs->count() > 0 ? m_tabs->tabRect(0).height() : std::max(0, m_cornerButton->sizeHint().height() - 4);
    const MainLayout l = MainLayout::compute(width(), height(), statusHeight, bandHeight, tabHeight);
    auto place = [](QWidget* w, const LayoutRect& r) {
        if (w)
            w->setGeometry(r.x, r.y, r.width, r.height);
    };
    place(m_band, l.band);
    place(m_tabRow, l.tabStrip);
    if (m_status)
        m_status->setGeometry(0, height() - (statusHeight < 0 ? 24 : statusHeight), width(), statusHeight < 0 ? 24 : statusHeight);
    if (m_currentSheet) {
        place(m_currentSheet, l.sheet);
        // Raised above the band, tab row and status bar.
        m_currentSheet->raise();
    }
}

void cMainWnd::setCurrentSheet(QWidget* sheetWindow) {
    m_currentSheet = sheetWindow;
    // A sheet that belongs to another parent is taken over, then placed before being shown.
    if (sheetWindow && sheetWindow->parentWidget() != this)
        sheetWindow->setParent(this);
    layoutChildren();
    if (sheetWindow)
        sheetWindow->show();
}

void cMainWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void cMainWnd::focusInEvent(QFocusEvent* event) {
    // Focus given to the window passes on to the sheet page.
    if (m_currentSheet)
        m_currentSheet->setFocus();
    else
        QWidget::focusInEvent(event);
}

// --- events and commands --------------------------------------------------------------------

bool cMainWnd::event(QEvent* e) {
    // Every event counts one level, so a command sent while an event is handled makes two.
    NestingGuard nesting;
    return QWidget::event(e);
}

std::intptr_t cMainWnd::message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    return cWin::message(msg, wParam, lParam);
}

bool cMainWnd::command(int id, std::intptr_t lParam) {
    NestingGuard nesting;
    // Sheet switching is handled here; it never reaches the script.
    if (id == cmd::kNextSheet || id == cmd::kPreviousSheet) {
        selectNeighbourTab(id == cmd::kNextSheet ? 1 : -1);
        return true;
    }
    if (const char* key = cmd::keyName(id)) {
        keyCommand(key);
        return true;
    }
    if (std::optional<std::string> name = m_buttons.nameOf(id)) {
        // lParam 0 (a shortcut, or a command from a script) is passed as fromMenu true; clicks and
        // drop-down arrows pass 1.
        toolbarCommand(*name, lParam == 0);
        return true;
    }
    return false;  // F11, F12 and unknown ids: nothing to do
}

void cMainWnd::selectNeighbourTab(int step) {
    const int count = m_tabs->count();
    const int current = m_tabs->currentIndex();
    if (current < 0 || count == 0)
        return;
    // Wraps at both ends: with 3 tabs at index 0 and step -1, (0 - 1 + 3) % 3 = 2.
    m_tabs->setCurrentIndex((current + step + count) % count);
}

// The commands reach the start module through the window system, also when a script sent
// them (tool.tb_clickButton) or waits in a nested event loop (tool.delay): the call
// operations' own errors are kept for the script's running call then (DeferredErrors), which
// gets them when control is back in Lua. With no call running they are reported. The stack is
// emptied afterwards, or put back as it was when a script's call is below.
void cMainWnd::keyCommand(const char* keyName) {
    cLua& lua = mainLua();
    lua_State* L = lua.state();
    if (!L || m_mainInterface == -2)
        return;
    // With a script call running, the stack is put back to its current top; otherwise it is
    // emptied to 0.
    const int top = lua.callRunning() ? lua_gettop(L) : 0;
    cLua::DeferredErrors deferred(lua);
    lua_pushstring(L, keyName);
    // One argument, the key name, and no results are wanted.
    lua.callPushed("?keypressed", m_mainInterface, 1, 0);
    lua_settop(L, top);
}

void cMainWnd::toolbarCommand(const std::string& name, bool fromMenu) {
    cLua& lua = mainLua();
    lua_State* L = lua.state();
    if (!L || m_mainInterface == -2)
        return;
    const int top = lua.callRunning() ? lua_gettop(L) : 0;
    cLua::DeferredErrors deferred(lua);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushboolean(L, fromMenu);
    // The interface's function named after the button receives (name, fromMenu).
    lua.callPushed(name.c_str(), m_mainInterface, 2, 0);
    lua_settop(L, top);
}

// --- delay timer ----------------------------------------------------------------------------

void cMainWnd::startDelayTimer() {
    m_delayTimer.stop();
    // A restart drops any pending tick; timerEvent stops the timer after one tick, so it fires one
    // second after the last start.
    m_delayTimer.start(1000, this);
    m_delayTimerActive = true;
}

void cMainWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_delayTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // A tick that arrives while another message of this window is being handled waits: the
    // timer keeps running and fires again.
    if (g_depth >= 2)
        return;
    m_delayTimerActive = false;
    m_delayTimer.stop();
    if (m_currentSheet)
        sendMessage(HandleRegistry::instance().handleOf(m_currentSheet), kTimerTick, 0, 0);
}

// --- closing --------------------------------------------------------------------------------

bool cMainWnd::askClose() {
    lua_State* L = mainLua().state();
    if (!L || m_mainInterface == -2)
        return true;
    // Unlike the commands, the stack is always put back to this top, whether or not a script call
    // is running.
    const int top = lua_gettop(L);
    bool allow = true;
    cLua::DeferredErrors deferred(mainLua());
    // One result is asked for, and it is read only if the call succeeded and actually left a
    // value.
    if (mainLua().callPushed("?close", m_mainInterface, 0, 1) && lua_gettop(L) > top)
        allow = lua_toboolean(L, -1) != 0;
    // A "?close" that fails leaves no result: the window closes, so that a broken start
    // module can never keep the program from ending.
    lua_settop(L, top);
    return allow;
}

void cMainWnd::closeEvent(QCloseEvent* event) {
    // Once onDestroy has run, further close requests are refused.
    if (m_destroyed || !askClose()) {
        event->ignore();
        return;
    }
    event->accept();
    onDestroy();
}

void cMainWnd::onDestroy() {
    m_destroyed = true;
    if (m_delayTimerActive) {
        m_delayTimer.stop();
        m_delayTimerActive = false;
    }
    const bool maximized = isMaximized();
    const bool minimized = isMinimized();
    const QRect g = geometry();
    // Left, top, right, bottom: x() = 100 and width 800 give 900 for the right edge.
    const int rect[4] = {x(), y(), x() + g.width(), y() + g.height()};
    WindowPlacement::write(appIni(), maximized, minimized, rect);
    // Ends the application's event loop with code 0; the window object itself stays.
    QCoreApplication::exit(0);
}

// --- dropped files --------------------------------------------------------------------------

void cMainWnd::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void cMainWnd::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    dropUrls(event->mimeData()->urls());
}

void cMainWnd::dropUrls(const QList<QUrl>& urls) {
    // Only the first of several dropped files is looked at.
    if (urls.isEmpty())
        return;
    const QUrl& first = urls.front();
    // A URL that is not a local file is passed on as its text.
    const QString path = first.isLocalFile() ? first.toLocalFile() : first.toString();
    droppedFile(CodePage::fromUtf8(path.toStdString()));
}

void cMainWnd::droppedFile(const std::string& dropped) {
    // At most the first 259 characters are kept.
    const std::string path = dropped.substr(0, 259);
    tracePrintf("Drop file: %s\n", path.c_str());
    // Any path containing ".UNI", matched case-sensitively, only brings the window to the front;
    // nothing further is done with the file.
    if (path.find(".UNI") != std::string::npos) {
        activateWindow();
        raise();
        return;
    }
    hostdialogs::errorBox("Sorry - Cannot interpret file : [" + path + "] ");
}

// --- corner menu ----------------------------------------------------------------------------

void cMainWnd::showAbout() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Tessel"));
    auto* lay = new QVBoxLayout(&dialog);
    auto* product = new QLabel(QStringLiteral("Tessel V6"), &dialog);
    product->setFont(appmetrics::boldFont());
    lay->addWidget(product);
    lay->addWidget(new QLabel(QString::asprintf("VERSION %s", TESSEL_FILE_VERSION), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    lay->addWidget(buttons);
    // Both buttons just close the dialog; the result is not used.
    dialog.exec();
}

void cMainWnd::runInformationScript() { showInformationScript(); }

void cMainWnd::showHelp() {
    std::string chosen;
    // An empty name is passed; chosen receives the path that was tried, for the message.
    if (!helpfiles::openHelp(std::string(), &chosen))
        hostdialogs::errorBox("Help not found: " + chosen);
}

void cMainWnd::startConsole() {
    ConsoleLaunch launch;
    launch.startDir = paths::startDir();
    appIni().setSection("app");
    // The terminal is read from the "app" section, with an empty default.
    launch.terminal = appIni().read("terminal", "");
    // The launcher calls this with true and false to show and clear the wait cursor around its
    // work.
    launch.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    launchConsole(launch);
}

void cMainWnd::raiseWindow() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
