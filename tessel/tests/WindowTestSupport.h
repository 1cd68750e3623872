// Helpers of the window tests: the application object (offscreen), a start directory of
// the test's own, the main window with a start module, and a presenter that records the
// boxes instead of showing them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HostDialogs.h"
#include "TestSupport.h"
#include "cMainWnd.h"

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
