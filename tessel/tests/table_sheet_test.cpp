// Table sheets with real keyboard and mouse input: the virtual grid, the cell editor and its
// commits, row drags, column moves, the layout record, the context menu and the grid's
// private messages.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QScrollBar>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "AppMetrics.h"
#include "FilterHeader.h"
#include "GridKeyCases.h"
#include "GridFindDialog.h"
#include "GridModel.h"
#include "SheetFunctions.h"
#include "SheetThreads.h"
#include "WindowTestSupport.h"
#include "cGrid.h"
#include "cGridEdit.h"
#include "cIni.h"
#include "cLinkedEdit.h"
#include "cLua.h"

namespace {

// A table sheet whose data and answers come from globals of the main state (sheets share
// them): rows, cols, cells["r,c"], setAnswer; it logs its calls into "log" and counts "get".
const char* const kSheetBase = R"(
local s = { sheet_type = 'table' }
cells = cells or {}
function key(r, c) return tostring(r) .. ',' .. tostring(c) end
function s.open(lv) grid = lv log = log .. 'open;' end
function s.row_count() return rows end
function s.col_count() return cols end
function s.get(r, c) gets = gets + 1 return cells[key(r, c)] or ('r' .. tostring(r) .. 'c' .. tostring(c)) end
function s.set(r, c, t)
  log = log .. 'set(' .. key(r, c) .. ',' .. t .. ');'
  cells[key(r, c)] = t
  if r == rows then rows = rows + 1 end
  return setAnswer
end
function s.close() log = log .. 'close;' end
)";

class TableSheets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.start("log = '' gets = 0 rows = 5 cols = 3 setAnswer = 1 return {}"));
        f.window->resize(800, 600);
        f.window->show();
        QApplication::setActiveWindow(f.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    }

    // Loads the sheet (the base and the extra Lua code) after running setup; the page.
    cGridEdit* load(const std::string& extra = {}, const std::string& setup = {}) {
        writeFile(f.dir / "Lua/T.lua", std::string(kSheetBase) + extra + "\nreturn s\n");
        if (!f.run(setup + "\nsheet = tool.sheet_load('Lua/T', 'Orders')")) {
            ADD_FAILURE() << lastError();
            return nullptr;
        }
        page = dynamic_cast<cGridEdit*>(SheetList::instance().sheetAt(SheetList::instance().count() - 1));
        if (page) {
            grid = page->grid();
            editor = page->editor();
        }
        return page;
    }

    // Keys go to the widget that has the focus, as the user's would.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k, modifiers);
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) {
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, *c);
        }
    }

    QPoint cellPoint(int row, int column) { return grid->visualRect(grid->model()->index(row, column)).center(); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, grid->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &event);
    }
    // Presses the left button on one cell, moves over the other and releases it there.
    void drag(int fromRow, int fromColumn, int toRow) {
        const QPoint from = cellPoint(fromRow, fromColumn);
        const QPoint to = cellPoint(toRow, fromColumn);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPoint(0, QApplication::startDragDistance() + 1), Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    void clearLog() { ASSERT_TRUE(f.run("log = ''")); }
    std::string log() { return f.global("log"); }

    WindowFixture f;
    cGridEdit* page = nullptr;
    cGrid* grid = nullptr;
    cLinkedEdit* editor = nullptr;
};

TEST_F(TableSheets, OpensWithTheFirstCellCurrent) {
    ASSERT_TRUE(load("function s.col_title(c) return 'Title ' .. tostring(c) end"));
    EXPECT_EQ(log(), "open;");
    EXPECT_EQ(f.window->tabStrip()->tabText(0).toStdString(), "Orders");
    EXPECT_EQ(grid->windowTitle().toStdString(), "Orders");
    ASSERT_EQ(grid->model()->columnCount(), 4);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), GridModel::numberColumnTitle());
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString().toStdString(), "Title 2");
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), 40);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(3), 80);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(editor->text().toStdString(), "r1c1");
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(page->label()->text().toStdString(), "Title 1");
    EXPECT_TRUE(grid->hasFocus());
    // Scripts see the grid as a list view; its interface table is the sheet's.
    ASSERT_TRUE(f.run("assert(grid:getClassName() == 'SysListView32')\n"
                      "assert(tool.sheet_interface(1) == sheet)"));
    EXPECT_EQ(f.window->windowTitle().toStdString(), "Tessel");
}

TEST_F(TableSheets, TypingCommitsThroughAcceptAndSet) {
    ASSERT_TRUE(load("function s.accept(r, c, t) log = log .. 'accept(' .. key(r, c) .. ',' .. t .. ');' return true end"));
    clearLog();
    type("ab");
    EXPECT_EQ(editor->text().toStdString(), "ab");
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_FALSE(editor->isReadOnly());
    key(Qt::Key_Return);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(log(), "accept(1,1,ab);set(1,1,ab);");
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_TRUE(grid->modified());
    EXPECT_EQ(f.window->windowTitle().toStdString(), "Tessel *");
    // F2 edits the current cell with its text selected; Escape restores it and commits nothing.
    clearLog();
    key(Qt::Key_F2);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->selectedText().toStdString(), "ab");
    type("zz");
    key(Qt::Key_Escape);
    EXPECT_EQ(editor->text().toStdString(), "ab");
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(log(), "");
    // A semicolon typed into the editor does not appear.
    type("x;y");
    EXPECT_EQ(editor->text().toStdString(), "xy");
}

// The program ending while a text is being typed (the editor still has the focus): the text
// is committed before "?close".
TEST_F(TableSheets, TypedTextIsCommittedWhenTheProgramEnds) {
    ASSERT_TRUE(load());
    clearLog();
    type("kept");
    ASSERT_TRUE(editor->hasFocus());
    grid->finish();  // what the program's quit runs for every grid
    EXPECT_EQ(log(), "set(1,1,kept);close;");
}

TEST_F(TableSheets, CellStatusDecidesWhetherTypingEdits) {
    struct Case {
        const char* status;
        bool editable;
    };
    const Case cases[] = {{"", true}, {"r", false}, {"1", true}, {"r1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(load("function s.cell_status(r, c) return status end", std::string("cells = {} status = '") + c.status + "'"));
        clearLog();
        grid->setFocus();
        type("q");
        EXPECT_EQ(editor->text() == "q", c.editable);
        EXPECT_EQ(editor->isReadOnly(), !c.editable);
        key(Qt::Key_Return);
        EXPECT_EQ(log(), c.editable ? "set(1,1,q);" : "");
        // Focusing the editor on a read-only cell leaves it read-only.
        editor->setFocus();
        EXPECT_EQ(editor->isReadOnly(), !c.editable);
        grid->setFocus();
    }
}

TEST_F(TableSheets, SetAnsweringTwoRereadsTheRowCount) {
    struct Case {
        int answer;
        int rowsAfter;
    };
    for (const Case& c : {Case{2, 6}, Case{1, 5}}) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(load({}, "rows = 5 setAnswer = " + std::to_string(c.answer)));
        grid->selectListRow(4);
        type("n");
        key(Qt::Key_Return);
        EXPECT_EQ(grid->model()->rowCount(), c.rowsAfter);
    }
}

TEST_F(TableSheets, DeleteAsksAcceptFirst) {
    struct Case {
        bool accepted;
        const char* status;
        const char* log;
    };
    const Case cases[] = {
        {false, "", "accept();"},
        // The commit that follows asks "?accept" again, as every commit does.
        {true, "", "accept();accept();set(1,2,);"},
        // A read-only editor cannot be cleared: the unchanged text is committed.
        {true, "r", "accept();accept(r1c2);set(1,2,r1c2);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ASSERT_TRUE(load("function s.accept(r, c, t) log = log .. 'accept(' .. t .. ');' return answer end\n"
                         "function s.cell_status() return status end",
                         std::string("cells = {} answer = ") + (c.accepted ? "true" : "false") + " status = '" + c.status + "'"));
        clearLog();
        grid->moveToColumn(2);
        key(Qt::Key_Delete);
        EXPECT_EQ(log(), c.log);
        EXPECT_TRUE(grid->hasFocus());
    }
}

TEST_F(TableSheets, ArrowsAtTheTextEndsMoveBetweenCells) {
    ASSERT_TRUE(load());
    type("xyz");
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Right);  // in the middle: the caret moves
    EXPECT_EQ(editor->cursorPosition(), 2);
    EXPECT_EQ(editor->caretMark(), 2);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(log(), "open;");
    key(Qt::Key_Right);
    key(Qt::Key_Right);  // at the end: commit and move
    EXPECT_EQ(log(), "open;set(1,1,xyz);");
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(editor->text().toStdString(), "r1c2");
    // Down from the editor commits and moves the row; Tab moves the column.
    type("d");
    key(Qt::Key_Down);
    EXPECT_EQ(log(), "open;set(1,1,xyz);set(1,2,d);");
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(editor->text().toStdString(), "r2c2");
    key(Qt::Key_Tab);
    EXPECT_EQ(grid->currentColumn(), 3);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentColumn(), 2);
}

TEST_F(TableSheets, NoDataColumnsMeansNothingToEdit) {
    ASSERT_TRUE(load("function s.edit() log = log .. 'edit;' end\n"
                     "function s.accept() log = log .. 'accept;' return true end",
                     "cols = 0"));
    EXPECT_EQ(grid->model()->columnCount(), 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    clearLog();
    key(Qt::Key_Return);
    key(Qt::Key_F2);
    key(Qt::Key_Delete);
    type("a");
    key(Qt::Key_Right);
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(editor->text().isEmpty());
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(grid->currentColumn(), 0);
}

TEST_F(TableSheets, RowDragCallsSwapStepByStep) {
    struct Case {
        int fromRow, column, toRow;
        const char* swaps;
        int selected;  // the moved row stays selected
    };
    const Case cases[] = {
        {1, 0, 4, "swap(2,3);swap(3,4);swap(4,5);", 4},
        {4, 0, 1, "swap(5,4);swap(4,3);swap(3,2);", 1},
        {2, 0, 2, "", 2},  // dropped on itself
        {1, 2, 4, "", 1},  // a drag starts only in the number column
    };
    ASSERT_TRUE(load("function s.swap(a, b) log = log .. 'swap(' .. key(a, b) .. ');' end"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swaps);
        clearLog();
        drag(c.fromRow, c.column, c.toRow);
        EXPECT_EQ(log(), c.swaps);
        EXPECT_EQ(grid->currentRow(), c.selected);
    }
    EXPECT_EQ(f.window->windowTitle().toStdString(), "Tessel *");
}

TEST_F(TableSheets, CtrlLeftFollowsTheDisplayOrder) {
    ASSERT_TRUE(load());
    QHeaderView* header = grid->horizontalHeader();
    header->moveSection(3, 1);  // column 3 shown first
    grid->moveToColumn(2);
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(grid->currentColumn(), 3);
    key(Qt::Key_Left);  // already the first data column
    EXPECT_EQ(grid->currentColumn(), 3);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(grid->currentColumn(), 2);
    // The number column stays first whatever is dragged.
    header->moveSection(0, 2);
    EXPECT_EQ(header->visualIndex(0), 0);
    header->moveSection(2, 0);
    EXPECT_EQ(header->visualIndex(0), 0);
}

TEST_F(TableSheets, LayoutRecordMustFitTheColumns) {
    appIni().setSection("Grid_Layout");
    appIni().write("Orders", "0,2,1,  50,90,70");
    appIni().write("Wide", "1,0,2,  40,80,80");
    ASSERT_TRUE(load({}, "cols = 2"));
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_EQ(header->logicalIndex(1), 2);
    EXPECT_EQ(header->sectionSize(1), 90);
    struct Case {
        int columns;
        bool applied;
    };
    for (const Case& c : {Case{3, true}, Case{2, false}, Case{4, false}}) {
        ASSERT_TRUE(f.run("cols = " + std::to_string(c.columns - 1) + "\n"
                          "tool.sheet_load('Lua/T', 'Other')\n"
                          "applied = grid:restoreLayout('Wide')"));
        EXPECT_EQ(f.global("applied"), c.applied ? "true" : "false") << c.columns;
    }
    // Written when the grid goes, under its window text; the sheet is closed and released.
    header->moveSection(2, 1);
    header->resizeSection(2, 120);
    const int ref = grid->base().interfaceRef;
    clearLog();
    delete page;
    EXPECT_EQ(log(), "close;");
    EXPECT_EQ(sheetThreadCount(ref), 0);
    appIni().setSection("Grid_Layout");
    EXPECT_EQ(appIni().read("Orders", ""), "0,1,2,  50,90,120");
}

TEST_F(TableSheets, ScriptMessagesAndCommands) {
    ASSERT_TRUE(load("function s.filter(c, t) log = log .. 'filter(' .. tostring(c) .. ',' .. t .. ');' return true end"));
    f.trace.take();
    ASSERT_TRUE(f.run("assert(grid:sendMsg('sort') == 0)"));
    EXPECT_NE(f.trace.take().find("sort - unknow command\n"), std::string::npos);
    ASSERT_TRUE(f.run("grid:sendMsg('filter', 0)"));
    EXPECT_FALSE(page->filterButton()->isEnabled());
    ASSERT_TRUE(f.run("grid:sendMsg('filter', 1)"));
    EXPECT_TRUE(page->filterButton()->isEnabled());
    // Refresh reads the row count again and starts at the first row, first data column.
    grid->selectListRow(3);
    grid->moveToColumn(3);
    ASSERT_TRUE(f.run("rows = 2 grid:refresh()"));
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
    ASSERT_TRUE(f.run("rows = 7 grid:sendMsg('refresh')"));
    EXPECT_EQ(grid->model()->rowCount(), 7);
    ASSERT_TRUE(f.run("assert(grid:getColumnCount() == 4) grid:setItemCount(9)"));
    EXPECT_EQ(grid->model()->rowCount(), 9);
    // The filter message asks "?filter"; its true answer refreshes.
    clearLog();
    ASSERT_TRUE(f.run("rows = 3"));
    sendMessage(grid->handle(), cWin::kGridFilter, 2, reinterpret_cast<std::intptr_t>("abc"));
    EXPECT_EQ(log(), "filter(2,abc);");
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // Activation notices reach "?activate".
    ASSERT_TRUE(f.run("log = '' sheet.activate = function(on) log = log .. tostring(on) .. ';' end"));
    sendMessage(page->handle(), cWin::kActivate, 0, 0);
    EXPECT_EQ(log(), "false;");
    // showFindDlg belongs to grids only.
    clearLastError();
    EXPECT_FALSE(f.run("local w = Window() debug.setmetatable(w, debug.getregistry().ListView) w:showFindDlg()"));
    EXPECT_NE(std::string(lastError()).find("Unknow object [showFindDlg"), std::string::npos) << lastError();
    EXPECT_TRUE(f.run("grid:showFindDlg()"));
}

TEST_F(TableSheets, ContextMenuTextsAndCommands) {
    ASSERT_TRUE(load("function s.remove(r) log = log .. 'remove(' .. tostring(r) .. ');' rows = rows - 1 end\n"
                     "function s.cell_status(r, c) if c == 2 then return 'r' end return '' end"));
    auto texts = [](QMenu& menu) {
        std::string all;
        for (QAction* a : menu.actions())
            all += (a->isSeparator() ? std::string("-") : a->text().toStdString() + (a->isEnabled() ? "" : "(off)")) + "|";
        return all;
    };
    std::unique_ptr<QMenu> menu = grid->contextMenu(0);
    EXPECT_EQ(texts(*menu), "&Insert raw(off)|&Delete raw|-|Find\tCtrl + F|Filter|&Edit cell\tF2|-|"
                            "&Couper\tCtrl + X|Co&pier\tCtrl + C|C&oller\tCtrl + V|");
    grid->moveToColumn(2);
    menu = grid->contextMenu(0);
    EXPECT_EQ(texts(*menu), "&Insert raw(off)|&Delete raw|-|Find\tCtrl + F|Filter|&Edit cell\tF2|-|"
                            "&Couper\tCtrl + X(off)|Co&pier\tCtrl + C|C&oller\tCtrl + V(off)|");
    // Deleting the last row selects the one before it.
    grid->selectListRow(4);
    clearLog();
    grid->menuCommand(cGrid::kDeleteRow, 4);
    EXPECT_EQ(log(), "remove(5);");
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentRow(), 3);
    // "insert" is looked up each time the menu opens.
    ASSERT_TRUE(f.run("log = '' sheet.insert = function(r) log = log .. 'insert(' .. tostring(r) .. ');' rows = rows + 1 end"));
    menu = grid->contextMenu(1);
    EXPECT_TRUE(menu->actions().front()->isEnabled());
    grid->menuCommand(cGrid::kInsertRow, 1);
    EXPECT_EQ(log(), "insert(2);");
    EXPECT_EQ(grid->model()->rowCount(), 5);
}

// The keys of every class on a sheet page of the main window: none is handed around without
// end, and the page still edits afterwards.
TEST_F(TableSheets, EveryKeyClassLeavesThePageWorking) {
    ASSERT_TRUE(load());
    for (const bool inEditor : {false, true}) {
        for (const GridKeyCase& c : kGridKeyCases) {
            SCOPED_TRACE(std::string(c.name) + (inEditor ? " (editor)" : " (grid)"));
            placeForKeyCase(grid, c, inEditor);
            key(c.key, c.modifiers);
            EXPECT_TRUE(f.window->isVisible());
        }
    }
    grid->setFocus();
    grid->selectListRow(0);
    grid->moveToColumn(1);
    clearLog();
    type("w");
    key(Qt::Key_Return);
    EXPECT_EQ(log(), "set(1,1,w);");
}

// Undo never stores an empty text over a cell: while typing it brings the cell's text back,
// after a commit it stores the text the cell had before; elsewhere it does nothing.
TEST_F(TableSheets, UndoRestoresTheCellsTextNeverAnEmptyOne) {
    ASSERT_TRUE(load());
    clearLog();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(editor->text().toStdString(), "r1c1");
    // While typing.
    type("AB");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text().toStdString(), "r1c1");
    EXPECT_TRUE(editor->hasFocus());
    key(Qt::Key_Return);
    EXPECT_EQ(log(), "");
    // After a commit.
    type("X");
    key(Qt::Key_Return);
    EXPECT_EQ(log(), "set(1,1,X);");
    EXPECT_EQ(editor->text().toStdString(), "X");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log(), "set(1,1,X);set(1,1,r1c1);");
    EXPECT_EQ(editor->text().toStdString(), "r1c1");
    EXPECT_EQ(grid->gridModel()->cellText(0, 1).toStdString(), "r1c1");
    // Typing after the commit and Escape: the cell's present text, not the one before.
    type("Y");
    key(Qt::Key_Return);
    type("Z");
    key(Qt::Key_Escape);
    EXPECT_EQ(editor->text().toStdString(), "Y");
    // Another cell has no commit to take back.
    grid->moveToColumn(2);
    clearLog();
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(grid->gridModel()->cellText(0, 2).toStdString(), "r1c2");
}

// A failing "get" shows its cell empty in the error colour, never the text of the cell asked
// before; failures of "get" and "?cell_status" are reported once per row, not on every paint;
// a failing "set" does not mark the sheet modified; a result of the wrong type names the call.
TEST_F(TableSheets, FailingCallbacksShowNoWrongTextAndReportOnce) {
    ASSERT_TRUE(load("local plainGet = s.get\n"
                     "function s.get(r, c)\n"
                     "  if r == 3 and c == 2 then error('no cell 3,2') end\n"
                     "  if r == 5 and c == 3 then return 42 end\n"
                     "  return plainGet(r, c)\n"
                     "end\n"
                     "function s.cell_status(r, c) if r == 4 then error('no status 4') end return '' end\n"
                     "function s.set(r, c, t) error('cannot store') end"));
    auto count = [](const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // From a refresh on, so that what the first paint reported does not count.
    ASSERT_TRUE(f.run("grid:refresh()"));
    f.trace.take();
    EXPECT_EQ(grid->gridModel()->cellText(2, 1).toStdString(), "r3c1");
    EXPECT_EQ(grid->gridModel()->cellText(2, 2).toStdString(), "");
    EXPECT_TRUE(grid->base().lastCellFailed());
    for (int i = 0; i < 3; ++i)
        grid->viewport()->repaint();
    const std::string traced = f.trace.take();
    EXPECT_EQ(count(traced, "no cell 3,2"), 1) << traced;
    EXPECT_EQ(count(traced, "no status 4"), 1) << traced;
    EXPECT_NE(traced.find("wrong result type: get(5, 3)"), std::string::npos) << traced;
    const QRect failed = grid->visualRect(grid->model()->index(2, 2));
    const QImage shot = grid->viewport()->grab().toImage();
    const qreal scale = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(QPoint(failed.left() + 3, failed.bottom() - 2) * scale), QColor(255, 190, 190));
    // A refresh may bring other rows: their failures are reported again.
    ASSERT_TRUE(f.run("grid:refresh()"));
    grid->viewport()->repaint();
    EXPECT_EQ(count(f.trace.take(), "no status 4"), 1);

    type("q");
    key(Qt::Key_Return);
    EXPECT_NE(f.trace.take().find("cannot store"), std::string::npos);
    EXPECT_FALSE(grid->modified());
    EXPECT_EQ(f.window->windowTitle().toStdString(), "Tessel");
}

// A repeated Find Next walks on from the cell it found; Insert raw and Delete raw show the
// current row's new text; Escape after a refused entry shows the cell's text again.
TEST_F(TableSheets, FindNextInsertDeleteAndEscapeAfterARefusal) {
    GridFindDialog::resetShared();
    ASSERT_TRUE(load("function s.insert(r) cells[key(r, 1)] = 'inserted' rows = rows + 1 end\n"
                     "function s.remove(r) cells[key(r, 1)] = 'next one' rows = rows - 1 end\n"
                     "function s.accept(r, c, t) return t ~= 'bad' end",
                     "cells = { ['1,1'] = 'ab', ['3,1'] = 'ab' }"));
    key(Qt::Key_F, Qt::ControlModifier);
    GridFindDialog* dialog = grid->findDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setSearchText(QStringLiteral("ab"));
    grid->findNext();  // the current cell matches: it is found first
    EXPECT_EQ(grid->currentRow(), 0);
    grid->findNext();
    EXPECT_EQ(grid->currentRow(), 2);
    grid->findNext();  // no further match: the cell stays
    EXPECT_EQ(grid->currentRow(), 2);
    GridSearchOptions up = dialog->options();
    up.down = false;
    dialog->setOptions(up);
    grid->findNext();
    EXPECT_EQ(grid->currentRow(), 0);
    dialog->close();
    QApplication::setActiveWindow(f.window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));

    grid->setFocus();
    grid->selectListRow(0);
    EXPECT_EQ(editor->text().toStdString(), "ab");
    grid->menuCommand(cGrid::kInsertRow, 0);
    EXPECT_EQ(editor->text().toStdString(), "inserted");
    grid->menuCommand(cGrid::kDeleteRow, 0);
    EXPECT_EQ(editor->text().toStdString(), "next one");

    grid->setFocus();
    type("bad");
    key(Qt::Key_Return);
    EXPECT_EQ(editor->text().toStdString(), "bad");  // refused: kept until Escape or a move
    key(Qt::Key_Escape);
    EXPECT_EQ(editor->text().toStdString(), "next one");
}

// Row numbers of any size fit in the number column, also after a layout that narrows it.
TEST_F(TableSheets, NumberColumnFitsTheLargestRowNumber) {
    ASSERT_TRUE(load({}, "rows = 1000000"));
    const int needed = grid->fontMetrics().horizontalAdvance(QStringLiteral("1000000"));
    EXPECT_GT(grid->horizontalHeader()->sectionSize(0), needed);
    ASSERT_TRUE(f.run("local ini = Ini() ini:section('Grid_Layout') ini:set('Narrow', '0,1,2,3,  40,80,80,80') ini:close()\n"
                      "assert(grid:restoreLayout('Narrow'))"));
    EXPECT_GT(grid->horizontalHeader()->sectionSize(0), needed);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), 80);
}

// The context menu opened below the last row acts on the current row, never on row 0.
TEST_F(TableSheets, ContextMenuBelowTheLastRowUsesTheCurrentRow) {
    ASSERT_TRUE(load("function s.insert(r) log = log .. 'insert(' .. tostring(r) .. ');' rows = rows + 1 end"));
    grid->selectListRow(2);
    clearLog();
    const QRect last = grid->visualRect(grid->model()->index(4, 1));
    const QPoint below(last.center().x(), last.bottom() + 3 * last.height());
    ASSERT_LT(below.y(), grid->viewport()->height());
    ASSERT_EQ(grid->rowAt(below.y()), -1);
    bool chosen = false;
    QTimer::singleShot(0, [&chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu->setActiveAction(menu->actions().front());  // "&Insert raw"
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, grid->viewport()->mapToGlobal(below));
    QApplication::sendEvent(grid->viewport(), &event);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(log(), "insert(3);");
}

TEST_F(TableSheets, TheGridAsksOnlyForVisibleCells) {
    ASSERT_TRUE(load({}, "rows = 1000000 cols = 12"));
    EXPECT_EQ(grid->model()->rowCount(), 1000000);
    ASSERT_TRUE(f.run("gets = 0"));
    grid->viewport()->repaint();
    const int rowHeight = grid->rowHeight();
    const int visibleRows = grid->viewport()->height() / rowHeight + 1;
    int visibleColumns = 0;
    for (int c = 1; c <= 12; ++c)
        visibleColumns += grid->columnViewportPosition(c) < grid->viewport()->width() ? 1 : 0;
    const int gets = std::stoi(f.global("gets"));
    EXPECT_GT(gets, 0);
    EXPECT_LE(gets, visibleRows * visibleColumns);
    // The last row is reached without asking for the rows between.
    ASSERT_TRUE(f.run("gets = 0"));
    key(Qt::Key_End);
    EXPECT_EQ(grid->currentRow(), 999999);
    grid->viewport()->repaint();
    EXPECT_LE(std::stoi(f.global("gets")), visibleRows * visibleColumns + 1);
}

// A sheet of 2^31 rows: it opens, Ctrl+End and the scroll bar's end reach its last row, the
// number column shows that row's number, and cells are asked and stored under their own row
// numbers. The scroll bar's steps, the arrows and the page keys stay exact at that size.
TEST_F(TableSheets, RowsBeyondTheIntRangeAreReachedAndNumbered) {
    ASSERT_TRUE(load("local plainGet = s.get\n"
                     "function s.get(r, c) if r > maxGet then maxGet = r end return plainGet(r, c) end",
                     "rows = 2147483648 maxGet = 0"));
    const std::int64_t rows = std::int64_t{1} << 31;
    const std::int64_t lastRow = rows - 1;
    ASSERT_EQ(grid->gridModel()->rows(), rows);
    EXPECT_EQ(grid->model()->rowCount(), INT_MAX);
    EXPECT_GT(grid->horizontalHeader()->sectionSize(0), grid->fontMetrics().horizontalAdvance(QStringLiteral("2147483648")));

    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentRow(), lastRow);
    EXPECT_EQ(grid->gridModel()->cellText(lastRow, 0).toStdString(), "2147483648");  // the number column's text
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->cellRect(lastRow, 0)));
    EXPECT_EQ(editor->text().toStdString(), "r2147483648c1");
    grid->viewport()->repaint();
    EXPECT_EQ(f.global("maxGet"), "2147483648");
    clearLog();
    type("z");
    key(Qt::Key_Return);
    EXPECT_EQ(log(), "set(2147483648,1,z);");

    // Keys move by exact rows.
    const int page = grid->fullRowsShown();
    ASSERT_GT(page, 1);
    key(Qt::Key_Up);
    EXPECT_EQ(grid->currentRow(), lastRow - 1);
    key(Qt::Key_PageUp);
    EXPECT_LT(grid->currentRow(), lastRow - page + 1);
    EXPECT_GE(grid->currentRow(), lastRow - page - 2);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->topRow(), 0);

    // The scroll bar: its end shows the last row at the bottom; a step or a page back moves
    // by exactly one row or one page, although each bar value stands for several rows here.
    QScrollBar* down = grid->verticalScrollBar();
    down->setValue(down->maximum());
    const std::int64_t lastTop = rows - page;
    EXPECT_EQ(grid->topRow(), lastTop);
    EXPECT_EQ(grid->rowAt(grid->cellRect(lastRow, 1).center().y()), lastRow);
    ASSERT_TRUE(f.run("maxGet = 0"));
    grid->viewport()->repaint();
    EXPECT_EQ(f.global("maxGet"), "2147483648");
    down->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(grid->topRow(), lastTop - 1);
    down->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(grid->topRow(), lastTop - 1 - page);
    down->setValue(0);
    EXPECT_EQ(grid->topRow(), 0);
}

// The grid's ListView object reads and sets the current row by its list index; the editor and
// the label follow a row set by the script, and an index outside the rows leaves none.
TEST_F(TableSheets, ScriptsReadAndSetTheCurrentRow) {
    ASSERT_TRUE(load());
    struct Case {
        const char* action;
        std::int64_t row;
        const char* editorText;
    };
    const Case cases[] = {
        {"", 0, "r1c1"},
        {"grid:setCurSel(3)", 3, "r4c1"},
        {"grid:setCurSel(4)", 4, "r5c1"},
        {"grid:setCurSel(5)", -1, ""},
        {"grid:setCurSel(2) grid:setCurSel(4294967296)", -1, ""},
        {"grid:setCurSel(1)", 1, "r2c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(f.run(std::string(c.action) + "\nsel = grid:getCurSel()")) << lastError();
        EXPECT_EQ(grid->currentRow(), c.row);
        EXPECT_EQ(f.global("sel"), std::to_string(c.row));
        if (c.row >= 0) {
            EXPECT_EQ(editor->text().toStdString(), c.editorText);
        }
    }
    key(Qt::Key_Down);
    ASSERT_TRUE(f.run("sel = grid:getCurSel()"));
    EXPECT_EQ(f.global("sel"), "2");
}

// Texts too wide for their cells are laid out once and kept; painting pages of thousands of
// different ones (more than are kept) draws each as cut, never one that was let go.
TEST_F(TableSheets, ManyDifferentCutTextsArePainted) {
    ASSERT_TRUE(load("function s.get(r, c) return string.format('A rather long text for row %d and column %d', r, c) end",
                     "rows = 100000 cols = 12"));
    grid->resize(1200, 900);
    const int page = grid->fullRowsShown();
    ASSERT_GT(page, 20);
    for (int i = 0; i < 30; ++i) {
        grid->setTopRow(static_cast<std::int64_t>(i) * page);
        grid->viewport()->repaint();
    }
    EXPECT_EQ(grid->topRow(), 29LL * page);
}

// A text too wide for its cell is cut as Qt cuts a line: its ink ends where Qt's elided text
// ends, with the ellipsis, and never reaches the next cell. Cells of Latin text, of accented
// letters and of a text too long for even one glyph beside the ellipsis.
TEST_F(TableSheets, CutTextsEndWithTheEllipsisWithinTheirCells) {
    ASSERT_TRUE(load("function s.get(r, c) if c == 1 then return 'Wide Latin text that goes on and on' "
                     "elseif c == 2 then return 'H\\xE9l\\xE8ne \\xC9lise \\xC0ngstr\\xF6m \\xE7a d\\xE9borde' "
                     "else return 'WWWW' end end",
                     "rows = 10 cols = 3"));
    grid->horizontalHeader()->resizeSection(1, 90);
    grid->horizontalHeader()->resizeSection(2, 90);
    grid->horizontalHeader()->resizeSection(3, 14);
    grid->selectListRow(9);  // away from the cells looked at
    const QImage shot = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = shot.devicePixelRatio();
    // The ink of a rectangle of the image (dark pixels): its left and right columns, -1 when none.
    auto inkSpan = [](const QImage& image, const QRect& area, qreal ratio) {
        int left = -1, right = -1;
        const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (qGray(image.pixel(x, y)) < 110) {
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                }
        return std::make_pair(left, right);
    };
    const int p = appmetrics::charWidth() / 2;
    for (int column = 1; column <= 3; ++column) {
        SCOPED_TRACE(column);
        const QRect cell = grid->cellRect(2, column);
        const QRect textRect = cell.adjusted(p, 1, -1, 0);
        // Qt's own cut of the same text at the same place.
        QImage expected(shot.size(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(scale);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setFont(grid->font());
            const QString text = grid->gridModel()->cellText(2, column);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             grid->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        }
        const auto drawn = inkSpan(shot, cell.adjusted(1, 1, -2, -2), scale);
        const auto cut = inkSpan(expected, cell.adjusted(1, 1, -2, -2), scale);
        ASSERT_GE(cut.first, 0);
        EXPECT_NEAR(drawn.first, cut.first, 1);
        EXPECT_NEAR(drawn.second, cut.second, 2 * scale);
        // Nothing of the text in the cell's last pixels before the grid line.
        EXPECT_LT(drawn.second, (cell.right() - 1) * scale);
    }
}

// The wheel scrolls the rows by the desktop's lines per notch, by a page with Ctrl or Shift;
// half notches add up; the selection stays.
TEST_F(TableSheets, WheelScrollsLinesOrPages) {
    ASSERT_TRUE(load({}, "rows = 1000"));
    const int lines = QApplication::wheelScrollLines();
    const int page = grid->fullRowsShown();
    struct Case {
        const char* name;
        int delta;  // positive: towards the top
        Qt::KeyboardModifiers modifiers;
        std::int64_t top;
    };
    const Case cases[] = {
        {"one notch down", -120, Qt::NoModifier, 100 + lines},
        {"two notches up", 240, Qt::NoModifier, 100 - 2 * lines},
        {"a page with Ctrl", -120, Qt::ControlModifier, 100 + page},
        {"a page with Shift", 120, Qt::ShiftModifier, 100 - page},
        {"half a notch", -60, Qt::NoModifier, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->setTopRow(100);
        const QPoint at = grid->viewport()->rect().center();
        QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, c.delta), Qt::NoButton, c.modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
        EXPECT_EQ(grid->topRow(), c.top);
        EXPECT_EQ(grid->currentRow(), 0);
        // The rest of a half notch is not carried into the next case.
        QWheelEvent back(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -c.delta % 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &back);
    }
}

TEST_F(TableSheets, TypingInAReadOnlyColumnSearchesIt) {
    struct Case {
        int startRow, column;
        const char* typed;
        int found;
    };
    const Case cases[] = {
        {0, 1, "a", 2},  // from the row after the current one
        {2, 1, "A", 4},  // case does not count
        {4, 1, "a", 0},  // wraps to the first row
        {0, 1, "z", 0},  // no match: nothing moves
        {0, 0, "b", 0},  // the number column is not searched
        {-1, 1, "a", 0}, // without a current row: from the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.startRow) + c.typed);
        // Each case has a grid of its own, so that no earlier key continues the search.
        ASSERT_TRUE(load("function s.cell_status() return 'r' end",
                         "cells = { ['1,1'] = 'apple', ['2,1'] = 'banana', ['3,1'] = 'avocado', ['4,1'] = 'cherry',"
                         " ['5,1'] = 'Almond' }"));
        grid->selectListRow(c.startRow);
        if (c.column == 0) {
            key(Qt::Key_Left);
            grid->moveToColumn(0);
        }
        type(c.typed);
        EXPECT_EQ(grid->currentRow(), c.found);
        EXPECT_FALSE(editor->hasFocus());
    }
}

TEST_F(TableSheets, ScrollingShowsTheCurrentCell) {
    ASSERT_TRUE(load({}, "cols = 12"));
    QScrollBar* across = grid->horizontalScrollBar();
    ASSERT_GT(across->maximum(), 0);
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(grid->currentColumn(), 12);
    EXPECT_EQ(grid->columnViewportPosition(12) + grid->columnWidth(12), grid->viewport()->width());
    // The first data column comes with the number column beside it.
    key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(grid->currentColumn(), 1);
    EXPECT_EQ(across->value(), 0);
    // A column left of the view is scrolled to the left edge.
    key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_LT(grid->columnViewportPosition(2), 0);
    grid->moveToColumn(2);
    EXPECT_EQ(grid->columnViewportPosition(2), 0);
    EXPECT_EQ(editor->text().toStdString(), "r1c2");
}

TEST_F(TableSheets, ClipboardAndMouseGoThroughTheEditor) {
    ASSERT_TRUE(load("function s.column_click(c) log = log .. 'click(' .. tostring(c) .. ');' end\n"
                     "function s.edit(r, c) log = log .. 'edit(' .. key(r, c) .. ');' return c == 3 end"));
    clearLog();
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(log(), "set(1,1,pasted);");
    EXPECT_TRUE(grid->hasFocus());
    grid->moveToColumn(2);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "r1c2");
    // A click on another row commits the edit first; the clicked column becomes current.
    clearLog();
    type("k");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(2, 3));
    EXPECT_EQ(log(), "set(1,2,k);");
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 3);
    EXPECT_EQ(page->label()->text().toStdString(), "3");
    // "?edit" answering true keeps the editor out; false lets the user edit.
    clearLog();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(2, 3));
    EXPECT_FALSE(editor->hasFocus());
    key(Qt::Key_Left);
    key(Qt::Key_F2);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(log(), "edit(3,3);edit(3,2);");
    // A click in the number column empties the editor and the label.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(1, 0));
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_TRUE(editor->text().isEmpty());
    EXPECT_TRUE(page->label()->text().isEmpty());
    // Header clicks reach "?column_click".
    clearLog();
    QHeaderView* header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    EXPECT_EQ(log(), "click(2);");
}

TEST_F(TableSheets, FormListViewsKeepTheirLayoutToo) {
    writeFile(f.dir / "Lua/F.lua",
              "return { sheet_type = 'form', open = function(w) form = w end, event = function() end,\n"
              "  template = { { ref = 'lv', style = 'listview:VTB', x = 0, y = 0, cx = 200, cy = 100 } } }\n");
    ASSERT_TRUE(f.run("tool.sheet_load('Lua/F')\n"
                      "local lv = form:ctrl('lv')\n"
                      "lv:addColumn('A', 30) lv:addColumn('B', 50) lv:addColumn('C', 70)\n"
                      "assert(lv:saveLayout('List') == true)\n"
                      "assert(lv:restoreLayout('Nothing') == false)"))
        << lastError();
    appIni().setSection("Grid_Layout");
    EXPECT_EQ(appIni().read("List", ""), "0,1,2,  30,50,70");
    appIni().write("List", "2,1,0,  31,51,71");
    ASSERT_TRUE(f.run("local lv = form:ctrl('lv')\n"
                      "assert(lv:restoreLayout('List') == true)\n"
                      "assert(lv:saveLayout('Again'))")) << lastError();
    EXPECT_EQ(appIni().read("Again", ""), "2,1,0,  31,51,71");
}

TEST_F(TableSheets, FindDialogSearchesFromTheCurrentCell) {
    GridFindDialog::resetShared();
    ASSERT_TRUE(load("function s.activate(on) log = log .. tostring(on) .. ';' end",
                     "cells = { ['1,2'] = 'xaby', ['3,1'] = 'ab' }"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(0, 0));
    ASSERT_EQ(grid->currentColumn(), 0);
    key(Qt::Key_F, Qt::ControlModifier);
    GridFindDialog* dialog = grid->findDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setSearchText(QStringLiteral("ab"));
    QPushButton* findNext = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Find Next"))
            findNext = b;
    ASSERT_NE(findNext, nullptr);
    QTest::mouseClick(findNext, Qt::LeftButton);
    // Down from column 0: the data columns of the current row come first.
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 2);
    EXPECT_EQ(editor->text().toStdString(), "xaby");
    // Whole word: only the cell that is the text itself.
    GridSearchOptions whole = dialog->options();
    whole.wholeWord = true;
    dialog->setOptions(whole);
    grid->moveToColumn(1);
    QTest::mouseClick(findNext, Qt::LeftButton);
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_EQ(grid->currentColumn(), 1);
    // The dialog comes and goes with its sheet; showFindDlg brings the open one up.
    clearLog();
    sendMessage(page->handle(), cWin::kActivate, 0, 0);
    EXPECT_FALSE(dialog->isVisible());
    sendMessage(page->handle(), cWin::kActivate, 0, 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(log(), "false;true;");
    ASSERT_TRUE(f.run("grid:showFindDlg()"));
    EXPECT_EQ(grid->findDialog(), dialog);
    dialog->close();
    QTRY_COMPARE(grid->findDialog(), static_cast<GridFindDialog*>(nullptr));
}

TEST_F(TableSheets, FilterBarAndFilterButtons) {
    ASSERT_TRUE(load("function s.filter(c, t) log = log .. 'filter(' .. tostring(c) .. ',' .. t .. ');' return false end"));
    FilterHeader* header = grid->filterHeader();
    clearLog();
    // The menu switches the bar on and off without telling the sheet.
    grid->menuCommand(cGrid::kFilter, 0);
    EXPECT_TRUE(header->filterBarVisible());
    grid->menuCommand(cGrid::kFilter, 0);
    EXPECT_FALSE(header->filterBarVisible());
    EXPECT_EQ(log(), "");
    // The Filter button closing the bar asks "?filter" with column 0 and an empty text.
    QTest::mouseClick(page->filterButton(), Qt::LeftButton);
    EXPECT_TRUE(header->filterBarVisible());
    EXPECT_EQ(log(), "");
    // A section's filter button hands its column and text.
    header->setFilterText(2, QStringLiteral("abc"));
    QTest::mouseClick(header->filterButton(2), Qt::LeftButton);
    EXPECT_EQ(log(), "filter(2,abc);");
    QTest::mouseClick(page->filterButton(), Qt::LeftButton);
    EXPECT_FALSE(header->filterBarVisible());
    EXPECT_EQ(log(), "filter(2,abc);filter(0,);");
    EXPECT_TRUE(grid->hasFocus());
}

TEST_F(TableSheets, ExampleOrdersSheet) {
    writeFile(f.dir / "Lua/Orders.lua", readFile(std::string(EXAMPLES_DIR) + "/Lua/Orders.lua"));
    ASSERT_TRUE(f.run("tool.sheet_load('Lua\\\\Orders', 'Orders')")) << lastError();
    page = dynamic_cast<cGridEdit*>(SheetList::instance().sheetAt(0));
    ASSERT_NE(page, nullptr);
    grid = page->grid();
    editor = page->editor();
    ASSERT_EQ(grid->model()->rowCount(), 10001) << f.trace.take();  // the orders and the "new order" row
    ASSERT_EQ(grid->model()->columnCount(), 7);
    EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString().toStdString(), "Quantity");
    // A quantity typed into the first order changes its total.
    grid->moveToColumn(3);
    type("7");
    key(Qt::Key_Return);
    EXPECT_EQ(grid->gridModel()->cellText(0, 3).toStdString(), "7");
    const double price = grid->gridModel()->cellText(0, 4).toDouble();
    EXPECT_EQ(grid->gridModel()->cellText(0, 5), QString::asprintf("%.2f", 7 * price));
    // The total is read-only: typing there does not edit.
    grid->moveToColumn(5);
    type("9");
    EXPECT_FALSE(editor->hasFocus());
    // A customer filter shows fewer orders; the Filter button closing the bar shows all again.
    QTest::mouseClick(page->filterButton(), Qt::LeftButton);
    grid->filterHeader()->setFilterText(1, QStringLiteral("Hotel"));
    QTest::mouseClick(grid->filterHeader()->filterButton(1), Qt::LeftButton);
    const int filtered = grid->model()->rowCount();
    EXPECT_GT(filtered, 1);
    EXPECT_LT(filtered, 10001);
    EXPECT_TRUE(grid->gridModel()->cellText(0, 1).startsWith(QStringLiteral("Hotel")));
    QTest::mouseClick(page->filterButton(), Qt::LeftButton);
    EXPECT_EQ(grid->model()->rowCount(), 10001);
    // Dragging the first order below the second swaps them.
    const QString first = grid->gridModel()->cellText(0, 1) + grid->gridModel()->cellText(0, 2);
    const QString second = grid->gridModel()->cellText(1, 1) + grid->gridModel()->cellText(1, 2);
    drag(0, 0, 1);
    EXPECT_EQ(grid->gridModel()->cellText(1, 1) + grid->gridModel()->cellText(1, 2), first);
    EXPECT_EQ(grid->gridModel()->cellText(0, 1) + grid->gridModel()->cellText(0, 2), second);
}

// The example's table sheet over orders.db (made on its first load), tested as a user uses it.
class ExampleOrders : public TableSheets {
protected:
    void SetUp() override {
        TableSheets::SetUp();
        writeFile(f.dir / "Lua/Orders.lua", readFile(std::string(EXAMPLES_DIR) + "/Lua/Orders.lua"));
    }
    // Loads the module as a new sheet: a fresh load reads everything from orders.db again.
    void loadOrders() {
        ASSERT_TRUE(f.run("tool.sheet_load('Lua\\\\Orders', 'Orders')")) << lastError();
        page = dynamic_cast<cGridEdit*>(SheetList::instance().sheetAt(SheetList::instance().count() - 1));
        ASSERT_NE(page, nullptr);
        grid = page->grid();
        editor = page->editor();
        ASSERT_EQ(grid->model()->rowCount(), 10001) << f.trace.take();
    }
    // Customer, product, quantity and price of the first orders tell them apart.
    std::vector<std::string> shownOrder() {
        std::vector<std::string> rows;
        for (int row = 0; row < 8; ++row) {
            QString text;
            for (int column = 1; column <= 4; ++column)
                text += grid->gridModel()->cellText(row, column) + QLatin1Char('|');
            rows.push_back(text.toStdString());
        }
        return rows;
    }
};

// A drag of row 2 onto row 6 swaps neighbours four times; the order shown is the order kept:
// closing the sheet and loading it again (a restart) reads the same order from orders.db.
TEST_F(ExampleOrders, OrderAfterADragSurvivesARestart) {
    loadOrders();
    const std::vector<std::string> before = shownOrder();
    drag(1, 0, 5);
    const std::vector<std::string> expected = {before[0], before[2], before[3], before[4],
                                               before[5], before[1], before[6], before[7]};
    ASSERT_EQ(shownOrder(), expected);
    delete page;  // the sheet's "close" closes orders.db
    loadOrders();
    EXPECT_EQ(shownOrder(), expected);
}

// A write that the database refuses is shown in the status bar and written to the trace; the
// rows stay as they are stored.
TEST_F(ExampleOrders, RefusedWriteIsReportedAndChangesNothing) {
    loadOrders();
    delete page;
    ASSERT_TRUE(f.run("local db = sqlite3.open(tool.getStartDir('orders.db'))\n"
                      "assert(db:exec([[CREATE TRIGGER frozen BEFORE UPDATE OF pos ON orders\n"
                      "  BEGIN SELECT RAISE(ABORT, 'positions are frozen'); END]]) == sqlite3.OK)\n"
                      "db:close()"))
        << lastError();
    loadOrders();
    const std::vector<std::string> before = shownOrder();
    f.trace.take();
    drag(0, 0, 1);
    EXPECT_EQ(shownOrder(), before);
    const std::string status = f.window->statusBar()->firstPart().toStdString();
    EXPECT_NE(status.find("positions are frozen"), std::string::npos) << status;
    EXPECT_NE(f.trace.take().find("positions are frozen"), std::string::npos);
    delete page;
    loadOrders();
    EXPECT_EQ(shownOrder(), before);
}

TEST_F(TableSheets, PageLivesInADialog) {
    writeFile(f.dir / "Lua/T.lua", std::string(kSheetBase) + "\nreturn s\n");
    const LoadedSheet sheet = loadSheet(f.L(), "Lua/T");
    ASSERT_NE(sheet.thread, nullptr);
    QDialog dialog(f.window.get());
    dialog.resize(500, 400);
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
    auto* inDialog = new cGridEdit(sheet.thread, sheet.interfaceRef);
    inDialog->create(&dialog, QStringLiteral("In dialog"));
    inDialog->resize(dialog.size());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    grid = inDialog->grid();
    editor = inDialog->editor();
    grid->setFocus();
    // Return and Escape stay with the grid and its editor: the dialog goes on.
    key(Qt::Key_Return);
    EXPECT_TRUE(editor->hasFocus());
    key(Qt::Key_Escape);
    EXPECT_TRUE(grid->hasFocus());
    key(Qt::Key_Escape);
    type("e");
    key(Qt::Key_Return);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(log(), "open;set(1,1,e);");
    clearLog();
    delete inDialog;
    EXPECT_EQ(log(), "close;");
    EXPECT_EQ(sheetThreadCount(sheet.interfaceRef), 0);
}

}  // namespace
