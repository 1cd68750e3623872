/*
 * Starts the windowed program. A second copy only asks the running one to raise its window, then
 * exits. The first copy creates the Qt application and installs the window libraries into future
 * Lua states. It then places the main window, serves host requests on a local socket, runs the
 * start module and enters the event loop. Locals in runTessel are destroyed in reverse order:
 * first the server and requests, then the main Lua state is closed, then the window.
 */
#include "TesselApp.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <clocale>
#include <unistd.h>

#include "ApplicationFunctions.h"
#include "BatchRun.h"
#include "CTracer.h"
#include "GuiToolFunctions.h"
#include "HostDialogs.h"
#include "HostRequestServer.h"
#include "HostRequests.h"
#include "LocalSocket.h"
#include "LuaLibraries.h"
#include "PdfLibrary.h"
#include "SingleInstance.h"
#include "WindowObjects.h"
#include "WindowPlacement.h"
#include "cIni.h"
#include "cLua.h"
#include "cMainWnd.h"
#include "SheetFunctions.h"
#include "cGridEditDlg.h"
#include "lauxlib.h"
#include "lua.h"
#include "program_icon.h"

namespace {

constexpr int kRaiseTimeoutMs = 2000;

}  // namespace

void installTesselLibraries() {
    WindowLibraries libraries;
    libraries.toolFunctions = openGuiToolFunctions;
    libraries.applicationFunctions = openApplicationFunctions;
    libraries.windowObjects = openWindowObjects;
    // Both the sheet functions and the grid dialog are installed through the one form-functions
    // hook.
    libraries.formFunctions = [](lua_State* L) {
        openSheetFunctions(L);
        openGridDialog(L);
    };
    installWindowLibraries(libraries);
}

std::string startModuleName(int argc, char** argv) {
    std::string name;
    for (int i = 1; i < argc; ++i) {
        if (!name.empty())
            name += ' ';
        name += argv[i];
    }
    // Arguments are joined with single blanks, so "tessel Lua/A x" gives "Lua/A x".
    return name.empty() ? std::string("Lua/Tessel") : name;
}

bool startModule(cMainWnd& window, const std::string& moduleName) {
    cLua& lua = mainLua();
    lua_State* L = lua.state();
    bool loaded = false;
    // Cleared first so that lastError afterwards holds only this load's message.
    clearLastError();
    try {
        loaded = L && lua.doModule(moduleName.c_str());
    } catch (...) {
        loaded = false;
    }
    if (!loaded) {
        // The loader's message (a syntax error, say) tells what went wrong: it follows the
        // box's own text.
        std::string box = "Starting Lua module '" + moduleName + "' not found\n\nAbort.";
        std::string reason = lastError();
        // This is a prefix test: only a message that starts with that 7-character line loses it.
        if (reason.rfind("SOURCE\n", 0) == 0)
            reason.erase(0, 7);
        if (!reason.empty())
            box += "\n\n" + reason;
        hostdialogs::errorBox(box);
        return false;
    }
    if (!lua_istable(L, -1)) {
        lua_settop(L, 0);
        hostdialogs::errorBox("No returned interface table\n\nAbort.");
        return false;
    }
    // luaL_ref pops the table off the stack and anchors it in the registry as the window's main
    // interface.
    window.setMainInterface(luaL_ref(L, LUA_REGISTRYINDEX));
    try {
        pushPlainWindowObject(L, window.handle());
        lua.callPushed("?open", window.mainInterface(), 1, 0);
    } catch (...) {
        // An error inside "?open" is only traced; the start still counts as successful.
        traceWrite("Lua error");
    }
    lua_settop(L, 0);
    return true;
}

void applyPlacement(cMainWnd& window, const WindowPlacement& placement) {
    window.move(placement.left, placement.top);
    // A stored width or height of 0 or less becomes 1 pixel.
    window.resize(std::max(1, placement.width()), std::max(1, placement.height()));
}

void showMainWindow(cMainWnd& window, const WindowPlacement& placement) {
    if (placement.zoomed)
        window.showMaximized();
    else
        window.show();
}

int runTessel(int argc, char** argv) {
    try {
        prepareProcess();
        std::string error;
        const std::string folder = trace::runtimeFolder(&error);
        SingleInstance instance(folder);
        // Returns 0 before any QApplication is built. The raise request carries this process's id.
        if (!instance.first()) {
            // Ask the running Tessel to show itself; this one ends.
            trace::sendRequest(folder + "/" + trace::kTesselHostName, kRequestRaiseWindow,
                               static_cast<std::uint32_t>(getpid()), "", kRaiseTimeoutMs);
            return 0;
        }

        QApplication app(argc, argv);
        // Lua reads and writes numbers with the C locale's decimal point.
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setApplicationName(QStringLiteral("Tessel"));
        UseIconThemeWhenNoneIsSet();
        QApplication::setWindowIcon(ProgramIcon(QStringLiteral("ostrel-tessel")));

        installTesselLibraries();
        // With a window, the report writer's errors go to the error box (batch runs trace them).
        setPdfErrorBox([](const std::string& text) { hostdialogs::errorBox(text); });
        // Without a primary screen, a 1024 by 768 screen is assumed when reading the placement.
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
        const WindowPlacement placement = WindowPlacement::read(appIni(), screen.width(), screen.height());

        cMainWnd window;
        applyPlacement(window, placement);
        // The scripts' finalizers run while the window and the trace channel still exist.
        struct CloseMainState {
            ~CloseMainState() { mainLua().close(); }
        } closeMainState;

        HostRequests requests(QDir::tempPath().toStdString());
        requests.setRaiseWindow([&window] { window.raiseWindow(); });
        HostRequestServer server(requests);
        // With no runtime folder, nothing is served. A failed listen is only reported, and the
        // program goes on.
        if (!folder.empty() && !server.listen(folder + "/" + trace::kTesselHostName, &error))
            std::fprintf(stderr, "tessel: host requests are not served (%s)\n", error.c_str());

        // A start module that fails ends the program with 1: it did not run.
        if (!startModule(window, startModuleName(argc, argv)))
            return 1;
        // "?open" may already have destroyed the window. Then the program ends with 0 and never
        // enters the event loop.
        if (window.destroyed())
            return 0;
        showMainWindow(window, placement);
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tessel: unexpected error\n");
    }
    // Exceptions are printed, but the program still ends with 0.
    return 0;
}
