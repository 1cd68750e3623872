// The manual's window examples run in an offscreen Tessel as a user would use them: the first
// application of the walkthrough (a form sheet that adds customers, a table sheet over SQLite
// that shows and edits them, a PDF report from the toolbar).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "SheetFunctions.h"
#include "WindowTestSupport.h"
#include "cGrid.h"
#include "cGridEdit.h"
#include "cLua.h"
#include "cLuaForm.h"
#include "GridModel.h"
#include "PdfLibrary.h"

namespace {

namespace fs = std::filesystem;

class FirstApplication : public ::testing::Test {
protected:
    void SetUp() override {
        setPdfViewerLauncher([this](const std::string& file) { viewed.push_back(file); });
        // The application's modules, copied as a user copies them into an empty folder.
        fs::copy(fs::path(DOCS_DIR) / "examples/first-app/Lua", fs::path(f.dir.path()) / "Lua",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ASSERT_TRUE(f.start(readFile(f.dir / "Lua/Tessel.lua"))) << lastError() << f.trace.take();
        f.window->resize(800, 600);
        f.window->show();
        QApplication::setActiveWindow(f.window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        ASSERT_EQ(SheetList::instance().count(), 2);
        form = dynamic_cast<cLuaForm*>(SheetList::instance().sheetAt(0));
        table = dynamic_cast<cGridEdit*>(SheetList::instance().sheetAt(1));
        ASSERT_NE(form, nullptr);
        ASSERT_NE(table, nullptr);
    }

    void TearDown() override { setPdfViewerLauncher({}); }

    void addCustomer(const char* name, const char* city) {
        auto* nameEdit = qobject_cast<QLineEdit*>(form->control("name"));
        auto* cityEdit = qobject_cast<QLineEdit*>(form->control("city"));
        ASSERT_NE(nameEdit, nullptr);
        ASSERT_NE(cityEdit, nullptr);
        QTest::keyClicks(nameEdit, QString::fromUtf8(name));
        QTest::keyClicks(cityEdit, QString::fromUtf8(city));
        QTest::mouseClick(form->control("add"), Qt::LeftButton);
    }

    std::string cell(int row, int column) { return table->grid()->gridModel()->cellText(row, column).toStdString(); }
    std::string status() { return f.window->statusBar()->firstPart().toStdString(); }

    std::vector<std::string> viewed;  // the files the PDF viewer was asked to show
    WindowFixture f;
    cLuaForm* form = nullptr;
    cGridEdit* table = nullptr;
};

TEST_F(FirstApplication, FormAddsCustomersThatTheTableShowsAndEdits) {
    EXPECT_EQ(status(), "Ready");
    EXPECT_EQ(table->grid()->model()->rowCount(), 0);
    addCustomer("Maison Verte", "Lyon");
    EXPECT_EQ(status(), "Customer Maison Verte added");
    addCustomer("Cafe Lumiere", "Paris");
    // The table sheet was refreshed by the form: sorted by name.
    ASSERT_EQ(table->grid()->model()->rowCount(), 2);
    EXPECT_EQ(cell(0, 1), "Cafe Lumiere");
    EXPECT_EQ(cell(1, 2), "Lyon");
    EXPECT_EQ(qobject_cast<QLineEdit*>(form->control("name"))->text().toStdString(), "");
    // A form without a name adds nothing.
    QTest::mouseClick(form->control("add"), Qt::LeftButton);
    EXPECT_EQ(status(), "Type a name first");
    EXPECT_EQ(table->grid()->model()->rowCount(), 2);

    // An edit in the grid is stored: a fresh load of the sheet reads it back.
    ASSERT_TRUE(f.run("tool.sheet_select('Customers')"));
    table->grid()->setFocus();
    table->grid()->moveToColumn(2);
    // The first key opens the cell editor, which takes the focus: each key goes where the
    // focus is at that moment.
    for (char c : std::string("Nice"))
        QTest::keyClick(QApplication::focusWidget(), c);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(cell(0, 2), "Nice");
    ASSERT_TRUE(f.run("tool.sheet_load('Lua/Customers', 'Again')"));
    auto* again = dynamic_cast<cGridEdit*>(SheetList::instance().sheetAt(2));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->grid()->gridModel()->cellText(0, 2).toStdString(), "Nice");
    EXPECT_TRUE(std::string(lastError()).empty()) << lastError();
}

// Return in a field adds the customer once (the form's keypressed and its default button).
TEST_F(FirstApplication, ReturnAddsOneCustomer) {
    QTest::keyClicks(form->control("name"), QStringLiteral("Le Petit Four"));
    QTest::keyClick(form->control("name"), Qt::Key_Return);
    EXPECT_EQ(status(), "Customer Le Petit Four added");
    EXPECT_EQ(table->grid()->model()->rowCount(), 1);
}

TEST_F(FirstApplication, ReportButtonWritesThePdf) {
    addCustomer("Bistro 21", "Nantes");
    ASSERT_TRUE(f.run("tool.tb_clickButton('report')")) << lastError();
    const std::string file = f.dir / "customers.pdf";
    EXPECT_EQ(status(), "Report written: " + file);
    EXPECT_EQ(readFile(file).substr(0, 5), "%PDF-");
    EXPECT_EQ(viewed, std::vector<std::string>{file});
}

}  // namespace
