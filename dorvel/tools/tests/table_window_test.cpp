// The table and view window offscreen, opened from the main window as the explorer opens it.
#include "window_test_application.h"
#include "wnd_dorv_main.h"
#include "wnd_dorv_table.h"
#include "table_data_model.h"

#include "frm_dorv_object_explorer.h"
#include "property_list.h"
#include "footer_table_view.h"
#include "message_boxes.h"
#include "sql_settings.h"

#include "sql_text.h"
#include "sqlite_api.h"

#include "main_window_fixture.h"
#include "workspace_test_support.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>

namespace dorvel::tools::test {

using namespace dorvel::workspace;
using namespace dorvel::workspace::test;
namespace {

class TableWindowsTest : public MainWindowFixture {
protected:
    // Each test gets the Chinook sample opened and no SQL editor, so the MDI area holds only the
    // windows a test opens.
    TableWindowsTest() : MainWindowFixture({.openChinook = true, .sqlEditorOnOpen = false}) {}

    // Opens an object the way the explorer's Properties... does.
    Twnd_dorv_Table *open(const QString &name, db::TObjectType type)
    {
        // nullptr when the explorer has no such node. Otherwise the window is looked up by kind
        // and "main." plus the name, so this helper only finds objects of the main database.
        if (!main->Explorer()->FocusNode(name, type))
            return nullptr;
        main->Explorer()->PropertiesAction()->trigger();
        return qobject_cast<Twnd_dorv_Table *>(main->FindChild(QLatin1String(TableKind), QStringLiteral("main.") + name));
    }
    static void showData(Twnd_dorv_Table *window)
    {
        // Tests switch to the data page before they read the grid or the status text.
        window->Pages()->setCurrentIndex(Twnd_dorv_Table::pgData);
    }
    static QString cell(Twnd_dorv_Table *window, int row, int column)
    {
        // Reads the display text; a NULL cell reads as an empty string, as the Set to NULL test
        // shows.
        QAbstractItemModel *model = window->DataList()->model();
        return model->data(model->index(row, column)).toString();
    }
    static void focus(Twnd_dorv_Table *window, int row, int column)
    {
        // Moving the current index is what the status text's RecNo and the row-based actions
        // follow.
        window->DataList()->setCurrentIndex(window->DataList()->model()->index(row, column));
    }
    int tableWindows() const
    {
        // Only frames holding a table window count; other MDI children are skipped.
        int count = 0;
        for (QMdiSubWindow *frame : main->MdiArea()->subWindowList())
            count += qobject_cast<Twnd_dorv_Table *>(frame->widget()) != nullptr;
        return count;
    }

};

TEST_F(TableWindowsTest, GenreOpensOnceWithItsCaptionAndRows)
{
    Twnd_dorv_Table *genre = open(QStringLiteral("Genre"), db::otTable);
    ASSERT_NE(genre, nullptr);
    EXPECT_EQ(genre->windowTitle(), QStringLiteral("main.Genre"));
    EXPECT_EQ(genre->ObjectName(), QStringLiteral("Genre"));
    EXPECT_EQ(genre->Pages()->currentIndex(), int(Twnd_dorv_Table::pgFields)) << "a new window starts on the Fields page";
    EXPECT_TRUE(genre->DDL()->text().contains(QStringLiteral("CREATE TABLE")));
    // The same object again brings the same window back, whatever the case of its name.
    main->ShowObjectProps(0, db::otTable, QStringLiteral("Genre"));
    // Asking again for the same object must raise the open window, not add a second one.
    EXPECT_EQ(tableWindows(), 1);

    showData(genre);
    QAbstractItemModel *model = genre->DataList()->model();
    // Genre in the sample has 25 rows of two columns.
    ASSERT_EQ(model->rowCount(), 25);
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("GenreId"));
    EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull()) << "the key column shows the key image";
    EXPECT_TRUE(model->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("NVARCHAR(120)"));
    EXPECT_EQ(cell(genre, 0, 1), QStringLiteral("Rock"));
    // The status text separates Count and RecNo with three spaces; this exact text is compared
    // throughout.
    EXPECT_EQ(genre->StatusText(), QStringLiteral("Count: 25   RecNo: 1")) << "the first row is focused";
    focus(genre, 2, 1);
    EXPECT_EQ(genre->StatusText(), QStringLiteral("Count: 25   RecNo: 3"));

    // Actions: the BLOB editor needs a BLOB-typed column; the captions and keys as designed.
    EXPECT_FALSE(genre->acBLOB->isEnabled());
    for (QAction *action : {genre->acRefresh, genre->acInsert, genre->acRecView, genre->acDelete, genre->acEmpty,
                            genre->acSetNull, genre->acImport, genre->acExport})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    EXPECT_EQ(genre->acInsert->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    EXPECT_EQ(genre->acDelete->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    QStringList menu;
    for (QAction *item : genre->DataMenu()->actions())
        menu << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(menu.join(QLatin1Char('|')),
              QStringLiteral("Copy cell value to clipboard|Copy field name to clipboard|Copy table name to clipboard|-|"
                             "Insert|Edit|Delete|-|Set to NULL|-|BLOB Editor...|-|Refresh"));

    // The current cell is row 2, column 1 from the focus above, so the value is "Metal", the field
    // is the column's header "Name", and the table name is "Genre".
    genre->acCopyValue->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Metal"));
    genre->acCopyField->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Name"));
    genre->acCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Genre"));
}

TEST_F(TableWindowsTest, SetToNullAndDeleteWorkOnTheFocusedRow)
{
    // Clears the tables that lead to Genre through Track, children first, so deleting a genre
    // meets no referencing rows.
    exec(QStringLiteral("delete from InvoiceLine; delete from PlaylistTrack; delete from Track;"));
    Twnd_dorv_Table *genre = open(QStringLiteral("Genre"), db::otTable);
    ASSERT_NE(genre, nullptr);
    showData(genre);
    // Row 1 is GenreId 2, as the query below confirms from the engine rather than from the grid.
    focus(genre, 1, 1);
    genre->acSetNull->trigger();
    // The cell reads empty, so CellIsNullRole is what tells NULL apart from an empty text.
    EXPECT_EQ(cell(genre, 1, 1), QString());
    EXPECT_TRUE(genre->DataList()->model()->data(genre->DataList()->model()->index(1, 1), TTableDataModel::CellIsNullRole).toBool());
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select Name is null from Genre where GenreId = 2")).toText(),
              QStringLiteral("1"));

    // Delete asks first; No keeps the row.
    answerYes = false;
    genre->acDelete->trigger();
    EXPECT_EQ(boxes.value(0), QStringLiteral("Delete selected record?"));
    EXPECT_EQ(genre->DataList()->model()->rowCount(), 25);
    answerYes = true;
    genre->acDelete->trigger();
    EXPECT_EQ(genre->DataList()->model()->rowCount(), 24);
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from Genre where GenreId = 2")).toText(),
              QStringLiteral("0"));
    EXPECT_EQ(genre->StatusText(), QStringLiteral("Count: 24   RecNo: 3")) << "the row after the deleted one is focused";

    // Empty table asks its own question and leaves no rows.
    genre->acEmpty->trigger();
    // last is used because the delete confirmations are still in boxes.
    EXPECT_EQ(boxes.last(), QStringLiteral("All data will be lost. Continue?"));
    EXPECT_EQ(genre->DataList()->model()->rowCount(), 0);
    EXPECT_EQ(genre->StatusText(), QStringLiteral("Count: 0"));
    // With no rows there is no focused record, so Delete is disabled.
    EXPECT_FALSE(genre->acDelete->isEnabled());
}

TEST_F(TableWindowsTest, HeaderClicksSortByTheDeclaredTypeAndKeepTheFocusedRow)
{
    Twnd_dorv_Table *genre = open(QStringLiteral("Genre"), db::otTable);
    ASSERT_NE(genre, nullptr);
    showData(genre);
    focus(genre, 0, 1); // Rock
    QHeaderView *header = genre->DataList()->horizontalHeader();
    // Emitting sectionClicked stands in for a mouse click on the header.
    emit header->sectionClicked(0);
    EXPECT_EQ(cell(genre, 0, 0), QStringLiteral("1")) << "the first click sorts ascending";
    // As texts, "9" would sort after "25"; the declared INTEGER type makes 25 last.
    EXPECT_EQ(cell(genre, 24, 0), QStringLiteral("25")) << "ids sort as numbers, not as texts";
    emit header->sectionClicked(0);
    EXPECT_EQ(cell(genre, 0, 0), QStringLiteral("25")) << "a second click flips the direction";
    // The Rock row stays focused wherever the sort moves it.
    EXPECT_EQ(cell(genre, genre->DataList()->currentIndex().row(), 1), QStringLiteral("Rock"));
    emit header->sectionClicked(1);
    EXPECT_EQ(cell(genre, 0, 1), QStringLiteral("Alternative"));
    EXPECT_EQ(genre->StatusText(), QStringLiteral("Count: 25   RecNo: 1"));
}

// Under the cells, each column's declared type, aligned with its column while columns are
// resized and the grid scrolls sideways.
TEST_F(TableWindowsTest, TheFooterShowsEachColumnsDeclaredTypeUnderItsColumn)
{
    Twnd_dorv_Table *track = open(QStringLiteral("Track"), db::otTable);
    ASSERT_NE(track, nullptr);
    showData(track);
    // The data grid must be the footer-carrying view for the checks below to run at all.
    auto *grid = qobject_cast<ui::TFooterTableView *>(track->DataList());
    ASSERT_NE(grid, nullptr);
    ui::TFooterHeader *footer = grid->Footer();
    QHeaderView *header = grid->horizontalHeader();
    ASSERT_EQ(footer->count(), header->count());
    QStringList types;
    for (int section = 0; section < footer->count(); ++section)
        types << grid->model()->headerData(section, Qt::Horizontal, TTableDataModel::DeclaredTypeRole).toString();
    EXPECT_EQ(types, QStringList({"INTEGER", "NVARCHAR(200)", "INTEGER", "INTEGER", "INTEGER", "NVARCHAR(220)",
                                  "INTEGER", "INTEGER", "NUMERIC(10,2)"}));
    EXPECT_TRUE(footer->isVisible());
    // QRect::bottom is top + height - 1, so one pixel below the viewport's bottom is the first row
    // right under it.
    EXPECT_EQ(footer->geometry().top(), grid->viewport()->geometry().bottom() + 1) << "right under the cells";

    header->resizeSection(1, 333);
    EXPECT_EQ(footer->sectionSize(1), 333);
    // Scrolled fully right; the assert makes sure the grid really scrolled, or equal offsets of 0
    // would prove nothing.
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    ASSERT_GT(header->offset(), 0);
    EXPECT_EQ(footer->offset(), header->offset());
    EXPECT_EQ(footer->sectionViewportPosition(5), header->sectionViewportPosition(5));
}

TEST_F(TableWindowsTest, ViewsAreReadOnlyAndTablesWithoutRowidShowTheirRows)
{
    exec(QStringLiteral("create view GenreNames as select Name from Genre;"
                        "create table Pairs(a integer primary key, b text) without rowid;"
                        "insert into Pairs values (1, 'x'), (2, 'y');"));
    // Tells the main window about the new objects so the explorer can focus them.
    main->SchemaChanged();
    Twnd_dorv_Table *view = open(QStringLiteral("GenreNames"), db::otView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("main.GenreNames"));
    showData(view);
    EXPECT_EQ(view->DataList()->model()->rowCount(), 25);
    focus(view, 0, 0);
    // Delete, Empty and Set to NULL are all disabled on a view, even with a row focused.
    EXPECT_FALSE(view->acDelete->isEnabled());
    EXPECT_FALSE(view->acEmpty->isEnabled());
    EXPECT_FALSE(view->acSetNull->isEnabled()) << "a view without INSTEAD OF triggers is only shown";

    Twnd_dorv_Table *pairs = open(QStringLiteral("Pairs"), db::otTable);
    ASSERT_NE(pairs, nullptr);
    showData(pairs);
    EXPECT_EQ(pairs->DataList()->model()->rowCount(), 2);
    EXPECT_EQ(pairs->StatusText(), QStringLiteral("Count: 2   RecNo: 1"));
    focus(pairs, 1, 1);
    // Row 1 holds 'y'; a WITHOUT ROWID table has no rowid to name the row, and the delete still
    // removes only it.
    pairs->acDelete->trigger();
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(b) from Pairs")).toText(),
              QStringLiteral("x"));
    EXPECT_TRUE(pairs->DDL()->text().contains(QStringLiteral("without rowid")));
    // Only the view and Pairs were opened in this test's fresh main window.
    EXPECT_EQ(tableWindows(), 2);
}

// Rows that changed elsewhere since the page was read are not touched: the user is told, and
// the page shows the table as it is.
TEST_F(TableWindowsTest, ARowChangedSinceItWasReadIsRefusedAndThePageReadAgain)
{
    exec(QStringLiteral("create table m(name text); insert into m values ('m1'), ('m2'), ('m3'), ('m4');"));
    main->SchemaChanged();
    Twnd_dorv_Table *window = open(QStringLiteral("m"), db::otTable);
    ASSERT_NE(window, nullptr);
    showData(window);
    // VACUUM may renumber the rowids of a table without an INTEGER PRIMARY KEY. Here m1, m3 and m4
    // become 1, 2 and 3, while the grid still holds the rowids read before.
    exec(QStringLiteral("delete from m where name = 'm2'; vacuum;"));
    focus(window, 2, 0); // m3, whose row id now names m4
    window->acDelete->trigger();
    // Two boxes: the usual confirmation, then the refusal.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], QStringLiteral("Delete selected record?"));
    EXPECT_EQ(boxes[1], RowChangedText() + QStringLiteral(" The rows have been read again."));
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(name) from m")).toText(),
              QStringLiteral("m1,m3,m4"));
    // The page was read again and now shows the three remaining rows.
    EXPECT_EQ(window->DataList()->model()->rowCount(), 3);

    // A failure of the engine is shown with its message.
    exec(QStringLiteral("create table nn(a text not null); insert into nn values ('x');"));
    main->SchemaChanged();
    Twnd_dorv_Table *notNull = open(QStringLiteral("nn"), db::otTable);
    ASSERT_NE(notNull, nullptr);
    showData(notNull);
    focus(notNull, 0, 0);
    notNull->acSetNull->trigger();
    // The engine's own message follows the "Set to NULL failed: " prefix.
    EXPECT_EQ(boxes.last(), QStringLiteral("Set to NULL failed: NOT NULL constraint failed: nn.a"));
    // The failed update leaves the grid's value as it was.
    EXPECT_EQ(cell(notNull, 0, 0), QStringLiteral("x"));
}

// The explorer's row counts follow what the window deletes, and what triggers add elsewhere.
TEST_F(TableWindowsTest, TheExplorersCountsFollowTheWindowsChanges)
{
    // Deleting from src makes the trigger insert into log, a table the window never touches.
    exec(QStringLiteral("create table src(a text); insert into src values ('a'), ('b');"
                        "create table log(what text);"
                        "create trigger src_del after delete on src begin insert into log values (old.a); end;"));
    main->SchemaChanged();
    Twnd_dorv_Table *window = open(QStringLiteral("src"), db::otTable);
    ASSERT_NE(window, nullptr);
    showData(window);
    focus(window, 0, 0);
    window->acDelete->trigger();
    Tfrm_dorv_ObjectExplorer *explorer = main->Explorer();
    // The explorer's counts are refreshed in the background; waiting up to 20 seconds for
    // CountsPending to clear, then handling events, lets the tree show them.
    EXPECT_TRUE(QTest::qWaitFor([explorer] { return !explorer->CountsPending(); }, 20000));
    QCoreApplication::processEvents();
    auto textOf = [explorer](const QString &name) {
        EXPECT_TRUE(explorer->FocusNode(name, db::otTable)) << name.toStdString();
        return explorer->Tree()->currentIndex().data().toString();
    };
    // An explorer node reads as the name followed by the row count in parentheses.
    EXPECT_EQ(textOf(QStringLiteral("log")), QStringLiteral("log (1)"));
    EXPECT_EQ(textOf(QStringLiteral("src")), QStringLiteral("src (1)"));
    // The data page's Import action keeps the caption "Import".
    EXPECT_EQ(window->acImport->text(), QStringLiteral("Import"));
}

TEST_F(TableWindowsTest, PropertyPagesCountTheirRowsSortAndFindByTyping)
{
    // Adds a single trigger so the Triggers caption has a count other than 0 to show.
    exec(QStringLiteral("create trigger stamp after insert on Customer begin select 1; end;"));
    main->SchemaChanged();
    Twnd_dorv_Table *customer = open(QStringLiteral("Customer"), db::otTable);
    ASSERT_NE(customer, nullptr);
    QTabWidget *pages = customer->Pages();
    EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgFields), QStringLiteral(" Fields (13) "));
    EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgFK), QStringLiteral(" Foreign keys (1) "));
    EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgTriggers), QStringLiteral(" Triggers (1) "));
    EXPECT_TRUE(pages->tabText(Twnd_dorv_Table::pgIndices).startsWith(QStringLiteral(" Indices (")));
    EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgData), QStringLiteral(" Data "));
    EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgDDL), QStringLiteral(" DDL "));
    // FKList's second column names the referenced table; FieldList's fifth header is "Name".
    EXPECT_EQ(customer->FKList()->topLevelItem(0)->text(1), QStringLiteral("Employee"));
    EXPECT_EQ(customer->FieldList()->headerItem()->text(4), QStringLiteral("Name"));

    // "#" sorts by number: 2 comes before 10.
    TPropertyList *fields = customer->FieldList();
    emit fields->header()->sectionClicked(0);
    // Numbering starts at 0, so ascending by number puts "2" third; as texts, "10", "11" and "12"
    // would come before it.
    EXPECT_EQ(fields->topLevelItem(2)->text(0), QStringLiteral("2"));
    emit fields->header()->sectionClicked(0);
    // Customer has 13 fields, numbered 0 to 12, so descending starts at 12.
    EXPECT_EQ(fields->topLevelItem(0)->text(0), QStringLiteral("12"));
    emit fields->header()->sectionClicked(4);
    EXPECT_EQ(fields->topLevelItem(0)->text(4), QStringLiteral("Address")) << "another column starts ascending";

    fields->setCurrentItem(fields->topLevelItem(0), 4);
    // The search runs in column 4 because the current item was set with that column.
    fields->keyboardSearch(QStringLiteral("sup"));
    EXPECT_EQ(fields->FocusedText(4), QStringLiteral("SupportRepId"));
    customer->acCopyField->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("SupportRepId"));
    // The list has been re-sorted by name, yet FocusedRow indexes Fields() at the same field.
    EXPECT_EQ(customer->Fields().at(fields->FocusedRow()).fieldName, QStringLiteral("SupportRepId"));

    // The trigger's source shows once a trigger is focused.
    pages->setCurrentIndex(Twnd_dorv_Table::pgTriggers);
    // The Triggers page's status shows only a count, with no RecNo.
    EXPECT_EQ(customer->StatusText(), QStringLiteral("Count: 1"));
    // The trigger panel stays hidden until a trigger is the current item.
    EXPECT_TRUE(customer->TriggerPanel()->isHidden());
    customer->TrigList()->setCurrentItem(customer->TrigList()->topLevelItem(0));
    EXPECT_FALSE(customer->TriggerPanel()->isHidden());
    EXPECT_EQ(customer->TriggerPanel()->title(), QStringLiteral("stamp"));
    EXPECT_TRUE(customer->TriggerSource()->text().contains(QStringLiteral("stamp after insert on Customer")));
}

// Every table of the sample database opens from the explorer with pages that agree with the
// engine: fields, foreign keys, rows, and counts that match their lists.
TEST_F(TableWindowsTest, EverySampleTableOpensWithPagesThatAgreeWithTheEngine)
{
    // Table names come from sqlite_master, skipping the engine's own sqlite_ tables, sorted and
    // joined with '|'.
    const QStringList tables = db::QueryValue(dm->Connection(),
        QStringLiteral("select group_concat(name, '|') from (select name from sqlite_master"
                       " where type = 'table' and name not like 'sqlite_%' order by name)")).toText().split(QLatin1Char('|'));
    ASSERT_EQ(tables.size(), 11);
    const auto number = [this](const QString &sql) {
        return db::QueryValue(dm->Connection(), sql).toText().toInt();
    };
    for (const QString &table : tables) {
        Twnd_dorv_Table *window = open(table, db::otTable);
        ASSERT_NE(window, nullptr) << qPrintable(table);
        const QString literal = db::QuoteLiteral(table);
        QTabWidget *pages = window->Pages();
        const int fields = number(QStringLiteral("select count(*) from pragma_table_info(%1)").arg(literal));
        EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgFields), QStringLiteral(" Fields (%1) ").arg(fields)) << qPrintable(table);
        EXPECT_EQ(window->FieldList()->topLevelItemCount(), fields) << qPrintable(table);
        const int keys = number(QStringLiteral("select count(*) from pragma_foreign_key_list(%1)").arg(literal));
        EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgFK), QStringLiteral(" Foreign keys (%1) ").arg(keys)) << qPrintable(table);
        // The engine has no simple count of a table's indexes here, so the caption is compared
        // with the window's own list.
        EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgIndices),
                  QStringLiteral(" Indices (%1) ").arg(window->IdxList()->topLevelItemCount())) << qPrintable(table);
        // None of the sample's tables has triggers.
        EXPECT_EQ(pages->tabText(Twnd_dorv_Table::pgTriggers), QStringLiteral(" Triggers (0) ")) << qPrintable(table);
        EXPECT_TRUE(window->DDL()->text().startsWith(QStringLiteral("CREATE TABLE"))) << qPrintable(table);
        showData(window);
        const int rows = number(QStringLiteral("select count(*) from %1").arg(db::QuoteIdentifier(table)));
        EXPECT_EQ(window->DataList()->model()->rowCount(), rows) << qPrintable(table);
        EXPECT_EQ(window->DataList()->model()->columnCount(), fields) << qPrintable(table);
        // The first record's RecNo is compared with the table's smallest rowid.
        const QString firstRowId = db::QueryValue(dm->Connection(),
            QStringLiteral("select min(rowid) from %1").arg(db::QuoteIdentifier(table))).toText();
        EXPECT_EQ(window->StatusText(), QStringLiteral("Count: %1   RecNo: %2").arg(rows).arg(firstRowId)) << qPrintable(table);
    }
    // Each table opened its own window; none was reused.
    EXPECT_EQ(tableWindows(), 11);
}

TEST_F(TableWindowsTest, RowsComeFromTheWindowsOwnDatabaseAfterOneBeforeItIsDetached)
{
    ASSERT_TRUE(main->AttachDatabaseFile(copyChinook(QStringLiteral("second.sqlite"))));
    ASSERT_TRUE(main->AttachDatabaseFile(copyChinook(QStringLiteral("third.sqlite"))));
    // Only third's Genre is cut to 5 rows, so its grid differs from main's and second's 25.
    exec(QStringLiteral("delete from third.Genre where GenreId > 5;"));
    // Database 2 is third here, after main and second, as the lookup by "third.Genre" confirms.
    main->ShowObjectProps(2, db::otTable, QStringLiteral("Genre"));
    auto *genre = qobject_cast<Twnd_dorv_Table *>(main->FindChild(QLatin1String(TableKind), QStringLiteral("third.Genre")));
    ASSERT_NE(genre, nullptr);
    showData(genre);
    ASSERT_EQ(genre->DataList()->model()->rowCount(), 5);

    ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("second"), db::otDatabase));
    // Closing second, the database focused above, moves third to another position among the
    // attached databases.
    main->CloseDatabase();
    ASSERT_EQ(dm->DatabaseCount(), 2u);
    genre->acRefresh->trigger();
    // After the refresh, 5 rows means the window still read third, not main or whichever database
    // now holds third's old position.
    EXPECT_EQ(genre->DataList()->model()->rowCount(), 5) << "the rows were read from another database";
    focus(genre, 0, 1);
    // The update must land in third, where exactly one Name is now NULL.
    genre->acSetNull->trigger();
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from third.Genre where Name is null")).toText(),
              QStringLiteral("1"));
}

} // namespace
} // namespace dorvel::tools::test
