// A form sheet's list view with 100,000,000 rows against one with 1,000 rows: the peak memory
// (VmHWM) of each, opened, painted at pages spread over its rows and walked to its end with
// Ctrl+End, in a process of its own. Also the texts asked per painted page (the form's
// "event" counts its calls), which should be the cells in sight.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QProcess>
#include <QScrollBar>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FormListView.h"
#include "Paths.h"
#include "TesselApp.h"
#include "cLua.h"
#include "cMainWnd.h"
#include "lua.h"
#include "process_status.h"
#include "tessel_bench.h"

namespace {

constexpr int kPages = 200;

// A form with one list view of 6 columns; rows given as the module's argument.
std::string formModule(long long rows) {
    return "asked = 0\n"
           "local s = { sheet_type = 'form', template = { title = 'List',\n"
           "  { ref = 'lv', style = 'listview:VTB', x = 0, y = 0, cx = 500, cy = 300 } } }\n"
           "function s.open(w) local lv = w:ctrl('lv')\n"
           "  for i = 1, 6 do lv:addColumn('Column ' .. tostring(i), 90) end\n"
           "  lv:setItemCount(" + std::to_string(rows) + ") end\n"
           "function s.event(n, row, column)\n"
           "  if n ~= 'lv' then return end\n"
           "  asked = asked + 1\n"
           "  return string.format('%d / %d', row, column)\n"
           "end\n"
           "return s\n";
}

long askedSoFar() {
    lua_State* L = mainLua().state();
    lua_getglobal(L, "asked");
    const long asked = static_cast<long>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return asked;
}

// In a process of its own: opens the form, paints pages spread over the list, goes to its
// end and prints "peak <KiB>", "asked <texts per page>" and "end <row>".
int memoryChild(const char* module) {
    ModuleFolder folder("form_list", {{"Small", formModule(1000)}, {"Huge", formModule(100000000)}});
    if (!folder.ok)
        return 1;
    int status = 0;
    {
        cMainWnd window;
        window.resize(1200, 800);
        window.show();
        if (!startModule(window, "Lua/Tessel")) {
            std::fprintf(stderr, "form_list: the start module failed: %s\n", lastError());
            return 1;
        }
        mainLua().doString(("tool.sheet_load('Lua/" + std::string(module) + "', 'List')").c_str());
        QWidget* sheet = window.currentSheet();
        FormListView* view = sheet ? sheet->findChild<FormListView*>() : nullptr;
        if (!view) {
            std::fprintf(stderr, "form_list: no list view was made\n");
            status = 1;
        } else {
            QApplication::processEvents();
            QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            QScrollBar* bar = view->verticalScrollBar();
            const int step = std::max(1, bar->maximum() / kPages);
            const long before = askedSoFar();
            for (int page = 0; page < kPages; ++page) {
                bar->setValue((page * step) % (bar->maximum() + 1));
                view->viewport()->render(&image);
            }
            const long asked = askedSoFar() - before;
            view->setFocus();
            QKeyEvent ctrlEnd(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
            QApplication::sendEvent(view, &ctrlEnd);
            view->viewport()->render(&image);
            std::printf("peak %ld\n", statusKiB("VmHWM"));
            std::printf("asked %.1f\n", static_cast<double>(asked) / kPages);
            std::printf("end %lld of %lld\n", static_cast<long long>(view->currentRow()),
                        static_cast<long long>(view->itemCount()));
        }
    }
    mainLua().close();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return memoryChild(argv[2]);

    const auto small = childReport("form_list", QCoreApplication::applicationFilePath(), "Small");
    const auto huge = childReport("form_list", QCoreApplication::applicationFilePath(), "Huge");
    if (!small.count("peak") || !huge.count("peak"))
        return 1;
    const long smallPeak = std::stol(small.at("peak"));
    const long hugePeak = std::stol(huge.at("peak"));
    std::printf("texts asked per page:  %s (1,000 rows), %s (100,000,000 rows)\n", small.at("asked").c_str(),
                huge.at("asked").c_str());
    std::printf("Ctrl+End selects row:  %s; %s\n", small.at("end").c_str(), huge.at("end").c_str());
    std::printf("peak memory (VmHWM), 1,000 rows:       %ld KiB\n", smallPeak);
    std::printf("peak memory (VmHWM), 100,000,000 rows: %ld KiB (growth %ld KiB; goal: within 5120)\n", hugePeak,
                hugePeak - smallPeak);
    return 0;
}
