// Form controls as the user and the script work them: notifications with the Windows codes
// (focus, lists opening, typing), what script changes do not report, typed-text letters, tab
// stops, the "no date" box, theme colours and resizable modal forms.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "AppMetrics.h"
#include "FormControls.h"
#include "FormSheetFixture.h"
#include "HandleRegistry.h"
#include "cIni.h"

namespace {

class FormControls : public FormSheetFixture {};

// Form pages show the theme colour, also after setTheme changed it; a plain form keeps the
// system colours.
TEST_F(FormControls, PagesFollowTheThemeColour) {
    sheet("T", "return { sheet_type = 2, open = function() end, event = function() end, template = {} }");
    sheet("P", "return { sheet_type = 2, open = function() end, event = function() end, template = { style = 'p' } }");
    ASSERT_EQ(attempt("tool.sheet_load('Lua/P') tool.sheet_load('Lua/T')"), "ok");
    const QColor system = QApplication::palette().color(QPalette::Window);
    EXPECT_EQ(form(1)->palette().color(QPalette::Window), appmetrics::themeColour());
    for (int theme : {1, 0}) {
        ASSERT_EQ(attempt("tool.setTheme(" + std::to_string(theme) + ")"), "ok");
        EXPECT_EQ(form(1)->palette().color(QPalette::Window), appmetrics::themeColour()) << theme;
        ASSERT_EQ(attempt("tool.sheet_select(1)"), "ok");  // the hidden plain page is shown again
        EXPECT_EQ(form(0)->palette().color(QPalette::Window), system) << theme;
        ASSERT_EQ(attempt("tool.sheet_select(2)"), "ok");
        EXPECT_EQ(form(1)->palette().color(QPalette::Window), appmetrics::themeColour()) << theme;
    }
}

// A date-time picker declared with n has a "no date" box: the user clears and sets it (with
// the mouse or Space), each a change; the script's dates set and clear it silently.
TEST_F(FormControls, DatePickerNoDateBox) {
    sheet("D", loggingForm("D",
        "{ ref = 'day', style = 'datetime:VTn', x = 0, y = 0, cx = 80, cy = 14 },"
        "{ ref = 'plain', style = 'datetime:VT', x = 0, y = 20, cx = 80, cy = 14 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/D')"), "ok");
    auto* day = dynamic_cast<FormDateTimeEdit*>(form(0)->control("day"));
    auto* plain = dynamic_cast<FormDateTimeEdit*>(form(0)->control("plain"));
    ASSERT_TRUE(day && plain && day->noDateBox());
    EXPECT_EQ(plain->noDateBox(), nullptr);
    QCheckBox* box = day->noDateBox();
    EXPECT_TRUE(box->isChecked());
    ASSERT_EQ(attempt("log = '' d = win:ctrl('day') d:setSystemTime({ year = 2024, month = 3, day = 1 })"), "ok");

    struct Step {
        std::function<void()> act;
        const char* log;      // what "event" heard
        const char* hasDate;  // getSystemTime ~= nil
        bool checked;
    };
    const Step steps[] = {
        {[&] { QTest::mouseClick(box, Qt::LeftButton); }, "day,0,0;", "false", false},
        {[&] { QTest::mouseClick(box, Qt::LeftButton); }, "day,0,0;", "true", true},
        {[&] { QTest::keyClick(day, Qt::Key_Space); }, "day,0,0;", "false", false},
        {[&] { ASSERT_TRUE(f.run("d:setSystemTime({ year = 2024, month = 3, day = 1 })")); }, "", "true", true},
        {[&] { ASSERT_TRUE(f.run("d:invalidateDate()")); }, "", "false", false},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(f.run("log = ''"));
        steps[i].act();
        ASSERT_TRUE(f.run("hasDate = d:getSystemTime() ~= nil"));
        EXPECT_EQ(f.global("log"), steps[i].log) << i;
        EXPECT_EQ(f.global("hasDate"), steps[i].hasDate) << i;
        EXPECT_EQ(box->isChecked(), steps[i].checked) << i;
    }
    // Setting the box again gives back the date the picker had.
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(f.run("local t = d:getSystemTime() when = t.year * 10000 + t.month * 100 + t.day"));
    EXPECT_EQ(f.global("when"), "20240301");
}

// Return in an editable combo box goes to the form as in any other control; the typed text
// does not become an item of the list.
TEST_F(FormControls, ReturnInAnEditableComboBoxAddsNoItem) {
    sheet("K", loggingForm("K", "{ ref = 'kind', style = 'combobox:VTd', x = 0, y = 0, cx = 80, cy = 60 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/K') log = ''"), "ok");
    auto* combo = qobject_cast<QComboBox*>(form(0)->control("kind"));
    ASSERT_TRUE(combo && combo->lineEdit());
    QTest::keyClicks(combo->lineEdit(), "abc");
    // Each typed character: CBN_EDITUPDATE, then CBN_EDITCHANGE.
    const std::string h = std::to_string(static_cast<long long>(HandleRegistry::instance().handleOf(combo)));
    EXPECT_NE(f.global("log").find("kind,6," + h + ";kind,5," + h + ";kind,6,"), std::string::npos) << f.global("log");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentText(), "abc");
    EXPECT_NE(f.global("log").find("key RETURN;"), std::string::npos) << f.global("log");
}

// Edits, list boxes (also without the notify letter) and combo boxes (also editable ones)
// report getting and losing the focus with their own codes.
TEST_F(FormControls, FocusChangesReportWithEachKindsCodes) {
    sheet("G", loggingForm("G",
        "{ ref = 'e', style = 'edit:VTB', x = 0, y = 0, cx = 60, cy = 12 },"
        "{ ref = 'l', style = 'listbox:VTB', x = 0, y = 20, cx = 60, cy = 40 },"
        "{ ref = 'c', style = 'combobox:VTl', x = 0, y = 70, cx = 60, cy = 40 },"
        "{ ref = 'd', style = 'combobox:VTd', x = 0, y = 90, cx = 60, cy = 40 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/G')"), "ok");
    QApplication::setActiveWindow(f.window.get());
    form(0)->control("e")->setFocus();
    ASSERT_TRUE(f.run("log = ''"));
    auto* editable = qobject_cast<QComboBox*>(form(0)->control("d"));
    ASSERT_TRUE(editable && editable->lineEdit());
    form(0)->control("l")->setFocus();
    form(0)->control("c")->setFocus();
    editable->lineEdit()->setFocus();
    form(0)->control("e")->setFocus();
    std::string log = f.global("log");
    // Drop the handles: "name,code,handle;" becomes "name,code;".
    std::string codes;
    for (size_t at = 0; at < log.size();) {
        const size_t end = log.find(';', at);
        const std::string entry = log.substr(at, end - at);
        codes += entry.substr(0, entry.rfind(',')) + ";";
        at = end + 1;
    }
    EXPECT_EQ(codes, "e,512;l,4;l,5;c,3;c,4;d,3;d,4;e,256;") << log;
}

// A combo box reports its list opening and closing (CBN_DROPDOWN, CBN_CLOSEUP) and whether the
// user chose from it (CBN_SELENDOK, CBN_SELENDCANCEL); closing a list that is not open reports
// nothing.
TEST_F(FormControls, ComboBoxListOpensAndCloses) {
    sheet("O", loggingForm("O", "{ ref = 'c', style = 'combobox:VTl', x = 0, y = 0, cx = 60, cy = 40 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/O') win:ctrl('c'):addString('one') win:ctrl('c'):addString('two')"
                      " log = ''"),
              "ok");
    auto* combo = qobject_cast<QComboBox*>(form(0)->control("c"));
    ASSERT_NE(combo, nullptr);
    const std::string h = std::to_string(static_cast<long long>(HandleRegistry::instance().handleOf(combo)));
    combo->hidePopup();
    combo->showPopup();
    combo->hidePopup();  // left without a choice
    EXPECT_EQ(f.global("log"), "c,7," + h + ";c,10," + h + ";c,8," + h + ";");

    // An item clicked in the list is a choice (CBN_SELENDOK), then the pick itself.
    ASSERT_TRUE(f.run("log = ''"));
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(list->isVisible());
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseMove(list->viewport(), second.center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(f.global("log"), "c,7," + h + ";c,9," + h + ";c,8," + h + ";c,1," + h + ";");
}

// The edit letters u, l and n act on what the user types, in single-line and multi-line edits.
TEST_F(FormControls, UpperLowerAndDigitEditsFilterTyping) {
    struct Case {
        const char* letters;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {"u", "ab1", "AB1"}, {"l", "AB1", "ab1"}, {"n", "a1b2", "12"},
        {"mu", "ab1", "AB1"}, {"ml", "AB1", "ab1"}, {"mn", "a1b2", "12"}, {"m", "aB", "aB"},
    };
    std::string controls;
    for (size_t i = 0; i < std::size(cases); ++i)
        controls += "{ ref = 'e" + std::to_string(i) + "', style = 'edit:VT" + cases[i].letters +
                    "', x = 0, y = " + std::to_string(i * 14) + ", cx = 60, cy = 12 },";
    sheet("U", loggingForm("U", controls));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/U')"), "ok");
    for (size_t i = 0; i < std::size(cases); ++i) {
        QWidget* w = form(0)->control("e" + std::to_string(i));
        ASSERT_NE(w, nullptr);
        QTest::keyClicks(w, cases[i].typed);
        ASSERT_EQ(attempt("text = win:ctrl('e" + std::to_string(i) + "'):getText()"), "ok");
        EXPECT_EQ(f.global("text"), cases[i].text) << cases[i].letters;
    }
}

// Typing into a full edit reports EN_MAXTEXT; the user scrolling a multi-line edit reports
// EN_VSCROLL, the script's text changes do not.
TEST_F(FormControls, FullAndScrolledEdits) {
    sheet("X", loggingForm("X",
        "{ ref = 'code', style = 'edit:VTB', x = 0, y = 0, cx = 60, cy = 12 },"
        "{ ref = 'notes', style = 'edit:VTBm|', x = 0, y = 20, cx = 60, cy = 30 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/X') win:ctrl('code'):limitText(2)"
                      " win:ctrl('notes'):setText(string.rep('line\\n', 40)) log = ''"),
              "ok");
    auto* code = qobject_cast<QLineEdit*>(form(0)->control("code"));
    auto* notes = qobject_cast<QPlainTextEdit*>(form(0)->control("notes"));
    ASSERT_TRUE(code && notes);
    QTest::keyClicks(code, "abc");
    EXPECT_EQ(code->text(), "ab");
    const std::string log = f.global("log");
    EXPECT_EQ(log.find("code,1281,"), log.rfind("code,1281,")) << log;  // once: only the third key
    EXPECT_NE(log.find("code,1281,"), std::string::npos) << log;

    ASSERT_TRUE(f.run("log = ''"));
    notes->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_NE(f.global("log").find("notes,1538,"), std::string::npos) << f.global("log");
}

// List boxes and multi-line edits get a frame only with B, C or S and scroll bars only with
// | and _ (the vertical one always shown with the list box letter d).
TEST_F(FormControls, FramesAndScrollBarsFollowTheLetters) {
    struct Case {
        const char* style;
        bool framed;
        Qt::ScrollBarPolicy vertical, horizontal;
    };
    const Case cases[] = {
        {"listbox:V", false, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
        {"listbox:VB|", true, Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff},
        {"listbox:Vs", true, Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff},  // standard: border and bar
        {"listbox:VC|d_", true, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAsNeeded},
        {"edit:Vm", false, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
        {"edit:VmS|_", true, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded},
    };
    std::string controls;
    for (size_t i = 0; i < std::size(cases); ++i)
        controls += "{ ref = 'c" + std::to_string(i) + "', style = '" + cases[i].style +
                    "', x = 0, y = " + std::to_string(i * 30) + ", cx = 60, cy = 28 },";
    sheet("B", loggingForm("B", controls));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/B')"), "ok");
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* area = qobject_cast<QAbstractScrollArea*>(form(0)->control("c" + std::to_string(i)));
        ASSERT_NE(area, nullptr) << cases[i].style;
        EXPECT_EQ(area->frameShape() != QFrame::NoFrame, cases[i].framed) << cases[i].style;
        EXPECT_EQ(area->verticalScrollBarPolicy(), cases[i].vertical) << cases[i].style;
        EXPECT_EQ(area->horizontalScrollBarPolicy(), cases[i].horizontal) << cases[i].style;
    }
}

// A combo box is one line high whatever height its template gives (that height includes the
// dropped-down list).
TEST_F(FormControls, ComboBoxesAreOneLineHigh) {
    sheet("H", loggingForm("H",
        "{ ref = 'tall', style = 'combobox:VTl', x = 0, y = 0, cx = 60, cy = 80 },"
        "{ ref = 'low', style = 'combobox:VTd', x = 70, y = 0, cx = 60, cy = 4 }"));
    ASSERT_EQ(attempt("tool.sheet_load('Lua/H')"), "ok");
    for (const char* name : {"tall", "low"}) {
        QWidget* combo = form(0)->control(name);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->height(), combo->sizeHint().height()) << name;
    }
}

// A modal form is centred before "open", so a form that restores its own place there keeps it.
TEST_F(FormControls, ModalFormKeepsThePlaceItRestoresInOpen) {
    const int rect[4] = {40, 50, 300, 200};
    appIni().setSection("app");
    appIni().writeRect("dialogPlace", rect);
    QPoint place;
    ModalDriver driver([&](QDialog* modal) {
        place = modal->pos();
        dynamic_cast<cLuaForm&>(*modal).endDialog(1);
    });
    ASSERT_EQ(attempt("restored = tool.Dialog({ sheet_type = 2, event = function() end,"
                      " open = function(w) placed = w:restoreLayout('dialogPlace') end,"
                      " template = { { ref = 'ok', style = 'button:VT', x = 0, y = 0, cx = 40, cy = 14 } } })"),
              "ok");
    EXPECT_EQ(f.global("placed"), "true");
    EXPECT_EQ(place, QPoint(40, 50));
}

// Tab moves through the controls declared with a tab stop (letter T) and skips the others.
TEST_F(FormControls, TabReachesOnlyControlsWithTabStops) {
    sheet("N", "return { sheet_type = 2, open = function(w) win = w end, event = function() end, template = {"
               " { ref = 'a', style = 'edit:VTB', x = 0, y = 0, cx = 60, cy = 12 },"
               " { ref = 'b', style = 'edit:VB', x = 0, y = 20, cx = 60, cy = 12 },"
               " { ref = 'c', style = 'listbox:VB', x = 0, y = 40, cx = 60, cy = 40 },"
               " { ref = 'd', style = 'button:VT', x = 0, y = 90, cx = 60, cy = 14 } } }");
    ASSERT_EQ(attempt("tool.sheet_load('Lua/N')"), "ok");
    QApplication::setActiveWindow(f.window.get());
    QWidget* a = form(0)->control("a");
    QWidget* d = form(0)->control("d");
    ASSERT_TRUE(a && d);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_EQ(form(0)->focusWidget(), d);
    QTest::keyClick(d, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form(0)->focusWidget(), a);
    // A click still gives a control without a tab stop the focus.
    EXPECT_TRUE(form(0)->control("b")->focusPolicy() & Qt::ClickFocus);
}

// A modal form can be resized by the user only when its template's style has the letter s.
TEST_F(FormControls, ModalFormsAreResizableOnlyWithTheResizableFrame) {
    struct Case {
        const char* style;
        bool fixed;
    };
    const Case cases[] = {{"", true}, {"s", false}, {"sp", true}};  // p clears the resizable frame again
    for (const Case& c : cases) {
        bool fixed = false;
        ModalDriver driver([&](QDialog* modal) {
            fixed = modal->minimumSize() == modal->maximumSize();
            dynamic_cast<cLuaForm&>(*modal).endDialog(1);
        });
        ASSERT_EQ(attempt(std::string("tool.Dialog({ sheet_type = 2, event = function() end, open = function() end,"
                                      " template = { style = '") +
                          c.style + "', { ref = 'ok', style = 'button:VT', x = 0, y = 0, cx = 40, cy = 14 } } })"),
                  "ok");
        EXPECT_TRUE(driver.acted()) << c.style;
        EXPECT_EQ(fixed, c.fixed) << c.style;
    }
}

// An index beyond the int range selects nothing (it was cut to the low bits: 2^32 chose the
// first item).
TEST_F(FormControls, SelectingAnIndexBeyondTheIntRangeSelectsNothing) {
    sheet("Q", "return { sheet_type = 'form', open = function(w) win = w end, event = function() end,"
               " template = {"
               " { ref = 'list', style = 'listbox:VTB', x = 0, y = 0, cx = 100, cy = 60 },"
               " { ref = 'pick', style = 'combobox:VTd', x = 0, y = 70, cx = 100, cy = 60 } } }");
    ASSERT_EQ(attempt("tool.sheet_load('Lua/Q')"), "ok");
    struct Case {
        const char* control;
        const char* answer;  // a list box answers whether it selected, a combo box the index
    };
    const Case cases[] = {{"list", "false"}, {"pick", "-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        std::string code = "local c = win:ctrl('";
        code += c.control;
        code += "')\nfor _, t in ipairs({ 'a', 'b', 'c' }) do c:addString(t) end\n"
                "c:setCurSel(1) answer = tostring(c:setCurSel(4294967296)) sel = c:getCurSel()";
        ASSERT_EQ(attempt(code), "ok");
        EXPECT_EQ(f.global("sel"), "-1");
        EXPECT_EQ(f.global("answer"), c.answer);
    }
}

// Rows removed and dates set by the script are no user's doing: "event" hears nothing of them,
// while the user's own selection still reports.
TEST_F(FormControls, ChangesMadeByTheScriptSendNoNotifications) {
    sheet("Q", "return { sheet_type = 'form', open = function(w) win = w end,"
               " event = function(n, c) if n ~= '' then heard = (heard or '') .. n .. ',' .. tostring(c) .. ';' end end,"
               " template = {"
               " { ref = 'list', style = 'listbox:VTBy', x = 0, y = 0, cx = 100, cy = 60 },"
               " { ref = 'day', style = 'datetime:VTn', x = 0, y = 70, cx = 100, cy = 14 } } }");
    ASSERT_EQ(attempt("tool.sheet_load('Lua/Q')"), "ok");
    const char* actions[] = {
        "l:setCurSel(1) l:deleteString(1)",
        "l:setCurSel(0) l:setCount(0)",
        "l:setCurSel(2) l:resetContent()",
        "d:setSystemTime({ year = 2024, month = 5, day = 6 })",
        "d:setSystemTime()",
        "d:invalidateDate()",
    };
    for (const char* action : actions) {
        ASSERT_EQ(attempt(std::string("heard = nil local l, d = win:ctrl('list'), win:ctrl('day')\n"
                                      "for _, t in ipairs({ 'a', 'b', 'c' }) do l:addString(t) end\n") +
                          action),
                  "ok")
            << action;
        EXPECT_EQ(f.global("heard"), "nil") << action;
        ASSERT_EQ(attempt("win:ctrl('list'):resetContent()"), "ok");
    }
    auto* list = qobject_cast<QListWidget*>(form(0)->control("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(attempt("win:ctrl('list'):addString('a')"), "ok");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(f.global("heard"), "list,1;");
}

}  // namespace
