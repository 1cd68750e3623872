// Table sheets with real keyboard and mouse input: the virtual grid, the cell editor and its
// commits, row drags, column moves, the layout record, the context menu and the grid's
// private messages.
#include "TableSheetFixture.h"

namespace {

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
