// A table sheet's grid painting pages of a sheet with many rows, against the same number of
// "get" calls made directly through callFunction. The sheet has 12 columns and its "get"
// formats a number. The grid scrolls a page at a time and repaints (offscreen) 200 times;
// the reference makes the calls the grid made, for the same cells. Prints both times per
// page, their ratio (goal: at most 2) and the peak memory, which must not grow with the row
// count (run with another row count to compare: grid_paint [rows]).
#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Paths.h"
#include "SheetFunctions.h"
#include "TesselApp.h"
#include "cGrid.h"
#include "cGridEdit.h"
#include "cLua.h"
#include "cMainWnd.h"
#include "lua.h"

namespace {

constexpr int kPages = 200;
constexpr int kRounds = 3;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

long long luaInteger(const char* name) {
    lua_State* L = mainLua().state();
    lua_getglobal(L, name);
    const long long value = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("Lua"))) {
        std::fprintf(stderr, "grid_paint: no temporary folder\n");
        return 1;
    }
    const std::string dir = folder.path().toStdString();
    paths::setStartDir(dir);
    std::ofstream(dir + "/Lua/T.lua") << "local s = { sheet_type = 'table' }\n"
                                         "gets = 0\n"
                                         "function s.open() end\n"
                                         "function s.row_count() return "
                                      << rows << " end\n"
                                                 "function s.col_count() return 12 end\n"
                                                 "function s.get(r, c) gets = gets + 1 return string.format('%.2f', r * 1.25 + c) end\n"
                                                 "function s.set() return 0 end\n"
                                                 "return s\n";
    installTesselLibraries();
    cMainWnd window;
    window.resize(1000, 700);
    window.show();
    if (!mainLua().doString("tool.sheet_load('Lua/T', '')")) {
        std::fprintf(stderr, "grid_paint: the sheet did not load: %s\n", lastError());
        return 1;
    }
    auto* page = dynamic_cast<cGridEdit*>(SheetList::instance().sheetAt(0));
    cGrid* grid = page ? page->grid() : nullptr;
    if (!grid) {
        std::fprintf(stderr, "grid_paint: no grid\n");
        return 1;
    }
    QApplication::processEvents();
    QScrollBar* bar = grid->verticalScrollBar();
    const int pageRows = std::max(1, grid->viewport()->height() / grid->rowHeight(0));

    double gridBest = 1e9, directBest = 1e9;
    long long callsPerRun = 0;
    std::size_t checksum = 0;
    for (int round = 0; round < kRounds; ++round) {
        mainLua().doString("gets = 0");
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPages; ++i) {
            bar->setValue(static_cast<int>((static_cast<long long>(i) * pageRows * 997) % std::max<long>(1, rows - pageRows)));
            grid->viewport()->repaint();
        }
        gridBest = std::min(gridBest, seconds(start));
        callsPerRun = luaInteger("gets");

        // The same number of calls, for the cells of the same pages, straight through the host.
        const int ref = grid->base().interfaceRef;
        const int columns = 12;
        start = std::chrono::steady_clock::now();
        for (long long k = 0; k < callsPerRun; ++k) {
            const char* text = nullptr;
            const int row = static_cast<int>((k / columns) % rows) + 1;
            mainLua().callFunction(ref, "get", "ii>s", row, static_cast<int>(k % columns) + 1, &text);
            checksum += text ? 1 : 0;
        }
        directBest = std::min(directBest, seconds(start));
    }
    const double ratio = gridBest / directBest;
    std::printf("rows %ld, %d pages of %d rows, %lld get calls per run\n", rows, kPages, pageRows, callsPerRun);
    std::printf("grid:         %8.3f ms per page\n", 1000.0 * gridBest / kPages);
    std::printf("callFunction: %8.3f ms per page (same calls)\n", 1000.0 * directBest / kPages);
    std::printf("ratio grid/callFunction: %.2f (goal <= 2)  [checksum %zu]\n", ratio, checksum);
    std::printf("peak memory (VmHWM): %ld KiB\n", statusKiB("VmHWM"));
    return 0;
}
