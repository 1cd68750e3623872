// The explorer tree built from the data module, statements for objects, child window naming.
#include "child_windows.h"
#include "explorer_statements.h"
#include "explorer_tree.h"

#include "workspace_test_support.h"

#include <QFileInfo>

namespace dorvel::workspace::test {
namespace {

using ExplorerTreeTest = WorkspaceTest;

// Returns ExplorerNodeText of each direct child, in order.
QStringList childTexts(const TExplorerNode &node)
{
    QStringList texts;
    for (const TExplorerNode &child : node.Children)
        texts << ExplorerNodeText(child);
    return texts;
}

TEST_F(ExplorerTreeTest, NoDatabaseGivesOnlyThePlaceholder)
{
    const TExplorerTree tree = BuildExplorerTree(*dm);
    ASSERT_EQ(tree.size(), 1);
    // With no database the tree is a single placeholder with no database index and no image.
    EXPECT_EQ(tree.first().Name, QStringLiteral("<no database connected>"));
    EXPECT_EQ(tree.first().DBIndex, -1);
    EXPECT_EQ(tree.first().ImageIndex, -1);
    EXPECT_TRUE(tree.first().Children.isEmpty());
}

TEST_F(ExplorerTreeTest, ChinookWithAnAttachedDatabase)
{
    const QString chinook = copyChinook();
    ASSERT_EQ(dm->AttachDatabase(chinook), 0);
    // The trigger names make aAlbum sort before zTrack, and the second refers to the table as
    // "album", which its text keeps.
    exec(QStringLiteral("create trigger zTrack after insert on Track begin select 1; end;"));
    exec(QStringLiteral("create trigger aAlbum after delete on album begin select 1; end;"));
    const QString other = path(QStringLiteral("other.db"));
    ASSERT_EQ(dm->AttachDatabase(other), 0);
    exec(QStringLiteral("create table other.\"b\" (x); create table other.\"A\" (y); insert into other.b values (1), (2);"));
    // A call with an empty name only rebuilds the database list, so "other" appears with its two
    // new tables.
    dm->AttachDatabase(QString()); // only rebuilds the list: the attached file exists now

    const TExplorerTree tree = BuildExplorerTree(*dm);
    ASSERT_EQ(tree.size(), 2);
    const TExplorerNode &main = tree.at(0);
    EXPECT_EQ(main.Name, QStringLiteral("main"));
    EXPECT_EQ(main.Info, chinook);
    // The main database node is green, bold and carries its file path as Info.
    EXPECT_EQ(main.Color, 0x008000u);
    EXPECT_TRUE(main.Bold);
    EXPECT_EQ(main.ImageIndex, 1);

    // Before AddExplorerExtras there are just three groups: tables, views and triggers.
    ASSERT_EQ(main.Children.size(), 3);
    const TExplorerNode &tables = main.Children.at(0);
    // The group shows its child count; each table shows its row count.
    EXPECT_EQ(ExplorerNodeText(tables), QStringLiteral("Tables (11)"));
    EXPECT_TRUE(tables.Bold);
    EXPECT_EQ(tables.ImageIndex, 2);
    EXPECT_EQ(childTexts(tables),
              (QStringList{QStringLiteral("Album (347)"), QStringLiteral("Artist (275)"), QStringLiteral("Customer (59)"),
                           QStringLiteral("Employee (8)"), QStringLiteral("Genre (25)"), QStringLiteral("Invoice (412)"),
                           QStringLiteral("InvoiceLine (2240)"), QStringLiteral("MediaType (5)"),
                           QStringLiteral("Playlist (18)"), QStringLiteral("PlaylistTrack (8715)"),
                           QStringLiteral("Track (3503)")}));
    const TExplorerNode &views = main.Children.at(1);
    EXPECT_EQ(ExplorerNodeText(views), QStringLiteral("Views")) << "a category without children shows no count";
    // The empty views group is neither bold nor counted, unlike the tables group.
    EXPECT_FALSE(views.Bold);
    const TExplorerNode &triggers = main.Children.at(2);
    EXPECT_EQ(triggers.ImageIndex, 12);
    // A trigger's text names the table it is on.
    EXPECT_EQ(childTexts(triggers), (QStringList{QStringLiteral("aAlbum (album)"), QStringLiteral("zTrack (Track)")}));
    for (const TExplorerNode &node : triggers.Children) {
        EXPECT_EQ(node.Level, 2);
        EXPECT_EQ(node.ObjectType, db::otTrigger);
        EXPECT_EQ(node.DBIndex, 0);
    }

    const TExplorerNode &attached = tree.at(1);
    EXPECT_EQ(attached.Name, QStringLiteral("other"));
    EXPECT_EQ(attached.DBIndex, 1);
    // "A" sorts before "b" because case is ignored, and the empty table still shows "(0)".
    EXPECT_EQ(childTexts(attached.Children.at(0)), (QStringList{QStringLiteral("A (0)"), QStringLiteral("b (2)")}))
        << "sorted ignoring case; a count of 0 is shown";
    EXPECT_EQ(attached.Children.at(0).DBIndex, 1);

    // The first node in top-down order wins: "Track" is found under main's tables.
    EXPECT_EQ(FindExplorerNode(tree, QStringLiteral("Track"), db::otTable), (QList<int>{0, 0, 10}));
    // The "Tables" group itself matches otTable, so the path stops at {0, 0}; the same name with
    // another type finds nothing.
    EXPECT_EQ(FindExplorerNode(tree, QStringLiteral("Tables"), db::otTable), (QList<int>{0, 0}));
    EXPECT_TRUE(FindExplorerNode(tree, QStringLiteral("Track"), db::otView).isEmpty());
}

TEST_F(ExplorerTreeTest, ExtrasAddIndexesAfterTriggersAndMarkTablesAndViewsForColumns)
{
    const QString chinook = copyChinook();
    ASSERT_EQ(dm->AttachDatabase(chinook), 0);
    exec(QStringLiteral("create view Long as select * from Track where Milliseconds > 600000;"));
    TExplorerTree tree = BuildExplorerTree(*dm);
    AddExplorerExtras(tree, *dm);
    ASSERT_EQ(tree.size(), 1);
    const TExplorerNode &main = tree.first();
    // The indexes group is appended as the fourth child, after triggers.
    ASSERT_EQ(main.Children.size(), 4);
    EXPECT_EQ(main.Children.at(2).Name, QStringLiteral("Triggers")) << "the designed groups keep their places";
    const TExplorerNode &indexes = main.Children.at(3);
    EXPECT_EQ(ExplorerNodeText(indexes), QStringLiteral("Indexes (12)"));
    EXPECT_EQ(indexes.ObjectType, db::otIndex);
    EXPECT_EQ(indexes.Level, 1);
    const QStringList texts = childTexts(indexes);
    EXPECT_EQ(texts.first(), QStringLiteral("IFK_AlbumArtistId (Album)"));
    EXPECT_TRUE(texts.contains(QStringLiteral("IFK_TrackGenreId (Track)")));
    // Indexes sort by name; the engine-made one comes last and adds "automatic" after its table.
    EXPECT_EQ(texts.last(), QStringLiteral("sqlite_autoindex_PlaylistTrack_1 (PlaylistTrack, automatic)"))
        << "an index the engine made is marked";
    for (const TExplorerNode &index : indexes.Children) {
        EXPECT_EQ(index.Level, 2);
        EXPECT_EQ(index.DBIndex, 0);
        EXPECT_FALSE(index.Table.isEmpty()) << index.Name.toStdString();
        EXPECT_FALSE(index.ColumnsPending);
    }
    // Tables (group 0) and views (group 1) are marked for columns to load, but none are read yet.
    for (int group : {0, 1})
        for (const TExplorerNode &object : main.Children.at(group).Children) {
            EXPECT_TRUE(object.ColumnsPending) << object.Name.toStdString();
            EXPECT_TRUE(object.Children.isEmpty()) << "columns are read when first expanded";
        }
    for (const TExplorerNode &trigger : main.Children.at(2).Children)
        EXPECT_FALSE(trigger.ColumnsPending);

    // A database node's tip is the absolute file path; an index's tip equals its text.
    EXPECT_EQ(ExplorerNodeTip(main), QFileInfo(chinook).absoluteFilePath());
    EXPECT_EQ(ExplorerNodeTip(indexes.Children.first()), QStringLiteral("IFK_AlbumArtistId (Album)"));
}

TEST_F(ExplorerTreeTest, ColumnsOfATableAndAViewWithTypesMarksAndImages)
{
    ASSERT_EQ(dm->AttachDatabase(copyChinook()), 0);
    // The odd table has a quoted name with embedded quotes, a primary key, a unique column and an
    // untyped column.
    exec(QStringLiteral("create view Long as select TrackId, Name from Track;"
                        "create table \"Odd \"\"name\"\"\" (k integer primary key, u text unique, plain);"));
    TExplorerTree tree = BuildExplorerTree(*dm);
    AddExplorerExtras(tree, *dm);
    const TExplorerNode &tables = tree.first().Children.at(0);
    // The last element of the found path is the table's position inside the tables group.
    const TExplorerNode &track = tables.Children.at(FindExplorerNode(tree, QStringLiteral("Track"), db::otTable).last());
    const QList<TExplorerNode> columns = ReadExplorerColumns(*dm, track);
    QStringList texts;
    for (const TExplorerNode &column : columns)
        texts << ExplorerNodeText(column);
    // Each column shows its declared type followed by PK and NOT NULL marks in parentheses.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("TrackId (INTEGER PK NOT NULL)"), QStringLiteral("Name (NVARCHAR(200) NOT NULL)"),
                                  QStringLiteral("AlbumId (INTEGER)"), QStringLiteral("MediaTypeId (INTEGER NOT NULL)"),
                                  QStringLiteral("GenreId (INTEGER)"), QStringLiteral("Composer (NVARCHAR(220))"),
                                  QStringLiteral("Milliseconds (INTEGER NOT NULL)"), QStringLiteral("Bytes (INTEGER)"),
                                  QStringLiteral("UnitPrice (NUMERIC(10,2) NOT NULL)")}));
    ASSERT_EQ(columns.size(), 9);
    // Images: 8 for a primary key, 19 for a foreign key, -1 for a plain column.
    EXPECT_EQ(columns.at(0).ImageIndex, 8) << "primary key";
    EXPECT_EQ(columns.at(2).ImageIndex, 19) << "foreign key";
    EXPECT_EQ(columns.at(5).ImageIndex, -1);
    for (const TExplorerNode &column : columns) {
        EXPECT_EQ(column.ObjectType, db::otColumn);
        EXPECT_EQ(column.Level, 3);
        EXPECT_EQ(column.Table, QStringLiteral("Track"));
        EXPECT_EQ(column.DBIndex, 0);
    }

    const TExplorerNode &odd = tables.Children.at(FindExplorerNode(tree, QStringLiteral("Odd \"name\""), db::otTable).last());
    const QList<TExplorerNode> oddColumns = ReadExplorerColumns(*dm, odd);
    ASSERT_EQ(oddColumns.size(), 3) << "a name holding a quote is read all the same";
    // The unique column gets 20, the image for a column of an index.
    EXPECT_EQ(oddColumns.at(1).ImageIndex, 20) << "a column of an index";
    EXPECT_EQ(ExplorerNodeText(oddColumns.at(2)), QStringLiteral("plain")) << "no type, no marks: no info";

    const TExplorerNode &view = tree.first().Children.at(1).Children.first();
    // The view counts its rows like a table: all 3503 tracks.
    EXPECT_EQ(ExplorerNodeText(view), QStringLiteral("Long (3503)"));
    const QList<TExplorerNode> viewColumns = ReadExplorerColumns(*dm, view);
    ASSERT_EQ(viewColumns.size(), 2);
    EXPECT_EQ(viewColumns.at(1).Name, QStringLiteral("Name"));

    // A node for a table that does not exist yields an empty list.
    TExplorerNode gone = track;
    gone.Name = QStringLiteral("NoSuchTable");
    EXPECT_TRUE(ReadExplorerColumns(*dm, gone).isEmpty());
}

TEST(ExplorerStatementTest, TextsQuoteNamesAndSuitTheType)
{
    const QStringList columns{QStringLiteral("Id"), QStringLiteral("Na\"me")};
    // Quotes inside names are doubled, and the select lists columns one per line, joined by CRLF.
    EXPECT_EQ(ObjectStatement(TObjectStatement::Select, db::otTable, QStringLiteral("main"), QStringLiteral("T\"1"), columns),
              QStringLiteral("select\r\n\"Id\",\r\n\"Na\"\"me\"\r\nfrom \"main\".\"T\"\"1\";"));
    // With no columns the select keeps an empty line between "select" and "from".
    EXPECT_EQ(ObjectStatement(TObjectStatement::Select, db::otView, QStringLiteral("a"), QStringLiteral("v"), {}),
              QStringLiteral("select\r\n\r\nfrom \"a\".\"v\";"));
    EXPECT_EQ(ObjectStatement(TObjectStatement::Delete, db::otTable, QStringLiteral("main"), QStringLiteral("t"), {}),
              QStringLiteral("delete from \"main\".\"t\";"));
    EXPECT_EQ(ObjectStatement(TObjectStatement::Drop, db::otView, QStringLiteral("main"), QStringLiteral("v"), {}),
              QStringLiteral("drop view \"main\".\"v\";"));
    EXPECT_EQ(ObjectStatement(TObjectStatement::Drop, db::otTrigger, QStringLiteral("main"), QStringLiteral("g"), {}),
              QStringLiteral("drop trigger \"main\".\"g\";"));

    struct Case {
        TObjectStatement statement;
        db::TObjectType type;
        bool allowed;
    };
    // Select suits tables and views, Delete only tables, Drop triggers but not a database.
    const Case cases[] = {
        {TObjectStatement::Select, db::otTable, true},    {TObjectStatement::Select, db::otView, true},
        {TObjectStatement::Select, db::otTrigger, false}, {TObjectStatement::Delete, db::otTable, true},
        {TObjectStatement::Delete, db::otView, false},    {TObjectStatement::Delete, db::otTrigger, false},
        {TObjectStatement::Drop, db::otTrigger, true},    {TObjectStatement::Drop, db::otDatabase, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ObjectStatementAllowed(c.statement, c.type), c.allowed) << int(c.statement) << " " << int(c.type);
}

TEST(ChildWindowTest, EditorNumbersFillTheSmallestGap)
{
    struct Case {
        QList<int> open;
        int count;
        int expected;
    };
    // The result is the smallest positive number not among the open ones, whatever their order:
    // {1, 3} gives 2 and {1, 2, 3} gives 4.
    const Case cases[] = {
        {{}, 0, 1}, {{1, 3}, 3, 2}, {{1, 2, 3}, 3, 4}, {{}, 3, 1}, {{3, 1}, 3, 2}, {{2}, 2, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NextSQLEditorNumber(c.open, c.count), c.expected) << c.count;
}

TEST(ChildWindowTest, FindsByKindAndCaptionIgnoringCase)
{
    const QList<TChildEntry> children{
        {QStringLiteral("Twnd_dorv_Query"), QStringLiteral("SQL Editor #2")},
        {QStringLiteral("Twnd_dorv_Table"), QStringLiteral("main.Album")},
        {QStringLiteral("Twnd_dorv_Table"), QStringLiteral("main.Track")},
    };
    // The kind must match and the caption is compared ignoring case, so "MAIN.track" finds index
    // 2; no match gives -1.
    EXPECT_EQ(FindChildIndex(children, QStringLiteral("Twnd_dorv_Table"), QStringLiteral("MAIN.track")), 2);
    EXPECT_EQ(FindChildIndex(children, QStringLiteral("Twnd_dorv_Table"), QStringLiteral("main.Artist")), -1);
    EXPECT_EQ(FindChildIndex(children, QStringLiteral("Twnd_dorv_Query"), QStringLiteral("main.Album")), -1);
    // A blank caption matches the first child of the kind, here index 1.
    EXPECT_EQ(FindChildIndex(children, QStringLiteral("Twnd_dorv_Table"), QStringLiteral("  ")), 1)
        << "a blank caption finds the first of the kind";
}

} // namespace
} // namespace dorvel::workspace::test
