// Sheets as tabs and form sheets: loading and designating sheets, activation notices, form
// events from real mouse and keyboard input, list-view texts, modal forms and calculation
// edits.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QSignalSpy>
#include <QTest>

#include "HandleRegistry.h"
#include "KeyCommands.h"
#include "SheetFunctions.h"
#include "WindowTestSupport.h"
#include "cLua.h"
#include "FormControls.h"
#include "FormListView.h"
#include "cLuaForm.h"
#include "cLbGrid.h"
#include "AppMetrics.h"
#include "CodePage.h"
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QCommandLinkButton>
#include <QScrollBar>

#include "FormHeader.h"
#include "FormSheetFixture.h"
#include "ListBoxRows.h"

namespace {

// Every test in this file runs on the shared form-sheet fixture, so each starts from a window with
// no sheets loaded.
class FormSheets : public FormSheetFixture {};

// Covers which sheet_type values load a sheet and which fail, how sheet names are cut to 31
// characters, and how sheets are found by name or by their 1-based index.
TEST_F(FormSheets, KindsTextsAndDesignation) {
    // sheet_type may be a number. The assertions below count this sheet as one of the three with
    // tabs.
    sheet("A", "return { sheet_type = 2, open = function() end, event = function() end, template = {} }");
    // sheet_type may also be a function. Its result, 'form', is the value used.
    sheet("B", "return { sheet_type = function() return 'form' end, open = function() end, event = function() end, template = {} }");
    // The upper-case 'TABLE' is still accepted. The last step of this test loads it and expects a
    // fourth tab.
    sheet("Table", "return { sheet_type = 'TABLE' }");
    // A 'grid' sheet loads to nil and adds no tab, so the count of sheets stays at 3.
    sheet("Grid", "return { sheet_type = 'grid' }");
    // These three sheets give an interface table with no usable sheet_type, or no table at all.
    // Each one must fail to load (see errors below).
    sheet("None", "return { }");
    sheet("Nothing", "return { sheet_type = function() end }");
    sheet("Number", "return 5");
    // The name has 40 characters, nine more than a sheet name keeps. So tab texts and lookups see
    // only the first 31.
    const std::string long40 = "0123456789012345678901234567890123456789";
    // The first path uses a backslash, escaped once for C++ and once for Lua. Two sheets share the
    // name 'Same', and lookup by name answers b, the first of them. The full 40-character name no
    // longer matches anything, because only its 31-character cut is stored. Indices 0 and 4 lie
    // outside 1..3.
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
    // The tab strip has one tab per loaded sheet. The grid sheet made none.
    EXPECT_EQ(f.window->tabStrip()->count(), 3);
    // The tab shows the cut name, not the 40 characters given.
    EXPECT_EQ(f.window->tabStrip()->tabText(0).toStdString(), long40.substr(0, 31));

    // Each case pairs a script with a fragment of the error text it must raise.
    struct Case {
        const char* code;
        const char* message;
    };
    // The messages are matched as substrings of what attempt returns, so the text is kept exactly
    // as the code raises it.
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
    // attempt does not return "ok" for these scripts, so the search looks inside the error text it
    // returns.
    for (const Case& c : errors)
        EXPECT_NE(attempt(c.code).find(c.message), std::string::npos) << c.code << ": " << lastError();
    // None of the failed loads left a tab behind.
    EXPECT_EQ(f.window->tabStrip()->count(), 3);
    // "TABLE" names a table sheet, which gets its tab too.
    ASSERT_EQ(attempt("assert(type(tool.sheet_load('Lua/Table')) == 'table')"), "ok");
    // The table sheet takes the fourth tab after the three loaded above.
    EXPECT_EQ(f.window->tabStrip()->count(), 4);
}

// Checks the order in which the script sees open, first event and activation notices when sheets
// are loaded, selected and cycled.
TEST_F(FormSheets, ActivationNoticesInOrder) {
    // loggingForm makes each sheet append its open, event, activation and timer calls to the
    // global log.
    sheet("A", loggingForm("A", ""));
    sheet("B", loggingForm("B", ""));
    // Loading B makes it current, so A is deactivated only after B's open and first event have
    // run.
    ASSERT_EQ(attempt("tool.sheet_load('Lua/A') tool.sheet_load('Lua/B')"), "ok");
    // The expected trace is A's open, A's event and A's activation. Then come B's open and B's
    // event, then A:false, and only then B:true.
    EXPECT_EQ(f.global("log"), "A.open;event(,0,userdata: (nil));A:true;B.open;event(,0,userdata: (nil));A:false;B:true;");
    // Sheet 2 is B, which is already current, so selecting it logs nothing. Selecting sheet 1 then
    // logs B's deactivation before A's activation.
    ASSERT_EQ(attempt("log = '' assert(tool.sheet_select(2)) assert(tool.sheet_select(1))"), "ok");
    EXPECT_EQ(f.global("log"), "B:false;A:true;");  // the current sheet gets no notice
    // The current sheet's page is shown and the other is hidden.
    EXPECT_EQ(f.window->currentSheet(), form(0));
    EXPECT_TRUE(form(0)->isVisible());
    EXPECT_FALSE(form(1)->isVisible());
    ASSERT_TRUE(f.run("log = ''"));
    // The cycle starts with A current: next goes to B, next wraps to A, previous goes back to B.
    // That gives the six entries checked below.
    f.window->command(cmd::kNextSheet, 0);
    f.window->command(cmd::kNextSheet, 0);  // wraps to the first
    f.window->command(cmd::kPreviousSheet, 0);
    EXPECT_EQ(f.global("log"), "A:false;B:true;B:false;A:true;A:false;B:true;");

    // The delay timer's tick goes to the current sheet; the interface query answers its table.
    ASSERT_TRUE(f.run("log = ''"));
    // After the cycle B is current, and form(1) is B. So the tick must reach B's timer handler.
    sendMessage(form(1)->handle(), cWin::kTimerTick, 0, 0);
    // The value starts at -2 so that an unanswered query cannot match the interface reference by
    // chance.
    int32_t ref = -2;
    // The query writes its answer through the pointer passed as the last message argument.
    sendMessage(form(0)->handle(), cWin::kInterfaceQuery, 0, reinterpret_cast<std::intptr_t>(&ref));
    EXPECT_EQ(ref, form(0)->interfaceRef());
    // The interface query logs nothing. Only B's timer call is in the log.
    EXPECT_EQ(f.global("log"), "B.timer;");
}

// Template mistakes are raised to the calling script as errors, and no tab is made for the form.
TEST_F(FormSheets, TemplateErrorsReachTheScript) {
    // Both buttons use the ref 'ok', so the second one must be rejected.
    sheet("Twice", "return { sheet_type = 'form', template = {"
                   " { ref = 'ok', style = 'button:V', x = 0, y = 0, cx = 9, cy = 9 },"
                   " { ref = 'ok', style = 'button:V', x = 0, y = 0, cx = 9, cy = 9 } } }");
    // A form sheet without a template table.
    sheet("NoTemplate", "return { sheet_type = 'form' }");
    EXPECT_NE(attempt("tool.sheet_load('Lua/Twice')").find("Already used control reference (ok) in form definition."),
              std::string::npos);
    EXPECT_NE(attempt("tool.sheet_load('Lua/NoTemplate')").find("Template table not found"), std::string::npos);
    // Neither failed form left a tab.
    EXPECT_EQ(f.window->tabStrip()->count(), 0);
}

// Checks which script events come from real clicks, keys, link activation, date changes and typing
// in the form's controls.
TEST_F(FormSheets, ControlEventsFromMouseAndKeyboard) {
    // The static has no ref, so the script cannot name it. The other four controls do have refs.
    sheet("F", loggingForm("F",
        "{ style = 'static:V', text = 'no ref', x = 0, y = 0, cx = 40, cy = 10 },"
        "{ ref = 'name', style = 'edit:VTB', x = 0, y = 12, cx = 80, cy = 12 },"
        "{ ref = 'ok', style = 'button:VT', text = 'OK', x = 0, y = 30, cx = 50, cy = 14 },"
        "{ ref = 'link', style = 'syslink:V', text = 'See <a>one</a> or <a href=\\'x\\'>two</a>', x = 0, y = 50, cx = 90, cy = 10 },"
        "{ ref = 'day', style = 'datetime:VT', x = 0, y = 62, cx = 60, cy = 14 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/F')"), "ok");
    // form(0) is the page of the only sheet loaded.
    cLuaForm* page = form(0);
    ASSERT_NE(page, nullptr);
    // The button is third in the template. It must be found both by the number 102 and by its ref,
    // and both lookups must give the same widget.
    auto* button = qobject_cast<QPushButton*>(page->control(102));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(page->control("ok"), button);
    // The ref is also kept on the widget as the property tesselName.
    EXPECT_EQ(button->property("tesselName").toString(), "ok");
    // Clears the open and activation entries so that only input events are checked.
    ASSERT_TRUE(f.run("log = ''"));

    // A click logs the ref, the code 0 and the handle the registry gives the button.
    QTest::mouseClick(button, Qt::LeftButton);
    const auto handle = static_cast<long long>(HandleRegistry::instance().handleOf(button));
    EXPECT_EQ(f.global("log"), "ok,0," + std::to_string(handle) + ";");

    ASSERT_TRUE(f.run("log = ''"));
    // Return and Escape reach the script's keypressed. close only calls the script's close and
    // leaves the page visible (checked below).
    QTest::keyClick(page, Qt::Key_Return);
    QTest::keyClick(page, Qt::Key_Escape);
    page->close();
    EXPECT_EQ(f.global("log"), "key RETURN;key ESCAPE;close;");
    EXPECT_TRUE(page->isVisible());

    // Links report their index; a date change reports (name, 0, 0).
    ASSERT_TRUE(f.run("log = ''"));
    // The link's markup is rewritten so that each anchor carries a number. The one checked here
    // has href="1".
    auto* link = qobject_cast<QLabel*>(page->control("link"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains("href=\"1\""));
    // The signal is emitted directly, without a mouse click. The number it carries is logged as
    // the event value.
    emit link->linkActivated("1");
    auto* day = qobject_cast<QDateTimeEdit*>(page->control("day"));
    ASSERT_NE(day, nullptr);
    day->setFocus();
    // The Up arrow changes the focused date field, which logs (day, 0, 0).
    QTest::keyClick(day, Qt::Key_Up);
    EXPECT_EQ(f.global("log"), "link,0,1;day,0,0;");

    // Typing reports EN_UPDATE, then EN_CHANGE.
    ASSERT_TRUE(f.run("log = ''"));
    // The edit for the ref 'name' is a one-line edit, because its style has no m.
    auto* edit = qobject_cast<QLineEdit*>(page->control("name"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "x");
    const std::string h = std::to_string(static_cast<long long>(HandleRegistry::instance().handleOf(edit)));
    // find is used, not equality, so that other entries around the pair do not fail the check.
    // Both entries carry the edit's handle.
    EXPECT_NE(f.global("log").find("name,1024," + h + ";name,768," + h + ";"), std::string::npos) << f.global("log");
}

// Checks how Lua values become list-view cell texts, which column width marks right alignment, and
// that only a list view styled with k reports double clicks.
TEST_F(FormSheets, ListViewTextsAndDoubleClicks) {
    // lv has the style letter k and lv2 does not. That is the only difference between the two.
    sheet("L", loggingForm("L",
        "{ ref = 'lv', style = 'listview:VTBk', x = 0, y = 0, cx = 200, cy = 100 },"
        "{ ref = 'lv2', style = 'listview:VTB', x = 0, y = 110, cx = 200, cy = 100 }"));
    // addColumn answers the 0-based index of the new column. The second column is given the
    // negative width -40.
    ASSERT_EQ(attempt("cells = { 3.14159, 7, true, nil, {}, 'text' }\n"
                      "tool.sheet_load('Lua/L')\n"
                      "local lv = win:ctrl('lv')\n"
                      "for i = 1, 6 do assert(lv:addColumn('C' .. tostring(i), i == 2 and -40 or 50) == i - 1) end\n"
                      "lv:setItemCount(3)\n"
                      "local lv2 = win:ctrl('lv2')\n"
                      "lv2:addColumn('C', 50) lv2:setItemCount(3)\n"
                      "columns = lv:getColumnCount()"),
              "ok");
    // All six columns were added to lv.
    EXPECT_EQ(f.global("columns"), "6");
    cLuaForm* page = form(0);
    ASSERT_NE(page, nullptr);
    auto* view = dynamic_cast<FormListView*>(page->control("lv"));
    auto* view2 = dynamic_cast<FormListView*>(page->control("lv2"));
    ASSERT_TRUE(view && view2);
    EXPECT_EQ(view->itemCount(), 3);
    // The column added with a negative width is aligned to the right.
    EXPECT_EQ(view->columns().headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    // The cells are a number, an integer, true, nil, a table and a string. The expected texts are
    // 3.14 (two decimals), 7, 1, (nil), empty, and text.
    const char* expected[] = {"3.14", "7", "1", "(nil)", "", "text"};
    for (int column = 0; column < 6; ++column) {
        // Clears the error before each cell, so the check after the table column sees only that
        // cell's error.
        clearLastError();
        // cellText is called for row 0 only.
        EXPECT_EQ(view->cellText(0, column).toStdString(), expected[column]) << "column " << column;
        // Only the table value is reported as an error. It still gives an empty text rather than
        // stopping the paint.
        if (column == 4) {
            EXPECT_NE(std::string(lastError()).find("Invalid data type 5 for listbox column"), std::string::npos);
        }
    }

    ASSERT_TRUE(f.run("log = ''"));
    // Both views get the same click and double click on row 2.
    for (FormListView* v : {view, view2}) {
        // The cell rectangle is in viewport coordinates, so the mouse is sent to the viewport.
        const QRect cell = v->cellRect(2, 0);
        ASSERT_TRUE(cell.isValid());
        ASSERT_TRUE(v->isVisible());
        // A double click is a click followed by the double-click event, as the system sends it.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        // Both views select the row, whether or not they report the double click.
        EXPECT_EQ(v->currentRow(), 2);
    }
    // Only lv logs, with the code -2 and the row 2. lv2 logs nothing.
    EXPECT_EQ(f.global("log"), "lv,-2,2;");
}

// Covers tool.Dialog with bad or unfinished interface tables and with one that ends itself. Then a
// dialog is driven by simulated input.
TEST_F(FormSheets, ModalForms) {
    struct Case {
        const char* code;
        const char* result;
    };
    // A number or sheet_type 1 gives nil. The string 'form' is rejected with the
    // missing-sheet_type error. sheet_type 2 with open calling endDialog(7) returns 7 before any
    // input.
    const Case cases[] = {
        {"return tool.Dialog(5)", "nil"},
        {"return tool.Dialog({ sheet_type = 1, template = {} })", "nil"},
        {"return tool.Dialog({ sheet_type = 'form', template = {} })", "sheet_type missing in interface table"},
        {"return tool.Dialog({ sheet_type = 2, template = {}, event = function() end,"
         " open = function(w) w:endDialog(7) end })", "7"},
    };
    for (const Case& c : cases) {
        // pcall turns a raised error into the text "error: ..." so that every case can be checked
        // through result.
        ASSERT_EQ(attempt(std::string("local ok, r = pcall(function() ") + c.code + " end)\n"
                          "result = ok and tostring(r) or 'error: ' .. tostring(r)"),
                  "ok");
        EXPECT_NE(f.global("result").find(c.result), std::string::npos) << c.code << " -> " << f.global("result");
    }

    // Driven by the "user": Return and closing leave the dialog open; OK ends it with 3.
    bool returnKeptOpen = false;
    // The driver's function runs once the dialog is shown, and drives it while tool.Dialog waits.
    ModalDriver driver([&](QDialog* dialog) {
        auto* modal = dynamic_cast<cLuaForm*>(dialog);
        ASSERT_NE(modal, nullptr);
        QTest::keyClick(modal, Qt::Key_Return);
        // Closing only calls the script's close and must leave the dialog visible. That is read
        // straight after into returnKeptOpen.
        modal->close();
        returnKeptOpen = modal->isVisible();
        // Only the OK click ends the dialog, through endDialog(3), which becomes the result of
        // tool.Dialog.
        QTest::mouseClick(modal->control("ok"), Qt::LeftButton);
    });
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
    // Return reached keypressed as RETURN, and the close attempt logged close.
    EXPECT_EQ(f.global("log"), "RETURN;close;");
    EXPECT_EQ(f.global("result"), "3");
}

// Checks recalc on a multi-line edit and which of two multi-line edits gives Return to the form.
TEST_F(FormSheets, CalculationEdit) {
    // calc has the style edit:VTm and notes has edit:VTmw. The extra w is the only difference.
    sheet("C", "return { sheet_type = 'form', open = function(w) win = w end, event = function() end,"
               " keypressed = function(k) keys = (keys or '') .. k end,"
               " template = { { ref = 'calc', style = 'edit:VTm', x = 0, y = 0, cx = 200, cy = 100 },"
               "              { ref = 'notes', style = 'edit:VTmw', x = 0, y = 110, cx = 200, cy = 100 } } }");
    // The text has a line with no result, a precision line, and a line whose old result 1 must be
    // replaced.
    ASSERT_EQ(attempt("tool.sheet_load('Lua/C')\n"
                      "local e = win:ctrl('calc')\n"
                      "assert(win:ctrl('nothing') == nil)\n"
                      "e:setText('1+2 =\\n.precision = 3\\n2/3 = 1')\n"
                      "e:setSel(2, 4)\n"
                      "e:recalc()\n"
                      "text = e:getText()\n"
                      "selStart, selEnd = e:getSel()"),
              "ok");
    // "1+2 =" gets 3 appended with no space. After ".precision = 3", 2/3 shows three decimals,
    // 0.667, in place of the old 1.
    EXPECT_EQ(f.global("text"), "1+2 =3\n.precision = 3\n2/3 = 0.667");
    // The selection set to 2..4 before recalc comes back collapsed to 2..2.
    EXPECT_EQ(f.global("selStart"), "2");
    EXPECT_EQ(f.global("selEnd"), "2");

    // Return in a multi-line edit goes to the form unless the edit wants it (letter w).
    cLuaForm* page = form(0);
    auto* calc = qobject_cast<QPlainTextEdit*>(page->control("calc"));
    auto* notes = qobject_cast<QPlainTextEdit*>(page->control("notes"));
    ASSERT_TRUE(calc && notes);
    // Without w, Return goes to the form's keypressed and is logged once as RETURN.
    QTest::keyClick(calc, Qt::Key_Return);
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_EQ(f.global("keys"), "RETURN");
    // With w, the edit keeps Return and inserts a line break.
    EXPECT_EQ(notes->toPlainText().toStdString(), "\n");
}

// Every way to break a line in a multi-line edit gives a real line break: the calculator and
// getText see the same lines.
TEST_F(FormSheets, EveryLineBreakInAMultiLineEditIsAReadOne) {
    // The same two edits as in CalculationEdit.
    sheet("C", "return { sheet_type = 'form', open = function(w) win = w end, event = function() end,"
               " keypressed = function(k) keys = (keys or '') .. k end,"
               " template = { { ref = 'calc', style = 'edit:VTm', x = 0, y = 0, cx = 200, cy = 100 },"
               "              { ref = 'notes', style = 'edit:VTmw', x = 0, y = 110, cx = 200, cy = 100 } } }");
    // win is set by open so that the scripts below can reach the edits.
    ASSERT_EQ(attempt("tool.sheet_load('Lua/C')"), "ok");
    cLuaForm* page = form(0);
    struct Case {
        const char* ref;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // These Return variants all carry a modifier, or go to the edit with w, so none of them goes
    // to the form.
    const Case cases[] = {
        {"calc", Qt::Key_Return, Qt::ShiftModifier},
        {"calc", Qt::Key_Return, Qt::ControlModifier},
        {"calc", Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier},
        {"calc", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier},
        {"notes", Qt::Key_Return, Qt::NoModifier},
        {"notes", Qt::Key_Return, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " " + std::to_string(int(c.modifiers)));
        auto* edit = qobject_cast<QPlainTextEdit*>(page->control(c.ref));
        ASSERT_NE(edit, nullptr);
        // Clears the edit so that each case starts from an empty text.
        edit->clear();
        QTest::keyClicks(edit, "1+1=");
        QTest::keyClick(edit, c.key, c.modifiers);
        QTest::keyClicks(edit, "2*3=");
        // Two blocks means the key made one real line break between the two sums.
        EXPECT_EQ(edit->blockCount(), 2);
        // recalc and getText must both see the two lines the widget shows.
        ASSERT_EQ(attempt(std::string("local e = win:ctrl('") + c.ref + "') e:recalc() text = e:getText()"), "ok");
        EXPECT_EQ(f.global("text"), "1+1=2\n2*3=6");
    }
    // keys was never set, so the global reads as nil.
    EXPECT_EQ(f.global("keys"), "nil");  // none of these was Return for the form
}

// Lua counts bytes of the code page, the widgets UTF-16 units: tab texts are cut between
// characters, and edit selections are byte positions.
TEST_F(FormSheets, TabTextsAndSelectionsCountBytesOfTheCodePage) {
    // The byte counts below rest on the code page selected here, in which é takes two bytes.
    CodePage::select(65001);
    sheet("E", "return { sheet_type = 'form', open = function(w) win = w end, event = function() end,"
               " template = { { ref = 'line', style = 'edit:VT', x = 0, y = 0, cx = 200, cy = 12 },"
               "              { ref = 'text', style = 'edit:VTmw', x = 0, y = 20, cx = 200, cy = 100 } } }");
    // 30 bytes of a, then the two bytes of é, then z: 33 bytes for a 31-byte limit.
    const std::string a30(30, 'a');
    // The name is passed as the second argument of sheet_load, so it becomes the sheet's name.
    ASSERT_EQ(attempt("tool.sheet_load('Lua/E', '" + a30 + "\xC3\xA9z')\n"
                      "name = tool.sheet_getName(1)\n"
                      "valid = utf8.len(name) ~= nil\n"),
              "ok");
    // Keeping 31 bytes would end inside é, so é is dropped whole and z with it. The name is left
    // with the 30 a's.
    EXPECT_EQ(f.global("name"), a30);  // the two-byte character does not fit: it goes whole
    // utf8.len answers nil for an invalid UTF-8 string, so this shows no half character was left
    // at the end.
    EXPECT_EQ(f.global("valid"), "true");
    // The tab shows the same 30 characters.
    EXPECT_EQ(f.window->tabStrip()->tabText(0).toStdString(), a30);

    cLuaForm* page = form(0);
    auto* line = qobject_cast<QLineEdit*>(page->control("line"));
    auto* text = qobject_cast<QPlainTextEdit*>(page->control("text"));
    ASSERT_TRUE(line && text);
    // "é1234": bytes 2 to 4 are "12".
    ASSERT_EQ(attempt("win:ctrl('line'):setText('\xC3\xA9" "1234') win:ctrl('line'):setSel(2, 4)"), "ok");
    EXPECT_EQ(line->selectedText().toStdString(), "12");
    // The widget selects UTF-16 units 1 to 2, which are "12" again. getSel must give them back as
    // bytes 2 and 4.
    line->setSelection(1, 2);
    ASSERT_EQ(attempt("s, e = win:ctrl('line'):getSel()"), "ok");
    EXPECT_EQ(f.global("s") + "," + f.global("e"), "2,4");
    // setSel(-1) leaves the cursor at the end: 2 bytes for é plus 4 digits is 6.
    ASSERT_EQ(attempt("win:ctrl('line'):setSel(-1) s, e = win:ctrl('line'):getSel()"), "ok");
    EXPECT_EQ(f.global("s") + "," + f.global("e"), "6,6");
    // "é\nab" in a multi-line edit: bytes 3 to 5 are "ab".
    ASSERT_EQ(attempt("win:ctrl('text'):setText('\xC3\xA9\\nab') win:ctrl('text'):setSel(3, 5)"), "ok");
    // The multi-line edit counts the line break as one byte, the same as the one-line edit counts
    // its text.
    EXPECT_EQ(text->textCursor().selectedText().toStdString(), "ab");
    ASSERT_EQ(attempt("s, e = win:ctrl('text'):getSel()"), "ok");
    EXPECT_EQ(f.global("s") + "," + f.global("e"), "3,5");
}

// Covers a list-box grid whose rows come from the script's event for LBNU_GET: column widths, row
// flags, drawn check boxes, key and mouse events, drags, context menus and column highlight.
TEST_F(FormSheets, ListBoxGrid) {
    // The grid's text declares two columns. The first rows are tables whose [0] holds flag
    // letters, and the third row is a plain string.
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
    // The grid for the only control is found under the number 100.
    cLbGrid* grid = page->listGrid(100);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(list->count(), 3);
    // The width of the list's client area, used for the width the first column gets.
    const int client = list->viewport()->width();
    // The first column gets its 100 plus whatever the client width has beyond 100. With a client
    // width of 300 that is 100 + 200 = 300.
    EXPECT_EQ(grid->columnWidth(0), 100 + std::max(0, client - 100));
    // The second column keeps its declared 50.
    EXPECT_EQ(grid->columnWidth(1), 50);
    // Row 1 is fetched with two fields. It carries the flag b and the fields Total and 42.
    const ListRow row = page->fetchListRow(100, 1, 2);
    EXPECT_TRUE(row.has('b'));
    EXPECT_EQ(row.fields, (std::vector<std::string>{"Total", "42"}));

    // The check box of a row with x is crossed; the one of a row without is not.
    const QImage image = list->viewport()->grab().toImage();
    // The check box is sized from the character height. The sample point is just above and left of
    // the middle of a box placed at the row's left edge.
    const int ch = appmetrics::charHeight();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect second = list->visualRect(list->model()->index(1, 0));
    const QPoint centre(first.left() + ch / 2 - 1, 0);
    // Row 0 has the flag x, so its box is crossed and the sample point is black.
    EXPECT_EQ(image.pixelColor(centre.x(), first.top() + ch / 2 - 1), QColor(Qt::black));
    // Row 1 has no x, so the same point in its box is white.
    EXPECT_EQ(image.pixelColor(centre.x(), second.top() + ch / 2 - 1), QColor(Qt::white));

    ASSERT_TRUE(f.run("log = ''"));
    list->setFocus();
    // Shift+Delete, Insert and A each log one entry, in that order. The click at x 3 on the second
    // row logs the row index 1.
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Insert);
    QTest::keyClick(list, Qt::Key_A);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, second.center().y()));
    const std::string log = f.global("log");
    EXPECT_NE(log.find("grid,1031,1;grid,1030,0;grid,1026,97;"), std::string::npos) << log;
    EXPECT_NE(log.find("grid,1029,1;"), std::string::npos) << log;
    // Delete only raised an event. The list still holds three rows.
    EXPECT_EQ(list->count(), 3);  // Delete did not reach the list

    // Dragging the first row onto the third sends LBNU_DROP; a row dropped on itself nothing.
    ASSERT_TRUE(f.run("log = ''"));
    // Two drags follow: the first row onto the third, then the first row dropped on itself after a
    // sideways move of 10 pixels.
    const QRect third = list->visualRect(list->model()->index(2, 0));
    const QPoint from(first.center().x(), first.center().y());
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(from.x(), third.center().y()));
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(10, 0));
    EXPECT_NE(f.global("log").find("grid,1027,131072;"), std::string::npos) << f.global("log");
    // Looks for a second 1027 after the first one. Not finding one shows the self-drop logged
    // nothing.
    EXPECT_EQ(f.global("log").find("1027", f.global("log").find("1027") + 1), std::string::npos) << f.global("log");

    // A context menu selects the row under the mouse and reports that once, then LBNU_MENU.
    ASSERT_TRUE(f.run("log = ''"));
    // The event is sent to the viewport at the second row's centre, with its global position.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, second.center(), list->viewport()->mapToGlobal(second.center()));
    QApplication::sendEvent(list->viewport(), &menu);
    EXPECT_EQ(list->currentRow(), 1);
    const std::string menuLog = f.global("log");
    // find equals rfind, so the selection of row 1 was logged exactly once. The check below makes
    // sure it was logged at all.
    EXPECT_EQ(menuLog.find("grid,1,"), menuLog.rfind("grid,1,")) << menuLog;
    EXPECT_NE(menuLog.find("grid,1,"), std::string::npos) << menuLog;
    // The log must end with the 1028 entry for row 1, after the selection entry.
    EXPECT_EQ(menuLog.substr(menuLog.size() - std::string("grid,1028,1;").size()), "grid,1028,1;") << menuLog;

    // selectColumn(2) highlights the separator 2. Called with no argument, it clears the highlight
    // to -1.
    ASSERT_EQ(attempt("win:ctrl('grid'):selectColumn(2)"), "ok");
    EXPECT_EQ(grid->highlightedSeparator(), 2);
    ASSERT_EQ(attempt("win:ctrl('grid'):selectColumn()"), "ok");
    EXPECT_EQ(grid->highlightedSeparator(), -1);
}

// Covers the string methods of a list box, the date control's get and set, an owner-drawn list's
// row heights and the widths of header columns.
TEST_F(FormSheets, ListBoxStringsAndDates) {
    // Only events from 'list' are counted. The assertions need that count to stay nil while the
    // script changes the list.
    sheet("S", "return { sheet_type = 'form', open = function(w) win = w end,"
               " event = function(n, c) if n == 'list' then events = (events or 0) + 1 end end, template = {"
               " { ref = 'list', style = 'listbox:VTBy', x = 0, y = 0, cx = 100, cy = 60 },"
               " { ref = 'day', style = 'datetime:VTn', x = 0, y = 70, cx = 100, cy = 14 },"
               " { ref = 'head', style = 'header:Vb', x = 0, y = 90, cx = 100, cy = 12 },"
               " { ref = 'notes', style = 'listbox:VTBo', x = 110, y = 0, cx = 60, cy = 80 } } }");
    // Fields are stored joined by ~, each one ending with ~, and spaces around them are dropped.
    // findString matches a case-insensitive prefix searching after the start index, and
    // selectString wraps from 1 back to 0. An incomplete date leaves no time, and month 13 is
    // refused. Header addColumn answers 1 and then 2.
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
    // notes has no column text, so its rows are single texts.
    ASSERT_NE(notes, nullptr);
    notes->addItem("short");
    notes->addItem("a long text that needs several lines in this narrow list box to be seen whole");
    // The long text wraps in the narrow list, so its row is taller than the short one.
    EXPECT_GT(notes->visualRect(notes->model()->index(1, 0)).height(),
              notes->visualRect(notes->model()->index(0, 0)).height());
    // Even a one-line row is at least one character high.
    EXPECT_GE(notes->visualRect(notes->model()->index(0, 0)).height(), appmetrics::charHeight());

    // The header control is a QHeaderView, so its section widths can be read directly.
    auto* header = qobject_cast<QHeaderView*>(form(0)->control("head"));
    ASSERT_NE(header, nullptr);
    const int cw = appmetrics::charWidth();
    // Width 10 declared with r gives 11.5 character widths; width 4 with no letters gives 5. With
    // cw 8 that is 92 and 40.
    EXPECT_EQ(header->sectionSize(0), 11 * cw + cw / 2);
    EXPECT_EQ(header->sectionSize(1), 5 * cw);
}

// Checks where added items land in sorted list boxes and combo boxes, which part of the text each
// one compares, and that insertString ignores sorting.
TEST_F(FormSheets, SortedListBoxesPlaceAddedItemsByFirstField) {
    // firstField cuts at the first ~. A text without ~ is its own first field.
    EXPECT_EQ(listbox::firstField("Name~12~"), "Name");
    EXPECT_EQ(listbox::firstField("plain"), "plain");

    // Each step adds one item; the index it went to and the list afterwards.
    struct Step {
        const char* code;
        int index;
        const char* items;
    };
    // Each step depends on all the steps before it on the same control. The list box 'sorted'
    // compares first fields without case: apple~2 goes after the equal Apple, and b goes before
    // banana. The style s also sorts by first field: 'a' comes before 'a!', so a! lands at 1.
    const Step sorted[] = {
        {"l:addString('pear')", 0, "pear"},
        {"l:addString('Apple')", 0, "Apple|pear"},
        {"l:addString('banana~x')", 1, "Apple|banana~x|pear"},
        {"l:addString('apple~2')", 1, "Apple|apple~2|banana~x|pear"},  // equal fields keep their order
        {"l:addString({ 'Cherry', '3' })", 3, "Apple|apple~2|banana~x|Cherry~3~|pear"},
        {"l:addString('b')", 2, "Apple|apple~2|b|banana~x|Cherry~3~|pear"},
        {"l:insertString(0, 'zz')", 0, "zz|Apple|apple~2|b|banana~x|Cherry~3~|pear"},  // not sorted
        {"u:addString('b')", 0, "b"},
        {"u:addString('a')", 1, "b|a"},
        {"m:addString('a~')", 0, "a~"},
        {"m:addString('a!')", 1, "a~|a!"},  // the first field a sorts before a!, the whole text would not
        // Combo boxes: a sorted one (letter t) by the whole text in any case; the index is always
        // where the new item went, also when an equal item is there already.
        {"c:addString('pear')", 0, "pear"},
        {"c:addString('Apple')", 0, "Apple|pear"},
        {"c:addString('apple')", 1, "Apple|apple|pear"},
        {"c:addString('a~z')", 2, "Apple|apple|a~z|pear"},  // no fields: ~ sorts after p
        {"p:addString('b')", 0, "b"},
        {"p:addString('a')", 1, "b|a"},
        {"p:addString('b')", 2, "b|a|b"},
        {"k:addString('Mixed')", 0, "MIXED"},  // upper case (letter u): the list too
        {"k:insertString(-1, 'low')", 1, "MIXED|LOW"},
    };
    // Sorting is asked for by t on 'sorted' and 'csorted'. 'standard' sorts as well, going by the
    // expected items. cupper has u and changes items to upper case.
    sheet("S", "return { sheet_type = 'form', open = function(w) win = w end, event = function() end, template = {"
               " { ref = 'sorted', style = 'listbox:VTBt', x = 0, y = 0, cx = 100, cy = 60 },"
               " { ref = 'unsorted', style = 'listbox:VTB', x = 0, y = 70, cx = 100, cy = 60 },"
               " { ref = 'standard', style = 'listbox:VTs', x = 110, y = 0, cx = 100, cy = 60 },"
               " { ref = 'csorted', style = 'combobox:VTlt', x = 110, y = 70, cx = 100, cy = 60 },"
               " { ref = 'cplain', style = 'combobox:VTl', x = 220, y = 0, cx = 100, cy = 60 },"
               " { ref = 'cupper', style = 'combobox:VTdu', x = 220, y = 70, cx = 100, cy = 60 } } }");
    // Each control gets a one-letter Lua global. The first character of every step's code names
    // the control the step uses.
    ASSERT_EQ(attempt("tool.sheet_load('Lua/S') l = win:ctrl('sorted') u = win:ctrl('unsorted') m = win:ctrl('standard')"
                      " c = win:ctrl('csorted') p = win:ctrl('cplain') k = win:ctrl('cupper')"),
              "ok");
    for (const Step& step : sorted) {
        // The global name is used to read back all items after each step.
        const std::string list = std::string(step.code).substr(0, 1);
        // List boxes answer getString and combo boxes getLBText. Whichever exists is called with
        // the control as self.
        ASSERT_EQ(attempt(std::string("index = ") + step.code + "\n"
                          "local t = {} for i = 0, " + list + ":getCount() - 1 do t[#t + 1] = (" + list +
                          ".getString or " + list + ".getLBText)(" + list + ", i) end\n"
                          "items = table.concat(t, '|')"),
                  "ok");
        // index is what the add or insert call answered.
        EXPECT_EQ(f.global("index"), std::to_string(step.index)) << step.code;
        EXPECT_EQ(f.global("items"), step.items) << step.code;
    }
}

// Checks that a sorted grid whose own items stay empty compares new text against the rows the
// script returns for LBNU_GET.
TEST_F(FormSheets, SortedListGridAsksTheScriptForFirstFields) {
    // The grid's rows are the script's (its list items stay empty): each comparison asks for
    // the row with LBNU_GET.
    sheet("G", R"(
        local s = { sheet_type = 'form', template = {
            { ref = 'grid', style = 'listbox:VTBto', text = 'L80:Name; R40:Qty', x = 0, y = 0, cx = 200, cy = 100 } } }
        rows = { 'Beta', { [0] = 'b', 'delta', '4' } }
        asked = 0
        function s.open(w) win = w w:ctrl('grid'):setCount(#rows) end
        function s.event(n, c, v)
            if c == tool.WinConst.LBNU_GET then asked = asked + 1 return rows[v + 1] end
        end
        function add(row)
            local i = win:ctrl('grid'):addString(type(row) == 'table' and row[1] or row)
            table.insert(rows, i + 1, row)
            return i
        end
        return s)");
    // open sets the count to the two starting rows, 'Beta' and the table whose first field is
    // delta.
    ASSERT_EQ(attempt("tool.sheet_load('Lua/G')"), "ok");
    struct Case {
        const char* row;
        int index;
    };
    // Each case builds on the rows added before it. charlie goes between Beta and delta at 1, and
    // ALPHA goes first at 0. Echo follows ALPHA, Beta, charlie and delta at 4. Delta equals delta
    // without case, so it goes after it, also at 4, and pushes Echo to 5.
    const Case cases[] = {{"'charlie'", 1}, {"'ALPHA'", 0}, {"{ 'Echo', '1' }", 4}, {"'Delta'", 4}};
    for (const Case& c : cases) {
        ASSERT_EQ(attempt(std::string("asked = 0 index = add(") + c.row + ")"), "ok");
        EXPECT_EQ(f.global("index"), std::to_string(c.index)) << c.row;
        // Each insert needed at least one row from the script to compare against.
        EXPECT_NE(f.global("asked"), "0") << c.row;
    }
    ASSERT_EQ(attempt("local t = {} for _, r in ipairs(rows) do t[#t + 1] = type(r) == 'table' and r[1] or r end\n"
                      "order = table.concat(t, '|')"),
              "ok");
    // add inserted each row into rows at the answered index, so rows shows the order the grid
    // chose.
    EXPECT_EQ(f.global("order"), "ALPHA|Beta|charlie|delta|Delta|Echo");
}

// Covers the check boxes and split buttons of a header styled with c, and shows that a plain
// header has neither.
TEST_F(FormSheets, HeaderCheckBoxesAndSplitButtons) {
    sheet("H", loggingForm("H",
        "{ ref = 'checks', style = 'header:Vc', x = 0, y = 0, cx = 200, cy = 14 },"
        "{ ref = 'plain', style = 'header:V', x = 0, y = 20, cx = 200, cy = 14 }"));
    // Both headers get a column declared 'rs' and one declared 'c'. log is cleared so the later
    // check sees only what the clicks caused.
    ASSERT_EQ(attempt("tool.sheet_load('Lua/H')\n"
                      "for _, name in ipairs{ 'checks', 'plain' } do\n"
                      "  local h = win:ctrl(name)\n"
                      "  assert(h:addColumn('rs', 'Name', 10) == 1 and h:addColumn('c', 'Qty', 5) == 2)\n"
                      "end\n"
                      "log = ''"),
              "ok");
    auto* checks = dynamic_cast<FormHeader*>(form(0)->control("checks"));
    auto* plain = dynamic_cast<FormHeader*>(form(0)->control("plain"));
    ASSERT_TRUE(checks && plain);
    // Only the column declared with 'rs' has a split button.
    EXPECT_TRUE(checks->hasSplitButton(0));
    EXPECT_FALSE(checks->hasSplitButton(1));
    EXPECT_TRUE(checks->splitButtonRect(checks->sectionRect(0), 0).isValid());
    // The plain header has no check box rectangle to click.
    EXPECT_FALSE(plain->checkBoxRect(plain->sectionRect(0)).isValid());

    auto boxCentre = [](FormHeader* h, int section) { return h->checkBoxRect(h->sectionRect(section)).center(); };
    auto split = [](FormHeader* h, int section) { return h->splitButtonRect(h->sectionRect(section), section).center(); };
    // A capture with both boxes unchecked, compared with a later capture once box 1 is checked.
    const QImage unchecked = checks->viewport()->grab().toImage();
    struct Click {
        FormHeader* header;
        QPoint at;
        bool first, second;  // the boxes' states afterwards
    };
    // Each click's expected states assume all the clicks before it. The box of section 0 turns on,
    // and the title of section 1 and the split button change nothing. Box 1 turns on, and box 0
    // turns off again. A click near the left of the plain header changes nothing.
    const Click clicks[] = {
        {checks, boxCentre(checks, 0), true, false},
        {checks, checks->sectionRect(1).center(), true, false},  // the title is no box
        {checks, split(checks, 0), true, false},
        {checks, boxCentre(checks, 1), true, true},
        {checks, boxCentre(checks, 0), false, true},
        {plain, QPoint(plain->sectionRect(0).left() + 6, plain->height() / 2), false, false},
    };
    for (const Click& c : clicks) {
        QTest::mouseClick(c.header->viewport(), Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(c.header->isChecked(0), c.first) << c.at.x();
        EXPECT_EQ(c.header->isChecked(1), c.second) << c.at.x();
    }
    // A checked box is drawn otherwise than an empty one.
    const QRect box = checks->checkBoxRect(checks->sectionRect(1));
    // Only the region of box 1 is compared. That box is checked now and was empty in the first
    // capture.
    EXPECT_NE(checks->viewport()->grab().toImage().copy(box), unchecked.copy(box));
    // None of the clicks reached the script's event.
    EXPECT_EQ(f.global("log"), "");  // the form passes no header notification to the script
}

// Covers list-box tab stops, horizontal extent, redrawItem and getSelected, plus command-link
// text, notes and check states on the different button kinds.
TEST_F(FormSheets, ListBoxAndButtonMethods) {
    // tabs has the letter a and wide has _. The expected results show that only tabs accepts tab
    // stops. The grid declares columns of 100 and 50.
    sheet("M", "return { sheet_type = 'form', open = function(w) win = w end, event = function() end, template = {"
               " { ref = 'tabs', style = 'listbox:VTBa', x = 0, y = 0, cx = 200, cy = 60 },"
               " { ref = 'wide', style = 'listbox:VTB_', x = 0, y = 70, cx = 100, cy = 60 },"
               " { ref = 'grid', style = 'listbox:VTBo', text = 'L100e:Name; R50>:Qty', x = 110, y = 70, cx = 100, cy = 60 },"
               " { ref = 'link', style = 'button:Vc', text = 'Old', x = 0, y = 140, cx = 100, cy = 30 },"
               " { ref = 'push', style = 'button:V', text = 'Old', x = 110, y = 140, cx = 60, cy = 14 },"
               " { ref = 'box', style = 'button:Va', text = 'Box', x = 0, y = 180, cx = 60, cy = 14 },"
               " { ref = 'radio', style = 'button:Vr', text = 'Radio', x = 70, y = 180, cx = 60, cy = 14 } } }");
    ASSERT_EQ(attempt("tool.sheet_load('Lua/M') tabs = win:ctrl('tabs') wide = win:ctrl('wide')"), "ok");
    struct Case {
        const char* code;
        const char* result;
    };
    // The cases run in order on the same controls, so wide already holds a and b when getSelected
    // is asked. setHorizontalExtent clamps -5 to 0. redrawItem(7) past the last row raises
    // nothing. setCheck(2) on the box reads back 2.
    const Case cases[] = {
        {"return tabs:setTabStops()", "true"},
        {"return tabs:setTabStops(16, 40)", "true"},
        {"return wide:setTabStops(16)", "false"},  // declared without tab stops
        {"return tabs:setTabStops(16, 'x')", "number expected, got string"},
        {"return wide:getHorizontalExtent()", "0"},
        {"wide:setHorizontalExtent(3000) return wide:getHorizontalExtent()", "3000"},
        {"return wide:setHorizontalExtent(-5), wide:getHorizontalExtent()", "0"},
        {"return win:ctrl('grid'):getHorizontalExtent()",
         ""},  // filled in below: the grid's own extent
        {"wide:addString('a') wide:redrawItem(0) wide:redrawItem(7) return 'ok'", "ok"},
        {"wide:addString('b') wide:setCurSel(1) return tostring(wide:getSelected(0)) .. tostring(wide:getSelected(1))"
         " .. tostring(wide:getSelected(2)) .. tostring(wide:getSelected(-1))",
         "falsetruefalsefalse"},
        {"win:ctrl('link'):setCmdLinkText('Go on') win:ctrl('link'):setCmdLinkNote('to the next page') return 'ok'", "ok"},
        {"win:ctrl('push'):setCmdLinkText('Push') win:ctrl('push'):setCmdLinkNote('ignored') return 'ok'", "ok"},
        {"return win:ctrl('push'):setCmdLinkText(5)", "string expected, got number"},
        {"local b = win:ctrl('box') b:setCheck(2) local s = b:getCheck() b:setCheck(0) return tostring(s) .. tostring(b:getCheck())", "20"},
        {"win:ctrl('radio'):setCheck(1) return win:ctrl('radio'):getCheck()", "1"},
        {"win:ctrl('push'):setCheck(1) return win:ctrl('push'):getCheck()", "0"},  // a push button has no state
    };
    const int cw = appmetrics::charWidth();
    // One character width plus three times the first column's 100 plus the second's 50. With cw 8
    // that is 358.
    const std::string gridExtent = std::to_string(cw + 3 * 100 + 50);
    for (const Case& c : cases) {
        // pcall gives ok and up to two results. The second is shown when it exists, as for
        // setHorizontalExtent's pair. Otherwise the first is shown, or on failure the error text.
        ASSERT_EQ(attempt(std::string("local ok, a, b = pcall(function() ") + c.code + " end)\n"
                          "result = ok and tostring(b ~= nil and b or a) or tostring(a)"),
                  "ok");
        // An empty expected text means the grid's extent computed above.
        const std::string expected = *c.result ? c.result : gridExtent;
        // find lets error cases match only their message fragment.
        EXPECT_NE(f.global("result").find(expected), std::string::npos) << c.code << " -> " << f.global("result");
    }
    auto* link = qobject_cast<QCommandLinkButton*>(form(0)->control("link"));
    auto* push = qobject_cast<QPushButton*>(form(0)->control("push"));
    ASSERT_TRUE(link && push);
    EXPECT_EQ(link->text(), "Go on");
    EXPECT_EQ(link->description(), "to the next page");
    EXPECT_EQ(push->text(), "Push");
    // The push button's setCheck(1) made it neither checked nor checkable.
    EXPECT_FALSE(push->isCheckable());  // a click still only clicks

    // The stops in pixels: a quarter of the average character width per unit.
    struct Stops {
        std::vector<int> units;
        std::vector<int> positions;
        int interval;
    };
    // A unit is a quarter of cw. With no stops the interval is 8 characters. One stop of 20 gives
    // no positions and an interval of 20 units. With 16 and 40, both become positions and the
    // interval is their 24-unit gap. With -4, 0 and 12 there are no positions and an interval of
    // 12 units. With cw 8, 16 units are 32 pixels.
    const Stops stops[] = {
        {{}, {}, 8 * cw},
        {{20}, {}, 20 * cw / 4},
        {{16, 40}, {4 * cw, 10 * cw}, 6 * cw},
        {{-4, 0, 12}, {}, 3 * cw},
    };
    for (const Stops& s : stops) {
        // TabStops is built straight from units and a character width, with no widget.
        const listbox::TabStops t(s.units, cw);
        EXPECT_EQ(t.positions(), s.positions) << s.units.size();
        EXPECT_EQ(t.interval(), s.interval) << s.units.size();
    }

    // A tab moves the text after it to the stop.
    auto* tabs = qobject_cast<QListWidget*>(form(0)->control("tabs"));
    ASSERT_NE(tabs, nullptr);
    // 100 units are 25 character widths, so the X after the tab must start there.
    ASSERT_EQ(attempt("tabs:addString('\\tX') tabs:setTabStops(100)"), "ok");
    const QRect row = tabs->visualItemRect(tabs->item(0));
    const QImage image = tabs->viewport()->grab().toImage();
    int firstInk = -1;
    // The scan goes by column, left to right, and stops at the first column that has any dark
    // pixel in the row.
    for (int x = row.left(); x <= row.right() && firstInk < 0; ++x)
        for (int y = row.top(); y <= row.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                firstInk = x;
                break;
            }
    // The ink must start at the stop. The three character widths of slack leave room for the
    // glyph's side bearing.
    EXPECT_GE(firstInk, 25 * cw);
    EXPECT_LT(firstInk, 25 * cw + 3 * cw);

    // A horizontal extent beyond the client width scrolls the list; none does not.
    auto* wide = qobject_cast<QListWidget*>(form(0)->control("wide"));
    ASSERT_NE(wide, nullptr);
    ASSERT_EQ(attempt("wide:setHorizontalExtent(3000)"), "ok");
    // Processes pending events so the list applies the new extent to its scroll bar before it is
    // read.
    QApplication::processEvents();
    // The scroll range covers the extent beyond the viewport, allowing 10 pixels of slack.
    EXPECT_GT(wide->horizontalScrollBar()->maximum(), 3000 - wide->viewport()->width() - 10);
    ASSERT_EQ(attempt("wide:setHorizontalExtent(0)"), "ok");
    QApplication::processEvents();
    // With extent 0 there is nothing to scroll.
    EXPECT_EQ(wide->horizontalScrollBar()->maximum(), 0);
}

// Drives the example Calc sheet, with its Options dialog, the way a user would: recalc button,
// list view, Tab key, modal form, link and list-box grid.
TEST_F(FormSheets, ExampleCalculationSheet) {
    // Calc runs Options as its dialog, so both files are registered as sheets before the load.
    for (const char* name : {"Calc", "Options"})
        sheet(name, readFile(std::string(EXAMPLES_DIR) + "/Lua/" + name + ".lua"));
    ASSERT_EQ(attempt("assert(tool.sheet_load('Lua\\\\Calc', 'Calculation'))"), "ok");
    cLuaForm* page = form(0);
    ASSERT_NE(page, nullptr);
    auto* calc = qobject_cast<QPlainTextEdit*>(page->control("calc"));
    ASSERT_NE(calc, nullptr);
    // Clicking recalc fills in every result. Lines before ".precision = 4" show two decimals, and
    // sqrt(2) after it shows four.
    QTest::mouseClick(page->control("recalc"), Qt::LeftButton);
    EXPECT_EQ(calc->toPlainText().toStdString(), "1+2 =3\n2/4 = 0.50\n.precision = 4\nsqrt(2) = 1.4142\n");
    auto* view = dynamic_cast<FormListView*>(page->control("table"));
    ASSERT_NE(view, nullptr);
    // The table view holds three rows. Row 1, column 0 is Ink, and row 2, column 2 is 7.25.
    ASSERT_EQ(view->itemCount(), 3);
    EXPECT_EQ(view->cellText(1, 0).toStdString(), "Ink");
    EXPECT_EQ(view->cellText(2, 2).toStdString(), "7.25");
    // Tab types a tab in the calculation edit.
    calc->setFocus();
    // In this edit, Tab inserts a tab into the text instead of moving the focus.
    QTest::keyClick(calc, Qt::Key_Tab);
    EXPECT_TRUE(calc->toPlainText().contains('\t'));

    // "Options..." runs the modal form; Return ends it with 1.
    ModalDriver driver([](QDialog* dialog) {
        auto* modal = dynamic_cast<cLuaForm*>(dialog);
        ASSERT_NE(modal, nullptr);
        // Return typed in the dialog's 'name' edit ends the dialog with 1. Calc reports that in
        // the status bar.
        QTest::keyClick(modal->control("name"), Qt::Key_Return);
    });
    QTest::mouseClick(page->control("options"), Qt::LeftButton);
    EXPECT_EQ(f.window->statusBar()->firstPart().toStdString(), "Options ended with 1");
    // lastError is empty, so the dialog's scripts raised no error.
    EXPECT_TRUE(std::string(lastError()).empty()) << lastError();

    // Clicking OK ends it with 1 as well (after printing the options).
    driver.rearm([](QDialog* dialog) {
        auto* modal = dynamic_cast<cLuaForm*>(dialog);
        ASSERT_NE(modal, nullptr);
        QTest::mouseClick(modal->control("ok"), Qt::LeftButton);
    });
    // Clears the error so that the check below covers only the OK path.
    clearLastError();
    QTest::mouseClick(page->control("options"), Qt::LeftButton);
    EXPECT_EQ(f.window->statusBar()->firstPart().toStdString(), "Options ended with 1");
    EXPECT_TRUE(std::string(lastError()).empty()) << lastError();

    // A link shows its number; the items are a list-box grid whose rows come from "event".
    auto* link = qobject_cast<QLabel*>(page->control("link"));
    ASSERT_NE(link, nullptr);
    // The link number 1 is emitted directly, and the status bar shows it.
    emit link->linkActivated("1");
    EXPECT_EQ(f.window->statusBar()->firstPart().toStdString(), "Link 1 clicked");
    // The template maps the ref items to its control number. That number is needed by listGrid and
    // fetchListRow.
    const int items = page->formTemplate().controlId("items");
    ASSERT_NE(page->listGrid(items), nullptr);
    // Row 1, fetched with three fields, is Ink, 2 and 18.90.
    EXPECT_EQ(page->fetchListRow(items, 1, 3).fields, (std::vector<std::string>{"Ink", "2", "18.90"}));
    auto* list = qobject_cast<QListWidget*>(page->control("items"));
    ASSERT_TRUE(list && list->count() == 3);
    // Clicking row 2 selects it, and the status bar then names Stapler.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_EQ(f.window->statusBar()->firstPart().toStdString(), "Selected: Stapler");
    EXPECT_TRUE(std::string(lastError()).empty()) << lastError();
}

}  // namespace
