// Tessel's one main window: the toolbar band, the tab strip with the sheets' pages, the status
// bar, the keyboard commands, dropped files, the corner menu (about box, information script,
// console), the delay timer and closing with the start module's "?close".
#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QList>
#include <QStatusBar>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "GlyphImages.h"
#include "ToolbarButtons.h"
#include "cWin.h"

class QFrame;
class QTabBar;
class QToolBar;
class QToolButton;
class QAction;
class QLabel;
class EditPageKeys;

// The status bar with a one-pixel line along its top edge.
class cStatusBar : public QStatusBar {
public:
    explicit cStatusBar(QWidget* parent);
    void setFirstPart(const QString& text);
    QString firstPart() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_first;
};

class cMainWnd : public QWidget, public cWin {
public:
    static constexpr int kDelayTimerId = 111;
    static constexpr const char* kClassName = "Tessel-CLASS-V6";

    // Creates the window's parts and prepares the main Lua state.
    cMainWnd();
    ~cMainWnd() override;

    // The one main window, or null before it is made (and in batch mode).
    static cMainWnd* instance();

    const char* className() const override { return kClassName; }
    std::intptr_t message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Sheet switching, key commands and toolbar commands; lParam 0 means menu or accelerator.
    bool command(int id, std::intptr_t lParam) override;

    // The start module's interface table (registry reference), -2 when none.
    int mainInterface() const { return m_mainInterface; }
    void setMainInterface(int ref) { m_mainInterface = ref; }

    // Toolbar.
    ToolbarButtons& buttons() { return m_buttons; }
    cImageList& toolImages() { return m_toolImages; }
    QToolBar* toolbar() const { return m_toolbar; }
    QFrame* band() const { return m_band; }
    // Adds the button in the state its style gives; from then on the toolbar's button holds
    // the state (a click on a check button changes it).
    bool addToolbarButton(const ToolbarButton& button);
    bool toolbarButtonChecked(int commandId) const;
    void setToolbarButtonEnabled(int commandId, bool enabled);
    void setToolbarButtonChecked(int commandId, bool checked);
    QWidget* toolbarButtonWidget(int commandId) const;
    void setToolbarTextBeside(bool beside);

    cStatusBar* statusBar() const { return m_status; }
    QTabBar* tabStrip() const { return m_tabs; }
    cImageList& tabImages() { return m_tabImages; }

    // The current sheet's window (placed under the tab row); sheets set it when activated.
    void setCurrentSheet(QWidget* sheetWindow);
    QWidget* currentSheet() const { return m_currentSheet; }
    // Called with the tab index when the selected tab changes.
    void setTabActivated(std::function<void(int)> activate) { m_tabActivated = std::move(activate); }

    void startDelayTimer();
    bool delayTimerActive() const { return m_delayTimerActive; }

    // Colours from the theme colour (at creation and after tool.setTheme).
    void applyTheme();

    // Brings the window up (a second instance asked for it).
    void raiseWindow();

    // Lays out band, tab strip and sheet (on resize and after every sheet activation).
    void layoutChildren();

    // True once the window has accepted closing (placement written, quit posted).
    bool destroyed() const { return m_destroyed; }

    // Dropped files: traced; a path with ".UNI" activates the window, others get the error box.
    void dropUrls(const QList<QUrl>& urls);

    // The corner menu's commands.
    void showAbout();
    void runInformationScript();
    void startConsole();
    // The application's help ([app] help of Tessel.ini), else the manual.
    void showHelp();

    // How deep the window's event handling is nested (the delay timer waits for depth < 2).
    static int nestingDepth();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QAction* toolbarAction(int commandId) const;
    void createTabStrip();
    void createToolBand();
    void createShortcuts();
    void keyCommand(const char* keyName);
    void toolbarCommand(const std::string& name, bool fromMenu);
    void selectNeighbourTab(int step);
    bool askClose();
    void onDestroy();
    void droppedFile(const std::string& path);

    ToolbarButtons m_buttons;
    cImageList m_toolImages;
    cImageList m_tabImages;
    QFrame* m_band = nullptr;
    QToolBar* m_toolbar = nullptr;
    QWidget* m_tabRow = nullptr;
    QTabBar* m_tabs = nullptr;
    QToolButton* m_cornerButton = nullptr;
    cStatusBar* m_status = nullptr;
    QPointer<QWidget> m_currentSheet;
    std::function<void(int)> m_tabActivated;
    QBasicTimer m_delayTimer;
    bool m_delayTimerActive = false;
    int m_mainInterface = -2;
    bool m_destroyed = false;
    std::unique_ptr<EditPageKeys> m_editPageKeys;
};
