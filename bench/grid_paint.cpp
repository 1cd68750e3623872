// The table sheet's grid painting its visible page while scrolling through 1,000,000 rows x
// 12 columns, against the same number of "get" calls made directly through callFunction.
// Every page is rendered offscreen; the sheet counts its "get" calls, so the reference makes
// exactly as many. Prints the time per page, both times, their ratio (goal: at most 2) and
// the peak memory after a 1,000-row sheet and after the 1,000,000-row sheet (it must not
// grow with the row count).
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "Paths.h"
#include "TesselApp.h"
#include "cLua.h"
#include "cMainWnd.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

constexpr int kPages = 200;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string sheetModule(long rows) {
    return "local calls = 0\n"
           "return { sheet_type = 'table', open = function(grid) end,\n"
           "  row_count = function() return " + std::to_string(rows) + " end,\n"
           "  col_count = function() return 12 end,\n"
           "  get = function(row, col) calls = calls + 1 return string.format('%.2f', row * 0.25 + col) end,\n"
           "  calls = function() return calls end }\n";
}

long getCalls(const char* sheetName) {
    lua_State* L = mainLua().state();
    lua_getglobal(L, "tool");
    lua_getfield(L, -1, "sheet_interface");
    lua_pushstring(L, sheetName);
    lua_call(L, 1, 1);
    lua_getfield(L, -1, "calls");
    lua_call(L, 0, 1);
    const long calls = static_cast<long>(lua_tointeger(L, -1));
    lua_pop(L, 3);
    return calls;
}

QTableView* gridOf(cMainWnd& window) {
    QWidget* sheet = window.currentSheet();
    return sheet ? sheet->findChild<QTableView*>() : nullptr;
}

// Renders kPages pages of the current sheet's grid at rows spread over the whole table.
double renderPages(QTableView* grid) {
    QScrollBar* bar = grid->verticalScrollBar();
    const int maximum = bar->maximum();
    const int step = std::max(1, maximum / kPages);
    // One image for all pages, as a window's backing store would be.
    QImage image(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    grid->viewport()->render(&image);  // the first page outside the measurement
    const auto start = std::chrono::steady_clock::now();
    for (int page = 0; page < kPages; ++page) {
        bar->setValue((page * step) % (maximum + 1));
        QApplication::processEvents();
        grid->viewport()->render(&image);
    }
    return seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("grid_paint_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Lua");
    writeFile((dir / "Lua/Small.lua").string(), sheetModule(1000));
    writeFile((dir / "Lua/Big.lua").string(), sheetModule(1000000));
    writeFile((dir / "Lua/Tessel.lua").string(), "return { open = function() end }\n");
    if (::chdir(dir.c_str()) != 0)
        return 1;
    paths::setStartDir(dir.string());
    installTesselLibraries();

    int status = 0;
    {
        cMainWnd window;
        window.resize(1200, 800);
        window.show();
        if (!startModule(window, "Lua/Tessel")) {
            std::fprintf(stderr, "grid_paint: the start module failed: %s\n", lastError());
            return 1;
        }
        // 1,000 rows first: the peak memory the grid needs for a small sheet.
        mainLua().doString("tool.sheet_load('Lua/Small', 'Small')");
        QTableView* grid = gridOf(window);
        if (!grid) {
            std::fprintf(stderr, "grid_paint: no table sheet grid was made\n");
            return 1;
        }
        renderPages(grid);
        const long smallPeak = peakKilobytes();

        mainLua().doString("tool.sheet_load('Lua/Big', 'Big')");
        grid = gridOf(window);
        const long callsBefore = getCalls("Big");
        const double gridTime = renderPages(grid);
        const long calls = getCalls("Big") - callsBefore;
        const long bigPeak = peakKilobytes();

        // The reference: as many "get" calls through callFunction on the same sheet table.
        lua_State* L = mainLua().state();
        lua_getglobal(L, "tool");
        lua_getfield(L, -1, "sheet_interface");
        lua_pushstring(L, "Big");
        lua_call(L, 1, 1);
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_settop(L, 0);
        cSheet sheet(L);
        std::size_t checksum = 0;
        std::string text;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i) {
            const char* cell = "";
            sheet.callFunction(ref, "get", "ii>s", static_cast<int>(i % 1000000) + 1, static_cast<int>(i % 12) + 1, &cell);
            text.assign(cell);  // the grid keeps a copy of the last cell text as well
            checksum += text.size();
        }
        const double directTime = seconds(start);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);

        if (calls == 0 || directTime <= 0) {
            std::fprintf(stderr, "grid_paint: the grid asked for no cells\n");
            status = 1;
        } else {
            std::printf("pages rendered:         %d (%ld get calls, %.1f per page)\n", kPages, calls,
                        static_cast<double>(calls) / kPages);
            std::printf("grid time per page:     %.3f ms\n", gridTime * 1000 / kPages);
            std::printf("grid time:              %.3f s\n", gridTime);
            std::printf("direct get calls time:  %.3f s (checksum %zu)\n", directTime, checksum);
            std::printf("ratio grid / direct:    %.2f (goal: at most 2)\n", gridTime / directTime);
            std::printf("peak memory, 1,000 rows:     %ld KiB\n", smallPeak);
            std::printf("peak memory, 1,000,000 rows: %ld KiB (growth %ld KiB)\n", bigPeak, bigPeak - smallPeak);
        }
    }
    mainLua().close();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
