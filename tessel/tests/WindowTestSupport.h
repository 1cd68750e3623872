// Helpers of the window tests: the application object (offscreen), a start directory of
// the test's own, the main window with a start module, and a presenter that records the
// boxes instead of showing them.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostDialogs.h"
#include "TestSupport.h"
#include "cMainWnd.h"

class QDialog;
struct lua_State;

// Creates the QApplication once per process.
void ensureApplication();

// What the recording presenter saw.
struct RecordedBoxes {
    std::vector<std::string> errors;
    std::vector<InfoBoxRequest> infos;
    std::vector<MessageBoxRequest> messages;
    std::vector<std::vector<MenuItem>> menus;
    int messageAnswer = 1;  // button id the "user" presses
    int menuAnswer = 0;     // item number the "user" chooses
};

// Installs a presenter that records into boxes (which must outlive the test).
void recordBoxes(RecordedBoxes& boxes);

class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // Writes Lua/Tessel.lua, makes the main window and runs the module with its "?open".
    bool start(const std::string& moduleCode);
    // Runs Lua code on the main state; false after a reported error.
    bool run(const std::string& code);
    // A global of the main state as text ("nil" when absent).
    std::string global(const char* name);
    lua_State* L() const;

    TempFolder dir;
    RecordedBoxes boxes;
    TraceCapture trace;
    std::unique_ptr<cMainWnd> window;
};

// Acts once on the modal dialog that shows while a test waits in the code that opened it (the
// dialog's event loop runs the driver's timer). A dialog still open long after the act is
// ended with -99, so that a broken test fails instead of hanging.
class ModalDriver {
public:
    using Act = std::function<void(QDialog*)>;
    explicit ModalDriver(Act act);
    // Acts again, with another act, on the next dialog that shows.
    void rearm(Act act);
    bool acted() const { return m_acted; }

private:
    void tick();

    QTimer m_timer;
    Act m_act;
    bool m_acted = false;
    int m_ticks = 0;
};
