// What the main window decides before it closes a connection with an open transaction: the
// decision logic on the real engine, without windows.
#include "open_transaction.h"

#include "workspace_test_support.h"

#include "sqlite_api.h"

namespace dorvel::workspace::test {
namespace {

// A copy of chinook is attached to the data module, so the tests may change it freely;
// AttachDatabase returns 0 on success.
class MainWindowTransactionTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        file = copyChinook();
        ASSERT_EQ(dm->AttachDatabase(file), 0);
    }
    // The name of genre 1 as another connection reads it from the file (what is committed).
    QString committedGenre() const
    {
        // A second connection sees only what is committed in the file, never the data module's
        // open changes.
        sqlite3 *other = nullptr;
        EXPECT_EQ(db::OpenDatabase(file, other), SQLITE_OK);
        const QString name = db::QueryValue(other, QStringLiteral("select Name from Genre where GenreId = 1")).toText();
        db::CloseDatabase(other);
        return name;
    }
    // Settles with a fixed answer; counts the questions.
    bool settle(TTransactionAnswer answer, QString &error)
    {
        // The question callback counts each call and always gives the fixed answer. Callers reset
        // questions before each check.
        return SettleOpenTransaction(*dm, [&] { ++questions; return answer; }, error);
    }

    QString file;
    int questions = 0;
};

TEST_F(MainWindowTransactionTest, AnswersDecideWhatHappensToTheChanges)
{
    struct Case {
        TTransactionAnswer answer;
        bool goesOn;
        const char *committed;
        bool stillOpen;
    };
    const Case cases[] = {
        {TTransactionAnswer::Commit, true, "Changed", false},
        {TTransactionAnswer::Rollback, true, "Rock", false},
        {TTransactionAnswer::Cancel, false, "Rock", true},
    };
    for (const Case &c : cases) {
        // This runs in autocommit, so every case starts from 'Rock' even after the Commit case
        // saved 'Changed'.
        exec(QStringLiteral("update Genre set Name = 'Rock' where GenreId = 1"));
        // The begin leaves a transaction open with an uncommitted change.
        exec(QStringLiteral("begin; update Genre set Name = 'Changed' where GenreId = 1;"));
        ASSERT_TRUE(dm->InTransaction());
        questions = 0;
        QString error;
        EXPECT_EQ(settle(c.answer, error), c.goesOn) << int(c.answer);
        // Exactly one question is asked for an open transaction, whatever the answer.
        EXPECT_EQ(questions, 1);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(dm->InTransaction(), c.stillOpen) << int(c.answer);
        EXPECT_EQ(committedGenre(), QString::fromLatin1(c.committed)) << int(c.answer);
        // This closes the transaction that the Cancel case leaves open, so the next case's first
        // update runs in autocommit again.
        dm->EndTransaction(false);
    }
}

TEST_F(MainWindowTransactionTest, NothingIsAskedInAutocommitMode)
{
    // With no transaction open, settling goes on without asking, even when the answer would be
    // Cancel.
    exec(QStringLiteral("update Genre set Name = 'Direct' where GenreId = 1"));
    QString error;
    EXPECT_TRUE(settle(TTransactionAnswer::Cancel, error));
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(committedGenre(), QStringLiteral("Direct"));
    dm->DetachAll();
    // After DetachAll there is no connection at all, and settling still goes on.
    EXPECT_TRUE(settle(TTransactionAnswer::Cancel, error)) << "nothing open, nothing to ask";
}

TEST_F(MainWindowTransactionTest, ACommitTheEngineRefusesKeepsTheTransactionOpen)
{
    exec(QStringLiteral("pragma foreign_keys = on;"
                        "create table parent(id integer primary key);"
                        "create table child(p integer references parent(id) deferrable initially deferred);"
                        "begin; insert into child values (5);"));
    QString error;
    // The refused commit makes settle return false with the engine's message and leaves the
    // transaction open.
    EXPECT_FALSE(settle(TTransactionAnswer::Commit, error));
    EXPECT_TRUE(error.contains(QStringLiteral("FOREIGN KEY constraint failed"))) << error.toStdString();
    EXPECT_TRUE(dm->InTransaction()) << "nothing may be closed now";
    // A rollback afterwards succeeds and closes the transaction.
    EXPECT_TRUE(settle(TTransactionAnswer::Rollback, error));
    EXPECT_FALSE(dm->InTransaction());
}

TEST_F(MainWindowTransactionTest, WithoutAnyoneToAskTheCommandWaits)
{
    exec(QStringLiteral("begin; update Genre set Name = 'Changed' where GenreId = 1;"));
    QString error;
    // An empty question cannot be answered, so settle returns false and the transaction stays
    // open.
    EXPECT_FALSE(SettleOpenTransaction(*dm, TTransactionQuestion(), error));
    EXPECT_TRUE(dm->InTransaction());
    dm->EndTransaction(false);
}

} // namespace
} // namespace dorvel::workspace::test
