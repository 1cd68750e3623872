// The table sheet's grid painting its visible page while scrolling through 1,000,000 rows x
// 12 columns. The sheet answers "get" (a third of its texts hold letters beyond ASCII, in
// UTF-8, the scripts' code page here: they need a conversion) and "?cell_status" (some cells
// read-only). Every page is rendered offscreen.
// References, each printed with its ratio:
//   (a) the bare callbacks: as many "get" and "?cell_status" calls as the grid made, directly
//       through callFunction (the sheet counts its calls);
//   (b) Qt's own floor: a plain QTableView with Qt's default delegate over a model that
//       returns the same texts, the same size and pages.
// Each time is the best of three rounds (the grid's and the bare calls' rounds alternate).
// Also: the peak memory (VmHWM) of a 100,000,000-row sheet against a 1,000-row sheet, each
// opened and scrolled through in a process of its own; and a sheet of 2^31 rows opened and
// scrolled to its end by Ctrl+End and by the scroll bar's maximum, with the row number the
// number column then shows.
#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <QHeaderView>
#include <QTableView>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "CodePage.h"
#include "GridModel.h"
#include "Paths.h"
#include "TesselApp.h"
#include "cGrid.h"
#include "process_status.h"
#include "tessel_bench.h"
#include "cLua.h"
#include "cMainWnd.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

constexpr int kPages = 200;
constexpr int kRounds = 3;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// "Gr\366\337e" is "Größe" in the 8-bit code page of the scripts.
std::string sheetModule(long long rows) {
    return "local calls, statuses = 0, 0\n"
           "return { sheet_type = 'table', open = function(grid) end,\n"
           "  row_count = function() return " + std::to_string(rows) + " end,\n"
           "  col_count = function() return 12 end,\n"
           "  get = function(row, col) calls = calls + 1\n"
           "    if (row + col) % 3 == 0 then return string.format('Gr\\195\\182\\195\\159e %.2f', row * 0.25 + col) end\n"
           "    return string.format('%.2f', row * 0.25 + col) end,\n"
           "  cell_status = function(row, col) statuses = statuses + 1\n"
           "    if (row + col) % 7 == 0 then return 'r' end return '' end,\n"
           "  calls = function() return calls end,\n"
           "  statuses = function() return statuses end }\n";
}

// The reference model: the same texts as the sheet's "get", made in C++.
class ReferenceModel : public QAbstractTableModel {
public:
    explicit ReferenceModel(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 12; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        ++displayCalls;
        const int row = index.row() + 1;
        const int column = index.column() + 1;
        const double value = row * 0.25 + column;
        if ((row + column) % 3 == 0)
            return QStringLiteral("Gr\u00f6\u00dfe %1").arg(value, 0, 'f', 2);
        return QString::number(value, 'f', 2);
    }

    mutable long displayCalls = 0;

private:
    int m_rows;
};

long sheetCount(const char* sheetName, const char* counter) {
    lua_State* L = mainLua().state();
    lua_getglobal(L, "tool");
    lua_getfield(L, -1, "sheet_interface");
    lua_pushstring(L, sheetName);
    lua_call(L, 1, 1);
    lua_getfield(L, -1, counter);
    lua_call(L, 0, 1);
    const long calls = static_cast<long>(lua_tointeger(L, -1));
    lua_pop(L, 3);
    return calls;
}

cGrid* gridOf(cMainWnd& window) {
    QWidget* sheet = window.currentSheet();
    return sheet ? sheet->findChild<cGrid*>() : nullptr;
}

// Loads the sheet module under name and gives its grid (null when none was made).
cGrid* loadSheet(cMainWnd& window, const std::string& module, const std::string& name) {
    mainLua().doString(("tool.sheet_load('Lua/" + module + "', '" + name + "')").c_str());
    return gridOf(window);
}

// Shows the main window at the bench's size with the start module; false when that failed.
bool startWindow(cMainWnd& window) {
    window.resize(1200, 800);
    window.show();
    if (startModule(window, "Lua/Tessel"))
        return true;
    std::fprintf(stderr, "grid_paint: the start module failed: %s\n", lastError());
    return false;
}

// Renders kPages pages of the current sheet's grid at rows spread over the whole table, each
// page painted once: the widget is hidden meanwhile, so that no window repaint comes on top of
// the rendering (scrolling itself takes effect at once, without events).
double renderPages(QAbstractScrollArea* grid) {
    QWidget* window = grid->window();
    window->hide();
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
    const double time = seconds(start);
    window->show();
    QApplication::processEvents();
    return time;
}

// The bench's sheets in a folder of their own.
std::vector<std::pair<std::string, std::string>> sheetModules() {
    return {{"Small", sheetModule(1000)},
            {"Big", sheetModule(1000000)},
            {"Huge", sheetModule(100000000)},
            {"Beyond", sheetModule(1LL << 31)}};
}

// In a process of its own: opens one sheet, renders pages spread over it and prints its peak
// memory ("peak <KiB>").
int memoryChild(const char* module) {
    ModuleFolder folder("grid_paint", sheetModules());
    if (!folder.ok)
        return 1;
    int status = 0;
    {
        cMainWnd window;
        if (!startWindow(window))
            return 1;
        cGrid* grid = loadSheet(window, module, "Sheet");
        if (!grid) {
            status = 1;
        } else {
            renderPages(grid);
            std::printf("peak %ld\n", statusKiB("VmHWM"));
        }
    }
    mainLua().close();
    return status;
}

long childPeak(const QString& self, const char* module) {
    const auto report = childReport("grid_paint", self, module);
    return report.count("peak") ? std::stol(report.at("peak")) : -1;
}

// The last row whose number the grid shows (the bottom row of its page).
QString lastNumberShown(cGrid* grid) {
    const std::int64_t last = std::min(grid->gridModel()->rows() - 1, grid->topRow() + grid->fullRowsShown() - 1);
    return grid->gridModel()->cellText(last, 0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    CodePage::select(65001);  // the sheet's texts are UTF-8, whatever the locale
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return memoryChild(argv[2]);

    ModuleFolder folder("grid_paint", sheetModules());
    if (!folder.ok)
        return 1;

    int status = 0;
    {
        cMainWnd window;
        if (!startWindow(window))
            return 1;
        cGrid* grid = loadSheet(window, "Big", "Big");
        if (!grid) {
            std::fprintf(stderr, "grid_paint: no table sheet grid was made\n");
            return 1;
        }
        const long callsBefore = sheetCount("Big", "calls");
        const long statusesBefore = sheetCount("Big", "statuses");
        double gridTime = renderPages(grid);
        const long calls = sheetCount("Big", "calls") - callsBefore;
        const long statuses = sheetCount("Big", "statuses") - statusesBefore;

        // (b) A plain QTableView of the same viewport size over the reference model.
        ReferenceModel model(1000000);
        QTableView plain;
        plain.setModel(&model);
        // The same geometry as the grid: row height, column widths, headers shown or not.
        plain.verticalHeader()->setDefaultSectionSize(grid->rowHeight());
        plain.verticalHeader()->setVisible(false);
        plain.horizontalHeader()->setVisible(grid->horizontalHeader()->isVisible());
        for (int column = 0; column < 12; ++column)
            plain.setColumnWidth(column, grid->columnWidth(column));
        plain.resize(grid->size());
        plain.show();
        QApplication::processEvents();
        const long displayBefore = model.displayCalls;
        double plainTime = renderPages(&plain);
        const long plainCells = model.displayCalls - displayBefore;
        for (int round = 1; round < kRounds; ++round)
            plainTime = std::min(plainTime, renderPages(&plain));
        plain.hide();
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
        const auto bareCalls = [&] {
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < calls; ++i) {
                const char* cell = "";
                sheet.callFunction(ref, "get", "li>s", static_cast<long long>(i % 1000000) + 1,
                                   static_cast<int>(i % 12) + 1, &cell);
                text.assign(cell);  // the grid keeps a copy of the last cell text as well
                checksum += text.size();
            }
            for (long i = 0; i < statuses; ++i) {
                const char* status = "";
                sheet.callFunction(ref, "?cell_status", "li>s", static_cast<long long>(i % 1000000) + 1,
                                   static_cast<int>(i % 12) + 1, &status);
                text.assign(status);
                checksum += text.size();
            }
            return seconds(start);
        };
        // Rounds alternate between the grid and the bare calls, so both see the same load;
        // the best round of each counts.
        double directTime = bareCalls();
        for (int round = 1; round < kRounds; ++round) {
            gridTime = std::min(gridTime, renderPages(grid));
            directTime = std::min(directTime, bareCalls());
        }
        luaL_unref(L, LUA_REGISTRYINDEX, ref);

        if (calls == 0 || directTime <= 0) {
            std::fprintf(stderr, "grid_paint: the grid asked for no cells\n");
            status = 1;
        } else {
            std::printf("pages rendered:         %d (%ld get calls, %.1f per page; %ld cell_status calls)\n", kPages,
                        calls, static_cast<double>(calls) / kPages, statuses);
            std::printf("grid time per page:     %.3f ms\n", gridTime * 1000 / kPages);
            std::printf("grid time:              %.3f s\n", gridTime);
            std::printf("(a) bare callbacks:     %.3f s (checksum %zu; best of %d rounds, as the grid's)\n", directTime,
                        checksum, kRounds);
            std::printf("(b) plain QTableView:   %.3f s (%.3f ms per page, %.1f texts asked per page)\n", plainTime,
                        plainTime * 1000 / kPages, static_cast<double>(plainCells) / kPages);
            std::printf("ratio grid / (a):       %.2f (goal: at most 4)\n", gridTime / directTime);
            std::printf("ratio grid / (b):       %.2f (goal: at most 1.0)\n", gridTime / plainTime);
        }

        // A sheet of 2^31 rows: Ctrl+End, then the scroll bar's maximum from the top.
        cGrid* beyond = loadSheet(window, "Beyond", "Beyond");
        if (!beyond || beyond->gridModel()->rows() != (1LL << 31)) {
            std::fprintf(stderr, "grid_paint: the 2^31-row sheet did not open with its rows\n");
            status = 1;
        } else {
            QImage image(beyond->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            QKeyEvent ctrlEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(beyond, &ctrlEnd);
            beyond->viewport()->render(&image);
            const QString selected = beyond->gridModel()->cellText(beyond->currentRow(), 0);
            const QString afterCtrlEnd = lastNumberShown(beyond);
            QKeyEvent ctrlHome(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
            QApplication::sendEvent(beyond, &ctrlHome);
            QScrollBar* bar = beyond->verticalScrollBar();
            bar->setValue(bar->maximum());
            beyond->viewport()->render(&image);
            std::printf("2^31 rows: Ctrl+End selects row %s, last row shown %s; scroll bar maximum %d shows last row %s\n",
                        qPrintable(selected), qPrintable(afterCtrlEnd), bar->maximum(), qPrintable(lastNumberShown(beyond)));
        }
    }
    mainLua().close();

    // Peak memory, each sheet in a process of its own.
    const long smallPeak = childPeak(QCoreApplication::applicationFilePath(), "Small");
    const long hugePeak = childPeak(QCoreApplication::applicationFilePath(), "Huge");
    if (smallPeak < 0 || hugePeak < 0) {
        status = 1;
    } else {
        std::printf("peak memory (VmHWM), 1,000 rows:       %ld KiB\n", smallPeak);
        std::printf("peak memory (VmHWM), 100,000,000 rows: %ld KiB (growth %ld KiB; goal: within 5120)\n", hugePeak,
                    hugePeak - smallPeak);
    }
    return status;
}
