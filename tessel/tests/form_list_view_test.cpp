// Form list views: a hundred million rows opened, painted and walked to the end with only the
// cells in sight asked for; the keys at the edges of the list; the row count, the selection
// and the columns as scripts change them.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "FormListView.h"
#include "FormSheetFixture.h"

namespace {

// A form with one list view "lv" (double clicks reported) whose texts are "row:column"; the
// rows asked for are counted in "asked"; the row failRow raises an error.
const char* kListForm =
    "local s = { sheet_type = 'form', template = { title = 'L',\n"
    "  { ref = 'lv', style = 'listview:VTBk', x = 0, y = 0, cx = 200, cy = 100 },\n"
    "  { ref = 'ok', style = 'button:VT', text = 'OK', x = 0, y = 110, cx = 40, cy = 14 } } }\n"
    "function s.open(w) win = w lv = w:ctrl('lv') end\n"
    "function s.event(n, c, v)\n"
    "  if n ~= 'lv' then return end\n"
    "  if c == -2 then log = log .. 'dbl ' .. tostring(v) .. ';' return end\n"
    "  asked[#asked + 1] = { c, v }\n"
    "  if c == failRow then error('no text for row ' .. tostring(c)) end\n"
    "  return string.format('%d:%d', c, v)\n"
    "end\n"
    "return s\n";

// What the last paint asked: "<requests> <distinct cells> <lowest row> <highest row>".
const char* kSummary =
    "local seen, distinct, lo, hi = {}, 0, math.huge, -1\n"
    "for _, a in ipairs(asked) do\n"
    "  local key = tostring(a[1]) .. ',' .. tostring(a[2])\n"
    "  if not seen[key] then seen[key] = true distinct = distinct + 1 end\n"
    "  lo = math.min(lo, a[1]) hi = math.max(hi, a[1])\n"
    "end\n"
    "summary = string.format('%d %d %d %d', #asked, distinct, #asked > 0 and lo or -1, hi)\n"
    "asked = {}\n";

class FormListViews : public FormSheetFixture {
protected:
    void SetUp() override {
        FormSheetFixture::SetUp();
        sheet("L", kListForm);
        ASSERT_EQ(attempt("asked = {} failRow = -1\n"
                          "tool.sheet_load('Lua/L')\n"
                          "lv:addColumn('A', 60) lv:addColumn('B', -60) lv:addColumn('C', 60)"),
                  "ok");
        ASSERT_NE(form(0), nullptr);
        list = form(0)->control("lv");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
    }

    // Paints the list once; what it asked (see kSummary).
    std::string paintOnce() {
        if (!f.run("asked = {}"))
            return "error";
        QApplication::processEvents();  // pending repaints first, outside the count
        if (!f.run("asked = {}"))
            return "error";
        auto* area = dynamic_cast<QAbstractScrollArea*>(list);
        area->viewport()->grab();
        if (!f.run(kSummary))
            return "error";
        return f.global("summary");
    }

    long long curSel() {
        if (!f.run("sel = lv:getCurSel()"))
            return -99;
        return std::stoll(f.global("sel"));
    }

    QWidget* list = nullptr;
};

TEST_F(FormListViews, HundredMillionRowsAskOnlyForTheCellsInSight) {
    ASSERT_EQ(attempt("lv:setItemCount(2000000000)"), "ok");
    auto* view = dynamic_cast<FormListView*>(list);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->itemCount(), 100000000);
    const int page = view->fullRowsShown();
    ASSERT_GT(page, 1);
    // Every cell in sight once: the whole rows and the part of the next one.
    const auto expectPage = [&](long long firstRow, long long lastRow) {
        const std::string summary = paintOnce();
        long long requests = 0, distinct = 0, lo = 0, hi = 0;
        ASSERT_EQ(std::sscanf(summary.c_str(), "%lld %lld %lld %lld", &requests, &distinct, &lo, &hi), 4) << summary;
        EXPECT_EQ(requests, distinct) << "a cell was asked twice: " << summary;
        EXPECT_EQ(requests, (hi - lo + 1) * 3) << summary;
        EXPECT_EQ(lo, firstRow) << summary;
        EXPECT_EQ(hi, lastRow) << summary;
    };
    expectPage(0, view->rowAt(view->viewport()->height() - 1));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(curSel(), 99999999);
    // The last row ends at the viewport's bottom; the row above the whole ones shows in part.
    expectPage(99999999 - page, 99999999);
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(curSel(), 0);
    EXPECT_EQ(view->topRow(), 0);
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(curSel(), 99999999);

    // The scroll bar's ends are the list's ends.
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    EXPECT_EQ(view->topRow(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(view->topRow(), 100000000 - page);

    // redrawWindow paints the rows in sight again (their texts may have changed).
    QApplication::processEvents();
    ASSERT_EQ(attempt("asked = {} lv:redrawWindow()"), "ok");
    QApplication::processEvents();
    ASSERT_TRUE(f.run(kSummary));
    EXPECT_EQ(f.global("summary"), std::to_string((page + 1) * 3) + " " + std::to_string((page + 1) * 3) + " " +
                                       std::to_string(99999999 - page) + " 99999999");

    // Fitting a column to its texts measures the rows in sight only.
    ASSERT_EQ(attempt("asked = {}"), "ok");
    view->resizeColumnToContents(2);
    ASSERT_TRUE(f.run(kSummary));
    EXPECT_EQ(f.global("summary"), std::to_string(page + 1) + " " + std::to_string(page + 1) + " " +
                                       std::to_string(99999999 - page) + " 99999999");
    EXPECT_GE(view->horizontalHeader()->sectionSize(2), view->fontMetrics().horizontalAdvance("99999999:2"));

    // A row whose text fails is reported and the others are still painted.
    clearLastError();
    ASSERT_EQ(attempt("failRow = 99999998"), "ok");
    expectPage(99999999 - page, 99999999);
    EXPECT_NE(std::string(lastError()).find("no text for row 99999998"), std::string::npos) << lastError();
    EXPECT_TRUE(list->isVisible());
}

TEST_F(FormListViews, KeysMoveTheSelectionWithinTheRows) {
    auto* view = dynamic_cast<FormListView*>(list);
    ASSERT_NE(view, nullptr);
    const long long page = view->fullRowsShown();
    struct Case {
        long long rows;
        long long selected;  // -1: none
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        long long expected;
    };
    const Case cases[] = {
        {50, 0, Qt::Key_Up, Qt::NoModifier, 0},
        {50, 0, Qt::Key_PageUp, Qt::NoModifier, 0},
        {50, 49, Qt::Key_Down, Qt::NoModifier, 49},
        {50, 49, Qt::Key_PageDown, Qt::NoModifier, 49},
        {50, 20, Qt::Key_Down, Qt::NoModifier, 21},
        {50, 20, Qt::Key_Up, Qt::NoModifier, 19},
        {50, 20, Qt::Key_PageDown, Qt::NoModifier, 20 + page},
        {50, 20, Qt::Key_PageUp, Qt::NoModifier, 20 - page},
        {50, 47, Qt::Key_PageDown, Qt::NoModifier, 49},
        {50, 2, Qt::Key_PageUp, Qt::NoModifier, 0},
        {50, 20, Qt::Key_Home, Qt::NoModifier, 0},
        {50, 20, Qt::Key_End, Qt::NoModifier, 49},
        {50, 20, Qt::Key_End, Qt::ControlModifier, 49},
        {50, 20, Qt::Key_Home, Qt::ControlModifier, 0},
        {50, -1, Qt::Key_Down, Qt::NoModifier, 0},
        {50, -1, Qt::Key_Up, Qt::NoModifier, 0},
        {50, -1, Qt::Key_End, Qt::NoModifier, 49},
        // Keys that do not move the selection.
        {50, 20, Qt::Key_Left, Qt::NoModifier, 20},
        {50, 20, Qt::Key_Right, Qt::NoModifier, 20},
        {50, 20, Qt::Key_Shift, Qt::ShiftModifier, 20},
        {50, 20, Qt::Key_Control, Qt::ControlModifier, 20},
        {50, 20, Qt::Key_F5, Qt::NoModifier, 20},
        {50, 20, Qt::Key_A, Qt::NoModifier, 20},
        // An empty list has nothing to select.
        {0, -1, Qt::Key_Down, Qt::NoModifier, -1},
        {0, -1, Qt::Key_End, Qt::NoModifier, -1},
        {0, -1, Qt::Key_PageUp, Qt::NoModifier, -1},
        {1, 0, Qt::Key_Down, Qt::NoModifier, 0},
        {1, 0, Qt::Key_End, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(attempt("lv:setItemCount(" + std::to_string(c.rows) + ") lv:setCurSel(" + std::to_string(c.selected) + ")"),
                  "ok");
        list->setFocus();
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(curSel(), c.expected) << c.rows << " rows, from " << c.selected << ", key " << std::hex << c.key;
        // The selected row is in sight.
        if (c.expected >= 0) {
            EXPECT_GE(c.expected, view->topRow());
            EXPECT_LT(c.expected, view->topRow() + std::max<long long>(1, page));
        }
    }
}

TEST_F(FormListViews, RowCountSelectionAndColumnsFromScripts) {
    struct Case {
        const char* code;
        const char* result;
    };
    // Each case starts from 100 rows with row 50 selected.
    const Case cases[] = {
        {"lv:setItemCount(10)", "-1"},
        {"lv:setItemCount(51)", "50"},
        {"lv:setItemCount(50)", "-1"},
        {"lv:setItemCount(0)", "-1"},
        {"lv:setItemCount(-5)", "-1"},
        {"lv:setItemCount(1000)", "50"},
        {"lv:setCurSel(-1)", "-1"},
        {"lv:setCurSel(100)", "-1"},
        {"lv:setCurSel(99)", "99"},
        {"lv:setCurSel(4294967296)", "-1"},
        {"lv:setCurSel(4294967297)", "-1"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(attempt(std::string("lv:setItemCount(100) lv:setCurSel(50)\n") + c.code +
                          "\nresult = tostring(lv:getCurSel())"),
                  "ok")
            << c.code;
        EXPECT_EQ(f.global("result"), c.result) << c.code;
    }

    // Columns: a column number outside the columns deletes nothing.
    const Case columns[] = {
        {"lv:deleteColumn(0, 3)", "false 3"},
        {"lv:deleteColumn(0, -1)", "false 3"},
        {"lv:deleteColumn(0, 4294967296)", "false 3"},
        {"lv:deleteColumn(0, 1)", "true 2"},
    };
    for (const Case& c : columns) {
        ASSERT_EQ(attempt(std::string("result = tostring(") + c.code + ") .. ' ' .. tostring(lv:getColumnCount())"), "ok")
            << c.code;
        EXPECT_EQ(f.global("result"), c.result) << c.code;
    }
}

TEST_F(FormListViews, MouseSelectsRowsAndTheWheelScrolls) {
    auto* view = dynamic_cast<FormListView*>(list);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(attempt("lv:setItemCount(1000) log = ''"), "ok");
    const QRect cell = view->cellRect(3, 1);
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(curSel(), 3);
    EXPECT_EQ(list->window()->focusWidget(), list);
    // Right of the last column there is no row to select.
    const int right = view->cellRect(4, 2).right() + 10;
    ASSERT_LT(right, view->viewport()->width());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(right, view->cellRect(4, 0).center().y()));
    EXPECT_EQ(curSel(), 3);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(right, view->cellRect(4, 0).center().y()));
    EXPECT_EQ(f.global("log"), "");

    // Down a notch, then up past the first row.
    const QPoint at = view->viewport()->rect().center();
    QWheelEvent down(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    EXPECT_EQ(view->topRow(), QApplication::wheelScrollLines());
    QWheelEvent up(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &up);
    EXPECT_EQ(view->topRow(), 0);
    EXPECT_EQ(curSel(), 3);
}

}  // namespace
