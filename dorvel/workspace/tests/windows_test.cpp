// The windows offscreen: main window, explorer, opening and closing databases and editors, history,
// settings, preferences and boxes.
#include "windows_test_fixture.h"

namespace dorvel::workspace::test {
namespace {

// With no file opened yet, the explorer is hidden and Close All is disabled. SetControls is called
// before each action check so the enabled states match the current connection.
TEST_F(WindowsTest, OpeningChinookShowsTheExplorerAndAnEditor)
{
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Ostrel Dorvel"));
    EXPECT_TRUE(main->UserPanel().startsWith(QStringLiteral("User: ")));
    EXPECT_TRUE(main->VersionPanel().startsWith(QStringLiteral("SQLite 3.")));
    EXPECT_FALSE(main->ExplorerPanel()->isVisible());
    main->SetControls();
    EXPECT_FALSE(main->Action(QStringLiteral("Close All"))->isEnabled());

    // Only the first command-line argument is opened; the second is there to show it is ignored.
    // Afterwards the MRU list holds just the copy's path.
    main->HandleCommandLine({copyChinook(), QStringLiteral("ignored")});
    ASSERT_NE(dm->Connection(), nullptr);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(main->ExplorerPanel()->isVisible());
    main->SetControls();
    EXPECT_TRUE(main->Action(QStringLiteral("Close All"))->isEnabled());
    ASSERT_EQ(main->SQLEditors().size(), 1) << "OpenSQLE opens an editor";
    EXPECT_EQ(main->SQLEditors().first()->windowTitle(), QStringLiteral("SQL Editor #1"));
    EXPECT_EQ(main->MRU().Items(), QStringList{path(QStringLiteral("chinook.sqlite"))});

    const TExplorerModel *model = main->Explorer()->Model();
    const QModelIndex database = model->index(0, 0);
    // The explorer's root node names the schema and the file. Its first child is the Tables group,
    // whose caption carries the count, eleven for chinook. Row 10, the last of the eleven, is
    // Track with 3503 rows.
    EXPECT_EQ(database.data().toString(), QStringLiteral("main (%1)").arg(path(QStringLiteral("chinook.sqlite"))));
    const QModelIndex tables = model->index(0, 0, database);
    EXPECT_EQ(tables.data().toString(), QStringLiteral("Tables (11)"));
    EXPECT_EQ(model->index(10, 0, tables).data().toString(), QStringLiteral("Track (3503)"));
    EXPECT_TRUE(main->Explorer()->Tree()->isExpanded(tables));
}

// This fixture starts with nothing open. A failed open therefore leaves no connection at all and
// adds nothing to the recent files.
TEST_F(WindowsTest, FailedOpenShowsOneErrorAndLeavesNothingOpen)
{
    const QString junk = path(QStringLiteral("junk.db"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    EXPECT_FALSE(main->OpenDatabaseFile(junk));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(dm->Connection(), nullptr);
    EXPECT_TRUE(main->MRU().Items().isEmpty());

    // An absent file named on the command line adds a second box rather than being created or
    // opened.
    main->HandleCommandLine({path(QStringLiteral("absent.db"))});
    EXPECT_EQ(boxes.size(), 2) << "a command line naming no file says so";
    EXPECT_EQ(dm->Connection(), nullptr);
}

// A first start without a file offers the sample database in the recent files: a copy in the
// data folder, so the original beside the program is never changed; later starts add nothing.
TEST_F(WindowsTest, AFirstStartOffersACopyOfTheSampleDatabase)
{
    // The sample is looked up relative to the program's folder. When the build has not made it,
    // the test is skipped instead of failing.
    const QString original = QCoreApplication::applicationDirPath() + QStringLiteral("/../examples/app/invoices.db");
    if (!QFileInfo::exists(original))
        GTEST_SKIP() << "the example database is made by the build";
    main->HandleCommandLine({});
    // The copy goes to the data folder as Sample.db and is only offered through the MRU list. The
    // byte comparison shows it is an exact copy, and isWritable shows the user can change it.
    const QString copy = dm->dataFolder() + QStringLiteral("Sample.db");
    ASSERT_EQ(main->MRU().Items(), QStringList{copy});
    EXPECT_EQ(dm->Connection(), nullptr) << "offered, not opened";
    QFile made(copy), source(original);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), source.readAll());
    EXPECT_TRUE(QFileInfo(copy).isWritable());

    // A table is created in the copy. A second start with no file must then neither add a
    // duplicate entry nor replace the changed copy. SampleDatabaseCopy returns the same path for
    // the copy that already exists.
    ASSERT_TRUE(main->OpenRecentFile(copy));
    exec(QStringLiteral("create table mine(x);"));
    main->HandleCommandLine({});
    EXPECT_EQ(main->MRU().Items(), QStringList{copy});
    EXPECT_EQ(SampleDatabaseCopy(QCoreApplication::applicationDirPath(), dm->dataFolder()), copy)
        << "an existing copy is kept with the user's changes";
}

// FocusNode selects a tree node by name and type. After each rebuild of the tree, the explorer
// must put focus back on the node with the same name.
TEST_F(WindowsTest, ExplorerRefocusesItsNodeAfterARebuild)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    Tfrm_dorv_ObjectExplorer *explorer = main->Explorer();
    ASSERT_TRUE(explorer->FocusNode(QStringLiteral("Track"), db::otTable));
    EXPECT_EQ(focusedText(), QStringLiteral("Track (3503)"));

    Twnd_dorv_Query *editor = main->SQLEditors().first();
    // The script both changes the schema, which rebuilds the tree, and adds one Track row. The
    // caption still reads 3503 because counts are read when the tree is built. Only the explicit
    // refresh shows 3504 rows and twelve tables.
    run(editor, QStringLiteral("create table Zebra (a); insert into Track (Name, MediaTypeId, Milliseconds, UnitPrice) values ('x', 1, 1, 1);"));
    EXPECT_EQ(focusedText(), QStringLiteral("Track (3503)")) << "DDL rebuilt the tree; counts are as read then";
    explorer->RefreshAction()->trigger();
    EXPECT_EQ(focusedText(), QStringLiteral("Track (3504)"));
    EXPECT_EQ(explorer->Model()->index(0, 0, explorer->Model()->index(0, 0)).data().toString(), QStringLiteral("Tables (12)"));

    run(editor, QStringLiteral("drop table Zebra;"));
    // Zebra is gone, so its FocusNode result is not checked. Album is focused next, and the
    // refresh must come back to Album with 347 rows.
    explorer->FocusNode(QStringLiteral("Zebra"), db::otTable);
    ASSERT_TRUE(explorer->FocusNode(QStringLiteral("Album"), db::otTable));
    explorer->RefreshAction()->trigger();
    EXPECT_EQ(focusedText(), QStringLiteral("Album (347)"));

    // The object actions follow the focused node.
    explorer->SetControls();
    EXPECT_TRUE(explorer->DeleteAction()->isEnabled());
    // The Tables group is focused with the table type. As a group rather than an object, it turns
    // off Properties, Select and Detach, while a focused table had Delete enabled.
    ASSERT_TRUE(explorer->FocusNode(QStringLiteral("Tables"), db::otTable));
    explorer->SetControls();
    EXPECT_FALSE(explorer->PropertiesAction()->isEnabled());
    EXPECT_FALSE(explorer->SelectAction()->isEnabled());
    EXPECT_FALSE(explorer->DetachAction()->isEnabled());
}

// The selection is held to one tree level. A sibling of the current node is added, while its
// parent group, selected the same way, is refused.
TEST_F(WindowsTest, ExplorerSelectionStaysWithinOneLevel)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    Tfrm_dorv_ObjectExplorer *explorer = main->Explorer();
    ASSERT_TRUE(explorer->FocusNode(QStringLiteral("Album"), db::otTable));
    QItemSelectionModel *selection = explorer->Tree()->selectionModel();
    const QModelIndex album = selection->currentIndex();
    const QModelIndex tables = album.parent();
    // The row after Album under the same parent is taken as the sibling to add.
    const QModelIndex artist = tables.model()->index(album.row() + 1, 0, tables);
    selection->select(artist, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(tables, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(selection->isSelected(album));
    EXPECT_TRUE(selection->isSelected(artist)) << "a sibling joins the selection";
    EXPECT_FALSE(selection->isSelected(tables)) << "a node of another level does not";
}

// With OpenSQLE off, opening the database opens no editor. Triggering Select on a table must
// create editor number 1, copy the statement to the clipboard and put it into that editor.
TEST_F(WindowsTest, StatementGoesIntoTheFirstEditorOpeningOneWhenNeeded)
{
    SQLSettings.OpenSQLE = false;
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    ASSERT_TRUE(main->SQLEditors().isEmpty());
    ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("Genre"), db::otTable));
    main->Explorer()->SelectAction()->trigger();
    ASSERT_EQ(main->SQLEditors().size(), 1);
    Twnd_dorv_Query *editor = main->SQLEditors().first();
    EXPECT_EQ(editor->WndIdx(), 1);
    // The generated select uses CRLF line ends and quotes the schema, table and column names.
    const QString select = QStringLiteral("select\r\n\"GenreId\",\r\n\"Name\"\r\nfrom \"main\".\"Genre\";");
    EXPECT_EQ(QApplication::clipboard()->text(), select);
    main->Explorer()->DeleteAction()->trigger();
    // Statements are appended, not replacing the text: a leading newline, the select, three
    // newlines, then the delete and a final newline. bufferText staying empty shows neither
    // statement was run.
    EXPECT_EQ(editor->Editor()->text(), QStringLiteral("\n") + select + QStringLiteral("\n\n\ndelete from \"main\".\"Genre\";\n"));
    EXPECT_EQ(dm->Connection() != nullptr, true);
    EXPECT_EQ(bufferText(editor), QString()) << "the statements are not run";
}

// Numbers 1, 2 and 3 are taken first. Closing 2 saves its text as Dorvel.sql2 and frees that
// number, so the next editor gets 2 again and loads the script. The one after gets 4, since 1 and
// 3 are still used. Close All empties the area and numbering restarts at 1.
TEST_F(WindowsTest, EditorNumbersReuseTheSmallestFreeNumberAndCloseAllResets)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    Twnd_dorv_Query *first = main->SQLEditors().first();
    Twnd_dorv_Query *second = main->NewSQLEditor();
    Twnd_dorv_Query *third = main->NewSQLEditor();
    EXPECT_EQ(third->windowTitle(), QStringLiteral("SQL Editor #3"));
    run(first, QStringLiteral("select 1;")); // its caption now shows the status
    second->Editor()->setText(QStringLiteral("select 2;"));
    closeFrame(second);
    EXPECT_EQ(readFile(dataFolder() + QStringLiteral("Dorvel.sql2")), QStringLiteral("select 2;")) << "closing saves";
    Twnd_dorv_Query *again = main->NewSQLEditor();
    EXPECT_EQ(again->WndIdx(), 2);
    EXPECT_EQ(again->Editor()->text(), QStringLiteral("select 2;")) << "editor 2 loads its script";
    EXPECT_EQ(main->NewSQLEditor()->WndIdx(), 4);

    main->WindowBar()->CloseAllAction()->trigger();
    // The Close All action's work finishes through the event loop, so events are processed before
    // the editors are counted.
    QApplication::processEvents();
    EXPECT_TRUE(main->SQLEditors().isEmpty());
    EXPECT_EQ(main->NewSQLEditor()->WndIdx(), 1);
}

TEST_F(WindowsTest, HistoryIsOneWindowFoundByCaptionWithNewestEntriesFirst)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    // A second ShowHistory returns the same window, which FindChild also finds by its caption. The
    // two subwindows are the first editor and the history.
    Twnd_dorv_History *history = main->ShowHistory();
    EXPECT_EQ(main->ShowHistory(), history);
    EXPECT_EQ(main->FindChild(QLatin1String(HistoryKind), QStringLiteral("sql HISTORY")), history);
    EXPECT_EQ(main->MdiArea()->subWindowList().size(), 2);

    Twnd_dorv_Query *one = main->SQLEditors().first();
    Twnd_dorv_Query *two = main->NewSQLEditor();
    // The log is kept newest first, each statement below a header line that starts with --[ and
    // ends with its row count. The seven lines are: update header (2 rows), update, header (1
    // rows), select and "   1;" on two lines, count header, count statement. The failing select
    // from nowhere adds no entry.
    run(one, QStringLiteral("select count(*) from Artist;"));
    run(two, QStringLiteral("select\n   1;\nselect bogus from nowhere;"));
    run(one, QStringLiteral("update Genre set Name = Name where GenreId < 3;"));

    const QStringList lines = main->History().Lines();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("--[")));
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(" / 2 rows)]")));
    EXPECT_EQ(lines.at(1), QStringLiteral("update Genre set Name = Name where GenreId < 3;"));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral(" / 1 rows)]")));
    EXPECT_EQ(lines.mid(3, 2), (QStringList{QStringLiteral("select"), QStringLiteral("   1;")}));
    EXPECT_EQ(lines.at(6), QStringLiteral("select count(*) from Artist;"));
    // Dorvel.shf holds the same seven lines from its second line on, so mid(1, 7) skips the file's
    // first line.
    EXPECT_EQ(readFile(dataFolder() + QStringLiteral("Dorvel.shf")).split(QLatin1Char('\n')).mid(1, 7), lines);
    EXPECT_EQ(history->Text()->text().split(QLatin1Char('\n')), lines) << "the open window shows each entry at once";

    // answerYes is the answer to the clear question. A no keeps all seven lines; a yes empties the
    // list, the open window and the file.
    answerYes = false;
    history->Clear();
    EXPECT_EQ(main->History().Lines().size(), 7);
    answerYes = true;
    history->Clear();
    EXPECT_TRUE(main->History().Lines().isEmpty());
    EXPECT_TRUE(history->Text()->text().isEmpty());
    EXPECT_TRUE(readFile(dataFolder() + QStringLiteral("Dorvel.shf")).isEmpty());
}

// Settings changed in memory must reach Dorvel.ini when the window closes. SQLSettings is reset to
// defaults before the new window is made, which shows the values are read back from the file.
TEST_F(WindowsTest, SettingsLayoutAndRecentFilesSurviveARestart)
{
    const QString chinook = copyChinook();
    ASSERT_TRUE(main->OpenDatabaseFile(chinook));
    SQLSettings.FormatType = 1;
    SQLSettings.StopOnError = true;
    SQLSettings.OpenSQLE = false;
    main->close();
    main.reset();
    SQLSettings = TSQLSettings();

    // The file is read directly: FormatType sits under Settings, the first recent file under MRU
    // key 000, and the window size under Layout.wnd_dorv_Main.
    const TSettingsIni ini(dataFolder() + QStringLiteral("Dorvel.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("FormatType"), QString()), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("MRU"), QStringLiteral("000"), QString()), chinook);
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Layout.wnd_dorv_Main"), QStringLiteral("Width")));

    main = std::make_unique<Twnd_dorv_Main>(*dm);
    main->show();
    EXPECT_EQ(SQLSettings.FormatType, 1);
    EXPECT_TRUE(SQLSettings.StopOnError);
    EXPECT_FALSE(SQLSettings.OpenSQLE);
    EXPECT_EQ(main->MRU().Items(), QStringList{chinook});
    EXPECT_EQ(dm->Connection(), nullptr) << "closing the window closed the databases";
    ASSERT_TRUE(main->OpenRecentFile(chinook));
    // OpenSQLE came back as false, so reopening from the recent list opens no editor.
    EXPECT_TRUE(main->SQLEditors().isEmpty());
}

// A no to the compact question shows only that box. A yes adds a second question box and then the
// result, so the result is at index 2 and gives a size ending in B.
TEST_F(WindowsTest, CompactAndIntegrityCheckReportTheirOutcome)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    answerYes = false;
    main->Compact();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first(), QStringLiteral("This operation can take a while if database is big.\r\nContinue to compact [main]?"));
    answerYes = true;
    main->Compact();
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes.at(2).startsWith(QStringLiteral("Database [main] compacted: ")));
    EXPECT_TRUE(boxes.at(2).endsWith(QStringLiteral(" B.")));

    main->IntegrityCheck();
    // IntegrityCheck reports through messageTexts rather than a box: a caption naming the schema,
    // then SQLite's ok.
    EXPECT_EQ(messageTexts, (QStringList{QStringLiteral("Integrity check [main]"), QStringLiteral("ok")}));
}

// Closing an attached node detaches just that database. Closing the main node drops the
// connection, and the tree shows its placeholder root.
TEST_F(WindowsTest, CloseOfTheMainNodeClosesEverything)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    ASSERT_TRUE(main->AttachDatabaseFile(copyChinook(QStringLiteral("second.sqlite"))));
    EXPECT_EQ(dm->DatabaseCount(), 2u);
    ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("second"), db::otDatabase));
    main->CloseDatabase();
    EXPECT_EQ(dm->DatabaseCount(), 1u);
    ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("main"), db::otDatabase));
    main->CloseDatabase();
    EXPECT_EQ(dm->Connection(), nullptr);
    EXPECT_EQ(main->Explorer()->Model()->index(0, 0).data().toString(), QStringLiteral("<no database connected>"));
}

// A window of one database, as the table, view and trigger windows are.
class DatabaseWindow : public QWidget, public TDatabaseChild {};

// One table window is shown per database, plus a trigger window on database 1. Detaching the
// second database must close exactly those two windows. The third database's window stays, and its
// index 1 now names the third database because the list has shifted down.
TEST_F(WindowsTest, DetachingADatabaseClosesExactlyItsWindowsAndTheOthersFollowTheirDatabases)
{
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    ASSERT_TRUE(main->AttachDatabaseFile(copyChinook(QStringLiteral("second.sqlite"))));
    ASSERT_TRUE(main->AttachDatabaseFile(copyChinook(QStringLiteral("third.sqlite"))));
    ASSERT_EQ(dm->DatabaseCount(), 3u);
    // The factory is only called when no window of that kind and caption exists. The caption joins
    // the database and object names, as third.Album shows.
    auto create = [] { return new DatabaseWindow; };
    QPointer<QWidget> tables[3];
    for (int i = 0; i < 3; ++i)
        tables[i] = main->ShowDatabaseChild(QLatin1String(TableKind), i, QStringLiteral("Album"), 7, create);
    QPointer<QWidget> secondTrigger =
        main->ShowDatabaseChild(QLatin1String(TriggerKind), 1, QStringLiteral("stamp"), 9, create);
    // One window per caption: the same object again is the same window.
    EXPECT_EQ(main->ShowDatabaseChild(QLatin1String(TableKind), 2, QStringLiteral("ALBUM"), 7, create), tables[2]);
    EXPECT_EQ(tables[2]->windowTitle(), QStringLiteral("third.Album"));

    ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("second"), db::otDatabase));
    main->CloseDatabase();
    // Closed windows are deleted later, so deferred deletes are flushed before the QPointers are
    // tested.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();

    ASSERT_EQ(dm->DatabaseCount(), 2u);
    EXPECT_TRUE(tables[1].isNull()) << "the detached database's table window stays open";
    EXPECT_TRUE(secondTrigger.isNull()) << "the detached database's trigger window stays open";
    ASSERT_FALSE(tables[0].isNull());
    ASSERT_FALSE(tables[2].isNull()) << "the third database's window was closed with the second";
    // The windows are reached through their TDatabaseChild base to read the database index each
    // holds.
    const auto *first = dynamic_cast<TDatabaseChild *>(tables[0].data());
    const auto *third = dynamic_cast<TDatabaseChild *>(tables[2].data());
    EXPECT_EQ(first->Database(), 0);
    EXPECT_EQ(third->Database(), 1) << "the third database's window still points at its old index";
    EXPECT_EQ(dm->GetDatabase(third->Database()).Name, QStringLiteral("third"));
    // Only frames whose widget is a TDatabaseChild are counted. Editors are not, which leaves the
    // two remaining table windows.
    int databaseWindows = 0;
    for (QMdiSubWindow *frame : main->MdiArea()->subWindowList())
        databaseWindows += dynamic_cast<TDatabaseChild *>(frame->widget()) ? 1 : 0;
    EXPECT_EQ(databaseWindows, 2);

    // A script's DETACH rebuilds the list as well.
    run(main->SQLEditors().isEmpty() ? main->NewSQLEditor() : main->SQLEditors().first(),
        QStringLiteral("detach database third;"));
    // A DETACH run from a script must close the detached database's window the same way. The main
    // database's window keeps index 0.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(tables[2].isNull());
    ASSERT_FALSE(tables[0].isNull());
    EXPECT_EQ(first->Database(), 0);
}

TEST_F(WindowsTest, PreferencesCopyTheChecksAndUncheckingOneTypeUnregistersAll)
{
    // Registration runs under temporary paths for every extension first, so the dialog opens with
    // all three file types checked.
    TFileTypeRegistration registration(path(QStringLiteral("dorvel")), path(QStringLiteral("data")),
                                       path(QStringLiteral("config")));
    for (const QString &extension : TFileTypeRegistration::Extensions())
        ASSERT_TRUE(registration.Register(extension));

    TSQLSettings settings;
    Tdlg_dorv_Prefs dialog(settings, registration);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(dialog.Description(), QStringLiteral("Move cursor upon options to see item explanation"));
    EXPECT_EQ(dialog.CheckBox(QStringLiteral("cbxStopOnError"))->text(), QStringLiteral("Stop executing on error"));
    EXPECT_EQ(dialog.CheckBox(QStringLiteral("cbxFormat"))->toolTip(),
              QStringLiteral("Displays results of from data producing statements in column format."));
    ASSERT_EQ(dialog.FileTypes()->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.FileTypes()->item(i)->checkState(), Qt::Checked);

    dialog.CheckBox(QStringLiteral("cbxFormat"))->setChecked(true);
    dialog.CheckBox(QStringLiteral("cbxClearBuffer"))->setChecked(false);
    dialog.FileTypes()->item(0)->setCheckState(Qt::Unchecked);
    // ApplyTo copies the checks into settings: the Format check becomes FormatType 1, Clear Buffer
    // becomes false, and the untouched OpenSQLE stays true. ApplyFileTypes with one type unchecked
    // unregisters all types, as the fresh dialog with three unchecked rows shows.
    dialog.ApplyTo(settings);
    dialog.ApplyFileTypes(registration);
    EXPECT_EQ(settings.FormatType, 1);
    EXPECT_FALSE(settings.ClearBuffer);
    EXPECT_TRUE(settings.OpenSQLE);
    EXPECT_FALSE(registration.IsRegistered());
    Tdlg_dorv_Prefs again(settings, registration);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again.FileTypes()->item(i)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(again.CheckBox(QStringLiteral("cbxFormat"))->isChecked());
}


// Each command that ends the connection runs with a transaction open and a stub in place of the
// question box. Each must ask exactly once. The committed Genre name gives the outcome: Changed
// after commit, the original Rock after rollback or cancel.
TEST_F(WindowsTest, EveryCommandThatClosesTheDatabaseAsksAboutAnOpenTransaction)
{
    const QString other = copyChinook(QStringLiteral("other.sqlite"));
    const std::map<QString, std::function<void()>> commands{
        {QStringLiteral("Close All"), [&] { main->CloseAllDatabases(); }},
        {QStringLiteral("Close"),
         [&] {
             ASSERT_TRUE(main->Explorer()->FocusNode(QStringLiteral("main"), db::otDatabase));
             main->CloseDatabase();
         }},
        {QStringLiteral("Open"), [&] { main->OpenDatabaseFile(other); }},
        {QStringLiteral("New"), [&] { main->NewDatabaseFile(path(QStringLiteral("new.db"))); }},
        {QStringLiteral("Exit"), [&] { main->close(); }},
    };
    // A case names the command, the answer the stub gives and the Genre name expected in the file
    // afterwards.
    struct Case {
        const char *command;
        TTransactionAnswer answer;
        const char *committed;
    };
    const Case cases[] = {
        {"Close All", TTransactionAnswer::Commit, "Changed"}, {"Close All", TTransactionAnswer::Rollback, "Rock"},
        {"Close All", TTransactionAnswer::Cancel, "Rock"},    {"Close", TTransactionAnswer::Commit, "Changed"},
        {"Close", TTransactionAnswer::Cancel, "Rock"},        {"Open", TTransactionAnswer::Commit, "Changed"},
        {"Open", TTransactionAnswer::Cancel, "Rock"},         {"New", TTransactionAnswer::Rollback, "Rock"},
        {"New", TTransactionAnswer::Cancel, "Rock"},          {"Exit", TTransactionAnswer::Commit, "Changed"},
        {"Exit", TTransactionAnswer::Cancel, "Rock"},
    };
    int number = 0;
    for (const Case &c : cases) {
        const std::string label = std::string(c.command) + " / " + std::to_string(int(c.answer));
        // A new main window is made for each case, since Exit closes the previous one. Each case
        // also gets its own copy, case1.sqlite onward, so a commit in one case cannot show up in a
        // later one.
        main = std::make_unique<Twnd_dorv_Main>(*dm);
        main->show();
        const QString file = copyChinook(QStringLiteral("case%1.sqlite").arg(++number));
        ASSERT_TRUE(main->OpenDatabaseFile(file)) << label;
        run(main->SQLEditors().first(), QStringLiteral("begin; update Genre set Name = 'Changed' where GenreId = 1;"));
        main->SetControls();
        EXPECT_EQ(main->TransactionPanel(), QStringLiteral("Transaction open")) << label;
        int questions = 0;
        // Replaces the question box: counts its calls and answers with the case's choice.
        main->AskOpenTransaction = [&] {
            ++questions;
            return c.answer;
        };
        commands.at(QString::fromLatin1(c.command))();
        EXPECT_EQ(questions, 1) << label;
        EXPECT_EQ(committedGenre(file), QString::fromLatin1(c.committed)) << label;
        // After Cancel the transaction is still open, so it is rolled back here before DetachAll
        // ends the case.
        if (c.answer == TTransactionAnswer::Cancel) {
            // Nothing was closed: the database, its transaction and the window are all there.
            EXPECT_TRUE(dm->InTransaction()) << label;
            EXPECT_EQ(dm->GetDatabase(0).FileName, file) << label;
            EXPECT_TRUE(main->isVisible()) << label;
            dm->EndTransaction(false);
        } else {
            EXPECT_FALSE(dm->InTransaction()) << label;
            main->SetControls();
            EXPECT_TRUE(main->TransactionPanel().isEmpty()) << label;
        }
        dm->DetachAll();
    }
    // A stubbed question shows no box, so any box here is an unexpected message; all of them are
    // joined into the failure text.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Here the real box is shown. A timer polls the top-level widgets every 10 ms, up to 500 times. On
// the first visible QMessageBox it records the text and button labels, then clicks Roll back, or
// rejects the box when no such button exists.
TEST_F(WindowsTest, TheOpenTransactionBoxOffersCommitRollBackAndCancel)
{
    const QString file = copyChinook();
    ASSERT_TRUE(main->OpenDatabaseFile(file));
    run(main->SQLEditors().first(), QStringLiteral("begin; update Genre set Name = 'Changed' where GenreId = 1;"));
    QStringList buttons;
    QString text;
    int ticks = 0;
    QTimer driver;
    // Acts on the box while CloseAllDatabases waits in it; gives up after a while.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (++ticks > 500) {
            driver.stop();
            return;
        }
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box || !box->isVisible())
                continue;
            driver.stop();
            text = box->text();
            QPushButton *rollback = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                buttons << button->text();
                if (button->text() == QLatin1String("Roll back"))
                    rollback = qobject_cast<QPushButton *>(button);
            }
            if (rollback)
                rollback->click();
            else
                box->reject();
            return;
        }
    });
    // Started before CloseAllDatabases because that call waits inside the box's own event loop,
    // where the timer keeps firing.
    driver.start(10);
    EXPECT_TRUE(main->CloseAllDatabases());
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Commit"), QStringLiteral("Roll back")}));
    EXPECT_TRUE(text.startsWith(QStringLiteral("A transaction is open"))) << text.toStdString();
    EXPECT_EQ(dm->Connection(), nullptr);
    // Roll back let the close go on, left no connection and kept the committed name Rock.
    EXPECT_EQ(committedGenre(file), QStringLiteral("Rock"));
}

TEST_F(WindowsTest, OpeningClosingOrExitingDuringAScriptStopsItAndReleasesTheOldDatabase)
{
    enum Command { Open, CloseAll, Exit };
    for (const Command command : {Open, CloseAll, Exit}) {
        const QString tag = QString::number(int(command));
        const QString first = copyChinook(QStringLiteral("first%1.sqlite").arg(tag));
        const QString other = copyChinook(QStringLiteral("other%1.sqlite").arg(tag));
        {
            // The other file gets a Marker table, so select count(*) from Marker would succeed if
            // the script went on against the newly opened file. This connection is closed before
            // the window opens anything.
            sqlite3 *connection = nullptr;
            ASSERT_EQ(db::OpenDatabase(other, connection), SQLITE_OK);
            EXPECT_GE(db::ExecSQL(connection, QStringLiteral("create table Marker(a)")), 0);
            db::CloseDatabase(connection);
        }
        ASSERT_TRUE(main->OpenDatabaseFile(first));
        Twnd_dorv_Query *editor = main->SQLEditors().first();
        bool done = false;
        // Runs at the executor's first event processing, in the middle of the first fetch.
        QTimer::singleShot(0, editor, [&] {
            if (command == Open)
                done = main->OpenDatabaseFile(other);
            else if (command == CloseAll)
                done = main->CloseAllDatabases();
            else
                done = !main->close(); // refused now; the window closes once the script has ended
        });
        run(editor, QStringLiteral("select * from Track; select count(*) from Marker;"));
        // For Exit, done is true when close was refused while the script ran.
        EXPECT_TRUE(done) << command;
        const QString text = editor->Buffer()->text();
        EXPECT_TRUE(text.contains(QStringLiteral("Cancelled."))) << command;
        EXPECT_FALSE(text.contains(QStringLiteral("[#2"))) << "no statement runs after the database changed";
        EXPECT_FALSE(text.contains(QStringLiteral("Statement #1:"))) << text.toStdString();
        EXPECT_EQ(main->ActiveExecutions(), 0);
        // openHandles(first) is expected to be 0, so neither the window's connection nor the
        // script's statement still holds the first file.
        EXPECT_EQ(dorvel::test::openHandles(first), 0) << "the old connection went with the script's statement";
        // Only Open leaves a connection, the one to the other file.
        EXPECT_EQ(dm->Connection() != nullptr, command == Open);
        // The refused Exit completes through the event loop, so events are processed before
        // visibility is checked.
        QApplication::processEvents();
        EXPECT_EQ(main->isVisible(), command != Exit) << "Exit closes the window once the script has stopped";
        main->CloseAllDatabases();
    }
}

// An absent path from the command line or the recent list gives the same message twice and is
// never created. With a database open, opening or attaching that path fails and leaves the open
// database as it was.
TEST_F(WindowsTest, ADatabaseThatDoesNotExistIsReportedAndNeverCreated)
{
    const QString absent = path(QStringLiteral("absent.db"));
    const QString message = QStringLiteral("Cannot open the database %1: it does not exist.").arg(absent);
    main->HandleCommandLine({absent});
    EXPECT_FALSE(main->OpenRecentFile(absent));
    EXPECT_EQ(boxes, (QStringList{message, message}));
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_EQ(dm->Connection(), nullptr);

    // What is open stays open when the file to open instead is missing.
    const QString chinook = copyChinook();
    ASSERT_TRUE(main->OpenDatabaseFile(chinook));
    EXPECT_FALSE(main->OpenDatabaseFile(absent));
    EXPECT_EQ(dm->GetDatabase(0).FileName, chinook);
    EXPECT_FALSE(main->AttachDatabaseFile(absent));
    EXPECT_EQ(dm->DatabaseCount(), 1u);
    EXPECT_FALSE(QFileInfo::exists(absent));
}

TEST_F(WindowsTest, NewOnAnExistingFileGivesANewEmptyDatabase)
{
    const QString file = copyChinook(QStringLiteral("replaced.db"));
    // Owner read and write plus group read are set first. New must keep these bits, and other-read
    // must stay off.
    QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // New on an existing file leaves an empty database of size 0 in its place.
    ASSERT_TRUE(main->NewDatabaseFile(file));
    db::NameValueList tables;
    dm->GetTableNamesEx(0, tables);
    EXPECT_TRUE(tables.isEmpty()) << "the old tables are gone";
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(QFile(file).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    // New on the file that is open right now starts it afresh as well.
    run(main->SQLEditors().first(), QStringLiteral("create table t(a); insert into t values (1);"));
    // New on the file that is open right now must also empty it, with no box. The name filter
    // matches any file whose name contains replaced.db, so only the file itself may remain.
    ASSERT_TRUE(main->NewDatabaseFile(file));
    dm->GetTableNamesEx(0, tables);
    EXPECT_TRUE(tables.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("replaced.db")),
              QStringList{QStringLiteral("replaced.db")})
        << "no temporary file or journal is left behind";
}

// Editor frames must lie inside the viewport and leave no horizontal scroll bar. This holds at the
// default size and also when the stored placement is too narrow or lies beyond the area.
TEST_F(WindowsTest, ChildrenFitTheAreaAlsoWithAStoredLayoutThatDoesNot)
{
    main->resize(1000, 700);
    ASSERT_TRUE(main->OpenDatabaseFile(copyChinook()));
    QApplication::processEvents();
    QMdiArea *area = main->MdiArea();
    // maximumViewportSize is the viewport without scroll bars, the rectangle every frame must fit
    // into.
    const QRect inside(QPoint(0, 0), area->maximumViewportSize());
    const auto editorFrame = [&] { return area->subWindowList().isEmpty() ? nullptr : area->subWindowList().first(); };
    ASSERT_NE(editorFrame(), nullptr);
    EXPECT_TRUE(inside.contains(editorFrame()->geometry())) << "the first editor at the default size";
    // The area reconsiders its scroll bars on a timer of its own.
    const auto noScrollBar = [&] {
        // Waits up to 2000 ms for the scroll bar to disappear.
        return QTest::qWaitFor([&] { return !area->horizontalScrollBar()->isVisible(); }, 2000);
    };
    EXPECT_TRUE(noScrollBar());

    // A narrow strip left by Tile Vertically, and a layout from a larger screen.
    for (const QRect stored : {QRect(0, 0, 240, 400), QRect(900, 600, 1200, 900)}) {
        // The editor is closed so the next one is made afresh. The stored placement for
        // wnd_dorv_Query is then overwritten with the case's rectangle, which the new editor
        // reads.
        closeFrame(main->SQLEditors().first());
        ui::TLayoutManager(main->Storage(), QStringLiteral("wnd_dorv_Query")).WritePlacement({stored, ui::TWindowPlacement::Normal});
        main->NewSQLEditor();
        QApplication::processEvents();
        QMdiSubWindow *frame = editorFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(inside.contains(frame->geometry())) << stored.width();
        EXPECT_GE(frame->width(), frame->minimumSizeHint().width()) << "no label is cut";
        EXPECT_TRUE(noScrollBar()) << stored.width();
    }
}

// The panel text is built from host and user. The host is cut at its first dot, an empty host
// drops the @ part, and two spaces follow. The first check shows the real panel uses the same
// function.
TEST_F(WindowsTest, StatusBarNamesTheUserTheLinuxWay)
{
    EXPECT_EQ(main->UserPanel(), ui::UserPanelText(ui::HostName(), ui::UserName()));
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"vm", "root", "User: root@vm  "},
        {"build-01.example.org", "ann", "User: ann@build-01  "},
        {"", "ann", "User: ann  "},
    };
    for (const auto &[host, user, text] : cases)
        EXPECT_EQ(ui::UserPanelText(QString::fromLatin1(host), QString::fromLatin1(user)), QString::fromLatin1(text));
}

} // namespace
} // namespace dorvel::workspace::test
