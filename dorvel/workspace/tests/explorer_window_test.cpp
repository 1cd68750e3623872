// The object explorer in the main window offscreen: columns read on expansion, indexes and
// columns opening their table window, counts that follow changed rows.
#include "main_window_fixture.h"
#include "wnd_dorv_table.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>

namespace dorvel::workspace::test {
namespace {

using ExplorerWindowTest = MainWindowTest;

// Checks that a table's columns are read lazily. A table node reports children before any are
// read, expanding it fills in Track's nine columns, and collapsing and expanding again must not
// read them a second time.
TEST_F(ExplorerWindowTest, TablesOpenToTheirColumnsOnFirstExpansion)
{
    const TExplorerModel *model = explorer->Model();
    const QModelIndex track = focused(QStringLiteral("Track"), db::otTable);
    EXPECT_FALSE(explorer->Tree()->isExpanded(track)) << "tables start closed";
    EXPECT_TRUE(model->hasChildren(track)) << "but show that they open";
    // A node with hasChildren true but rowCount 0 keeps its expand arrow showing even though its
    // columns have not been read yet.
    EXPECT_EQ(model->rowCount(track), 0) << "columns are not read yet";

    explorer->Tree()->expand(track);
    // An ASSERT is used here because the rows checked next, 0 and 6, would be invalid indexes if
    // fewer rows came back.
    ASSERT_EQ(model->rowCount(track), 9);
    // Each column is shown as its name followed by its type and constraints in parentheses.
    // Checking the first row and a middle one pins both this format and the order of the rows.
    EXPECT_EQ(model->index(0, 0, track).data().toString(), QStringLiteral("TrackId (INTEGER PK NOT NULL)"));
    EXPECT_EQ(model->index(6, 0, track).data().toString(), QStringLiteral("Milliseconds (INTEGER NOT NULL)"));
    explorer->Tree()->collapse(track);
    // A second expansion is where reading on every expansion would show up, as 18 rows instead of
    // 9.
    explorer->Tree()->expand(track);
    EXPECT_EQ(model->rowCount(track), 9) << "read once";

    // Top-level row 0 is the attached database. Its tooltip must be the absolute path, so the path
    // the fixture gave has to come out resolved.
    const QModelIndex database = model->index(0, 0);
    EXPECT_EQ(database.data(Qt::ToolTipRole).toString(),
              QFileInfo(path(QStringLiteral("chinook.sqlite"))).absoluteFilePath());
    // Under the database, row 3 is the Indexes group. Its caption carries the count, 12 here, and
    // unlike the tables it starts expanded.
    const QModelIndex indexes = model->index(3, 0, database);
    EXPECT_EQ(indexes.data().toString(), QStringLiteral("Indexes (12)"));
    EXPECT_TRUE(explorer->Tree()->isExpanded(indexes));
}

// Activating an index or a column opens the window of the table that owns it. The window is titled
// schema.table, and its page control is turned to the page for that kind of object.
TEST_F(ExplorerWindowTest, AnIndexOrAColumnOpensItsTableOnTheMatchingPage)
{
    // Each case gives the node's name, its object type, the expected window title and the expected
    // page index.
    struct Case {
        QString name;
        db::TObjectType type;
        QString caption;
        int page;
    };
    // The second index uses SQLite's automatic index name for a constraint, so it too must map
    // back to its table. The column case expects Album because Album is expanded just before
    // ArtistId is looked up.
    const Case cases[] = {
        {QStringLiteral("IFK_TrackGenreId"), db::otIndex, QStringLiteral("main.Track"), tools::Twnd_dorv_Table::pgIndices},
        {QStringLiteral("sqlite_autoindex_PlaylistTrack_1"), db::otIndex, QStringLiteral("main.PlaylistTrack"),
         tools::Twnd_dorv_Table::pgIndices},
        {QStringLiteral("ArtistId"), db::otColumn, QStringLiteral("main.Album"), tools::Twnd_dorv_Table::pgFields},
    };
    for (const Case &c : cases) {
        // Album's columns are there once Album was opened.
        if (c.type == db::otColumn)
            explorer->Tree()->expand(focused(QStringLiteral("Album"), db::otTable));
        // An invalid index here would mean the node was not found, for a column because its
        // table's columns were not loaded.
        const QModelIndex node = focused(c.name, c.type);
        ASSERT_TRUE(node.isValid());
        // Emitting the view's activated signal reaches whatever handler is connected to it, as a
        // user's activation would, without needing a real input event offscreen.
        emit explorer->Tree()->activated(node);
        // The check relies on the activation making the table window the active subwindow of the
        // MDI area.
        QMdiSubWindow *active = main->MdiArea()->activeSubWindow();
        ASSERT_NE(active, nullptr) << c.name.toStdString();
        // qobject_cast gives null if the active subwindow holds any other widget type, and the
        // next assertion reports that with the case's name.
        auto *table = qobject_cast<tools::Twnd_dorv_Table *>(active->widget());
        ASSERT_NE(table, nullptr) << c.name.toStdString();
        EXPECT_EQ(table->windowTitle(), c.caption);
        EXPECT_EQ(table->Pages()->currentIndex(), c.page) << c.name.toStdString();
    }
}

TEST_F(ExplorerWindowTest, CountsFollowRowsThatAScriptChanged)
{
    // Worked numbers: Track shows 3503 rows, and 2206 after the genre-1 rows go, so 1297 rows had
    // GenreId 1.
    EXPECT_EQ(textOf(QStringLiteral("Track"), db::otTable), QStringLiteral("Track (3503)"));
    run(QStringLiteral("delete from Track where GenreId = 1;"));
    waitForCounts();
    EXPECT_EQ(textOf(QStringLiteral("Track"), db::otTable), QStringLiteral("Track (2206)"));

    // Inside an open transaction only the program's connection sees the change.
    run(QStringLiteral("begin; delete from Genre where GenreId = 25;"));
    // Genre dropping from 25 to 24 while the transaction is still open shows the counts are read
    // on the connection that holds it.
    ASSERT_TRUE(dm->InTransaction());
    waitForCounts();
    EXPECT_EQ(textOf(QStringLiteral("Genre"), db::otTable), QStringLiteral("Genre (24)"));
    // The rollback changes no rows of its own, yet the count must still go back to 25.
    run(QStringLiteral("rollback;"));
    EXPECT_FALSE(dm->InTransaction());
    waitForCounts();
    EXPECT_EQ(textOf(QStringLiteral("Genre"), db::otTable), QStringLiteral("Genre (25)"));

    // A script that reads only leaves the counts alone.
    run(QStringLiteral("select count(*) from Track;"));
    // This is checked without waiting, so a recount queued by the select would still show as
    // pending here.
    EXPECT_FALSE(explorer->CountsPending());
}

// Once no counts are pending every count is shown: the last one is not still on its way.
TEST_F(ExplorerWindowTest, NoCountsPendingMeansEveryCountIsShown)
{
    struct Case {
        const char *script;
        const char *table;
        const char *text;
    };
    const Case cases[] = {
        {"delete from InvoiceLine where InvoiceId < 100;", "InvoiceLine", "InvoiceLine (1706)"},
        {"delete from PlaylistTrack where PlaylistId = 1;", "PlaylistTrack", "PlaylistTrack (5425)"},
        {"delete from Track where TrackId > 3500;", "Track", "Track (3500)"},
        {"delete from Artist where ArtistId > 270;", "Artist", "Artist (270)"},
    };
    // Only CountsPending is waited on, not waitForCounts. A count still in flight when the flag
    // clears would therefore leave the old number in the caption.
    for (const Case &c : cases) {
        run(QLatin1String(c.script));
        // qWaitFor polls until the predicate holds or 20000 ms pass. processEvents inside lets
        // queued count results be delivered between polls.
        ASSERT_TRUE(QTest::qWaitFor([this] {
            QCoreApplication::processEvents();
            return !explorer->CountsPending();
        }, 20000));
        // Worked numbers: deleting TrackId above 3500 leaves Track at 3500, and deleting ArtistId
        // above 270 leaves Artist at 270.
        EXPECT_EQ(textOf(QLatin1String(c.table), db::otTable), QLatin1String(c.text)) << c.script;
    }
}

// The status bar's transaction mark carries Commit and Roll back; either ends the transaction
// and the counts follow.
TEST_F(ExplorerWindowTest, TheTransactionMarkCommitsOrRollsBack)
{
    // The buttons exist while hidden. isVisibleTo(main) judges visibility against the window,
    // which works offscreen where isVisible would depend on the window being shown.
    QPushButton *commit = main->CommitButton();
    QPushButton *rollback = main->RollbackButton();
    EXPECT_FALSE(commit->isVisibleTo(main.get()));

    struct Case {
        QPushButton *button;
        const char *genres;
    };
    // Rollback runs first and brings genre 25 back, so the commit round can delete it again. In
    // the other order the second delete would find no row.
    const Case cases[] = {{rollback, "Genre (25)"}, {commit, "Genre (24)"}};
    for (const Case &c : cases) {
        run(QStringLiteral("begin; delete from Genre where GenreId = 25;"));
        ASSERT_TRUE(dm->InTransaction());
        EXPECT_TRUE(commit->isVisibleTo(main.get()));
        EXPECT_TRUE(rollback->isVisibleTo(main.get()));
        // The transaction panel holds text while a transaction is open and is empty once it ends.
        EXPECT_FALSE(main->TransactionPanel().isEmpty());
        waitForCounts();
        EXPECT_EQ(textOf(QStringLiteral("Genre"), db::otTable), QStringLiteral("Genre (24)"));

        // click emits clicked synchronously, so InTransaction can be checked straight after, with
        // no event wait.
        c.button->click();
        EXPECT_FALSE(dm->InTransaction());
        EXPECT_FALSE(commit->isVisibleTo(main.get()));
        EXPECT_TRUE(main->TransactionPanel().isEmpty());
        waitForCounts();
        EXPECT_EQ(textOf(QStringLiteral("Genre"), db::otTable), QLatin1String(c.genres));
    }
    // With no transaction open, EndTransaction returns false.
    EXPECT_FALSE(main->EndTransaction(true)) << "nothing to end";
}

} // namespace
} // namespace dorvel::workspace::test
