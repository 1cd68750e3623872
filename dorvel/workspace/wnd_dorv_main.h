// The main window: an MDI frame with the object explorer on its left, the window bar, the
// toolbar, the menus and the status bar; it opens and closes databases, runs the maintenance
// commands and creates and finds the child windows.
#pragma once

#include "frm_dorv_object_explorer.h"
#include "open_transaction.h"
#include "sql_completion.h"
#include "workspace_host.h"

#include "layout_manager.h"
#include "layout_manager_mru.h"

#include "database_repair.h"
#include "dm_dorv_main.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QSplitter;

namespace dorvel::ui {
class TMDIButtonGroup;
}

namespace dorvel::tools {
class Twnd_dorv_Table;
}

namespace dorvel::workspace {

class TSQLHistory;
class Tfrm_dorv_ObjectExplorer;
class TStartPage;
class Twnd_dorv_History;
class Twnd_dorv_Query;

// Kinds of child windows, as the finder knows them.
inline constexpr const char *QueryKind = "Twnd_dorv_Query";
inline constexpr const char *HistoryKind = "Twnd_dorv_History";
inline constexpr const char *TableKind = "Twnd_dorv_Table";
inline constexpr const char *TriggerKind = "Twnd_dorv_Trigger";

class Twnd_dorv_Main : public QMainWindow, public TWorkspaceHost {
    Q_OBJECT
public:
    static constexpr const char *Caption = "Ostrel Dorvel";

    explicit Twnd_dorv_Main(db::Tdm_dorv_Main &dataModule, QWidget *parent = nullptr);
    ~Twnd_dorv_Main() override;

    // What the commands do once their file dialogs are accepted. True on success.
    bool OpenDatabaseFile(const QString &fileName);
    bool NewDatabaseFile(const QString &fileName);
    bool AttachDatabaseFile(const QString &fileName);
    bool OpenRecentFile(const QString &fileName);
    // The command line: the first argument names the database to open; one that does not
    // exist is reported, never created.
    void HandleCommandLine(const QStringList &arguments);

    void CloseDatabase();      // File > Close
    // File > Close All. False when nothing was closed (the open transaction's question was
    // cancelled, or its commit failed).
    bool CloseAllDatabases();

    // Asked before a command closes the connection while a transaction is open; the box with
    // Commit, Roll back and Cancel unless replaced (tests answer here).
    TTransactionQuestion AskOpenTransaction;
    void Compact();
    void IntegrityCheck();
    // Tools > Repair database...: the wizard, then the repair of the chosen file with every
    // connection on it closed first and the databases attached again afterwards.
    void RepairDatabase();
    // The repair of one file without the wizard (what RepairDatabase runs once a file is chosen).
    tools::TRepairReport RepairFile(const QString &fileName);

    Twnd_dorv_Query *NewSQLEditor();
    // The SQL editor that was active last; a new one when none is open.
    Twnd_dorv_Query *CurrentSQLEditor();
    Twnd_dorv_History *ShowHistory();
    // The first child (active one first) of a kind whose caption equals caption ignoring case;
    // with a blank caption the first of that kind.
    QWidget *FindChild(const QString &kind, const QString &caption) const;
    // Shows the existing child of that kind and caption (unless several may exist), or makes
    // one with create and gives it its caption, image and window-bar button.
    QWidget *ShowChild(const QString &kind, const QString &caption, int image, bool multiInstance,
                       const std::function<QWidget *()> &create);
    // ShowChild for a window of one object of a database (caption "alias.name", one window per
    // caption). A window that is a TDatabaseChild is told its database's index and alias.
    QWidget *ShowDatabaseChild(const QString &kind, int database, const QString &name, int image,
                               const std::function<QWidget *()> &create);
    QList<Twnd_dorv_Query *> SQLEditors() const;
    void CloseSQLWindows();
    void ClosePropWindows();
    // After the database list was rebuilt: every window of a database looks its alias up again;
    // the windows of a database that is no longer open close.
    void CheckWindows();
    void ShowObjectExplorer();
    void ShowObjectProps(int database, db::TObjectType type, const QString &name);
    // The window of a table or view, on its Indices page (indices) or its Fields page.
    void ShowTablePage(int database, db::TObjectType type, const QString &table, bool indices);

    void SetControls();
    // The status bar's Commit and Roll back: ends the open transaction (not while a script
    // runs); a refusal is shown with the engine's message. True when it ended.
    bool EndTransaction(bool commit);
    QPushButton *CommitButton() const { return FCommitButton; }
    QPushButton *RollbackButton() const { return FRollbackButton; }
    // What the main area shows while no database is open.
    TStartPage *StartPage() const { return FStartPage; }
    // Reads the window's layout and the settings (first show) / writes them with the recent files.
    void RestoreLayoutAndSettings();
    void SaveLayoutAndSettings();

    int SQLEditorCount() const { return FSQLEditorCount; }
    Tfrm_dorv_ObjectExplorer *Explorer() const { return FExplorer; }
    ui::TLayoutManagerMRU &MRU() { return FMRU; }
    TSQLHistory &History() { return *FHistory; }
    QMdiArea *MdiArea() const { return FMdiArea; }
    ui::TMDIButtonGroup *WindowBar() const { return FWindowBar; }
    ui::TLayoutManagerINIStorage &Storage() { return *FStorage; }
    QWidget *ExplorerPanel() const { return FExplorerPanel; }
    QString UserPanel() const;
    QString VersionPanel() const;
    // The third panel: the notice that a transaction is open, else empty.
    QString TransactionPanel() const;
    QAction *Action(const QString &caption) const;

    // TWorkspaceHost
    void ExecutionStarted() override;
    void ExecutionFinished() override;
    int ActiveExecutions() const override { return FSQLActiveCount; }
    void SchemaChanged() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A new table or view window whose row changes refresh the explorer's counts.
    tools::Twnd_dorv_Table *newTableWindow();
    void buildActions();
    void buildMenus();
    void rebuildRecentMenu();
    void tile(Qt::Orientation direction);
    void afterOpen(const QString &fileName, bool remember);
    // Opens (closeFirst: after closing everything) or attaches a file and shows it; an engine
    // failure is shown with its result code's text. remember: put the file on the recent list.
    bool attachAndShow(const QString &fileName, bool closeFirst, bool remember);
    // Before databases are closed: settles an open transaction, then stops running scripts
    // (their statements go with the connection). False when the command must not go on.
    bool readyToClose();
    void openSQLEditorIfWanted();
    int focusedDatabase() const;
    void rebuildExplorer();
    void refreshCompletion();
    void updateTransactionMark();
    void updateStartPage();
    void openSample();
    QString chooseFile(const QString &title, bool save, bool mustExist);
    void showPreferences();
    void showMessageText(const QString &caption, const QString &text);
    QMdiSubWindow *frameOf(const QWidget *child) const;

    db::Tdm_dorv_Main &FDataModule;
    std::unique_ptr<ui::TLayoutManagerINIStorage> FStorage;
    std::unique_ptr<ui::TLayoutManager> FLayout;
    ui::TLayoutManagerMRU FMRU{15};
    std::unique_ptr<TSQLHistory> FHistory;
    TSQLCompletion FCompletion; // the SQL editors' words, read again with the explorer
    int FSQLEditorCount = 0;
    int FSQLActiveCount = 0;
    int FChangesBefore = 0; // the connection's total changes when the first execution started
    bool FInTransactionBefore = false; // and whether a transaction was open then
    bool FShown = false;
    bool FCloseWhenStopped = false;
    bool FSaved = false;
    bool FInSetControls = false;

    QSplitter *FSplitter;
    QWidget *FExplorerPanel;
    QPointer<Tfrm_dorv_ObjectExplorer> FExplorer;
    QMdiArea *FMdiArea;
    ui::TMDIButtonGroup *FWindowBar;
    QLabel *FUserPanel, *FVersionPanel, *FThirdPanel;
    TStartPage *FStartPage = nullptr;
    QPushButton *FCommitButton = nullptr, *FRollbackButton = nullptr;
    QMenu *FFileMenu, *FWindowsMenu, *FRecentSeparatorHolder = nullptr;
    QList<QAction *> FRecentActions;
    QAction *FNew, *FOpen, *FAttach, *FClose, *FCloseAll, *FCompact, *FIntegrity, *FProperties,
        *FPreferences, *FExit, *FSQLEditor, *FQueryHistory, *FRepair, *FCascade, *FTileH, *FTileV, *FAbout;
    QAction *FRecentSeparator = nullptr;
    bool FRepairShell = false;
};

} // namespace dorvel::workspace
