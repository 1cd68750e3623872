// Sheets as tabs and form sheets: loading and designating sheets, activation notices, form
// events from real mouse and keyboard input, list-view texts, modal forms and calculation
// edits.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "HandleRegistry.h"
#include "KeyCommands.h"
#include "SheetFunctions.h"
#include "WindowTestSupport.h"
#include "cLua.h"
#include "FormControls.h"
#include "cLuaForm.h"
#include "cLbGrid.h"
#include "AppMetrics.h"
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>

namespace {

// Ticks of 10 ms a driver of a modal form waits before it gives up (a generous limit).
constexpr int kDriverTickLimit = 3000;

class FormSheets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.start("log = '' return {}"));
        f.window->resize(800, 600);
        f.window->show();
    }

    void sheet(const std::string& name, const std::string& code) { writeFile(f.dir / ("Lua/" + name + ".lua"), code); }

    // Runs code that may fail; the error text, or "ok".
    std::string attempt(const std::string& code) {
        clearLastError();
        return f.run(code) ? "ok" : lastError();
    }

    cLuaForm* form(int index) { return dynamic_cast<cLuaForm*>(SheetList::instance().sheetAt(index)); }

    WindowFixture f;
};

// A form sheet that logs its callbacks into the global "log".
std::string loggingForm(const std::string& name, const std::string& controls) {
    return "local s = { sheet_type = 'form', template = { title = '" + name + "', " + controls + " } }\n"
           "function s.open(w) win = w log = log .. '" + name + ".open;' end\n"
           "function s.event(n, c, v)\n"
           "  if type(v) == 'userdata' then log = log .. 'event(' .. n .. ',' .. tostring(c) .. ',' .. tostring(v) .. ');' return end\n"
           "  if n == 'lv' or n == 'lv2' then\n"
           "    if c == -2 then log = log .. n .. ',-2,' .. tostring(v) .. ';' return end\n"
           "    return cells[v + 1]\n"
           "  end\n"
           "  log = log .. n .. ',' .. tostring(c) .. ',' .. tostring(v) .. ';'\n"
           "end\n"
           "function s.activate(on) log = log .. '" + name + ":' .. tostring(on) .. ';' end\n"
           "function s.keypressed(k) log = log .. 'key ' .. k .. ';' end\n"
           "function s.close() log = log .. 'close;' end\n"
           "function s.timer() log = log .. '" + name + ".timer;' end\n"
           "return s\n";
}

TEST_F(FormSheets, KindsTextsAndDesignation) {
    sheet("A", "return { sheet_type = 2, open = function() end, event = function() end, template = {} }");
    sheet("B", "return { sheet_type = function() return 'form' end, open = function() end, event = function() end, template = {} }");
    sheet("Table", "return { sheet_type = 'TABLE' }");
    sheet("Grid", "return { sheet_type = 'grid' }");
    sheet("None", "return { }");
    sheet("Nothing", "return { sheet_type = function() end }");
    sheet("Number", "return 5");
    const std::string long40 = "0123456789012345678901234567890123456789";
    ASSERT_EQ(attempt("a = tool.sheet_load('Lua\\\\A', '" + long40 + "')\n"
                      "b = tool.sheet_load('Lua/B', 'Same')\n"
                      "c = tool.sheet_load('Lua/A', 'Same')\n"
                      "assert(type(a) == 'table' and type(b) == 'table' and a ~= c)\n"
                      "assert(tool.sheet_load('Lua/Grid') == nil)\n"
                      "assert(tool.sheet_count() == 3)\n"
                      "assert(tool.sheet_getName(1) == '" + long40.substr(0, 31) + "')\n"
                      "assert(tool.sheet_select('" + long40 + "') == false)\n"
                      "assert(tool.sheet_select('" + long40.substr(0, 31) + "') == true)\n"
                      "assert(tool.sheet_getSelected() == 1)\n"
                      "assert(tool.sheet_interface('Same') == b and tool.sheet_interface(3) == c)\n"
                      "assert(tool.sheet_select(0) == false and tool.sheet_select(4) == false)\n"
                      "assert(tool.sheet_interface(9) == nil)\n"),
              "ok");
    EXPECT_EQ(f.window->tabStrip()->count(), 3);
    EXPECT_EQ(f.window->tabStrip()->tabText(0).toStdString(), long40.substr(0, 31));

    struct Case {
        const char* code;
        const char* message;
    };
    const Case errors[] = {
        {"tool.sheet_getName(0)", "seet_getName(i) ... Sheet index out of range (1..3)"},
        {"tool.sheet_load(5)", "string expected, got number"},
        {"tool.sheet_load('Lua/A', 5)", "string expected, got number"},
        {"tool.sheet_select({})", "number expected, got table"},
        {"tool.sheet_load('Lua/None')", "sheet_type missing in interface table"},
        {"tool.sheet_load('Lua/Nothing')", "sheet_type missing in interface table"},
        {"tool.sheet_load('Lua/Number')", "'Source Lua have to return interface table'"},
        {"tool.sheet_load('Lua/Missing')", "'Source Lua have to return interface table'"},
    };
    for (const Case& c : errors)
        EXPECT_NE(attempt(c.code).find(c.message), std::string::npos) << c.code << ": " << lastError();
    EXPECT_EQ(f.window->tabStrip()->count(), 3);
    // "TABLE" names a table sheet, which gets its tab too.
    ASSERT_EQ(attempt("assert(type(tool.sheet_load('Lua/Table')) == 'table')"), "ok");
    EXPECT_EQ(f.window->tabStrip()->count(), 4);
}

TEST_F(FormSheets, ActivationNoticesInOrder) {
    sheet("A", loggingForm("A", ""));
    sheet("B", loggingForm("B", ""));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/A') tool.sheet_load('Lua/B')"), "ok");
    EXPECT_EQ(f.global("log"), "A.open;event(,0,userdata: (nil));A:true;B.open;event(,0,userdata: (nil));A:false;B:true;");
    ASSERT_EQ(attempt("log = '' assert(tool.sheet_select(2)) assert(tool.sheet_select(1))"), "ok");
    EXPECT_EQ(f.global("log"), "B:false;A:true;");  // the current sheet gets no notice
    EXPECT_EQ(f.window->currentSheet(), form(0));
    EXPECT_TRUE(form(0)->isVisible());
    EXPECT_FALSE(form(1)->isVisible());
    ASSERT_TRUE(f.run("log = ''"));
    f.window->command(cmd::kNextSheet, 0);
    f.window->command(cmd::kNextSheet, 0);  // wraps to the first
    f.window->command(cmd::kPreviousSheet, 0);
    EXPECT_EQ(f.global("log"), "A:false;B:true;B:false;A:true;A:false;B:true;");

    // The delay timer's tick goes to the current sheet; the interface query answers its table.
    ASSERT_TRUE(f.run("log = ''"));
    sendMessage(form(1)->handle(), cWin::kTimerTick, 0, 0);
    int32_t ref = -2;
    sendMessage(form(0)->handle(), cWin::kInterfaceQuery, 0, reinterpret_cast<std::intptr_t>(&ref));
    EXPECT_EQ(ref, form(0)->interfaceRef());
    EXPECT_EQ(f.global("log"), "B.timer;");
}

TEST_F(FormSheets, TemplateErrorsReachTheScript) {
    sheet("Twice", "return { sheet_type = 'form', template = {"
                   " { ref = 'ok', style = 'button:V', x = 0, y = 0, cx = 9, cy = 9 },"
                   " { ref = 'ok', style = 'button:V', x = 0, y = 0, cx = 9, cy = 9 } } }");
    sheet("NoTemplate", "return { sheet_type = 'form' }");
    EXPECT_NE(attempt("tool.sheet_load('Lua/Twice')").find("Already used control reference (ok) in form definition."),
              std::string::npos);
    EXPECT_NE(attempt("tool.sheet_load('Lua/NoTemplate')").find("Template table not found"), std::string::npos);
    EXPECT_EQ(f.window->tabStrip()->count(), 0);
}

TEST_F(FormSheets, ControlEventsFromMouseAndKeyboard) {
    sheet("F", loggingForm("F",
        "{ style = 'static:V', text = 'no ref', x = 0, y = 0, cx = 40, cy = 10 },"
        "{ ref = 'name', style = 'edit:VTB', x = 0, y = 12, cx = 80, cy = 12 },"
        "{ ref = 'ok', style = 'button:VT', text = 'OK', x = 0, y = 30, cx = 50, cy = 14 },"
        "{ ref = 'link', style = 'syslink:V', text = 'See <a>one</a> or <a href=\\'x\\'>two</a>', x = 0, y = 50, cx = 90, cy = 10 },"
        "{ ref = 'day', style = 'datetime:VT', x = 0, y = 62, cx = 60, cy = 14 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/F')"), "ok");
    cLuaForm* page = form(0);
    ASSERT_NE(page, nullptr);
    auto* button = qobject_cast<QPushButton*>(page->control(102));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(page->control("ok"), button);
    EXPECT_EQ(button->property("tesselName").toString(), "ok");
    ASSERT_TRUE(f.run("log = ''"));

    QTest::mouseClick(button, Qt::LeftButton);
    const auto handle = static_cast<long long>(HandleRegistry::instance().handleOf(button));
    EXPECT_EQ(f.global("log"), "ok,0," + std::to_string(handle) + ";");

    ASSERT_TRUE(f.run("log = ''"));
    QTest::keyClick(page, Qt::Key_Return);
    QTest::keyClick(page, Qt::Key_Escape);
    page->close();
    EXPECT_EQ(f.global("log"), "key RETURN;key ESCAPE;close;");
    EXPECT_TRUE(page->isVisible());

    // Links report their index; a date change reports (name, 0, 0).
    ASSERT_TRUE(f.run("log = ''"));
    auto* link = qobject_cast<QLabel*>(page->control("link"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains("href=\"1\""));
    emit link->linkActivated("1");
    auto* day = qobject_cast<QDateTimeEdit*>(page->control("day"));
    ASSERT_NE(day, nullptr);
    day->setFocus();
    QTest::keyClick(day, Qt::Key_Up);
    EXPECT_EQ(f.global("log"), "link,0,1;day,0,0;");

    // Typing reports EN_CHANGE.
    ASSERT_TRUE(f.run("log = ''"));
    auto* edit = qobject_cast<QLineEdit*>(page->control("name"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "x");
    EXPECT_NE(f.global("log").find("name,768,"), std::string::npos) << f.global("log");
}

TEST_F(FormSheets, ListViewTextsAndDoubleClicks) {
    sheet("L", loggingForm("L",
        "{ ref = 'lv', style = 'listview:VTBk', x = 0, y = 0, cx = 200, cy = 100 },"
        "{ ref = 'lv2', style = 'listview:VTB', x = 0, y = 110, cx = 200, cy = 100 }"));
    ASSERT_EQ(attempt("cells = { 3.14159, 7, true, nil, {}, 'text' }\n"
                      "tool.sheet_load('Lua/L')\n"
                      "local lv = win:ctrl('lv')\n"
                      "for i = 1, 6 do assert(lv:addColumn('C' .. tostring(i), i == 2 and -40 or 50) == i - 1) end\n"
                      "lv:setItemCount(3)\n"
                      "local lv2 = win:ctrl('lv2')\n"
                      "lv2:addColumn('C', 50) lv2:setItemCount(3)\n"
                      "columns = lv:getColumnCount()"),
              "ok");
    EXPECT_EQ(f.global("columns"), "6");
    cLuaForm* page = form(0);
    ASSERT_NE(page, nullptr);
    auto* view = qobject_cast<QTableView*>(page->control("lv"));
    auto* view2 = qobject_cast<QTableView*>(page->control("lv2"));
    ASSERT_TRUE(view && view2);
    FormListModel* model = page->listModel(view);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    const char* expected[] = {"3.14", "7", "1", "(nil)", "", "text"};
    for (int column = 0; column < 6; ++column) {
        clearLastError();
        EXPECT_EQ(model->data(model->index(0, column), Qt::DisplayRole).toString().toStdString(), expected[column])
            << "column " << column;
        if (column == 4) {
            EXPECT_NE(std::string(lastError()).find("Invalid data type 5 for listbox column"), std::string::npos);
        }
    }

    ASSERT_TRUE(f.run("log = ''"));
    for (QTableView* v : {view, view2}) {
        const QRect cell = v->visualRect(v->model()->index(2, 0));
        ASSERT_TRUE(cell.isValid());
        ASSERT_TRUE(v->isVisible());
        QSignalSpy spy(v, &QTableView::doubleClicked);
        // A double click is a click followed by the double-click event, as the system sends it.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        EXPECT_EQ(spy.count(), 1);
    }
    EXPECT_EQ(f.global("log"), "lv,-2,2;");
}

TEST_F(FormSheets, ModalForms) {
    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"return tool.Dialog(5)", "nil"},
        {"return tool.Dialog({ sheet_type = 1, template = {} })", "nil"},
        {"return tool.Dialog({ sheet_type = 'form', template = {} })", "sheet_type missing in interface table"},
        {"return tool.Dialog({ sheet_type = 2, template = {}, event = function() end,"
         " open = function(w) w:endDialog(7) end })", "7"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(attempt(std::string("local ok, r = pcall(function() ") + c.code + " end)\n"
                          "result = ok and tostring(r) or 'error: ' .. tostring(r)"),
                  "ok");
        EXPECT_NE(f.global("result").find(c.result), std::string::npos) << c.code << " -> " << f.global("result");
    }

    // Driven by the "user": Return and closing leave the dialog open; OK ends it with 3.
    bool returnKeptOpen = false;
    QTimer driver;
    int ticks = 0;
    bool acted = false;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* modal = dynamic_cast<cLuaForm*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        if (acted) {
            if (++ticks > kDriverTickLimit)  // the form did not end: end it, the test fails
                modal->done(-99);
            return;
        }
        acted = true;
        QTest::keyClick(modal, Qt::Key_Return);
        modal->close();
        returnKeptOpen = modal->isVisible();
        QTest::mouseClick(modal->control("ok"), Qt::LeftButton);
    });
    driver.start();
    ASSERT_EQ(attempt("log = ''\n"
                      "local d = { sheet_type = 2, template = { title = 'Ask',\n"
                      "  { ref = 'ok', style = 'button:VT', text = 'OK', x = 0, y = 0, cx = 40, cy = 14 } } }\n"
                      "function d.open(w) win = w end\n"
                      "function d.event(n, c) if n == 'ok' then win:endDialog(3) end end\n"
                      "function d.keypressed(k) log = log .. k .. ';' end\n"
                      "function d.close() log = log .. 'close;' end\n"
                      "result = tool.Dialog(d)"),
              "ok");
    EXPECT_TRUE(returnKeptOpen);
    EXPECT_EQ(f.global("log"), "RETURN;close;");
    EXPECT_EQ(f.global("result"), "3");
}

TEST_F(FormSheets, CalculationEdit) {
    sheet("C", "return { sheet_type = 'form', open = function(w) win = w end, event = function() end,"
               " keypressed = function(k) keys = (keys or '') .. k end,"
               " template = { { ref = 'calc', style = 'edit:VTm', x = 0, y = 0, cx = 200, cy = 100 },"
               "              { ref = 'notes', style = 'edit:VTmw', x = 0, y = 110, cx = 200, cy = 100 } } }");
    ASSERT_EQ(attempt("tool.sheet_load('Lua/C')\n"
                      "local e = win:ctrl('calc')\n"
                      "assert(win:ctrl('nothing') == nil)\n"
                      "e:setText('1+2 =\\n.precision = 3\\n2/3 = 1')\n"
                      "e:setSel(2, 4)\n"
                      "e:recalc()\n"
                      "text = e:getText()\n"
                      "selStart, selEnd = e:getSel()"),
              "ok");
    EXPECT_EQ(f.global("text"), "1+2 =3\n.precision = 3\n2/3 = 0.667");
    EXPECT_EQ(f.global("selStart"), "2");
    EXPECT_EQ(f.global("selEnd"), "2");

    // Return in a multi-line edit goes to the form unless the edit wants it (letter w).
    cLuaForm* page = form(0);
    auto* calc = qobject_cast<QPlainTextEdit*>(page->control("calc"));
    auto* notes = qobject_cast<QPlainTextEdit*>(page->control("notes"));
    ASSERT_TRUE(calc && notes);
    QTest::keyClick(calc, Qt::Key_Return);
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_EQ(f.global("keys"), "RETURN");
    EXPECT_EQ(notes->toPlainText().toStdString(), "\n");
}

TEST_F(FormSheets, ListBoxGrid) {
    sheet("G", R"(
        local s = { sheet_type = 'form', template = {
            { ref = 'grid', style = 'listbox:VTBsox', text = 'L100e:Name; R50>:Qty', x = 0, y = 0, cx = 200, cy = 100 } } }
        rows = { { [0] = 'x', 'Paper', '12' }, { [0] = 'b', 'Total', '42' }, 'plain' }
        function s.open(w) win = w w:ctrl('grid'):setCount(#rows) end
        function s.event(n, c, v)
            if c == tool.WinConst.LBNU_GET then return rows[v + 1] end
            if n ~= '' then log = log .. n .. ',' .. tostring(c) .. ',' .. tostring(v) .. ';' end
        end
        return s)");
    ASSERT_EQ(attempt("tool.sheet_load('Lua/G')"), "ok");
    cLuaForm* page = form(0);
    ASSERT_NE(page, nullptr);
    auto* list = qobject_cast<QListWidget*>(page->control("grid"));
    ASSERT_NE(list, nullptr);
    cLbGrid* grid = page->listGrid(100);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(list->count(), 3);
    const int client = list->viewport()->width();
    EXPECT_EQ(grid->columnWidth(0), 100 + std::max(0, client - 100));
    EXPECT_EQ(grid->columnWidth(1), 50);
    const ListRow row = page->fetchListRow(100, 1, 2);
    EXPECT_TRUE(row.has('b'));
    EXPECT_EQ(row.fields, (std::vector<std::string>{"Total", "42"}));

    // The check box of a row with x is crossed; the one of a row without is not.
    const QImage image = list->viewport()->grab().toImage();
    const int ch = appmetrics::charHeight();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    const QPoint centre(first.left() + ch / 2 - 1, 0);
    EXPECT_EQ(image.pixelColor(centre.x(), first.top() + ch / 2 - 1), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(centre.x(), second.top() + ch / 2 - 1), QColor(Qt::white));

    ASSERT_TRUE(f.run("log = ''"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Insert);
    QTest::keyClick(list, Qt::Key_A);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, second.center().y()));
    const std::string log = f.global("log");
    EXPECT_NE(log.find("grid,1031,1;grid,1030,0;grid,1026,97;"), std::string::npos) << log;
    EXPECT_NE(log.find("grid,1029,1;"), std::string::npos) << log;
    EXPECT_EQ(list->count(), 3);  // Delete did not reach the list

    // Dragging the first row onto the third sends LBNU_DROP; a row dropped on itself nothing.
    ASSERT_TRUE(f.run("log = ''"));
    const QRect third = list->visualRect(list->model()->index(2, 0));
    const QPoint from(first.center().x(), first.center().y());
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(from.x(), third.center().y()));
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(10, 0));
    EXPECT_NE(f.global("log").find("grid,1027,131072;"), std::string::npos) << f.global("log");
    EXPECT_EQ(f.global("log").find("1027", f.global("log").find("1027") + 1), std::string::npos) << f.global("log");

    ASSERT_EQ(attempt("win:ctrl('grid'):selectColumn(2)"), "ok");
    EXPECT_EQ(grid->highlightedSeparator(), 2);
    ASSERT_EQ(attempt("win:ctrl('grid'):selectColumn()"), "ok");
    EXPECT_EQ(grid->highlightedSeparator(), -1);
}

TEST_F(FormSheets, ListBoxStringsAndDates) {
    sheet("S", "return { sheet_type = 'form', open = function(w) win = w end,"
               " event = function(n, c) if n == 'list' then events = (events or 0) + 1 end end, template = {"
               " { ref = 'list', style = 'listbox:VTBy', x = 0, y = 0, cx = 100, cy = 60 },"
               " { ref = 'day', style = 'datetime:VTn', x = 0, y = 70, cx = 100, cy = 14 },"
               " { ref = 'head', style = 'header:Vb', x = 0, y = 90, cx = 100, cy = 12 },"
               " { ref = 'notes', style = 'listbox:VTBo', x = 110, y = 0, cx = 60, cy = 80 } } }");
    ASSERT_EQ(attempt(R"(
        tool.sheet_load('Lua/S')
        local l = win:ctrl('list')
        assert(l:addString({ 'a', 'b' }) == 0)
        assert(l:addString('  x~ y') == 1)
        assert(l:getString(0) == 'a~b~' and l:getString(0, 1) == 'b' and l:getString(0, 2) == '')
        assert(l:getString(1, 0) == 'x' and l:getString(1, 1) == 'y')
        assert(l:replaceString(0, 'z') == false)   -- no selection: nothing happens
        assert(l:setCurSel(1))
        assert(l:replaceString(0, { 'c' }) == true and l:getString(0) == 'c~' and l:getCurSel() == 1)
        assert(events == nil)   -- selections made by the script are no notifications
        assert(l:findString(-1, 'C') == 0 and l:findString(0, '  X') == 1 and l:findString(-1, 'q') == -1)
        assert(l:findStringExact(-1, 'c') == -1 and l:findStringExact(-1, 'C~') == 0)
        assert(l:selectString(1, 'c') == 0 and l:getCurSel() == 0)
        assert(l:setItemData(1, 77) == 0 and l:getItemData(1) == 77 and l:setItemData(5, 1) == -1)
        local d = win:ctrl('day')
        assert(d:setSystemTime({ year = 2024, month = 2, day = 29, hour = 13, min = 5, sec = 9 }))
        local t = d:getSystemTime()
        assert(t.year == 2024 and t.month == 2 and t.day == 29 and t.hour == 13 and t.min == 5 and t.sec == 9)
        assert(d:setSystemTime({ month = 3 }) and d:getSystemTime() == nil)
        assert(d:setSystemTime({ year = 2024, month = 13, day = 1 }) == false)
        d:setSystemTime({ year = 2020, month = 1, day = 2 })
        d:invalidateDate()
        assert(d:getSystemTime() == nil)
        local h = win:ctrl('head')
        assert(h:addColumn('r', 'Price', 10) == 1 and h:addColumn('', 'Name', 4) == 2)
    )"),
              "ok");
    // An owner-drawn list box without columns shows word-wrapped rows of their measured height.
    auto* notes = qobject_cast<QListWidget*>(form(0)->control("notes"));
    ASSERT_NE(notes, nullptr);
    notes->addItem("short");
    notes->addItem("a long text that needs several lines in this narrow list box to be seen whole");
    EXPECT_GT(notes->visualRect(notes->model()->index(1, 0)).height(),
              notes->visualRect(notes->model()->index(0, 0)).height());
    EXPECT_GE(notes->visualRect(notes->model()->index(0, 0)).height(), appmetrics::charHeight());

    auto* header = qobject_cast<QHeaderView*>(form(0)->control("head"));
    ASSERT_NE(header, nullptr);
    const int cw = appmetrics::charWidth();
    EXPECT_EQ(header->sectionSize(0), 11 * cw + cw / 2);
    EXPECT_EQ(header->sectionSize(1), 5 * cw);
}

TEST_F(FormSheets, ExampleCalculationSheet) {
    for (const char* name : {"Calc", "Options"})
        sheet(name, readFile(std::string(EXAMPLES_DIR) + "/Lua/" + name + ".lua"));
    ASSERT_EQ(attempt("assert(tool.sheet_load('Lua\\\\Calc', 'Calculation'))"), "ok");
    cLuaForm* page = form(0);
    ASSERT_NE(page, nullptr);
    auto* calc = qobject_cast<QPlainTextEdit*>(page->control("calc"));
    ASSERT_NE(calc, nullptr);
    QTest::mouseClick(page->control("recalc"), Qt::LeftButton);
    EXPECT_EQ(calc->toPlainText().toStdString(), "1+2 =3\n2/4 = 0.50\n.precision = 4\nsqrt(2) = 1.4142\n");
    auto* view = qobject_cast<QTableView*>(page->control("table"));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->data(view->model()->index(1, 0)).toString().toStdString(), "Ink");
    EXPECT_EQ(view->model()->data(view->model()->index(2, 2)).toString().toStdString(), "7.25");
    // Tab types a tab in the calculation edit.
    calc->setFocus();
    QTest::keyClick(calc, Qt::Key_Tab);
    EXPECT_TRUE(calc->toPlainText().contains('\t'));

    // "Options..." runs the modal form; Return ends it with 1.
    QTimer driver;
    int ticks = 0;
    bool acted = false;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* modal = dynamic_cast<cLuaForm*>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        if (acted) {
            if (++ticks > kDriverTickLimit)  // the form did not end: end it, the test fails
                modal->done(-99);
            return;
        }
        acted = true;
        QTest::keyClick(modal->control("name"), Qt::Key_Return);
    });
    driver.start();
    QTest::mouseClick(page->control("options"), Qt::LeftButton);
    EXPECT_EQ(f.window->statusBar()->firstPart().toStdString(), "Options ended with 1");
    EXPECT_TRUE(std::string(lastError()).empty()) << lastError();
}

}  // namespace
