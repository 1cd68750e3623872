/*
 * Runs Tessel without windows and reads its option command line. tesselMain chooses the mode from
 * argv[1]. For --run it passes the program name, the script and the remaining arguments to
 * runBatch. runBatch turns on echoing of trace text to standard output, clears the PDF viewer
 * launcher and calls prepareProcess to fix the start directory and code page. It then opens the
 * main Lua state, publishes the global arg table and runs the file, and any exception is caught
 * there and ends as exit code 1.
 */
#include "BatchRun.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "CTracer.h"
#include "CodePage.h"
#include "NumberText.h"
#include "Paths.h"
#include "PdfLibrary.h"
#include "cIni.h"
#include "cLua.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

void pushString(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

// arg[-1] is the program, arg[0] the file, arg[1..n] the arguments (as the stand-alone
// interpreter sets them).
void setArgTable(lua_State* L, const std::string& programName, const std::string& file,
                 const std::vector<std::string>& arguments) {
    // The array part is sized for the arguments and the hash part for the two entries at -1 and 0,
    // which lie outside the array part; with arguments {"a","b"} the table becomes {[-1]=program,
    // [0]=file, [1]="a", [2]="b"}.
    lua_createtable(L, static_cast<int>(arguments.size()), 2);
    pushString(L, programName);
    lua_rawseti(L, -2, -1);
    pushString(L, file);
    lua_rawseti(L, -2, 0);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        pushString(L, arguments[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setglobal(L, "arg");
}

}  // namespace

void prepareProcess() {
    paths::setStartDirToCurrent();
    char codePage[32];
    // The setting is read as text into a 32-byte buffer with "0" as the default, then turned into
    // a number by numtext::atoi.
    appIni().readString("app", "codepage", "0", codePage, sizeof codePage);
    CodePage::select(numtext::atoi(codePage));
}

int runBatch(const std::string& programName, const std::string& file, const std::vector<std::string>& arguments) {
    try {
        theTracer().setEchoToStdout(true);
        setPdfViewerLauncher({});  // no viewer windows from batch runs
        prepareProcess();

        cLua& lua = mainLua();
        if (!lua.open()) {
            std::fprintf(stderr, "tessel: the Lua state could not be created\n");
            return 1;
        }
        // The arg table is in place before doFile, so the script sees it from its first statement.
        setArgTable(lua.state(), programName, file, arguments);
        clearLastError();
        bool ok = lua.doFile(file.c_str(), arguments);
        lua.close();  // runs the scripts' finalizers while the trace channel is still there
        if (ok)
            return 0;
        return interruptSignalled() ? 130 : 1;  // as a shell reports a command ended by Ctrl+C
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tessel: unexpected error\n");
    }
    // Reached only after one of the handlers above has printed the exception on standard error.
    return 1;
}

namespace {

const char kUsage[] =
    "usage: tessel [MODULE]\n"
    "       tessel --run FILE [ARG...]\n"
    "       tessel --help | --version\n"
    "\n"
    "Without --run, Tessel opens its window and runs the start module MODULE of the current\n"
    "folder (default Lua/Tessel: Lua/Tessel.OUT, else Lua/Tessel.LUA).\n"
    "--run runs the Lua script FILE without windows, with the arguments in the global 'arg';\n"
    "its output goes to standard output. Exit code 0, 1 after an error, 130 when interrupted.\n";

}  // namespace

int tesselMain(int argc, char** argv) {
    // With no arguments the option is the empty string, which matches nothing and reaches the
    // unknown-option message with exit code 2.
    const char* option = argc >= 2 ? argv[1] : "";
    if (std::strcmp(option, "--run") == 0) {
        if (argc >= 3) {
            // Everything from argv[3] on becomes a script argument; with argc == 3 the vector is
            // empty.
            std::vector<std::string> arguments(argv + 3, argv + argc);
            return runBatch(argv[0], argv[2], arguments);
        }
        std::fprintf(stderr, "tessel: --run needs the script to run\n%s", kUsage);
        return 2;
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(option, "--version") == 0) {
        std::printf("Tessel %s\n", TESSEL_FILE_VERSION);
        return 0;
    }
    std::fprintf(stderr, "tessel: unknown option '%s'\n%s", option, kUsage);
    return 2;
}
