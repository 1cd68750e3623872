// The main area without a database, and an open that fails while one is open.
#include "main_window_fixture.h"
#include "start_page.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>

namespace dorvel::workspace::test {
namespace {

// The false goes to the fixture's constructor. The test below relies on this: it starts with the
// start page visible and no database open. FailedOpenTest uses the default fixture, which already
// has a database open when its test begins.
class StartPageTest : public MainWindowTest {
protected:
    StartPageTest() : MainWindowTest(false) {}
};

// Reads the path stored under Qt::UserRole for each row, in list order. A row with no stored path
// gives an empty string. That is why the lone placeholder row shows up as {QString()}.
QStringList recentFiles(const TStartPage *page)
{
    QStringList files;
    for (int row = 0; row < page->RecentList()->count(); ++row)
        files << page->RecentList()->item(row)->data(Qt::UserRole).toString();
    return files;
}

TEST_F(StartPageTest, WithoutADatabaseTheAreaListsTheRecentFilesAndAClickOpensOne)
{
    TStartPage *page = main->StartPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(recentFiles(page), QStringList{QString()}) << "only the (none yet) line";

    const QString chinook = copyChinook();
    const QString other = copyChinook(QStringLiteral("other.sqlite"));
    ASSERT_TRUE(main->OpenDatabaseFile(chinook));
    EXPECT_FALSE(page->isVisible()) << "a database is open";
    // Two files are opened in turn, so the recent list holds two entries. Closing all databases
    // then brings the page back, and it must match the MRU list entry for entry.
    ASSERT_TRUE(main->OpenDatabaseFile(other));
    main->CloseAllDatabases();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(recentFiles(page), main->MRU().Items());
    EXPECT_EQ(recentFiles(page).size(), 2);

    // The row is found by path rather than assumed, so the test does not depend on the order the
    // MRU list keeps.
    const int row = int(recentFiles(page).indexOf(chinook));
    ASSERT_GE(row, 0);
    // Emitting itemClicked reaches the same slot a mouse click would, with no pointer event needed
    // offscreen.
    emit page->RecentList()->itemClicked(page->RecentList()->item(row));
    ASSERT_NE(dm->Connection(), nullptr);
    EXPECT_EQ(dm->GetDatabase(0).FileName, chinook);
    EXPECT_FALSE(page->isVisible());
}

using FailedOpenTest = MainWindowTest;

TEST_F(FailedOpenTest, AFileThatIsNoDatabaseKeepsTheOpenOneOpenAndSaysWhy)
{
    const QString chinook = dm->GetDatabase(0).FileName;
    const QString junk = path(QStringLiteral("junk.db"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' make a file that exists but is not a SQLite database, so the open fails on
    // content and not on absence. The size is checked again later to show that nothing was written
    // to it.
    file.write(QByteArray(4096, 'x'));
    file.close();

    EXPECT_FALSE(main->OpenDatabaseFile(junk));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Cannot open the database %1: ").arg(junk))) << boxes.first().toStdString();
    ASSERT_NE(dm->Connection(), nullptr) << "the open database stays open";
    EXPECT_EQ(dm->GetDatabase(0).FileName, chinook);
    EXPECT_EQ(main->SQLEditors().size(), 1);
    EXPECT_FALSE(main->MRU().Items().contains(junk));
    EXPECT_EQ(QFileInfo(junk).size(), 4096) << "nothing written to it";

    // A missing path is the second failure. It must fail as well, keep the open database connected
    // and not create the file.
    EXPECT_FALSE(main->OpenDatabaseFile(path(QStringLiteral("absent.db"))));
    EXPECT_NE(dm->Connection(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("absent.db"))));
}

} // namespace
} // namespace dorvel::workspace::test
