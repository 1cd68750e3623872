// tool.DbDialog: a table sheet module in a modal dialog. The dialog is driven from a timer
// while it runs, as a user would: keys into the editor, then the window's close button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "GridKeyCases.h"
#include "WindowTestSupport.h"
#include "GridModel.h"
#include "cGrid.h"
#include "cGridEdit.h"
#include "cGridEditDlg.h"
#include "cIni.h"
#include "cLinkedEdit.h"
#include "cLua.h"

namespace {

const char* const kTableSheet = R"(
local s = { sheet_type = 'table' }
function s.open(lv) log = log .. 'open;' end
function s.row_count() return 3 end
function s.col_count() return 2 end
function s.get(r, c) return 'r' .. tostring(r) .. 'c' .. tostring(c) end
function s.set(r, c, t) log = log .. 'set(' .. tostring(r) .. ',' .. tostring(c) .. ',' .. t .. ');' return 1 end
function s.close() log = log .. 'close;' end
return s
)";

class GridDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.start("log = '' return {}"));
        f.window->resize(800, 600);
        f.window->show();
        QApplication::setActiveWindow(f.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        writeFile(f.dir / "Lua/T.lua", kTableSheet);
    }

    // Runs the code (which opens a dialog) while, once the dialog shows, whileOpen runs on it
    // and then the dialog is closed through its close button.
    bool runWithDialog(const std::string& code, std::function<void(cGridEditDlg*)> whileOpen = {}) {
        ModalDriver driver([&](QDialog* modal) {
            auto* dialog = dynamic_cast<cGridEditDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            if (whileOpen)
                whileOpen(dialog);
            dialog->close();
        });
        const bool ok = f.run(code);
        EXPECT_TRUE(driver.acted() || !ok);
        return ok;
    }

    WindowFixture f;
};

TEST_F(GridDialog, ClosingReturns2StoresTheRectangleAndReopensThere) {
    QRect first;
    ASSERT_TRUE(runWithDialog("result = tool.DbDialog('Lua/T', 'Orders')", [&](cGridEditDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Orders");
        ASSERT_NE(dialog->page(), nullptr);
        EXPECT_EQ(dialog->page()->grid()->windowTitle().toStdString(), "Orders");
        EXPECT_EQ(dialog->page()->geometry(), dialog->rect());
        dialog->move(dialog->pos() + QPoint(13, 7));
        dialog->resize(dialog->size() + QSize(40, 20));
        first = QRect(dialog->pos(), dialog->size());
    }));
    EXPECT_EQ(f.global("result"), "2");
    EXPECT_EQ(f.global("log"), "open;close;");
    appIni().setSection("app");
    const std::string stored = appIni().read("DbDialogRect", "");
    EXPECT_EQ(stored, std::to_string(first.left()) + ", " + std::to_string(first.top()) + ", " +
                          std::to_string(first.left() + first.width()) + ", " +
                          std::to_string(first.top() + first.height()));

    QRect second;
    ASSERT_TRUE(runWithDialog("result = tool.DbDialog('Lua/T')", [&](cGridEditDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Lua/T");  // no title: the module name
        second = QRect(dialog->pos(), dialog->size());
    }));
    EXPECT_EQ(second, first);
}

TEST_F(GridDialog, ReturnAndEscapeGoToTheEditorNotTheDialog) {
    ASSERT_TRUE(runWithDialog("result = tool.DbDialog('Lua/T', 'Keys')", [&](cGridEditDlg* dialog) {
        cGridEdit* page = dialog->page();
        ASSERT_NE(page, nullptr);
        QApplication::setActiveWindow(dialog);
        page->grid()->setFocus();
        QTest::keyClick(page->grid(), Qt::Key_X);  // typing starts an edit in the editor
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(page->editor()->text().toStdString(), "r1c1");  // Escape restored the text
        QTest::keyClick(page->grid(), Qt::Key_Y);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        // A text still being typed when the dialog is closed is committed, not lost.
        QTest::keyClick(page->grid(), Qt::Key_Z);
        EXPECT_TRUE(page->editor()->hasFocus());
    }));
    EXPECT_EQ(f.global("result"), "2");
    EXPECT_EQ(f.global("log"), "open;set(1,1,y);set(1,1,z);close;");
}

// Keys the grid and the editor leave alone reach the dialog; it must neither send them back
// to the page (which hands them on to the dialog again, until the stack overflows) nor end.
TEST_F(GridDialog, EveryKeyClassEndsInTheDialogOnce) {
    ASSERT_TRUE(runWithDialog("result = tool.DbDialog('Lua/T', 'Keys')", [&](cGridEditDlg* dialog) {
        cGridEdit* page = dialog->page();
        ASSERT_NE(page, nullptr);
        cGrid* grid = page->grid();
        QApplication::setActiveWindow(dialog);
        for (const bool inEditor : {false, true}) {
            for (const GridKeyCase& c : kGridKeyCases) {
                SCOPED_TRACE(std::string(c.name) + (inEditor ? " (editor)" : " (grid)"));
                placeForKeyCase(grid, c, inEditor);
                QWidget* target = QApplication::focusWidget();
                ASSERT_NE(target, nullptr);
                QTest::keyClick(target, c.key, c.modifiers);
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(QApplication::activeModalWidget(), dialog);
            }
        }
        // The dialog's own focus: a key goes to the grid once.
        grid->selectListRow(1);
        dialog->setFocus();
        QTest::keyClick(dialog, Qt::Key_Up);
        EXPECT_EQ(grid->currentRow(), 0);
        QTest::keyClick(dialog, Qt::Key_Up);
        EXPECT_TRUE(dialog->isVisible());
    }));
    EXPECT_EQ(f.global("result"), "2");
}

TEST_F(GridDialog, ArgumentsAndModulesThatGiveNoGrid) {
    // A number as module name: nil and no dialog.
    ASSERT_TRUE(f.run("result = tool.DbDialog(5)"));
    EXPECT_EQ(f.global("result"), "nil");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A form module: an empty dialog that ends with 2.
    writeFile(f.dir / "Lua/F.lua", "return { sheet_type = 'form', template = {}, open = function() log = log .. 'form open;' end }");
    ASSERT_TRUE(runWithDialog("result = tool.DbDialog('Lua/F')", [](cGridEditDlg* dialog) {
        EXPECT_EQ(dialog->page(), nullptr);
    }));
    EXPECT_EQ(f.global("result"), "2");
    EXPECT_EQ(f.global("log"), "");

    // A module of another kind, one that returns no table and one that fails: the error
    // "cannot create grid edit dialog" (the module's own error went to the trace), no dialog.
    struct Case {
        const char* module;
        const char* traced;  // the module's own error, reported before ours
    } cases[] = {
        {"return { sheet_type = 'grid' }", ""},
        {"return 42", ""},
        {"error('broken module')", "broken module"},
    };
    for (const Case& c : cases) {
        writeFile(f.dir / "Lua/Bad.lua", c.module);
        f.trace.take();
        EXPECT_FALSE(f.run("tool.DbDialog('Lua/Bad')")) << c.module;
        EXPECT_NE(std::string(lastError()).find("cannot create grid edit dialog"), std::string::npos) << lastError();
        EXPECT_NE(f.trace.take().find(c.traced), std::string::npos) << c.module;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
