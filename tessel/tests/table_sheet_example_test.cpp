// The example application's Orders table sheet over orders.db, used as a user uses it.
#include "TableSheetFixture.h"

namespace {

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

}  // namespace
