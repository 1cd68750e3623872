// The main window with a start module: "?open", "?close", key commands, the toolbar, the
// delay timer, dropped files and the start-up error boxes.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontDatabase>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "KeyCommands.h"
#include "TesselApp.h"
#include "WindowPlacement.h"
#include "cIni.h"
#include "WindowTestSupport.h"
#include "cLua.h"
#include "cWin.h"
#include "GlyphImages.h"
#include "program_icon.h"

namespace {

// Records the keys, toolbar calls and closing questions of the start module.
const char* kRecordingModule = R"(
keys = ""
calls = ""
local app = {}
function app.open(win) opened = win:getClassName() end
function app.keypressed(key) keys = keys .. key .. ";" end
function app.a(name, fromMenu) calls = calls .. name .. "/" .. tostring(fromMenu) .. ";" end
function app.b(name, fromMenu) calls = calls .. name .. "/" .. tostring(fromMenu) .. ";" end
return app
)";

class MainWindow : public ::testing::Test {
protected:
    // Waits until the window is really active, because key clicks sent before that do not reach
    // it. A failed ASSERT here returns only from this helper, not from the calling test.
    void showActive() {
        f.window->show();
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    }
    // Each test gets a fresh fixture. Tests that loop over cases reset f.window themselves to
    // start again.
    WindowFixture f;
};

// The start module's open stores the class name of the object it receives in the global "opened",
// and the test reads it back as a string.
TEST_F(MainWindow, OpenGetsTheMainWindowObject) {
    ASSERT_TRUE(f.start(kRecordingModule));
    EXPECT_EQ(f.global("opened"), "Tessel-CLASS-V6");
    EXPECT_TRUE(f.boxes.errors.empty());
}

// Each case expects exactly one error box. Its fixed text comes first, then the loader's message
// somewhere after that text.
TEST_F(MainWindow, StartUpFailuresShowTheErrorBox) {
    // The box's text, then the loader's message below it.
    const std::string notFound = "Starting Lua module 'Lua/Tessel' not found\n\nAbort.";
    struct Case {
        const char* module;  // nullptr: no module file
        std::string box;     // the box's text up to the loader's message
        const char* reason;  // a part of the loader's message; nullptr: none follows
    } cases[] = {
        {nullptr, notFound + "\n\n", "Tessel.LUA"},
        {"error('broken')", notFound + "\n\n", "Tessel.lua:1: broken"},
        {"local app = {}\nfunction app.open( end\nreturn app", notFound + "\n\n", "Tessel.lua:2: <name> or '...' expected near 'end'"},
        {"return 42", "No returned interface table\n\nAbort.", nullptr},
    };
    // The box list and the window are cleared per case, so each case counts only its own box.
    for (const Case& c : cases) {
        f.boxes.errors.clear();
        f.window.reset();
        // The module file is removed so that the case without a module finds no file left over
        // from an earlier case.
        std::filesystem::remove(f.dir / "Lua/Tessel.lua");
        if (c.module) {
            EXPECT_FALSE(f.start(c.module));
        } else {
            // With no module to write, the window is built directly and startModule is called on
            // it.
            f.window = std::make_unique<cMainWnd>();
            EXPECT_FALSE(startModule(*f.window, "Lua/Tessel"));
        }
        ASSERT_EQ(f.boxes.errors.size(), 1u);
        const std::string& box = f.boxes.errors[0];
        // The box must begin with the case's fixed text. For example, "No returned interface
        // table\n\nAbort." has nothing after it.
        EXPECT_EQ(box.substr(0, c.box.size()), c.box) << box;
        // The reason is searched only after the fixed prefix, so it cannot match inside the fixed
        // text itself.
        if (c.reason)
            EXPECT_NE(box.find(c.reason, c.box.size()), std::string::npos) << box;
        else
            EXPECT_EQ(box, c.box);
    }
}

TEST_F(MainWindow, CloseAsksTheStartModule) {
    struct Case {
        const char* module;
        bool closes;
    } cases[] = {
        {"return {}", true},                                              // no "?close"
        {"return { close = function() asked = true end }", false},        // nothing returned
        {"return { close = function() return false end }", false},
        {"return { close = function() return true end }", true},
        {"return { close = function() return 0 end }", true},             // any other value
        {"return { close = function() error('oops') end }", true},        // failing: closes
    };
    // Each case starts the module again on a new window, so an earlier refusal to close leaves
    // nothing behind.
    for (const Case& c : cases) {
        f.window.reset();
        ASSERT_TRUE(f.start(c.module)) << c.module;
        f.window->show();
        // close() returns whether the window went. When it did, it is also destroyed and hidden;
        // when it was refused, it stays visible.
        EXPECT_EQ(f.window->close(), c.closes) << c.module;
        EXPECT_EQ(f.window->destroyed(), c.closes) << c.module;
        EXPECT_EQ(f.window->isVisible(), !c.closes) << c.module;
    }
    // Only the case whose "?close" raises an error writes "oops" to the trace, and the trace is
    // checked once after all cases.
    EXPECT_NE(f.trace.take().find("oops"), std::string::npos);
}

// The placement written is left, top, right, bottom. Moved to 30,40 and sized 640x480, this gives
// 30, 40, 30+640=670, 40+480=520.
TEST_F(MainWindow, ClosingWritesThePlacement) {
    ASSERT_TRUE(f.start("return {}"));
    f.window->move(30, 40);
    f.window->resize(640, 480);
    f.window->show();
    ASSERT_TRUE(f.window->close());
    const std::string ini = readFile(f.dir / "Tessel.ini");
    EXPECT_NE(ini.find("zoomed=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("win_rect=30, 40, 670, 520"), std::string::npos) << ini;
}

TEST_F(MainWindow, ClosingMaximizedStoresZoomedAndKeepsTheRectangle) {
    writeFile(f.dir / "Tessel.ini", "[app]\nwin_rect=10, 20, 810, 620\nzoomed=0\n");
    ASSERT_TRUE(f.start("return {}"));
    f.window->showMaximized();
    // Lets the maximize take effect before it is checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.window->isMaximized());
    // A maximized window stores zoomed=1 but keeps the rectangle read from the ini (10, 20, 810,
    // 620), not its maximized geometry.
    ASSERT_TRUE(f.window->close());
    const std::string ini = readFile(f.dir / "Tessel.ini");
    EXPECT_NE(ini.find("zoomed=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("win_rect=10, 20, 810, 620"), std::string::npos) << ini;
}

TEST_F(MainWindow, KeyCommandsReachKeypressed) {
    ASSERT_TRUE(f.start(kRecordingModule));
    showActive();
    QTest::keyClick(f.window.get(), Qt::Key_F1);
    QTest::keyClick(f.window.get(), Qt::Key_F2, Qt::ControlModifier);
    QTest::keyClick(f.window.get(), Qt::Key_F11);
    QTest::keyClick(f.window.get(), Qt::Key_F12);
    QTest::keyClick(f.window.get(), Qt::Key_F10);
    QTest::keyClick(f.window.get(), Qt::Key_Down, Qt::ControlModifier);
    // Ctrl+F2 is recorded as plain "F2", while Ctrl+Down and Ctrl+S carry the "^" mark.
    QTest::keyClick(f.window.get(), Qt::Key_S, Qt::ControlModifier);
    // F11 and F12 do nothing.
    EXPECT_EQ(f.global("keys"), "F1;F2;F10;^DOWN;^S;");
}

TEST_F(MainWindow, PageKeysInAnEditFieldBecomeKeyCommands) {
    ASSERT_TRUE(f.start(kRecordingModule));
    // The edit is a child of the window, so the window deletes it.
    auto* edit = new QLineEdit(f.window.get());
    edit->setText("text");
    showActive();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_PageDown);
    QTest::keyClick(edit, Qt::Key_PageUp);
    EXPECT_EQ(f.global("keys"), "PG-DOWN;PG-UP;");
    // With Shift the field gets the key.
    QTest::keyClick(edit, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(f.global("keys"), "PG-DOWN;PG-UP;");
    // Outside an edit field PageDown is no key command.
    f.window->setFocus();
    QTest::keyClick(f.window.get(), Qt::Key_PageDown);
    EXPECT_EQ(f.global("keys"), "PG-DOWN;PG-UP;");
}

TEST_F(MainWindow, ToolbarButtonsCallTheirFunctions) {
    ASSERT_TRUE(f.start(kRecordingModule));
    // The separator is added like a button, with "-" as its fourth argument.
    ASSERT_TRUE(f.run(R"(
        ids = {}
        assert(tool.tb_addButton("a", 0xE710, "A", "cy"))
        assert(tool.tb_addButton("sep", 0, "", "-"))
        assert(tool.tb_addButton("b", 0xE711, "B"))
    )"));
    // Command ids are handed out from 33000 in order of adding. The separator takes none, so "b"
    // gets 33001.
    EXPECT_EQ(f.window->buttons().nameOf(33000).value_or(""), "a");
    EXPECT_EQ(f.window->buttons().nameOf(33001).value_or(""), "b");

    // A menu or accelerator command (lParam 0) and a click on the control.
    ASSERT_TRUE(f.run("tool.tb_clickButton('b')"));
    // Toolbar actions carry their command id as data, which is how the action of "a" is found.
    QAction* a = nullptr;
    for (QAction* action : f.window->toolbar()->actions())
        if (action->data().toInt() == 33000)
            a = action;
    ASSERT_NE(a, nullptr);
    a->trigger();
    // tb_clickButton passes fromMenu as true, and a triggered action passes false, in the order of
    // the two calls: b first, then a.
    EXPECT_EQ(f.global("calls"), "b/true;a/false;");

    // A command id whose function is missing is reported, not fatal.
    ASSERT_TRUE(f.run("tool.tb_addButton('gone', 1, 'Gone')"));
    // 33002 is the id given to 'gone', the next one after "a" and "b". The module has no such
    // function, so the trace names it and the window stays.
    f.window->command(33002, 0);
    EXPECT_NE(f.trace.take().find("function gone - not found"), std::string::npos);
}

// Enabling and checking are separate states: changing one never resets the other.
TEST_F(MainWindow, EnableAndCheckKeepTheOtherBit) {
    ASSERT_TRUE(f.start("return {}"));
    ASSERT_TRUE(f.run(R"(
        tool.tb_addButton("a", 0xE710, "A", "cy")
        tool.tb_enableButton("a", false)
        r1 = tool.tb_isButtonChecked("a")
        tool.tb_checkButton("a", false)
        r2 = tool.tb_isButtonChecked("a")
        tool.tb_enableButton("a", true)
        tool.tb_checkButton("a", true)
        r3 = tool.tb_isButtonChecked("a")
    )"));
    // The button starts checked (r1), and disabling it keeps that state.
    EXPECT_EQ(f.global("r1"), "true");
    EXPECT_EQ(f.global("r2"), "false");
    EXPECT_EQ(f.global("r3"), "true");
    // The window's own record and the QAction agree on the final state.
    EXPECT_TRUE(f.window->toolbarButtonChecked(f.window->buttons().byName("a").commandId));
    // front() is "a", the only action on this toolbar.
    QAction* action = f.window->toolbar()->actions().front();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(action->isChecked());
}

// Returns nullptr when no action carries the id. Callers below dereference the result directly, so
// the id must exist.
QAction* toolbarAction(cMainWnd& window, int commandId) {
    for (QAction* action : window.toolbar()->actions())
        if (action->data().toInt() == commandId)
            return action;
    return nullptr;
}

TEST_F(MainWindow, ButtonStateIsWhatTheUserClicked) {
    ASSERT_TRUE(f.start(R"(
        seen = ""
        local app = {}
        function app.pin(name) seen = seen .. tostring(tool.tb_isButtonChecked(name)) .. ";" end
        function app.plain(name) seen = seen .. tostring(tool.tb_isButtonChecked(name)) .. ";" end
        return app
    )"));
    ASSERT_TRUE(f.run("tool.tb_addButton('pin', 0xE718, 'Pin', 'c') tool.tb_addButton('plain', 0xE710, 'Plain')"));
    showActive();
    // 33000 is "pin", the first button added.
    QWidget* pin = f.window->toolbarButtonWidget(33000);
    ASSERT_NE(pin, nullptr);

    // The click checks the button: its function, the script and the button agree, and
    // enabling or greying it afterwards keeps what the user chose.
    QTest::mouseClick(pin, Qt::LeftButton);
    // The click has already updated the checked state when "?pin" runs, so the function sees true.
    EXPECT_EQ(f.global("seen"), "true;");
    ASSERT_TRUE(f.run("tool.tb_enableButton('pin', false) tool.tb_enableButton('pin', true) after = tool.tb_isButtonChecked('pin')"));
    EXPECT_EQ(f.global("after"), "true");
    EXPECT_TRUE(toolbarAction(*f.window, 33000)->isChecked());
    // A second click unchecks the button, and the function sees false.
    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_EQ(f.global("seen"), "true;false;");
    ASSERT_TRUE(f.run("tool.tb_checkButton('pin', true) after = tool.tb_isButtonChecked('pin')"));
    EXPECT_EQ(f.global("after"), "true");
    EXPECT_TRUE(toolbarAction(*f.window, 33000)->isChecked());

    // A plain button that a script checked shows it; a click does not change it.
    ASSERT_TRUE(f.run("seen = '' tool.tb_checkButton('plain', true)"));
    QTest::mouseClick(f.window->toolbarButtonWidget(33001), Qt::LeftButton);
    EXPECT_EQ(f.global("seen"), "true;");
    ASSERT_TRUE(f.run("tool.tb_checkButton('plain', false)"));
    QTest::mouseClick(f.window->toolbarButtonWidget(33001), Qt::LeftButton);
    EXPECT_EQ(f.global("seen"), "true;false;");
}

// A toolbar command whose function is absent fails the script's call that is running: one
// that sent the command, and one that waits in tool.delay while the user clicks.
TEST_F(MainWindow, AbsentToolbarFunctionFailsTheRunningScript) {
    ASSERT_TRUE(f.start("return {}"));
    ASSERT_TRUE(f.run("tool.tb_addButton('missing', 0xE710, 'Missing')"));
    const std::string notFound = "function missing - not found";

    // pcall catches the failure, so the script goes on and sets "after".
    ASSERT_TRUE(f.run("ok, err = pcall(tool.tb_clickButton, 'missing') after = true"));
    EXPECT_EQ(f.global("ok"), "false");
    EXPECT_NE(f.global("err").find(notFound), std::string::npos) << f.global("err");
    EXPECT_EQ(f.global("after"), "true");

    // The action fires 50 ms into an 8-second tool.delay. The missing function's error comes out
    // of that tool.delay call.
    QTimer::singleShot(50, f.window.get(), [this] { toolbarAction(*f.window, 33000)->trigger(); });
    ASSERT_TRUE(f.run("ok, err = pcall(tool.delay, 8000)"));
    EXPECT_EQ(f.global("ok"), "false");
    EXPECT_NE(f.global("err").find(notFound), std::string::npos) << f.global("err");

    // Not caught: the script's call fails with it, and the script stops there.
    clearLastError();
    // Uncaught, the error ends the run before "reached" is set. It goes to lastError, and no "Lua
    // error" line is written to the trace.
    EXPECT_FALSE(f.run("tool.tb_clickButton('missing') reached = true"));
    EXPECT_NE(std::string(lastError()).find(notFound), std::string::npos) << lastError();
    EXPECT_EQ(f.global("reached"), "nil");
    EXPECT_EQ(f.trace.take().find("Lua error"), std::string::npos);

    // The state goes on working, and a click with no script running is reported.
    ASSERT_TRUE(f.run("fine = 1 + 1"));
    EXPECT_EQ(f.global("fine"), "2");
    clearLastError();
    // With no script running, the click's failure still lands in lastError.
    toolbarAction(*f.window, 33000)->trigger();
    EXPECT_NE(std::string(lastError()).find(notFound), std::string::npos) << lastError();
}

TEST_F(MainWindow, ToolbarScriptErrors) {
    ASSERT_TRUE(f.start("return {}"));
    const std::pair<const char*, const char*> cases[] = {
        {"tool.tb_addButton('x', 1, 'X'); tool.tb_addButton('x', 2, 'X2')", "Cannot have same function in different button"},
        {"tool.tb_enableButton('nobody', true)", "ToolBar button function not found"},
        {"tool.tb_isButtonChecked('nobody')", "ToolBar button function not found"},
        {"tool.tb_addButton('y', '1', 'Y')", "number expected"},
        {"tool.tb_addButton('z', 1, 'Z', 5)", "string expected"},
    };
    // lastError is cleared per case, so each message found comes from that case's code.
    for (auto [code, message] : cases) {
        clearLastError();
        EXPECT_FALSE(f.run(code)) << code;
        EXPECT_NE(std::string(lastError()).find(message), std::string::npos) << code << ": " << lastError();
    }
}

TEST_F(MainWindow, StatusWritesTheFirstPart) {
    ASSERT_TRUE(f.start("return {}"));
    ASSERT_TRUE(f.run("tool.status('Ready')"));
    EXPECT_EQ(f.window->statusBar()->firstPart(), QStringLiteral("Ready"));
}

// A sheet window that counts timer ticks.
class TickCounter : public cWin {
public:
    explicit TickCounter(QWidget* w) { bindTo(w); }
    const char* className() const override { return "TickCounter"; }
    // Counts only kTimerTick messages and answers 0 to every message.
    std::intptr_t message(unsigned msg, std::uintptr_t, std::intptr_t) override {
        if (msg == kTimerTick)
            ++ticks;
        return 0;
    }
    int ticks = 0;
};

// The two delayTimer calls restart one timer rather than starting two. After the single tick it
// stops, and waiting 1.3 s more shows that no second tick follows.
TEST_F(MainWindow, DelayTimerRestartsAndFiresOnce) {
    ASSERT_TRUE(f.start("return {}"));
    auto* sheet = new QWidget(f.window.get());
    TickCounter counter(sheet);
    // Ticks go to the current sheet, so the counter only sees them once its widget is made
    // current.
    f.window->setCurrentSheet(sheet);
    ASSERT_TRUE(f.run("tool.delayTimer(); tool.delayTimer()"));
    EXPECT_TRUE(f.window->delayTimerActive());
    QTRY_COMPARE_WITH_TIMEOUT(counter.ticks, 1, 5000);
    EXPECT_FALSE(f.window->delayTimerActive());
    QTest::qWait(1300);
    EXPECT_EQ(counter.ticks, 1);
}

TEST_F(MainWindow, DelayTimerWaitsWhileACommandIsRunning) {
    // The key command runs tool.delay for longer than the timer: the tick that arrives
    // meanwhile is nested and ignored; the timer keeps running and fires afterwards.
    ASSERT_TRUE(f.start("return { keypressed = function() tool.delayTimer(); tool.delay(1500) end }"));
    auto* sheet = new QWidget(f.window.get());
    TickCounter counter(sheet);
    f.window->setCurrentSheet(sheet);
    // The command returns only after keypressed's 1.5 s delay has ended. Any tick during that
    // delay arrives nested and is dropped, so the count is still 0 here.
    f.window->command(cmd::kF1, 0);
    EXPECT_EQ(counter.ticks, 0);
    EXPECT_TRUE(f.window->delayTimerActive());
    QTRY_COMPARE_WITH_TIMEOUT(counter.ticks, 1, 5000);
}

TEST_F(MainWindow, DelayEndsOnEscape) {
    ASSERT_TRUE(f.start("return {}"));
    showActive();
    // Escape arrives 50 ms into an 8-second delay. tool.delay then returns true; a 10 ms delay
    // that simply runs out returns false.
    QTimer::singleShot(50, f.window.get(), [this] { QTest::keyClick(f.window.get(), Qt::Key_Escape); });
    ASSERT_TRUE(f.run("interrupted = tool.delay(8000)"));
    EXPECT_EQ(f.global("interrupted"), "true");
    ASSERT_TRUE(f.run("interrupted = tool.delay(10)"));
    EXPECT_EQ(f.global("interrupted"), "false");
}

TEST_F(MainWindow, DroppedFiles) {
    ASSERT_TRUE(f.start("return {}"));
    auto drop = [&](const QList<QUrl>& urls) { f.window->dropUrls(urls); };
    // Each dropped path is traced. Only "a.txt" raises a box; "b.UNI" raises none.
    drop({QUrl::fromLocalFile("/data/a.txt"), QUrl::fromLocalFile("/data/b.UNI")});
    EXPECT_NE(f.trace.take().find("Drop file: /data/a.txt\n"), std::string::npos);
    ASSERT_EQ(f.boxes.errors.size(), 1u);
    EXPECT_EQ(f.boxes.errors[0], "Sorry - Cannot interpret file : [/data/a.txt] ");
    drop({QUrl::fromLocalFile("/data/model.UNI")});
    EXPECT_NE(f.trace.take().find("Drop file: /data/model.UNI\n"), std::string::npos);
    EXPECT_EQ(f.boxes.errors.size(), 1u);
    // The extension match is case-sensitive: ".UNI" is accepted, ".uni" gets a box.
    drop({QUrl::fromLocalFile("/data/model.uni")});  // case counts
    EXPECT_EQ(f.boxes.errors.size(), 2u);
}

TEST_F(MainWindow, SheetSwitchingWrapsAround) {
    ASSERT_TRUE(f.start("return {}"));
    QTabBar* tabs = f.window->tabStrip();
    tabs->addTab("one");
    tabs->addTab("two");
    tabs->addTab("three");
    tabs->setCurrentIndex(0);
    // Previous from the first tab (0) wraps to the last (2), and next from the last wraps back to
    // 0.
    f.window->command(cmd::kPreviousSheet, 0);
    EXPECT_EQ(tabs->currentIndex(), 2);
    f.window->command(cmd::kNextSheet, 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(MainWindow, MessageBoxAndMenuFromLua) {
    ASSERT_TRUE(f.start("return {}"));
    // The fixture returns this answer for the next message box, and the script receives it as "n".
    f.boxes.messageAnswer = 7;  // No
    ASSERT_TRUE(f.run("answer = tool.msgBox('Sure?', 'Title', 'YN+?+2')"));
    EXPECT_EQ(f.global("answer"), "n");
    ASSERT_EQ(f.boxes.messages.size(), 1u);
    EXPECT_EQ(f.boxes.messages[0].type, 0x124u);
    EXPECT_EQ(f.boxes.messages[0].text, "Sure?");

    f.boxes.menuAnswer = 2;
    // The recorded menu's entry at index 2, 'B', is shown checked. The chosen answer 2 reaches the
    // script as the string "2".
    ASSERT_TRUE(f.run("choice = tool.menu({'A', '-', 'B'}, {-2})"));
    EXPECT_EQ(f.global("choice"), "2");
    ASSERT_EQ(f.boxes.menus.size(), 1u);
    EXPECT_TRUE(f.boxes.menus[0][2].checked);
    // A menu holding only a separator is not shown and returns 0.
    ASSERT_TRUE(f.run("none = tool.menu({'-'})"));
    EXPECT_EQ(f.global("none"), "0");
    EXPECT_EQ(f.boxes.menus.size(), 1u);  // nothing to show
    // A non-string item fails the script.
    EXPECT_FALSE(f.run("tool.menu({'A', 5})"));
}

TEST_F(MainWindow, InfoBoxOptions) {
    ASSERT_TRUE(f.start("return {}"));
    // With a nil title, the box gets "Information" as its title.
    ASSERT_TRUE(f.run("tool.infoBox('ewx', nil, 'Main text', 'More')"));
    ASSERT_EQ(f.boxes.infos.size(), 1u);
    EXPECT_EQ(f.boxes.infos[0].title, "Information");
    EXPECT_EQ(f.boxes.infos[0].text, "Main text");
    EXPECT_EQ(f.boxes.infos[0].details, "More");
    EXPECT_EQ(f.boxes.infos[0].icon, 'w');  // the last icon letter wins
    EXPECT_TRUE(f.boxes.infos[0].expanded);
}

// The ini rectangle 10, 20, 810, 620 becomes position 10,20 and size 810-10=800 by 620-20=600.
TEST_F(MainWindow, PlacementFromTesselIni) {
    writeFile(f.dir / "Tessel.ini", "[app]\nwin_rect=10, 20, 810, 620\nzoomed=1\n");
    ASSERT_TRUE(f.start("return {}"));
    // The placement is read as if on a 1920x1080 screen.
    const WindowPlacement p = WindowPlacement::read(appIni(), 1920, 1080);
    applyPlacement(*f.window, p);
    EXPECT_EQ(f.window->pos(), QPoint(10, 20));
    EXPECT_EQ(f.window->size(), QSize(800, 600));
    // zoomed=1 makes showMainWindow maximize the window.
    showMainWindow(*f.window, p);
    EXPECT_TRUE(f.window->isMaximized());
}

TEST_F(MainWindow, StartModuleNameFromTheCommandLine) {
    char a0[] = "tessel", a1[] = "My", a2[] = "App";
    char* none[] = {a0, nullptr};
    char* two[] = {a0, a1, a2, nullptr};
    // Without arguments the module is "Lua/Tessel"; with arguments, they are joined with single
    // spaces, giving "My App".
    EXPECT_EQ(startModuleName(1, none), "Lua/Tessel");
    EXPECT_EQ(startModuleName(3, two), "My App");
}

}  // namespace

// Without the symbol font and without a desktop that names an icon theme, every glyph of the
// example's toolbar and tabs still shows a picture from the icon theme, not an empty mark.
TEST(GlyphImages, TheExamplesGlyphsComeFromTheIconThemeWhenNoDesktopNamesOne) {
    // A Qt application must exist before the font database and icons are used.
    ensureApplication();
    if (QFontDatabase::families().contains(cImageList::kSymbolFont))
        GTEST_SKIP() << "the symbol font draws the glyphs itself";
    // The theme name is saved here and put back at the end. Only EXPECTs run between the two, so
    // once the theme is changed it is always restored.
    const QString before = QIcon::themeName();
    QIcon::setThemeName(QString());
    // Starting from an empty theme name, this sets the name to "Adwaita".
    UseIconThemeWhenNoneIsSet();
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("Adwaita"));
    cImageList images(16);
    for (int codePoint : {0xE8A5, 0xE718, 0xE700, 0xE946, 0xE713, 0xE8A1, 0xE8EF, 0xE8FD}) {
        // Each glyph must get a named theme icon that draws at 16x16.
        const QIcon icon = images.icon(images.add(codePoint, false));
        EXPECT_FALSE(icon.name().isEmpty()) << std::hex << codePoint << " shows the neutral mark";
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << std::hex << codePoint;
    }
    // A code point nobody maps keeps the neutral mark rather than nothing.
    const QIcon unknown = images.icon(images.add(0xF000, false));
    // An unmapped code point gets an unnamed icon that still draws a picture.
    EXPECT_TRUE(unknown.name().isEmpty());
    EXPECT_FALSE(unknown.pixmap(16, 16).isNull());
    QIcon::setThemeName(before);
}
