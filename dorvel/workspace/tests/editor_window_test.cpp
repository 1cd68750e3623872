// The SQL editor windows offscreen: what a run writes into the result buffer, runs stopped,
// refused or cut short by Exit, the script editor's keys, marks and the line number margin.
#include "windows_test_fixture.h"

namespace dorvel::workspace::test {
namespace {

// The window's result buffer and a batch run of the same script must produce the same text once
// both are masked and their trailing newlines are dropped.
TEST_F(WindowsTest, EditorOutputEqualsTheBatchOutput)
{
    const QString chinook = copyChinook();
    // The first result is long enough (3503 wide rows) to reach the editor in several pieces,
    // with marks falling on lines that are still on their way.
    const QString script = QStringLiteral(
        "select TrackId, Name from Track;\n"
        "select bogus;\n"
        "-- a comment line\n"
        "select Name, Milliseconds from Track where TrackId between 10 and 12;");
    ASSERT_TRUE(main->OpenDatabaseFile(chinook));
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    run(editor, script);
    EXPECT_TRUE(editor->MessageList()->isVisibleTo(editor));
    ASSERT_EQ(editor->MessageList()->topLevelItemCount(), 1);
    EXPECT_TRUE(editor->StatusText().startsWith(QStringLiteral("Done: 3 statements, 1 errors, ")));
    EXPECT_TRUE(editor->windowTitle().startsWith(QStringLiteral("SQL Editor #1 - [Done: 3 statements, 1 errors, ")));
    QMdiSubWindow *frame = main->MdiArea()->subWindowList().first();
    EXPECT_EQ(main->WindowBar()->Caption(frame), editor->windowTitle()) << "the window bar follows the caption";
    EXPECT_EQ(editor->Sink()->MarkOf(3), OKMarkImage) << "on the first line after the header and its empty line";
    EXPECT_EQ(editor->Buffer()->markersAtLine(2), 1u << OKMarkImage);
    // The buffer text is captured before the databases close.
    const QString windowText = bufferText(editor);
    main->CloseAllDatabases();

    const QString scriptFile = path(QStringLiteral("script.sql"));
    QFile file(scriptFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    const QString outName = path(QStringLiteral("out.txt"));
    std::FILE *out = std::fopen(QFile::encodeName(outName).constData(), "w");
    std::FILE *err = std::fopen(QFile::encodeName(path(QStringLiteral("err.txt"))).constData(), "w");
    TBatchOptions options;
    options.script = scriptFile;
    options.databases << chinook;
    // The batch run gets a data folder of its own, so its history is kept apart from the window's.
    TBatchRun::Run(options, dataFolder() + QStringLiteral("batch/"), out, err);
    // Both files are closed before reading, so everything the batch run wrote is on disk.
    std::fclose(out);
    std::fclose(err);
    QString batchText = Masked(readFile(outName).split(QLatin1Char('\n')));
    while (batchText.endsWith(QLatin1Char('\n')))
        batchText.chop(1);
    QString shown = windowText;
    while (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    EXPECT_EQ(shown, batchText);

    // Double-clicking the message row puts the caret on the failure's line.
    QTreeWidgetItem *row = editor->MessageList()->topLevelItem(0);
    emit editor->MessageList()->itemDoubleClicked(row, 0);
    int line = 0, index = 0;
    editor->Buffer()->getCursorPosition(&line, &index);
    // The row's UserRole holds the 1-based line number as text, while getCursorPosition gives
    // 0-based lines, hence the + 1.
    EXPECT_EQ(line + 1, row->data(0, Qt::UserRole).toString().toInt());
    EXPECT_EQ(editor->Sink()->MarkOf(line + 1), FailMarkImage);
    EXPECT_EQ(editor->Buffer()->markersAtLine(line), 1u << FailMarkImage);
}

TEST_F(WindowsTest, ClosingAnExecutingEditorIsRefused)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    QMdiSubWindow *frame = main->MdiArea()->subWindowList().first();
    bool refused = false;
    // Runs at the executor's first event processing, while the script executes.
    bool settingsLocked = false;
    // A zero-delay timer fires the first time events are processed, which happens inside run while
    // the script is still executing.
    QTimer::singleShot(0, editor, [&] {
        frame->close();
        // Close counts as refused if the editor is still listed and still executing after the
        // close request.
        refused = main->SQLEditors().contains(editor) && editor->Executing();
        editor->SetControls();
        settingsLocked = !editor->SettingsMenu()->menuAction()->isEnabled() && editor->StopAction()->isEnabled();
        // Stopping lets the run end with "Cancelled." instead of fetching every track.
        editor->Stop();
    });
    run(editor, QStringLiteral("select * from Track; select 2;"));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(settingsLocked) << "while executing: Settings disabled, Stop enabled";
    editor->SetControls();
    EXPECT_TRUE(editor->SettingsMenu()->menuAction()->isEnabled());
    EXPECT_TRUE(main->SQLEditors().contains(editor));
    // No execution is left counted once the run has returned.
    EXPECT_EQ(main->ActiveExecutions(), 0);
    EXPECT_TRUE(editor->Buffer()->text().contains(QStringLiteral("Cancelled.")));
}

// A query of many short rows: "1  row 1", "2  row 2", ...
QString countingQuery(int rows)
{
    // The recursive query yields x from 1 to rows, so each row's first cell equals its position.
    return QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < %1)"
                          " select x, 'row ' || x as name from c;")
        .arg(rows);
}

// The number in the status "Fetching: %d", 0 for any other status.
int fetchingCount(const Twnd_dorv_Query *editor)
{
    const QString status = editor->StatusText();
    // mid(10) skips the ten characters of "Fetching: ".
    return status.startsWith(QStringLiteral("Fetching: ")) ? status.mid(10).toInt() : 0;
}

TEST_F(WindowsTest, RowsShowWhileAFetchRunsAndStopKeepsThoseFetchedInOrder)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    constexpr int total = 400000;
    int fetchedSeen = 0;
    int linesSeen = 0;
    bool painting = false;
    // Fires whenever the running script lets events through.
    QTimer probe;
    probe.setInterval(0);
    // A zero-interval timer fires whenever the running script lets events through. It acts only
    // once at least 1000 rows have been fetched, then stops itself, so Stop is triggered exactly
    // once.
    QObject::connect(&probe, &QTimer::timeout, editor, [&] {
        const int fetched = fetchingCount(editor);
        if (fetched < 1000)
            return;
        probe.stop();
        fetchedSeen = fetched;
        linesSeen = editor->Buffer()->lines();
        // The buffer counts as painted only if its updates are enabled and it is visible.
        painting = editor->Buffer()->updatesEnabled() && editor->Buffer()->isVisible();
        editor->StopAction()->trigger();
    });
    probe.start();
    run(editor, countingQuery(total));
    ASSERT_GT(fetchedSeen, 0) << "the fetch let events through";
    // The header "[#1: Select]", an empty line, names, types and dashes come before the rows.
    EXPECT_GE(linesSeen, 5 + fetchedSeen) << "every row fetched so far is in the buffer";
    EXPECT_TRUE(painting) << "the buffer is painted during the fetch";

    // The rows up to the Stop, each once and in order, then the ending of a stopped run.
    const QStringList lines = editor->Buffer()->text().split(QLatin1Char('\n'));
    // The first row follows the first all-dash line. indexOf returns -1 when there is none, which
    // makes firstRow 0, hence the assert.
    const qsizetype firstRow = lines.indexOf(QRegularExpression(QStringLiteral("^-+$"))) + 1;
    ASSERT_GT(firstRow, 0);
    qsizetype row = firstRow;
    // The scan ends at the closing dashes or at "Cancelled.", whichever comes first.
    while (row < lines.size() && !lines.at(row).startsWith(QLatin1Char('-')) && lines.at(row) != QStringLiteral("Cancelled."))
        ++row;
    const int shown = int(row - firstRow);
    EXPECT_GE(shown, fetchedSeen);
    EXPECT_LT(shown, total);
    for (int i = 0; i < shown; ++i) {
        // simplified collapses the padding; for example, a padded "1  row 1" becomes the cells 1,
        // row, 1.
        const QStringList cells = lines.at(firstRow + i).simplified().split(QLatin1Char(' '));
        ASSERT_EQ(cells, QStringList({QString::number(i + 1), QStringLiteral("row"), QString::number(i + 1)}))
            << "line " << (firstRow + i);
    }
    EXPECT_EQ(lines.at(firstRow + shown), QStringLiteral("Cancelled."));
    EXPECT_TRUE(lines.contains(QStringLiteral("%1 row(s) fetched").arg(shown)));
    EXPECT_EQ(lines.count(QStringLiteral("Cancelled.")), 1) << "said once, where it stopped";
    EXPECT_TRUE(editor->StatusText().startsWith(QStringLiteral("Stopped: 1 statements, 0 errors, "))) << editor->StatusText().toStdString();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("SQL Editor #1 - [%1]").arg(editor->StatusText()));
    QMdiSubWindow *frame = main->MdiArea()->subWindowList().first();
    EXPECT_EQ(main->WindowBar()->Caption(frame), editor->windowTitle());
    // Equal counts show that no fetched line was still pending in the sink.
    EXPECT_EQ(editor->Buffer()->lines(), editor->Sink()->LineCount()) << "nothing left behind after the run";
    EXPECT_EQ(editor->Buffer()->markersAtLine(2), 1u << OKMarkImage) << "the mark of the first output line";
}

TEST_F(WindowsTest, ExitDuringALongFetchClosesOnceItStoppedAndKeepsTheSettings)
{
    const QString chinook = copyChinook();
    ASSERT_TRUE(main->OpenDatabaseFile(chinook));
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    SQLSettings.StopOnError = true;
    const QString script = countingQuery(400000);
    bool refusedWhileRunning = false;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, editor, [&] {
        if (fetchingCount(editor) < 1000)
            return;
        probe.stop();
        // close() returns false while the script runs. The window closes only after the run has
        // unwound.
        refusedWhileRunning = !main->close();
    });
    probe.start();
    run(editor, script);
    EXPECT_TRUE(refusedWhileRunning) << "the window waits for the script to unwind";
    EXPECT_TRUE(editor->Buffer()->text().contains(QStringLiteral("Cancelled.")));
    EXPECT_FALSE(editor->Buffer()->text().contains(QStringLiteral("%1 row(s) fetched").arg(400000)));
    // Processing events lets the close that was held back during the run take effect.
    QApplication::processEvents();
    EXPECT_FALSE(main->isVisible()) << "Exit closed the window once the script had stopped";
    // Destroying the window happens before the settings file is read. SQLSettings is then reset so
    // later tests start from the defaults.
    main.reset();
    SQLSettings = TSQLSettings();

    const TSettingsIni ini(dataFolder() + QStringLiteral("Dorvel.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("StopOnError"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MRU"), QStringLiteral("000"), QString()), chinook);
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Layout.wnd_dorv_Main"), QStringLiteral("Width")));
    EXPECT_EQ(readFile(dataFolder() + QStringLiteral("Dorvel.sql1")), script) << "the editor kept its script";
}

TEST_F(WindowsTest, UndoAndRedoKeysOfTheScriptEditor)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    editor->Editor()->clear();
    QApplication::setActiveWindow(main.get());
    editor->Editor()->setFocus();
    QTest::keyClicks(editor->Editor(), QStringLiteral("abc"));
    ASSERT_EQ(editor->Editor()->text(), QStringLiteral("abc"));
    struct Step {
        QKeyCombination key;
        const char *text;
    };
    // Ctrl+Z undoes the typed "abc" as one step; Ctrl+Shift+Z and Ctrl+Y redo, and Alt+Backspace
    // undoes.
    const Step steps[] = {
        {Qt::CTRL | Qt::Key_Z, ""},          {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, "abc"},
        {Qt::ALT | Qt::Key_Backspace, ""},   {Qt::CTRL | Qt::Key_Y, "abc"},
        {Qt::CTRL | Qt::Key_Z, ""},
    };
    for (const Step &step : steps) {
        // The keys are checked as they work after a SetControls call, since the idle handler runs
        // between real key presses.
        editor->SetControls(); // what the idle handler does between two keys
        QTest::keyClick(editor->Editor(), step.key.key(), step.key.keyboardModifiers());
        EXPECT_EQ(editor->Editor()->text(), QString::fromLatin1(step.text))
            << QKeySequence(step.key).toString().toStdString();
    }
}

TEST_F(WindowsTest, MarksStayOnTheirLinesAfterValuesWithLineBreaks)
{
    // The SQL texts of sqlite_master hold line breaks; in table layout each row is still one
    // line, so the marks and the message row of the statements after it find their lines.
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    run(editor, QStringLiteral("select * from sqlite_master;\nselect bogus;\nselect 1 as one;"));
    QsciScintilla *buffer = editor->Buffer();
    // Rows holding line breaks in their values still take one buffer line each, so the buffer and
    // sink line counts agree.
    EXPECT_EQ(buffer->lines(), editor->Sink()->LineCount());

    ASSERT_EQ(editor->MessageList()->topLevelItemCount(), 1);
    // The stored line is 1-based, so failLine - 1 is the buffer line of "Statement #2:".
    const int failLine = editor->MessageList()->topLevelItem(0)->data(0, Qt::UserRole).toString().toInt();
    EXPECT_EQ(buffer->text(failLine - 1).trimmed(), QStringLiteral("Statement #2:"));
    EXPECT_EQ(buffer->markersAtLine(failLine - 1), 1u << FailMarkImage);

    int third = -1;
    for (int line = 0; line < buffer->lines(); ++line)
        if (buffer->text(line).trimmed() == QLatin1String("[#3: Select]"))
            third = line;
    ASSERT_GE(third, 0);
    // The OK mark sits two lines below the header (after the empty line), on the line of the
    // column name "one".
    EXPECT_EQ(buffer->markersAtLine(third + 2), 1u << OKMarkImage);
    EXPECT_EQ(buffer->text(third + 2).trimmed(), QStringLiteral("one"));
}

TEST(LineNumberMarginWidget, GrowsWithTheLineCount)
{
    // A QApplication must exist before any widget is created.
    windowTestApplication();
    QsciScintilla editor;
    ui::ShowLineNumbers(&editor, true);
    ui::FitLineNumbersToLineCount(&editor);
    // An editor that is nearly empty already gets a margin wide enough for six digits.
    const int sixDigits = editor.marginWidth(0);
    EXPECT_GT(sixDigits, 0);
    // 999998 newlines give 999,999 lines, still six digits, so the width must not change.
    editor.setText(QString(999998, QLatin1Char('\n')));
    EXPECT_EQ(editor.marginWidth(0), sixDigits);
    editor.append(QStringLiteral("\nlast"));
    // The appended line takes the count past 999,999, which needs a seventh digit.
    EXPECT_GT(editor.marginWidth(0), sixDigits) << "line 1,000,001 needs a seventh digit";
    ui::ShowLineNumbers(&editor, false);
    // Hiding line numbers sets the margin width to 0.
    EXPECT_EQ(editor.marginWidth(0), 0);
}

} // namespace
} // namespace dorvel::workspace::test
