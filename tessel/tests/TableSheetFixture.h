// The table sheet test fixture: a sheet whose data and answers come from globals of the main
// state, loaded as a page of the main window, with real keys and mouse input.
#pragma once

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

// A table sheet whose data and answers come from globals of the main state (sheets share
// them): rows, cols, cells["r,c"], setAnswer; it logs its calls into "log" and counts "get".
inline const char* const kSheetBase = R"(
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
