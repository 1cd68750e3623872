/*
 * Sets up each window test: the member TempFolder is made first, then the constructor makes it the
 * working and start directory before the application, libraries and recording presenter are set
 * up. The destructor destroys the window before the main Lua state is closed. ModalDriver polls
 * every 10 ms for a visible modal dialog, acts on it once, and ends it if it stays open too long.
 */
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <clocale>
#include <filesystem>
#include <unistd.h>

#include "Paths.h"
#include "TesselApp.h"
#include "cLua.h"
#include "lauxlib.h"
#include "lua.h"

void ensureApplication() {
    if (QApplication::instance())
        return;
    // Window tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps argc and argv by reference, so they are static; the application itself is
    // never deleted.
    static int argc = 1;
    static char name[] = "tessel_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    // QApplication may set the process locale from the environment, so numeric formatting is put
    // back to the C locale, with a dot as decimal separator.
    std::setlocale(LC_NUMERIC, "C");
}

void recordBoxes(RecordedBoxes& boxes) {
    HostDialogPresenter p;
    p.errorBox = [&boxes](QWidget*, const std::string& text) { boxes.errors.push_back(text); };
    p.infoBox = [&boxes](QWidget*, const InfoBoxRequest& r) { boxes.infos.push_back(r); };
    p.messageBox = [&boxes](QWidget*, const MessageBoxRequest& r) {
        boxes.messages.push_back(r);
        return boxes.messageAnswer;
    };
    p.menu = [&boxes](QWidget*, const std::vector<MenuItem>& items) {
        boxes.menus.push_back(items);
        return boxes.menuAnswer;
    };
    hostdialogs::setPresenter(p);
}

WindowFixture::WindowFixture() {
    if (::chdir(dir.path().c_str()) != 0)
        throw std::runtime_error("chdir failed");
    paths::setStartDir(dir.path());
    ensureApplication();
    installTesselLibraries();
    recordBoxes(boxes);
    clearLastError();
    trace.start();
}

WindowFixture::~WindowFixture() {
    // The window is destroyed before the Lua state is closed; the screen presenter then replaces
    // the recording one, whose boxes end with the fixture.
    window.reset();
    mainLua().close();
    hostdialogs::setPresenter(hostdialogs::screenPresenter());
}

bool WindowFixture::start(const std::string& moduleCode) {
    std::filesystem::create_directories(dir / "Lua");
    writeFile(dir / "Lua/Tessel.lua", moduleCode);
    window = std::make_unique<cMainWnd>();
    window->resize(800, 600);
    return startModule(*window, "Lua/Tessel");
}

bool WindowFixture::run(const std::string& code) { return mainLua().doString(code.c_str(), 0); }

lua_State* WindowFixture::L() const { return mainLua().state(); }

std::string WindowFixture::global(const char* name) {
    lua_State* s = L();
    lua_getglobal(s, name);
    // luaL_tolstring pushes the text (nil gives "nil"); it is copied before both the value and the
    // text are popped.
    std::string value = luaL_tolstring(s, -1, nullptr);
    lua_pop(s, 2);
    return value;
}

namespace {

constexpr int kModalTickLimit = 3000;  // 30 s of 10 ms ticks

}  // namespace

ModalDriver::ModalDriver(Act act) : m_act(std::move(act)) {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer.start();
}

void ModalDriver::rearm(Act act) {
    m_act = std::move(act);
    m_acted = false;
    m_ticks = 0;
}

void ModalDriver::tick() {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal || !modal->isVisible())
        return;
    if (m_acted) {
        // Ticks count only while a modal dialog is visible: 3000 ticks of 10 ms is 30 s.
        if (++m_ticks > kModalTickLimit)  // the dialog did not end: end it, the test fails
            modal->done(-99);
        return;
    }
    m_acted = true;
    m_act(modal);
}
