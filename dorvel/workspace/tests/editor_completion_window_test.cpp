// Completion in the SQL editor's script offscreen.
#include "main_window_fixture.h"

#include "completion_words.h"

#include <Qsci/qscilexersql.h>

#include <QMdiArea>
#include <QMdiSubWindow>

namespace dorvel::workspace::test {
namespace {

using EditorCompletionTest = MainWindowTest;

// Puts text into the editor with the caret at the "|" in it.
void type(QsciScintilla *editor, QString text)
{
    const qsizetype caret = text.indexOf(QLatin1Char('|'));
    text.remove(caret, 1);
    editor->setText(text);
    editor->SendScintilla(QsciScintilla::SCI_GOTOPOS, long(text.left(caret).toUtf8().size()));
}

TEST_F(EditorCompletionTest, NamesAndColumnsOfTheOpenDatabaseFollowingTheSchema)
{
    Twnd_dorv_Query *query = main->SQLEditors().first();
    QsciScintilla *editor = query->Editor();
    type(editor, QStringLiteral("select * from Tr|"));
    EXPECT_TRUE(query->CompletionCandidates(false).contains(QStringLiteral("Track")));

    type(editor, QStringLiteral("select t.| from Track t"));
    EXPECT_TRUE(query->CompletionCandidates(false).contains(QStringLiteral("Milliseconds")));
    query->ShowCompletion(false);
    EXPECT_TRUE(editor->isListActive()) << "the columns are listed at the caret";
    emit editor->userListActivated(1, QStringLiteral("Milliseconds"));
    EXPECT_EQ(editor->text(), QStringLiteral("select t.Milliseconds from Track t"));

    run(QStringLiteral("create table \"Zebra Stripes\" (\"Stripe Count\" integer);"));
    type(editor, QStringLiteral("select z.| from \"Zebra Stripes\" z"));
    EXPECT_EQ(query->CompletionCandidates(false), QStringList{QStringLiteral("Stripe Count")}) << "read again after DDL";
    emit editor->userListActivated(1, QStringLiteral("Stripe Count"));
    EXPECT_EQ(editor->text(), QStringLiteral("select z.\"Stripe Count\" from \"Zebra Stripes\" z"))
        << "a name that needs quotes gets them";

    Twnd_dorv_Query *second = main->NewSQLEditor();
    type(second->Editor(), QStringLiteral("select * from Zeb|"));
    EXPECT_TRUE(second->CompletionCandidates(false).contains(QStringLiteral("Zebra Stripes"))) << "a new editor has the words";
}

// The word list offers the words that begin with the typed word, in the typed letters' case,
// each once.
TEST(CompletionWordsTest, WordsBeginningWithTheTypedWordInItsCase)
{
    QsciLexerSQL lexer;
    TCompletionWords words(&lexer);
    words.SetWords({QStringLiteral("select"), QStringLiteral("SELECT"), QStringLiteral("Track"),
                    QStringLiteral("TrackId"), QStringLiteral("sum"), QStringLiteral("select"),
                    QStringLiteral("\"Zebra Stripes\"")});
    const struct {
        QString typed;
        QStringList offered;
    } cases[] = {
        {QStringLiteral("se"), {QStringLiteral("select")}},
        {QStringLiteral("SE"), {QStringLiteral("SELECT")}},
        {QStringLiteral("Tr"), {QStringLiteral("Track"), QStringLiteral("TrackId")}},
        {QStringLiteral("tr"), {}},
        {QStringLiteral("\"Ze"), {QStringLiteral("\"Zebra Stripes\"")}},
        {QStringLiteral("zz"), {}},
    };
    for (const auto &c : cases) {
        QStringList offered;
        words.updateAutoCompletionList({c.typed}, offered);
        EXPECT_EQ(offered, c.offered) << c.typed.toStdString();
    }
}

// The words are ready as soon as they are set, and an editor closed at once leaves no work
// behind: a preparation thread cut short when its editor closed used to end the program.
TEST_F(EditorCompletionTest, WordsAreReadyAtOnceAndAnEditorClosesRightAfterThemBeingSet)
{
    for (int round = 0; round < 20; ++round) {
        Twnd_dorv_Query *query = main->NewSQLEditor();
        type(query->Editor(), QStringLiteral("select * from Trac|"));
        query->ShowCompletion(true);
        EXPECT_TRUE(query->Editor()->isListActive()) << "round " << round;
        for (QMdiSubWindow *frame : main->MdiArea()->subWindowList())
            if (frame->widget() == query)
                frame->close();
        // Only the deletion, no other event: whatever the editor started is still under way.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A long word list set on many editors that go at once (a database opened, then everything
// closed): QScintilla's own list was prepared on a thread that read the editor's lexer after
// it was gone.
TEST_F(EditorCompletionTest, AnEditorClosedWhileItsWordsArePreparedEndsCleanly)
{
    // Tables enough for a list whose preparation on a thread took a while.
    QString script = QStringLiteral("begin;");
    for (int table = 0; table < 3000; ++table)
        script += QStringLiteral("create table many_words_%1(first_column_%1, second_column_%1);").arg(table);
    exec(script + QStringLiteral("commit;"));
    TSQLCompletion completion;
    completion.Refresh(*dm);
    ASSERT_GT(completion.Words().size(), 9000);
    // That thread raced the window's end: many rounds gave it many chances.
    for (int round = 0; round < 100; ++round) {
        auto editor = std::make_unique<Twnd_dorv_Query>(*dm, main->History(), nullptr, &main->Storage());
        editor->SetCompletion(&completion);
    }
}

} // namespace
} // namespace dorvel::workspace::test
