// The history window offscreen: an entry's statement into the current SQL editor, the filter.
#include "main_window_fixture.h"
#include "wnd_dorv_history.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace dorvel::workspace::test {
namespace {

using HistoryWindowTest = MainWindowTest;

int lineOf(const QsciScintilla *text, const QString &wanted)
{
    const QStringList lines = text->text().split(QLatin1Char('\n'));
    return int(lines.indexOf(wanted));
}

TEST_F(HistoryWindowTest, AnEntryGoesIntoTheEditorThatWasActiveLast)
{
    Twnd_dorv_Query *first = main->SQLEditors().first();
    run(QStringLiteral("select count(*) from Artist;\nupdate Genre\n set Name = Name where GenreId < 3;"));
    Twnd_dorv_Query *second = main->NewSQLEditor();
    Twnd_dorv_History *history = main->ShowHistory();
    QsciScintilla *text = history->Text();

    // Double-click on the second line of an entry sends the whole statement.
    const int line = lineOf(text, QStringLiteral("set Name = Name where GenreId < 3;"));
    ASSERT_GT(line, 0);
    const long position = text->positionFromLineIndex(line, 2);
    emit text->SCN_DOUBLECLICK(int(position), line, 0);
    EXPECT_TRUE(second->Editor()->text().contains(QStringLiteral("update Genre\nset Name = Name where GenreId < 3;")))
        << second->Editor()->text().toStdString();
    EXPECT_FALSE(first->Editor()->text().contains(QStringLiteral("update Genre\nset")));

    // The context menu's item sends the entry under the caret.
    main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(history->parentWidget()));
    text->setCursorPosition(lineOf(text, QStringLiteral("select count(*) from Artist;")), 0);
    history->CopyToEditorAction()->trigger();
    EXPECT_TRUE(first->Editor()->text().endsWith(QStringLiteral("select count(*) from Artist;\n")))
        << first->Editor()->text().toStdString();
}

TEST_F(HistoryWindowTest, TheFilterNarrowsEntriesByTextAndDatabaseAndKeepsNewOnes)
{
    run(QStringLiteral("select count(*) from Artist;\nselect count(*) from Genre;"));
    Twnd_dorv_History *history = main->ShowHistory();
    const QString chinook = dm->GetDatabase(0).FileName;
    ASSERT_EQ(history->FilterDatabase()->findText(chinook), 0);

    history->FilterText()->setText(QStringLiteral("artist"));
    QStringList shown = history->Text()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1), QStringLiteral("select count(*) from Artist;"));

    run(QStringLiteral("select * from Artist where ArtistId = 1;\nselect 2;"));
    shown = history->Text()->text().split(QLatin1Char('\n'));
    EXPECT_EQ(shown.size(), 4) << "a new entry shows when it passes the filter";
    EXPECT_EQ(shown.at(1), QStringLiteral("select * from Artist where ArtistId = 1;"));

    history->FilterDatabase()->setEditText(QStringLiteral("no such file"));
    EXPECT_TRUE(history->Text()->text().isEmpty());
    history->FilterDatabase()->setEditText(QStringLiteral("CHINOOK"));
    EXPECT_EQ(history->Text()->text().split(QLatin1Char('\n')).size(), 4);
    history->FilterText()->clear();
    history->FilterDatabase()->setEditText(QString());
    EXPECT_EQ(history->Text()->text().split(QLatin1Char('\n')), main->History().Lines());
}

} // namespace
} // namespace dorvel::workspace::test
