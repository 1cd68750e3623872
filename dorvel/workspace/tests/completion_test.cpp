// Completion in the script editor: the words of the open connection and what the caret offers.
#include "sql_completion.h"

#include "workspace_test_support.h"

namespace dorvel::workspace::test {
namespace {

// SetUp attaches a Chinook copy and reads its words once. Completion keeps that snapshot, so a
// test that changes the schema must call Refresh again.
class CompletionTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // If the base SetUp asserted, dm may not be usable, so attaching is skipped.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(dm->AttachDatabase(copyChinook()), 0);
        completion.Refresh(*dm);
    }
    // Candidates with the caret at the end of the script, or at the "|" in it.
    QStringList at(const QString &script, bool forced = false) const
    {
        // The "|" marks the caret. It is removed from the text, and its index becomes the caret
        // offset in QString characters; without a "|" the caret sits at the end.
        const qsizetype caret = script.indexOf(QLatin1Char('|'));
        QString text = script;
        if (caret >= 0)
            text.remove(caret, 1);
        return completion.Candidates(text, caret >= 0 ? int(caret) : int(text.size()), forced);
    }

    TSQLCompletion completion;
};

TEST_F(CompletionTest, WordsAfterTwoCharactersOrOnRequest)
{
    EXPECT_TRUE(completion.Words().contains(QStringLiteral("SELECT")));
    EXPECT_TRUE(completion.Words().contains(QStringLiteral("group_concat")));
    EXPECT_TRUE(completion.Words().contains(QStringLiteral("main")));
    EXPECT_TRUE(completion.Words().contains(QStringLiteral("Milliseconds")));

    // A two-letter prefix is enough, and matching ignores case: "Tr" offers Track, TrackId and
    // TRIGGER.
    const QStringList track = at(QStringLiteral("select * from Tr"));
    EXPECT_TRUE(track.contains(QStringLiteral("Track")));
    EXPECT_TRUE(track.contains(QStringLiteral("TrackId")));
    EXPECT_TRUE(track.contains(QStringLiteral("TRIGGER"))) << "ignoring case";
    EXPECT_FALSE(track.contains(QStringLiteral("Album")));
    EXPECT_TRUE(at(QStringLiteral("select * from T")).isEmpty()) << "one character is not enough";
    EXPECT_TRUE(at(QStringLiteral("select * from T"), true).contains(QStringLiteral("Track")));
    // Only the text before the caret forms the word, so " where 1" after it does not stop the
    // match.
    EXPECT_TRUE(at(QStringLiteral("select * from Tr| where 1")).contains(QStringLiteral("Track")))
        << "the word before the caret counts";
}

TEST_F(CompletionTest, AfterADotTheColumnsOfTheTableThatTheNameStandsFor)
{
    struct Case {
        const char *script;
        const char *offered;
        const char *notOffered;
    };
    // After a dot, the name before it is resolved as an alias (with or without "as", in any case),
    // a quoted table name, a table qualified with main, or the schema name main itself, which
    // offers its tables.
    const Case cases[] = {
        {"select t.| from Track t", "Milliseconds", "Title"},
        {"select t.Mi| from Track t", "Milliseconds", "Bytes"},
        {"select a.| from Album as a join Track t on t.AlbumId = a.AlbumId", "Title", "Milliseconds"},
        {"select x.| from Album a, main.\"Track\" x", "Milliseconds", "Title"},
        {"select * from Track where Track.|", "UnitPrice", "Title"},
        {"select * from Genre G where g.|", "Name", "Title"},
        {"select * from main.|", "Track", "Milliseconds"},
        {"select * from main.Pl|", "PlaylistTrack", "Track"},
    };
    for (const Case &c : cases) {
        const QStringList offered = at(QLatin1String(c.script));
        EXPECT_TRUE(offered.contains(QLatin1String(c.offered))) << c.script;
        EXPECT_FALSE(offered.contains(QLatin1String(c.notOffered))) << c.script;
    }
    // A name that resolves to nothing offers no candidates.
    EXPECT_TRUE(at(QStringLiteral("select nothing.")).isEmpty());
}

TEST_F(CompletionTest, RefreshFollowsTheSchemaAndAClosedConnection)
{
    exec(QStringLiteral("create table Extra (Alpha integer, \"Beta Gamma\" text);"));
    // The new table stays unknown until Refresh reads the schema again.
    EXPECT_FALSE(completion.Words().contains(QStringLiteral("Extra")));
    completion.Refresh(*dm);
    EXPECT_TRUE(completion.Words().contains(QStringLiteral("Extra")));
    // The table name is looked up ignoring case, and the columns come back unquoted in declared
    // order.
    EXPECT_EQ(completion.Columns(QStringLiteral("EXTRA")), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta Gamma")}));

    dm->DetachAll();
    completion.Refresh(*dm);
    // After the detach, Refresh drops the schema words but keeps the keywords, so a dot after an
    // alias finds no table.
    EXPECT_FALSE(completion.Words().contains(QStringLiteral("Track")));
    EXPECT_TRUE(completion.Words().contains(QStringLiteral("SELECT")));
    EXPECT_TRUE(at(QStringLiteral("select t.| from Track t")).isEmpty());
}

} // namespace
} // namespace dorvel::workspace::test
