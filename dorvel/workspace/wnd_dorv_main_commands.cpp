// The main window's commands: databases, maintenance and child windows.
#include "wnd_dorv_main.h"

#include "child_windows.h"
#include "database_files.h"
#include "dlg_dorv_msgbox.h"
#include "dlg_dorv_prefs.h"
#include "frm_dorv_object_explorer.h"
#include "sql_history.h"
#include "sql_settings.h"
#include "wnd_dorv_history.h"
#include "wnd_dorv_query.h"
#include "wnd_dorv_table.h"
#include "wnd_dorv_trigger.h"

#include "database_properties.h"
#include "dlg_dorv_repair.h"

#include "image_lists.h"
#include "mdi_button_group.h"
#include "message_boxes.h"

#include "sql_text.h"
#include "sqlite_api.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>

namespace dorvel::workspace {

namespace {

// The hourglass for the length of a command.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that each cursor the constructor pushes is popped by exactly one
    // destructor; the hourglass then ends on every return path of the command that holds it.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Reads the "dorvelKind" property that ShowChild stamps on every child it creates; a null child,
// or a widget that never went through ShowChild, gives an empty string, which matches none of the
// kind constants.
QString kindOf(const QWidget *child)
{
    return child ? child->property("dorvelKind").toString() : QString();
}

// -1 marks a missing file, so Compact's report still prints a number when the file cannot be found
// before or after the VACUUM.
qint64 fileSize(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.exists() ? info.size() : -1;
}

} // namespace

// Returns the first selected path, or an empty string when the dialog is cancelled or selects
// nothing. save makes it a save dialog that takes any name; otherwise mustExist decides whether a
// name that does not exist yet may be typed.
QString Twnd_dorv_Main::chooseFile(const QString &title, bool save, bool mustExist)
{
    QFileDialog dialog(this, title);
    dialog.setNameFilters({QStringLiteral("All files (*)"), QStringLiteral("SQLite databases (*.db *.db3 *.sqlite)")});
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

// The recent menu is rebuilt only when Add reports a change. SetControls runs last so the actions
// see the explorer and any editor opened just before.
void Twnd_dorv_Main::afterOpen(const QString &fileName, bool remember)
{
    if (remember && FMRU.Add(fileName))
        rebuildRecentMenu();
    ShowObjectExplorer();
    openSQLEditorIfWanted();
    SetControls();
}

void Twnd_dorv_Main::openSQLEditorIfWanted()
{
    // An editor is opened only when the setting asks for one and none is open, so opening or
    // attaching again does not stack up empty editors.
    if (SQLSettings.OpenSQLE && SQLEditors().isEmpty())
        NewSQLEditor();
}

bool Twnd_dorv_Main::readyToClose()
{
    QString error;
    // An empty error with a false result is the user's Cancel, which needs no box; a non-empty
    // error is a failed commit or rollback.
    if (!SettleOpenTransaction(FDataModule, AskOpenTransaction, error)) {
        if (!error.isEmpty())
            ui::ErrorBox(error);
        return false;
    }
    // A script that is running would go on with the next statement on whatever connection is
    // open by then: it ends after the current row or statement, and its prepared statement
    // keeps the old connection alive until it lets go of it.
    for (Twnd_dorv_Query *editor : SQLEditors())
        if (editor->Executing())
            editor->Stop();
    return true;
}

bool Twnd_dorv_Main::attachAndShow(const QString &fileName, bool closeFirst, bool remember)
{
    // Opening never creates a file; New... does.
    if (const QString missing = MissingDatabaseText(fileName); !missing.isEmpty()) {
        ui::ErrorBox(missing);
        return false;
    }
    // A file that cannot be read as a database leaves the open one open.
    if (closeFirst && FDataModule.Connection()) {
        // This check matters only when an open database would be closed for the new one; with
        // nothing open, AttachDatabase below reports the failure itself.
        if (const QString unreadable = UnreadableDatabaseText(fileName); !unreadable.isEmpty()) {
            ui::ErrorBox(unreadable);
            return false;
        }
    }
    // CloseAllDatabases can be refused at the open-transaction question, and then nothing is
    // opened.
    if (closeFirst && !CloseAllDatabases())
        return false;
    WaitCursor wait;
    const int result = FDataModule.AttachDatabase(fileName);
    // Runs before the result is tested, so the child windows match the database list in both
    // outcomes.
    CheckWindows();
    if (result != 0) {
        // The explorer is rebuilt on failure because closeFirst may already have emptied the list
        // it shows.
        rebuildExplorer();
        ui::ErrorBox(db::ResultCodeText(result));
        return false;
    }
    afterOpen(fileName, remember);
    return true;
}

bool Twnd_dorv_Main::OpenDatabaseFile(const QString &fileName)
{
    return attachAndShow(fileName, true, true);
}

bool Twnd_dorv_Main::NewDatabaseFile(const QString &fileName)
{
    // Everything is closed before the file is replaced, so no connection of ours still holds the
    // file that ReplaceWithEmptyDatabase overwrites.
    if (!CloseAllDatabases())
        return false;
    WaitCursor wait;
    // The file dialog asked before it offered an existing file: that file is replaced by a new
    // empty database, not opened as it is.
    QString replaceError;
    if (!ReplaceWithEmptyDatabase(fileName, replaceError)) {
        rebuildExplorer();
        ui::ErrorBox(replaceError);
        return false;
    }
    const int result = FDataModule.AttachDatabase(fileName);
    CheckWindows();
    if (result != 0) {
        QString message;
        // The engine's own message is preferred; it is asked only when a connection exists and the
        // loaded library provides sqlite3_errmsg.
        if (const sqlite3 *connection = FDataModule.Connection(); connection && db::SQLite().sqlite3_errmsg)
            message = db::EngineText(db::SQLite().sqlite3_errmsg(const_cast<sqlite3 *>(connection)));
        // The connection is closed again when the file is no database: the code's text then.
        if (message.isEmpty())
            message = db::ResultCodeText(result);
        rebuildExplorer();
        ui::ErrorBox(message);
        return false;
    }
    afterOpen(fileName, true);
    return true;
}

bool Twnd_dorv_Main::AttachDatabaseFile(const QString &fileName)
{
    // Attaching needs an open main database; without one this returns false and shows nothing.
    return FDataModule.Connection() && attachAndShow(fileName, false, true);
}

bool Twnd_dorv_Main::OpenRecentFile(const QString &fileName)
{
    // Closes and opens like OpenDatabaseFile, but does not add the file to the recent list again.
    return attachAndShow(fileName, true, false);
}

void Twnd_dorv_Main::HandleCommandLine(const QStringList &arguments)
{
    // Only the first argument is used; a missing or empty one opens nothing.
    if (arguments.isEmpty() || arguments.first().isEmpty()) {
        // A first start has nothing to reopen: the sample database is offered instead.
        if (FMRU.Items().isEmpty()) {
            // An empty path means no sample copy was made, and then the recent list is left alone.
            const QString sample = SampleDatabaseCopy(QCoreApplication::applicationDirPath(), FDataModule.dataFolder());
            if (!sample.isEmpty() && FMRU.Add(sample))
                rebuildRecentMenu();
        }
        return;
    }
    // A name that opens nothing is said so, instead of an empty window without a word.
    attachAndShow(arguments.first(), true, true);
}

// Falls back to index 0, the main database, when there is no explorer, no focused node, or a
// focused node with a negative DBIndex.
int Twnd_dorv_Main::focusedDatabase() const
{
    if (FExplorer) {
        if (const TExplorerNode *node = FExplorer->FocusedNode(); node && node->DBIndex >= 0)
            return node->DBIndex;
    }
    return 0;
}

// Every editor shares the one FCompletion and is handed the pointer again, including an editor
// that never received it.
void Twnd_dorv_Main::refreshCompletion()
{
    // The editors complete the names of the schema as it is now.
    try {
        FCompletion.Refresh(FDataModule);
    } catch (...) {
        // Names that cannot be read are not offered; keywords and functions stay.
    }
    for (Twnd_dorv_Query *editor : SQLEditors())
        editor->SetCompletion(&FCompletion);
}

void Twnd_dorv_Main::rebuildExplorer()
{
    // Completion and start page are updated first, so they follow the database list even when no
    // explorer exists.
    refreshCompletion();
    updateStartPage();
    if (!FExplorer)
        return;
    try {
        FExplorer->Initialize();
    } catch (...) {
        // A rebuild that fails leaves the tree as it got; the command itself is done.
    }
}

void Twnd_dorv_Main::CloseDatabase()
{
    const TExplorerNode *node = FExplorer ? FExplorer->FocusedNode() : nullptr;
    // With no database node focused, File > Close acts as Close All.
    if (!node || node->DBIndex < 0) {
        CloseAllDatabases();
        return;
    }
    if (!readyToClose())
        return;
    const int database = node->DBIndex;
    // Index 0 is the main database, whose closing closes every attached one too (see RepairFile),
    // so every table and trigger window goes first; for any other index CheckWindows below closes
    // only that database's windows.
    if (database == 0)
        ClosePropWindows();
    FDataModule.DetachDatabase(database);
    CheckWindows();
    rebuildExplorer();
    SetControls();
}

bool Twnd_dorv_Main::CloseAllDatabases()
{
    if (!readyToClose())
        return false;
    ClosePropWindows();
    FDataModule.DetachAll();
    CheckWindows();
    rebuildExplorer();
    SetControls();
    return true;
}

void Twnd_dorv_Main::Compact()
{
    if (!FDataModule.Connection())
        return;
    const db::TDatabase database = FDataModule.GetDatabase(focusedDatabase());
    // The name in the question and the VACUUM is the focused database's alias, so an attached
    // database can be compacted alone.
    if (!ui::ConfirmBox(QStringLiteral("This operation can take a while if database is big.\r\nContinue to compact [%1]?")
                            .arg(database.Name)))
        return;
    WaitCursor wait;
    // Measured before the VACUUM so the box can compare; e.g. a file of 1048576 bytes shrunk to
    // 65536 reads "1,048,576 B -> 65,536 B" in an English locale.
    const qint64 before = fileSize(database.FileName);
    ClosePropWindows();
    // The alias is quoted with QuoteIdentifier, so a name with spaces or quotes still forms one
    // identifier in the statement.
    const int result = db::ExecSQL(FDataModule.Connection(), QStringLiteral("VACUUM %1;").arg(db::QuoteIdentifier(database.Name)));
    if (result < 0) {
        // A failed VACUUM is reported as such, never as a compaction.
        ui::ErrorBox(db::LastErrorText());
        return;
    }
    const qint64 after = fileSize(database.FileName);
    const QLocale locale = QLocale::system();
    ui::InfoBox(QStringLiteral("Database [%1] compacted: %2 B -> %3 B.")
                    .arg(database.Name, locale.toString(before), locale.toString(after)));
}

void Twnd_dorv_Main::IntegrityCheck()
{
    if (!FDataModule.Connection())
        return;
    const db::TDatabase database = FDataModule.GetDatabase(focusedDatabase());
    if (!ui::ConfirmBox(QStringLiteral("This operation can take a while if database is big.\r\nContinue to check [%1]?")
                            .arg(database.Name)))
        return;
    QStringList lines;
    {
        // The inner block ends the hourglass before the result window is shown.
        WaitCursor wait;
        lines = db::IntegrityCheck(FDataModule.Connection(), database.Name);
    }
    ShowMessageText(QStringLiteral("Integrity check [%1]").arg(database.Name), lines.join(QStringLiteral("\n")), this);
}

void Twnd_dorv_Main::RepairDatabase()
{
    bool mode = false;
    QString text;
    // mode and text come back from the wizard: with mode false, text holds the index of an open
    // database; with mode true, text is the file's path.
    if (!tools::ShowRepairWizard(FDataModule, this, mode, text))
        return;
    QString fileName = text;
    if (!mode) {
        const int index = text.toInt();
        // An index outside the open databases ends the command without a message.
        if (index < 0 || index >= int(FDataModule.DatabaseCount()))
            return;
        fileName = FDataModule.GetDatabase(index).FileName;
    }
    const tools::TRepairReport report = RepairFile(fileName);
    // Both a repaired file and one found intact count as success; every other report is shown as
    // an error.
    if (report.Repaired || report.Intact)
        ui::InfoBox(report.Message());
    else
        ui::ErrorBox(report.Message());
}

tools::TRepairReport Twnd_dorv_Main::RepairFile(const QString &fileName)
{
    // Every connection of ours on the file goes first: the engine's locks of this process are
    // invisible to the repair's check, and the file is replaced underneath. A chosen file that
    // is open here counts as attached, whichever way it was chosen.
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    int attached = -1;
    for (unsigned index = 0; index < FDataModule.DatabaseCount(); ++index) {
        if (!canonical.isEmpty() && QFileInfo(FDataModule.GetDatabase(int(index)).FileName).canonicalFilePath() == canonical)
            attached = int(index);
    }
    // A running script holds its statement, and with it the connection and the engine's locks
    // of this process, until it returns: only an idle connection can let go of the file.
    if (attached >= 0 && FSQLActiveCount > 0) {
        tools::TRepairReport report;
        report.Cause = QStringLiteral("a script is running on the database; stop it and try again.");
        return report;
    }
    // Closing the main database closes them all: they are all attached again afterwards.
    QStringList reattach;
    if (attached == 0) {
        // Only closing the main database settles an open transaction and stops scripts first;
        // detaching one attached database below skips readyToClose.
        if (!readyToClose()) {
            tools::TRepairReport report;
            report.Cause = QStringLiteral("the database is still in use.");
            return report;
        }
        // Every file name is recorded in list order before DetachAll, so the main file comes first
        // and is attached first again afterwards.
        for (unsigned index = 0; index < FDataModule.DatabaseCount(); ++index)
            reattach << FDataModule.GetDatabase(int(index)).FileName;
        ClosePropWindows();
        FDataModule.DetachAll();
    } else if (attached > 0) {
        reattach << FDataModule.GetDatabase(attached).FileName;
        // On a failed detach the repair does not run; the explorer is rebuilt and the report
        // carries the result code's text.
        const int result = FDataModule.DetachDatabase(attached);
        if (result != 0) {
            rebuildExplorer();
            tools::TRepairReport report;
            report.Cause = QStringLiteral("the database could not be detached (%1).").arg(db::ResultCodeText(result));
            return report;
        }
    }
    // Windows, explorer and actions are brought in line with the shortened list before the
    // repair's progress runs.
    CheckWindows();
    rebuildExplorer();
    SetControls();

    const tools::TRepairReport report = tools::RunRepairWithProgress(fileName, this);

    // The rebuilt file, or on failure the untouched one, is attached again under its name.
    for (const QString &file : std::as_const(reattach))
        FDataModule.AttachDatabase(file);
    // The explorer is shown again only when something was closed for the repair.
    if (!reattach.isEmpty())
        ShowObjectExplorer();
    CheckWindows();
    rebuildExplorer();
    SetControls();
    return report;
}

QMdiSubWindow *Twnd_dorv_Main::frameOf(const QWidget *child) const
{
    // A linear search of every frame; nullptr when the widget is not the content of any MDI frame.
    for (QMdiSubWindow *frame : FMdiArea->subWindowList())
        if (frame->widget() == child)
            return frame;
    return nullptr;
}

QWidget *Twnd_dorv_Main::FindChild(const QString &kind, const QString &caption) const
{
    QList<QMdiSubWindow *> frames = FMdiArea->subWindowList(QMdiArea::StackingOrder);
    // StackingOrder lists the topmost window last; reversing puts the active one first, which
    // decides which of several equal captions wins.
    std::reverse(frames.begin(), frames.end()); // the active (topmost) one first
    QList<TChildEntry> entries;
    QList<QWidget *> widgets;
    // entries and widgets are filled in step, and frames without a widget are skipped in both, so
    // the index FindChildIndex returns is also valid in widgets.
    for (QMdiSubWindow *frame : frames) {
        if (!frame->widget())
            continue;
        entries.append({kindOf(frame->widget()), frame->widget()->windowTitle()});
        widgets.append(frame->widget());
    }
    const int found = FindChildIndex(entries, kind, caption);
    return found >= 0 ? widgets.at(found) : nullptr;
}

QWidget *Twnd_dorv_Main::ShowChild(const QString &kind, const QString &caption, int image, bool multiInstance,
                                   const std::function<QWidget *()> &create)
{
    // With multiInstance no lookup is made, so the same kind and caption can exist several times
    // (SQL editors use this).
    if (!multiInstance) {
        if (QWidget *existing = FindChild(kind, caption)) {
            if (QMdiSubWindow *frame = frameOf(existing)) {
                if (frame->isMinimized())
                    frame->showNormal();
                FMdiArea->setActiveSubWindow(frame);
            }
            return existing;
        }
    }
    // create must return a widget; its result is used without a null check.
    QWidget *child = create();
    child->setProperty("dorvelKind", kind);
    child->setWindowTitle(caption);
    child->setWindowIcon(ui::WindowBarImage(image));
    QMdiSubWindow *frame = FMdiArea->addSubWindow(child);
    // Closing the frame deletes it with its child; close() elsewhere in this file depends on this
    // to remove windows.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowIcon(ui::WindowBarImage(image));
    // A comfortable first size; a stored layout replaces it when the child is first shown.
    frame->resize(QSize(760, 500).boundedTo(FMdiArea->size().expandedTo(QSize(320, 240))));
    FWindowBar->AddButton(frame, ui::WindowBarImage(image));
    // Only these four window types receive their frame; other children are shown without
    // AttachFrame.
    if (auto *query = qobject_cast<Twnd_dorv_Query *>(child))
        query->AttachFrame(frame);
    else if (auto *history = qobject_cast<Twnd_dorv_History *>(child))
        history->AttachFrame(frame);
    else if (auto *table = qobject_cast<tools::Twnd_dorv_Table *>(child))
        table->AttachFrame(frame);
    else if (auto *trigger = qobject_cast<tools::Twnd_dorv_Trigger *>(child))
        trigger->AttachFrame(frame);
    frame->show();
    FMdiArea->setActiveSubWindow(frame);
    return child;
}

QWidget *Twnd_dorv_Main::ShowDatabaseChild(const QString &kind, int database, const QString &name, int image,
                                           const std::function<QWidget *()> &create)
{
    // The alias is read when the window is shown; an existing window with the same caption is
    // reused and still told its index and alias.
    const QString alias = FDataModule.GetDatabase(database).Name;
    QWidget *child = ShowChild(kind, ObjectWindowCaption(alias, name), image, false, create);
    if (auto *databaseChild = dynamic_cast<TDatabaseChild *>(child))
        databaseChild->SetDatabase(database, alias);
    return child;
}

QList<Twnd_dorv_Query *> Twnd_dorv_Main::SQLEditors() const
{
    QList<Twnd_dorv_Query *> editors;
    // The default order of subWindowList is creation order, so the first entry is the oldest
    // editor.
    for (QMdiSubWindow *frame : FMdiArea->subWindowList())
        if (auto *editor = qobject_cast<Twnd_dorv_Query *>(frame->widget()))
            editors.append(editor);
    return editors;
}

Twnd_dorv_Query *Twnd_dorv_Main::NewSQLEditor()
{
    QList<int> numbers;
    for (const Twnd_dorv_Query *editor : SQLEditors())
        numbers.append(editor->WndIdx());
    // The numbers in use and the running count go to NextSQLEditorNumber; FSQLEditorCount only
    // grows, never drops when editors close.
    const int number = NextSQLEditorNumber(numbers, FSQLEditorCount);
    if (number > FSQLEditorCount)
        FSQLEditorCount = number;
    // static_cast holds because create always returns a Twnd_dorv_Query and multiInstance forces a
    // new window.
    auto *editor = static_cast<Twnd_dorv_Query *>(ShowChild(QLatin1String(QueryKind), SQLEditorCaption(number), 5, true, [this] {
        return new Twnd_dorv_Query(FDataModule, *FHistory, this, FStorage.get());
    }));
    editor->SetWndIdx(number);
    editor->SetCompletion(&FCompletion);
    return editor;
}

Twnd_dorv_Query *Twnd_dorv_Main::CurrentSQLEditor()
{
    const QList<QMdiSubWindow *> frames = FMdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    // ActivationHistoryOrder lists the most recently activated window last, so walking backwards
    // finds the editor used most recently.
    for (auto frame = frames.crbegin(); frame != frames.crend(); ++frame)
        if (auto *editor = qobject_cast<Twnd_dorv_Query *>((*frame)->widget()))
            return editor;
    return NewSQLEditor();
}

Twnd_dorv_History *Twnd_dorv_Main::ShowHistory()
{
    return static_cast<Twnd_dorv_History *>(ShowChild(QLatin1String(HistoryKind), QStringLiteral("SQL History"), 6, false,
                                                      [this] {
                                                          auto *window = new Twnd_dorv_History(*FHistory, FStorage.get());
                                                          connect(window, &Twnd_dorv_History::statementRequested, this,
                                                                  [this](const QString &text) { CurrentSQLEditor()->AppendStatement(text); });
                                                          return window;
                                                      }));
}

void Twnd_dorv_Main::CloseSQLWindows()
{
    for (Twnd_dorv_Query *editor : SQLEditors())
        if (QMdiSubWindow *frame = frameOf(editor))
            frame->close();
}

void Twnd_dorv_Main::ClosePropWindows()
{
    for (QMdiSubWindow *frame : FMdiArea->subWindowList())
        if (kindOf(frame->widget()) == QLatin1String(TableKind) || kindOf(frame->widget()) == QLatin1String(TriggerKind))
            frame->close();
}

void Twnd_dorv_Main::CheckWindows()
{
    // By alias, not by index: detaching a database in the middle of the list moves the ones
    // after it down, and a window kept by index would then show its neighbour's database.
    for (QMdiSubWindow *frame : FMdiArea->subWindowList()) {
        // Children that are not a TDatabaseChild belong to no database and are left alone.
        auto *child = dynamic_cast<TDatabaseChild *>(frame->widget());
        if (!child)
            continue;
        const int index = FDataModule.IndexOfDatabase(child->DatabaseAlias());
        if (index < 0)
            frame->close();
        else
            child->SetDatabase(index, child->DatabaseAlias());
    }
}

void Twnd_dorv_Main::ShowObjectExplorer()
{
    // FExplorer is a QPointer: once the explorer is destroyed it reads null, and the next call
    // builds a new one.
    if (!FExplorer) {
        // This path skips rebuildExplorer, so the completion is refreshed here before the first
        // explorer exists.
        refreshCompletion();
        FExplorer = new Tfrm_dorv_ObjectExplorer(FDataModule, FExplorerPanel);
        FExplorerPanel->layout()->addWidget(FExplorer);
        connect(FExplorer, &Tfrm_dorv_ObjectExplorer::propertiesRequested, this,
                [this](int database, int type, const QString &name) {
                    ShowObjectProps(database, db::TObjectType(type), name);
                });
        connect(FExplorer, &Tfrm_dorv_ObjectExplorer::tablePageRequested, this,
                [this](int database, int type, const QString &table, bool indices) {
                    ShowTablePage(database, db::TObjectType(type), table, indices);
                });
        connect(FExplorer, &Tfrm_dorv_ObjectExplorer::detachRequested, this, &Twnd_dorv_Main::CloseDatabase);
        connect(FExplorer, &Tfrm_dorv_ObjectExplorer::statementRequested, this, [this](const QString &text) {
            QList<Twnd_dorv_Query *> editors = SQLEditors();
            // Unlike the history window, the explorer's statements go to the first editor in
            // creation order, not the one used last.
            Twnd_dorv_Query *editor = editors.isEmpty() ? NewSQLEditor() : editors.first();
            editor->AppendStatement(text);
        });
    } else {
        rebuildExplorer();
    }
    // Sizes are set only when the panel becomes visible, so a split the user dragged is not reset
    // on later calls.
    if (!FExplorerPanel->isVisible()) {
        FExplorerPanel->show();
        const int width = FLayout->Value(QStringLiteral("ExplorerWidth"));
        // The handle between the two takes its share of the splitter's width.
        const int total = qMax(FSplitter->width() - FSplitter->handleWidth(), width + 200);
        FSplitter->setSizes({width, total - width});
    }
}

void Twnd_dorv_Main::ShowObjectProps(int database, db::TObjectType type, const QString &name)
{
    // Each branch needs an open connection; other object types, or no connection, do nothing.
    if (type == db::otDatabase && FDataModule.Connection()) {
        tools::ShowDatabaseProperties(FDataModule, database, this);
    } else if ((type == db::otTable || type == db::otView) && FDataModule.Connection()) {
        auto *window = qobject_cast<tools::Twnd_dorv_Table *>(ShowDatabaseChild(
            QLatin1String(TableKind), database, name, type == db::otTable ? 7 : 8,
            [this] { return newTableWindow(); }));
        // RefreshData runs after ShowDatabaseChild, so a reused window also reloads the requested
        // object.
        if (window)
            window->RefreshData(database, type, name);
    } else if (type == db::otTrigger && FDataModule.Connection()) {
        auto *window = qobject_cast<tools::Twnd_dorv_Trigger *>(
            ShowDatabaseChild(QLatin1String(TriggerKind), database, name, 9,
                              [this] { return new tools::Twnd_dorv_Trigger(FDataModule, FStorage.get()); }));
        if (window) {
            // The trigger window opens maximized.
            if (QMdiSubWindow *frame = frameOf(window))
                frame->showMaximized();
            window->RefreshData(database, type, name);
        }
    }
}

tools::Twnd_dorv_Table *Twnd_dorv_Main::newTableWindow()
{
    auto *window = new tools::Twnd_dorv_Table(FDataModule, FStorage.get());
    // Rows deleted, inserted or imported there (and what triggers did) change the counts.
    connect(window, &tools::Twnd_dorv_Table::RowsChanged, this, [this] {
        if (FExplorer)
            FExplorer->RefreshCounts();
    });
    return window;
}

void Twnd_dorv_Main::ShowTablePage(int database, db::TObjectType type, const QString &table, bool indices)
{
    // Only tables and views have these pages; other types and a closed connection return at once.
    if ((type != db::otTable && type != db::otView) || !FDataModule.Connection())
        return;
    auto *window = qobject_cast<tools::Twnd_dorv_Table *>(ShowDatabaseChild(
        QLatin1String(TableKind), database, table, type == db::otTable ? 7 : 8,
        [this] { return newTableWindow(); }));
    if (!window)
        return;
    window->RefreshData(database, type, table);
    // The page is chosen after RefreshData, so the reload does not leave a different page
    // selected.
    window->Pages()->setCurrentIndex(indices ? tools::Twnd_dorv_Table::pgIndices : tools::Twnd_dorv_Table::pgFields);
}

void Twnd_dorv_Main::SchemaChanged()
{
    // The explorer and completion are rebuilt first; CheckWindows then closes the windows of
    // databases that are gone and re-indexes the rest.
    rebuildExplorer();
    CheckWindows();
}

void Twnd_dorv_Main::showPreferences()
{
    // Layout and settings are written only when ShowPreferences returns true.
    if (ShowPreferences(SQLSettings, this))
        SaveLayoutAndSettings();
}

} // namespace dorvel::workspace
