// The history window offscreen: an entry's statement into the current SQL editor, the filter.
#include "main_window_fixture.h"
#include "wnd_dorv_history.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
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
    const QString script = QStringLiteral("select count(*) from Artist;\nupdate Genre\n set Name = Name where GenreId < 3;");
    run(script);
    Twnd_dorv_Query *second = main->NewSQLEditor();
    Twnd_dorv_History *history = main->ShowHistory();
    QsciScintilla *text = history->Text();

    // Double-click on the second line of an entry sends the whole statement.
    const int line = lineOf(text, QStringLiteral(" set Name = Name where GenreId < 3;"));
    ASSERT_GT(line, 0);
    // Column 2 puts the click inside the continuation line rather than at its start, so the window
    // must find the statement's first line by itself.
    const long position = text->positionFromLineIndex(line, 2);
    // The signal is emitted directly, as Scintilla would send it on a double click, with no
    // keyboard modifiers; no mouse event is needed offscreen.
    emit text->SCN_DOUBLECLICK(int(position), line, 0);
    // The second editor was opened last, so it receives the whole two-line update and not just the
    // clicked line.
    EXPECT_TRUE(second->Editor()->text().contains(QStringLiteral("update Genre\n set Name = Name where GenreId < 3;")))
        << second->Editor()->text().toStdString();
    // The first editor still holds exactly the script it ran, which proves that the entry reached
    // only one editor.
    EXPECT_EQ(first->Editor()->text(), script);

    // The context menu's item sends the entry under the caret.
    main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    main->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(history->parentWidget()));
    // The context-menu action takes its entry from the caret's line, so the caret is moved to the
    // select's line first.
    text->setCursorPosition(lineOf(text, QStringLiteral("select count(*) from Artist;")), 0);
    history->CopyToEditorAction()->trigger();
    EXPECT_TRUE(first->Editor()->text().endsWith(QStringLiteral("select count(*) from Artist;\n")))
        << first->Editor()->text().toStdString();
}

TEST_F(HistoryWindowTest, AnEntryGoesIntoTheEditorExactlyAsItRan)
{
    // Indented lines in a literal, CR LF line breaks, a tab, a line that reads like a header and
    // one that begins with a backslash.
    const QStringList statements{
        QStringLiteral("select 'line1\n    indented line2' as v;"),
        QStringLiteral("select 'a',\r\n\t'b  ' as w\r\n  from Genre where 0;"),
        QStringLiteral("select '\n--[05.03.2024 14:07:09 - /data/x.db (0.1 s / 2 rows)]\n\\n  ' as x;"),
    };
    // The second statement keeps its CR LF pairs inside the joined script, so the history stores
    // them as they ran.
    run(statements.join(QLatin1Char('\n')));
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    Twnd_dorv_History *history = main->ShowHistory();
    QsciScintilla *text = history->Text();
    const QStringList lines = main->History().Lines();
    // Eleven lines for three entries: each entry's statement lines plus one more line per entry;
    // the window must show each of these one-for-one.
    ASSERT_EQ(lines.size(), 4 + 4 + 3);
    EXPECT_EQ(text->lines(), lines.size()) << "one line on screen for each line of the history";
    // On screen each CR LF becomes a single line break, so the screen text alone cannot give back
    // the original statement.
    EXPECT_FALSE(text->text().contains(QLatin1Char('\r')));
    EXPECT_TRUE(text->text().endsWith(QStringLiteral("\n    indented line2' as v;")));
    // The history file in the data folder must hold the literal's indented second line unchanged.
    QFile file(dataFolder() + QStringLiteral("Dorvel.shf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("\nselect 'line1\n    indented line2' as v;\n"));

    // Newest first: the entries' headers are lines 0, 4 and 7.
    struct Case {
        int line;
        QString statement;
    };
    const Case cases[] = {{3, statements.at(2)}, {6, statements.at(1)}, {9, statements.at(0)}};
    for (const Case &c : cases) {
        // Clearing first makes the editor's text exactly what was inserted: the statement with one
        // line break before and one after.
        editor->Editor()->clear();
        text->setCursorPosition(c.line, 0);
        history->CopyToEditorAction()->trigger();
        EXPECT_EQ(editor->Editor()->text(), QStringLiteral("\n") + c.statement + QStringLiteral("\n")) << c.line;

        editor->Editor()->clear();
        // Double-clicking the same line must insert the same text as the menu action.
        emit text->SCN_DOUBLECLICK(int(text->positionFromLineIndex(c.line, 0)), c.line, 0);
        EXPECT_EQ(editor->Editor()->text(), QStringLiteral("\n") + c.statement + QStringLiteral("\n")) << c.line;
    }

    // Filtered, the lines shown still lead to their own statements.
    history->FilterText()->setText(QStringLiteral("indented"));
    ASSERT_EQ(text->lines(), 3);
    EXPECT_EQ(history->StatementAt(2), statements.at(0));
}

TEST_F(HistoryWindowTest, TheFilterNarrowsEntriesByTextAndDatabaseAndKeepsNewOnes)
{
    run(QStringLiteral("select count(*) from Artist;\nselect count(*) from Genre;"));
    Twnd_dorv_History *history = main->ShowHistory();
    // Chinook's file name is the first choice in the database filter.
    const QString chinook = dm->GetDatabase(0).FileName;
    ASSERT_EQ(history->FilterDatabase()->findText(chinook), 0);

    // The lower-case filter still matches "Artist", so matching ignores case. The result is one
    // entry: a header line and the statement's line.
    history->FilterText()->setText(QStringLiteral("artist"));
    QStringList shown = history->Text()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(1), QStringLiteral("select count(*) from Artist;"));

    // The window stays open while new statements run. Only the first statement passes the filter,
    // and it shows first because entries are newest first.
    run(QStringLiteral("select * from Artist where ArtistId = 1;\nselect 2;"));
    shown = history->Text()->text().split(QLatin1Char('\n'));
    EXPECT_EQ(shown.size(), 4) << "a new entry shows when it passes the filter";
    EXPECT_EQ(shown.at(1), QStringLiteral("select * from Artist where ArtistId = 1;"));

    history->FilterDatabase()->setEditText(QStringLiteral("no such file"));
    EXPECT_TRUE(history->Text()->text().isEmpty());
    // Upper-case text still finds chinook's entries.
    history->FilterDatabase()->setEditText(QStringLiteral("CHINOOK"));
    EXPECT_EQ(history->Text()->text().split(QLatin1Char('\n')).size(), 4);
    history->FilterText()->clear();
    history->FilterDatabase()->setEditText(QString());
    // With both filters empty, the screen holds the whole history line for line.
    EXPECT_EQ(history->Text()->text().split(QLatin1Char('\n')), main->History().Lines());
}

} // namespace
} // namespace dorvel::workspace::test
