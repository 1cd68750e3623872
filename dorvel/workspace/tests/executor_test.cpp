// The executor on the real engine: whole result buffers (timings masked), marks, message rows,
// statement kinds, layouts, Stop and the refresh after schema changes.
#include "workspace_test_support.h"

#include "history_entries.h"
#include "result_layout.h"
#include "sql_text.h"
#include "sqlite_api.h"

#include <stdexcept>

namespace dorvel::workspace::test {
namespace {

// A table layout cell: right-aligned (numbers) or left-aligned in width, two spaces after.
QString right(const QString &text, int width)
{
    // Pads on the left to the width without cutting longer text, then adds two spaces, so
    // right("id", 12) is ten spaces, "id" and two spaces: 14 characters.
    return text.rightJustified(width) + QLatin1String("  ");
}
QString left(const QString &text, int width)
{
    // Pads on the right to the width plus the two separating spaces, so left("x", 50) is 52
    // characters; longer text is not cut here.
    return text.leftJustified(width + 2);
}
QString dashes(const QString &line)
{
    // A rule as long as the whole line, trailing spaces included, like the dash lines written
    // above and below the rows.
    return QString(line.size(), QLatin1Char('-'));
}

QString joined(const QStringList &lines)
{
    // A trailing "" element leaves the text ending in a newline, as each statement's block ends
    // with a blank line.
    return lines.join(QLatin1Char('\n'));
}

// Table u has a unique column a and already holds a = 1, so the second statement of
// threeStatements collides with the first one's a = 2, and the third deletes the preloaded row.
class ExecutorScriptTest : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        exec(QStringLiteral("create table u(a integer unique, b text); insert into u values (1, 'one');"));
    }
    // The script of three statements whose second breaks the unique constraint.
    const QString threeStatements = QStringLiteral("insert into u values (2, 'two');\n"
                                                   "insert into u values (2, 'again');\n"
                                                   "delete from u where a = 1;");
};

TEST_F(ExecutorScriptTest, TheSecondOfThreeStatementsFails)
{
    // -1 tells a hook that was never called apart from a run reporting zero errors.
    int finishedWithErrors = -1;
    executor->Hooks.ExecutionFinished = [&](int errors) { finishedWithErrors = errors; };

    // A success block is header, blank, outcome, masked time and blank (five lines); a failure
    // replaces the outcome and time with "Statement #n:" and the engine message plus its
    // primary/extended codes.
    EXPECT_EQ(run(threeStatements), joined({
                                        "[#1: Insert]", "",
                                        "1 row(s) affected.", // line 3: success mark
                                        "Exec time: # ms", "",
                                        "[#2: Insert]", "",
                                        "Statement #2:", // line 8: failure mark
                                        "UNIQUE constraint failed: u.a [Error/Extended code: 19/2067]", "",
                                        "[#3: Delete]", "",
                                        "1 row(s) affected.", // line 13: success mark
                                        "Exec time: # ms", "",
                                    }));
    EXPECT_EQ(buffer->Marks(), (QMap<int, int>{{3, OKMarkImage}, {8, FailMarkImage}, {13, OKMarkImage}}));
    ASSERT_EQ(buffer->Messages().size(), 1);
    // The row holds the mark image, the statement number as text, the message without the code
    // suffix, the statement text and the failure's buffer line (8) as text.
    EXPECT_EQ(buffer->Messages().first(),
              (TMessageRow{FailMarkImage, QStringLiteral("2"), QStringLiteral("UNIQUE constraint failed: u.a"),
                           QStringLiteral("insert into u values (2, 'again');"), QStringLiteral("8")}));
    // The failing statement still counts among the three statements in the status and caption.
    EXPECT_EQ(MaskedLine(buffer->Status()), QStringLiteral("Done: 3 statements, 1 errors, # s"));
    EXPECT_EQ(MaskedLine(buffer->Caption()), QStringLiteral("SQL Editor #1 - [Done: 3 statements, 1 errors, # s]"));
    EXPECT_EQ(executor->StatementCount(), 3);
    EXPECT_EQ(executor->ErrorCount(), 1);
    EXPECT_EQ(finishedWithErrors, 1);
    EXPECT_FALSE(executor->Executing());
    EXPECT_FALSE(buffer->Updating());
    // The caret ends at 15, the number of lines written.
    EXPECT_EQ(buffer->CaretLine(), 15);
    // Only the statements that succeeded are in the history, newest first.
    EXPECT_EQ(history->Lines().size(), 4);
    EXPECT_EQ(history->Lines().at(1), QStringLiteral("delete from u where a = 1;"));
    EXPECT_EQ(history->Lines().at(3), QStringLiteral("insert into u values (2, 'two');"));
}

TEST_F(ExecutorScriptTest, StopOnErrorEndsTheScriptAtTheFirstFailure)
{
    // With StopOnError the run ends after the failing second statement, so the delete never runs.
    settings.StopOnError = true;
    EXPECT_EQ(run(threeStatements), joined({
                                        "[#1: Insert]", "", "1 row(s) affected.", "Exec time: # ms", "",
                                        "[#2: Insert]", "", "Statement #2:",
                                        "UNIQUE constraint failed: u.a [Error/Extended code: 19/2067]", "",
                                    }));
    EXPECT_EQ(MaskedLine(buffer->Status()), QStringLiteral("Done: 2 statements, 1 errors, # s"));
    // The a = 1 row is still there, showing the third statement was not run.
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from u where a = 1")).integer(), 1);
}

TEST_F(ExecutorScriptTest, ClearBufferDecidesWhetherEarlierResultsStay)
{
    // With the default settings a single successful insert leaves exactly five lines.
    run(QStringLiteral("insert into u values (3, 'x');"));
    EXPECT_EQ(buffer->Lines().size(), 5);

    settings.ClearBuffer = false;
    run(QStringLiteral("insert into u values (3, 'x');"));
    EXPECT_EQ(buffer->Lines().size(), 10);
    EXPECT_EQ(buffer->Marks(), (QMap<int, int>{{3, OKMarkImage}, {8, FailMarkImage}}));
    EXPECT_EQ(buffer->Messages().size(), 1);

    // The message list is emptied by every execution, the buffer only when ClearBuffer is set.
    settings.ClearBuffer = true;
    settings.CollapseResults = true;
    // Clearing again leaves only this run's five lines and its single mark; CollapseResults also
    // switches on the collapsed state and code folding.
    run(QStringLiteral("delete from u where a = 3;"));
    EXPECT_EQ(buffer->Lines().size(), 5);
    EXPECT_TRUE(buffer->Messages().isEmpty());
    EXPECT_EQ(buffer->Marks(), (QMap<int, int>{{3, OKMarkImage}}));
    EXPECT_TRUE(buffer->Collapsed());
    EXPECT_TRUE(buffer->CodeFolding());
}

TEST_F(ExecutorTest, StatementKindsAndWhatEachWrites)
{
    exec(QStringLiteral("create table e(id integer, name text);"));
    // Declared INTEGER gives a right-aligned column 12 wide and TEXT a left-aligned one 50 wide,
    // so this line is 14 + 52 = 66 characters.
    const QString names = right(QStringLiteral("id"), 12) + left(QStringLiteral("name"), 50);
    const QString types = right(QStringLiteral("INTEGER"), 12) + left(QStringLiteral("TEXT"), 50);
    // The expression column takes width 50, and its type line reads "text" in lower case, as "one"
    // below reads "integer", unlike the declared types of e.
    const QString x = left(QStringLiteral("x"), 50);
    // A select without rows: header, both dash lines, 0 rows. A select containing "into" is
    // still a query that shows its rows. Two semicolons give one more (empty) action.
    EXPECT_EQ(run(QStringLiteral("select * from e;\n"
                                 "select 'into' as x;\n"
                                 "update e set name = 'n';\n"
                                 "select 1 as one;;")),
              joined({"[#1: Select]", "", names, types, dashes(names), dashes(names), "",
                      "0 row(s) fetched", "Exec time: # ms / Fetch time: # s", "",
                      "[#2: Select]", "", x, left("text", 50), dashes(x), left("into", 50), dashes(x), "",
                      "1 row(s) fetched", "Exec time: # ms / Fetch time: # s", "",
                      "[#3: Update]", "", "0 row(s) affected.", "Exec time: # ms", "",
                      "[#4: Select]", "", right("one", 12), right("integer", 12), dashes(right("one", 12)),
                      right("1", 12), dashes(right("one", 12)), "",
                      "1 row(s) fetched", "Exec time: # ms / Fetch time: # s", "",
                      "[#5: Action]", "", "Action processed.", "Exec time: # ms", ""}));
    // The empty statement between the two semicolons produced "Action processed.", not an error.
    EXPECT_EQ(executor->ErrorCount(), 0);
}

TEST_F(ExecutorTest, CommentsBeforeTheEngineSeesTheScript)
{
    // "--" inside a quoted name or a string literal is text; the comments outside are removed.
    const QString x = left(QStringLiteral("x"), 50);
    // The quoted name keeps "a--b" as its column title and the literal keeps "--" as its value,
    // while the trailing and standalone comments produce no output.
    EXPECT_EQ(run(QStringLiteral("select 1 as \"a--b\"; -- note\n"
                                 "-- a line of its own\n"
                                 "select '--' as x;")),
              joined({"[#1: Select]", "", right("a--b", 12), right("integer", 12), dashes(right("a--b", 12)),
                      right("1", 12), dashes(right("a--b", 12)), "", "1 row(s) fetched",
                      "Exec time: # ms / Fetch time: # s", "",
                      "[#2: Select]", "", x, left("text", 50), dashes(x), left("--", 50), dashes(x), "",
                      "1 row(s) fetched", "Exec time: # ms / Fetch time: # s", ""}));
    // No message row means the comment removal left no broken statement behind.
    EXPECT_TRUE(buffer->Messages().isEmpty());
}

TEST_F(ExecutorTest, AStatementAfterACommentRuns)
{
    exec(QStringLiteral("create table k(a);"));
    // A comment whose text holds a double quote no longer hides the statement after it.
    run(QStringLiteral("select 1 as \"a--b\"; -- \"note\ninsert into k values (1);\n"
                       "/* block */ insert into k values (2);"));
    // Three statements ran: neither the line comment holding a quote nor the block comment
    // swallowed the insert after it.
    EXPECT_EQ(executor->StatementCount(), 3);
    EXPECT_EQ(executor->ErrorCount(), 0);
    // The select's block takes eleven lines (indexes 0 to 10), so the first insert starts at 11,
    // the second at 16, and 18 is that block's outcome line.
    EXPECT_EQ(buffer->Lines().at(11), QStringLiteral("[#2: Insert]"));
    EXPECT_EQ(buffer->Lines().at(16), QStringLiteral("[#3: Insert]"));
    EXPECT_EQ(buffer->Lines().at(18), QStringLiteral("1 row(s) affected."));
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(a) from k")).toText(),
              QStringLiteral("1,2"));
}

TEST_F(ExecutorTest, DoubleDashesInsideStringsAreStored)
{
    exec(QStringLiteral("create table notes(n text);"));
    run(QStringLiteral("insert into notes values ('first line\n-- second line\nthird line');\n"
                       "insert into notes values ('/* not a comment */ -- nor this');"));
    EXPECT_EQ(executor->ErrorCount(), 0);
    // The stored lengths prove nothing was stripped: 10 + 1 + 14 + 1 + 10 = 36 for the three-line
    // text, and 19 + 1 + 11 = 31 for the second value.
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(length(n)) from notes")).toText(),
              QStringLiteral("36,31"));
}

// t holds a = 1..3, and log records whether the statement after a failing one ran.
class SkipFailedStatementTest : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        exec(QStringLiteral("create table t(a, b); insert into t values (1, 'x'), (2, 'y'), (3, 'z');"
                            "create table log(x);"));
    }
};

TEST_F(SkipFailedStatementTest, AStatementThatFailsToPrepareIsSkippedWhole)
{
    // Each failing statement is followed by a good one. Going on where the engine's parser
    // stopped would run the rest of the failing statement (the DELETE after the typo).
    const char *const failing[] = {
        "EXPLAN DELETE FROM t WHERE a = 1;",
        "selec a, b, c from t where a = 1 and b = 2 and c = 3;",
        "select 'a;b' frm t;",
        "select \"x;y\" frm t; ",
        "select [a;b] frm t;",
        "select /* ; */ 1 +;",
        "delete from t where b = 'it''s;' and;",
        "create trigger tr after insert on t begin\n  insert into log values ('trigger');\n  delete frm t;\nend;",
        "update t set a = 0 where",  // no end: the rest of the script
    };
    // log is emptied before each case, so its content reflects only that case.
    for (const char *statement : failing) {
        exec(QStringLiteral("delete from log;"));
        const QString text = QString::fromUtf8(statement);
        // The one case without a semicolon runs to the end of the script, so no good statement is
        // appended and only one statement is counted.
        const bool lastOne = !text.contains(QLatin1Char(';'));
        run(text + (lastOne ? QString() : QStringLiteral("\ninsert into log values ('after');")));
        SCOPED_TRACE(statement);
        EXPECT_EQ(executor->StatementCount(), lastOne ? 1 : 2);
        EXPECT_EQ(executor->ErrorCount(), 1);
        ASSERT_EQ(buffer->Messages().size(), 1);
        // The message carries the whole failing statement: the text after db::TrimControl with
        // each newline made a space, so the trigger's four lines show as one.
        QString shown = db::TrimControl(text);
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(buffer->Messages().first().statement, shown);
        // All three rows keep a > 0: no DELETE or UPDATE text inside a failing statement changed
        // t.
        EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from t where a > 0")).integer(), 3);
        // log holds exactly "after": the good statement ran once and nothing from the failing one
        // reached the table.
        EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(x) from log")).toText(),
                  lastOne ? QString() : QStringLiteral("after"));
    }
    // Nothing but the good statements reached the history.
    for (const QString &line : history->Lines())
        EXPECT_TRUE(line.startsWith(QLatin1String("--[")) || line == QLatin1String("insert into log values ('after');"))
            << line.toStdString();
}

TEST_F(SkipFailedStatementTest, AnEmptyStatementBeforeTheFailingOneCountsForNothing)
{
    // The engine passes over the lone ";" and fails on the trigger: one failure, one statement.
    run(QStringLiteral("select 1 as one;;\ncreate trigger bad after insert on t begin delete frm t; end;\n"
                       "insert into log values ('after');"));
    // Three statements are counted (the select, the trigger and the insert), and the only failure
    // is the trigger.
    EXPECT_EQ(executor->StatementCount(), 3);
    EXPECT_EQ(executor->ErrorCount(), 1);
    ASSERT_EQ(buffer->Messages().size(), 1);
    // The failing statement's text starts at "create", so the skipped ";" is not part of it.
    EXPECT_EQ(buffer->Messages().first().statement,
              QStringLiteral("create trigger bad after insert on t begin delete frm t; end;"));
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(x) from log")).toText(),
              QStringLiteral("after"));
}

TEST_F(SkipFailedStatementTest, AFailedQueryIsLabelledASelect)
{
    // A query that fails to prepare gets the Select label, and the failure block has no time line.
    EXPECT_EQ(run(QStringLiteral("select a frm t;")),
              joined({"[#1: Select]", "", "Statement #1:", "near \"t\": syntax error [Error/Extended code: 1/1]", ""}));
}

// Rows are shown for a select, a bare VALUES and an UPDATE with RETURNING; only the DELETE without
// result columns reports affected rows.
TEST_F(SkipFailedStatementTest, EveryStatementWithResultColumnsShowsItsRows)
{
    run(QStringLiteral("/* the first one */ select a from t where a = 1;\n"
                       "values (1, 2), (3, 4);\n"
                       "update t set b = 'u' where a <= 2 returning a, b;\n"
                       "/* comment */ delete from log;"));
    EXPECT_EQ(executor->ErrorCount(), 0);
    QStringList headers;
    QStringList outcomes;
    for (const QString &line : buffer->Lines()) {
        if (line.startsWith(QLatin1String("[#")))
            headers << line;
        if (line.endsWith(QLatin1String("fetched")) || line.endsWith(QLatin1String("affected.")))
            outcomes << line;
    }
    EXPECT_EQ(headers, QStringList({QStringLiteral("[#1: Select]"), QStringLiteral("[#2: Select]"),
                                    QStringLiteral("[#3: Update]"), QStringLiteral("[#4: Delete]")}));
    // The UPDATE keeps its Update label but reports "2 row(s) fetched" for the two returned rows.
    EXPECT_EQ(outcomes, QStringList({QStringLiteral("1 row(s) fetched"), QStringLiteral("2 row(s) fetched"),
                                     QStringLiteral("2 row(s) fetched"), QStringLiteral("0 row(s) affected.")}));
    // The VALUES row (3, 4) is laid out as two right-aligned columns 12 wide.
    EXPECT_TRUE(buffer->Lines().contains(right(QStringLiteral("3"), 12) + right(QStringLiteral("4"), 12)));
    // RETURNING did not stop the update: rows a = 1 and 2 now hold 'u' while a = 3 keeps 'z'.
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(b) from t")).toText(),
              QStringLiteral("u,u,z"));
}

TEST_F(ExecutorTest, AnEngineMessageIsWrittenAsItIs)
{
    // "%1" in a name comes back in the engine's message and must not be filled in.
    run(QStringLiteral("select * from \"%1 and %2\";"));
    // The message is followed only by the code suffix; "%1" and "%2" stay literal.
    EXPECT_TRUE(buffer->Lines().contains(QStringLiteral("no such table: %1 and %2 [Error/Extended code: 1/1]")))
        << Masked(buffer->Lines()).toStdString();
    ASSERT_EQ(buffer->Messages().size(), 1);
    EXPECT_EQ(buffer->Messages().first().message, QStringLiteral("no such table: %1 and %2"));
}

// w mixes declared types, an untyped column and a plain varchar, and its first row has a
// 20-character code against varchar(5).
class LayoutTest : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        exec(QStringLiteral(
            "create table w(code varchar(5), note text, qty integer, price real, pic blob, created datetime, misc, v varchar);"
            "insert into w values ('abcdefghijklmnopqrst', 'short', 42, 3.5, x'00', '2020-01-01 10:00:00', null, 'ab');"
            "insert into w values ('xy', null, -7, 12345.25, null, null, 'm', 'abcdefghij');"));
    }
    const QString query = QStringLiteral("select * from w;");
};

// Values longer than their column are cut to width minus three plus "...": the 20-character code
// becomes "abcdefg..." in width 10, and NULL and BLOB show as "(null)" and "(BLOB)".
TEST_F(LayoutTest, TableLayoutWidthsComeFromTypesAndTheFirstRow)
{
    const QString names = left("code", 10) + left("note", 50) + right("qty", 12) + right("price", 6)
        + left("pic", 6) + left("created", 25) + left("misc", 50) + left("v", 7);
    const QString types = left("varchar(5)", 10) + left("TEXT", 50) + right("INTEGER", 12) + right("REAL", 6)
        + left("BLOB", 6) + left("datetime", 25) + left("", 50) + left("varchar", 7);
    const QString row1 = left("abcdefg...", 10) + left("short", 50) + right("42", 12) + right("3.5", 6)
        + left("(BLOB)", 6) + left("2020-01-01 10:00:00", 25) + left("(null)", 50) + left("ab", 7);
    // A second row longer than the first row's sizes is cut, numbers too.
    const QString row2 = left("xy", 10) + left("(null)", 50) + right("-7", 12) + right("123...", 6)
        + left("(null)", 6) + left("(null)", 25) + left("m", 50) + left("abcd...", 7);
    EXPECT_EQ(run(query), joined({"[#1: Select]", "", names, types, dashes(names), row1, row2, dashes(names), "",
                                  "2 row(s) fetched", "Exec time: # ms / Fetch time: # s", ""}));
}

TEST_F(LayoutTest, ColumnLayoutWritesFullValuesOneBlockPerRow)
{
    // In column layout every field is a "name: value" line with its full value, and a blank line
    // ends each row's block.
    settings.FormatType = ftColumn;
    EXPECT_EQ(run(query), joined({"[#1: Select]", "",
                                  "code: abcdefghijklmnopqrst", "note: short", "qty: 42", "price: 3.5", "pic: (BLOB)",
                                  "created: 2020-01-01 10:00:00", "misc: (null)", "v: ab", "",
                                  "code: xy", "note: (null)", "qty: -7", "price: 12345.25", "pic: (null)",
                                  "created: (null)", "misc: m", "v: abcdefghij", "",
                                  "", "", "2 row(s) fetched", "Exec time: # ms / Fetch time: # s", ""}));
}

TEST_F(LayoutTest, TextFieldDefaultSizeWidensTextColumns)
{
    // TextFieldDefaultSize replaces the width of 50 used for text and untyped columns.
    executor->TextFieldDefaultSize = 8;
    run(QStringLiteral("select note, misc from w;"));
    // Index 2 is the names line; with width 8 both columns are left("...", 8).
    EXPECT_EQ(buffer->Lines().at(2), left("note", 8) + left("misc", 8));
}

// big holds the 5000 numbers from the recursive CTE, and log stays empty unless a statement after
// the select runs.
class StopTest : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        exec(QStringLiteral("create table big(n integer); create table log(x);"
                            "with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) "
                            "insert into big select x from c;"));
    }
    qint64 logRows() const
    {
        return db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from log")).integer();
    }
};

TEST_F(StopTest, StopDuringAFetchEndsTheRunAsStoppedAndKeepsTheStatementMarkedStopped)
{
    int calls = 0;
    // The hook runs while the executor pumps messages, so Executing must still be true; Stop is
    // called on the 1500th pause.
    executor->Hooks.ProcessMessages = [&] {
        EXPECT_TRUE(executor->Executing());
        if (++calls == 1500)
            executor->Stop();
    };
    const QString names = right(QStringLiteral("n"), 12);
    run(QStringLiteral("select n from big; insert into log values (1);"));
    const QStringList output = buffer->Lines();
    // The row after the one during which Stop came is still written, then the fetch ends: one
    // "Cancelled." where it stopped, the statement's summary, and nothing after it.
    ASSERT_EQ(output.size(), 5 + 1501 + 6);
    EXPECT_EQ(output.at(5 + 1500), right(QStringLiteral("1501"), 12));
    EXPECT_EQ(Masked(output.mid(5 + 1501)),
              joined({"Cancelled.", dashes(names), "", "1501 row(s) fetched", "Exec time: # ms / Fetch time: # s", ""}));
    // The insert after the stopped select never ran.
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(MaskedLine(buffer->Status()), QStringLiteral("Stopped: 1 statements, 0 errors, # s"));
    EXPECT_EQ(MaskedLine(buffer->Caption()), QStringLiteral("SQL Editor #1 - [Stopped: 1 statements, 0 errors, # s]"));
    EXPECT_TRUE(executor->Stopped());
    EXPECT_FALSE(executor->Executing());
    EXPECT_EQ(executor->ErrorCount(), 0);

    // The history keeps it, marked as stopped with the rows it had fetched.
    ASSERT_EQ(history->Lines().size(), 2);
    // The history header records the stop and the 1501 rows fetched.
    EXPECT_TRUE(history->Lines().at(0).endsWith(QStringLiteral(" s / stopped after 1501 rows)]"))) << history->Lines().at(0).toStdString();
    const QList<THistoryEntry> entries = SplitHistoryEntries(history->Lines());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.first().Stopped);
    // The entry records the file name of database 0.
    EXPECT_EQ(entries.first().Database, dm->GetDatabase(0).FileName);
    EXPECT_EQ(entries.first().Statement(), QStringLiteral("select n from big;"));

    // The next run starts afresh.
    executor->Hooks.ProcessMessages = {};
    run(QStringLiteral("select 1;"));
    EXPECT_FALSE(executor->Stopped());
    EXPECT_EQ(MaskedLine(buffer->Status()), QStringLiteral("Done: 1 statements, 0 errors, # s"));
    EXPECT_FALSE(SplitHistoryEntries(history->Lines()).first().Stopped);
}

TEST_F(StopTest, AStopAfterAStatementEndedRunsNoFurtherStatement)
{
    // script is the run, output its masked expected text, status the expected masked status line.
    struct Case {
        const char *script;
        const char *output;
        const char *status;
    };
    const Case cases[] = {
        // The first statement is whole and kept as it is; the second does not run.
        {"insert into log values (1); insert into log values (2);",
         "[#1: Insert]\n\n1 row(s) affected.\nExec time: # ms\n\nCancelled.",
         "Stopped: 1 statements, 0 errors, # s"},
        // A Stop after the last statement stops nothing: the run is done.
        {"insert into log values (1);", "[#1: Insert]\n\n1 row(s) affected.\nExec time: # ms\n",
         "Done: 1 statements, 0 errors, # s"},
    };
    for (const Case &c : cases) {
        exec(QStringLiteral("delete from log;"));
        history->Clear();
        // Stop is called at every pause, so it lands right after the first statement ends.
        executor->Hooks.ProcessMessages = [&] { executor->Stop(); };
        // When more statements remain, "Cancelled." ends the text without a trailing blank line;
        // after the last one the run simply finishes.
        EXPECT_EQ(run(QString::fromUtf8(c.script)), QString::fromUtf8(c.output)) << c.script;
        EXPECT_EQ(MaskedLine(buffer->Status()), QString::fromUtf8(c.status)) << c.script;
        EXPECT_EQ(logRows(), 1) << c.script;
        const QList<THistoryEntry> entries = SplitHistoryEntries(history->Lines());
        ASSERT_EQ(entries.size(), 1) << c.script;
        // In both cases the completed insert is stored as an entry not marked stopped.
        EXPECT_FALSE(entries.first().Stopped) << c.script;
        EXPECT_EQ(entries.first().Statement(), QStringLiteral("insert into log values (1);")) << c.script;
    }
}

TEST_F(StopTest, ASecondEditorRunsToItsEndInsideTheFirstOnesPause)
{
    // A second editor, numbered 2, shares the data module, history and settings with the first.
    TResultBuffer secondBuffer(2);
    TSQLExecutor second(*dm, secondBuffer, *history, settings);
    int pauses = 0;
    executor->Hooks.ProcessMessages = [&] {
        if (++pauses != 1)
            return;
        // The busy executor refuses a nested run; the group_concat of "2" below shows 0 was never
        // inserted.
        executor->Run(QStringLiteral("insert into log values (0);")); // its own run is refused
        second.Run(QStringLiteral("insert into log values (2);"));
    };
    run(QStringLiteral("select n from big where n <= 3;"));

    // The select still writes all three rows after the second editor's run inside its pause.
    EXPECT_EQ(buffer->Lines().mid(5, 3), QStringList({right("1", 12), right("2", 12), right("3", 12)}));
    EXPECT_EQ(executor->ErrorCount(), 0);
    EXPECT_EQ(Masked(secondBuffer.Lines()), joined({"[#1: Insert]", "", "1 row(s) affected.", "Exec time: # ms", ""}));
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(x) from log")).toText(),
              QStringLiteral("2"));
    // The history has the insert first (it ended first), then the select above it.
    ASSERT_EQ(history->Lines().size(), 4);
    EXPECT_EQ(history->Lines().at(1), QStringLiteral("select n from big where n <= 3;"));
    EXPECT_EQ(history->Lines().at(3), QStringLiteral("insert into log values (2);"));
}

TEST_F(StopTest, ProgressEveryThousandRows)
{
    QStringList statuses;
    // The subclass records every status text before passing it on to the real buffer.
    struct RecordingBuffer : TResultBuffer {
        QStringList *statuses;
        int UpdateResult(const QVariant &data, TEditorUpdateAction action) override
        {
            if (action == euaStatus)
                *statuses << data.toString();
            return TResultBuffer::UpdateResult(data, action);
        }
    } recording;
    recording.statuses = &statuses;
    TSQLExecutor second(*dm, recording, *history, settings);
    second.Run(QStringLiteral("select n from big where n <= 2500;"));
    // 2500 rows give a progress status at 1000 and 2000 but none at 2500.
    EXPECT_EQ(statuses.mid(0, 3), QStringList({QStringLiteral("Executing statement #1"), QStringLiteral("Fetching: 1000"),
                                               QStringLiteral("Fetching: 2000")}));
    // Four statuses in all: the three above and a final one after the fetch.
    EXPECT_EQ(statuses.size(), 4);
}

TEST_F(ExecutorTest, SchemaChangesRefreshTheDatabaseList)
{
    QList<unsigned> countsSeen;
    // The hook records how many databases the data module lists each time a statement changes the
    // schema.
    executor->Hooks.RefreshExplorer = [&] {
        countsSeen << dm->DatabaseCount();
        throw std::runtime_error("explorer failed"); // ignored: the statement still succeeded
    };
    const QString other = path(QStringLiteral("other.db"));
    run(QStringLiteral("attach database %1 as other;\ncreate table other.z(a);\ninsert into other.z values (1);\n"
                       "detach database other;")
            .arg(db::QuoteLiteral(other)));
    // Three calls for four statements: attach (two databases), create in other (still two) and
    // detach (one); the insert changes no schema and calls nothing.
    EXPECT_EQ(countsSeen, (QList<unsigned>{2, 2, 1}));
    EXPECT_EQ(executor->ErrorCount(), 0);
    // With five-line blocks, index 2 is the attach's outcome and index 17 the detach's, in the
    // fourth block (15 to 19).
    EXPECT_EQ(buffer->Lines().at(2), QStringLiteral("Attach processed."));
    EXPECT_EQ(buffer->Lines().at(17), QStringLiteral("Detach processed."));
}

TEST_F(ExecutorTest, WithoutAnOpenDatabaseTheScriptFailsOnce)
{
    // With no database open, the whole script fails as one statement with code 21.
    dm->DetachAll();
    EXPECT_EQ(run(QStringLiteral("select 1;\nselect 2;")),
              joined({"[#1: Select]", "", "Statement #1:", "No database is open. [Error/Extended code: 21/21]", ""}));
    ASSERT_EQ(buffer->Messages().size(), 1);
    // The message shows the full script, its newline made a space.
    EXPECT_EQ(buffer->Messages().first().statement, QStringLiteral("select 1; select 2;"));
    EXPECT_EQ(MaskedLine(buffer->Status()), QStringLiteral("Done: 1 statements, 1 errors, # s"));
}

TEST_F(ExecutorTest, AFailingSinkEndsTheExecutionCleanly)
{
    // Throws when the second statement's header is written, to test a failing sink.
    struct FailingBuffer : TResultBuffer {
        int UpdateResult(const QVariant &data, TEditorUpdateAction action) override
        {
            if (action == euaLine && data.toString().startsWith(QLatin1String("[#2")))
                throw std::runtime_error("buffer full");
            return TResultBuffer::UpdateResult(data, action);
        }
    } failing;
    TSQLExecutor second(*dm, failing, *history, settings);
    second.Run(QStringLiteral("select 1; select 2; select 3;"));
    EXPECT_FALSE(second.Executing());
    // The sink's exception counts as one error, is written with codes 0/0, and the third statement
    // still runs.
    EXPECT_EQ(second.ErrorCount(), 1);
    EXPECT_TRUE(failing.Lines().contains(QStringLiteral("buffer full [Error/Extended code: 0/0]")));
    EXPECT_EQ(MaskedLine(failing.Status()), QStringLiteral("Done: 3 statements, 1 errors, # s"));
}

} // namespace
} // namespace dorvel::workspace::test
