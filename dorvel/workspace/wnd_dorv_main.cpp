// The main window: construction, actions, menus, layout and the idle-time controls.
#include "wnd_dorv_main.h"

#include "database_files.h"
#include "frm_dorv_object_explorer.h"
#include "start_page.h"
#include "sql_history.h"
#include "sql_settings.h"
#include "wnd_dorv_history.h"
#include "wnd_dorv_query.h"

#include "about_box.h"
#include "database_repair.h"
#include "image_lists.h"
#include "lm_form.h"
#include "mdi_button_group.h"
#include "message_boxes.h"
#include "system_names.h"
#include "toolbar_icons.h"

#include "settings_ini.h"
#include "sqlite_api.h"
#include "sqlite_library.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvel::workspace {

namespace {

// The question about an open transaction: Commit, Roll back or Cancel (also Esc).
TTransactionAnswer askOpenTransactionBox(QWidget *owner)
{
    // The box goes over the active window when one exists, such as a dialog that is open, and
    // otherwise over owner.
    QMessageBox box(QMessageBox::Question, QLatin1String(OpenTransactionCaption),
                    QLatin1String(OpenTransactionQuestion), QMessageBox::NoButton,
                    QApplication::activeWindow() ? QApplication::activeWindow() : owner);
    QPushButton *commit = box.addButton(QLatin1String(CommitCaption), QMessageBox::AcceptRole);
    QPushButton *rollback = box.addButton(QLatin1String(RollbackCaption), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QLatin1String(CancelCaption), QMessageBox::RejectRole);
    box.setDefaultButton(commit);
    // Escape picks Cancel, and any other way to close the box that is not Commit or Roll back also
    // gives Cancel.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == commit)
        return TTransactionAnswer::Commit;
    if (box.clickedButton() == rollback)
        return TTransactionAnswer::Rollback;
    return TTransactionAnswer::Cancel;
}

} // namespace

Twnd_dorv_Main::Twnd_dorv_Main(db::Tdm_dorv_Main &dataModule, QWidget *parent)
    : QMainWindow(parent), FDataModule(dataModule),
      FStorage(std::make_unique<ui::TLayoutManagerINIStorage>(dataModule.dataFolder() + QLatin1String(SettingsFileName))),
      FLayout(std::make_unique<ui::TLayoutManager>(*FStorage, QStringLiteral("wnd_dorv_Main"))),
      FHistory(std::make_unique<TSQLHistory>(dataModule))
{
    setObjectName(QStringLiteral("wnd_dorv_Main"));
    // Registers this window with ui::SetBoxOwner before any box can be shown.
    ui::SetBoxOwner(this);
    // The open-transaction question goes through this hook, which by default shows the box above.
    AskOpenTransaction = [this] { return askOpenTransactionBox(this); };
    // Registers 262 as the default width; RestoreValues reads the stored width in place of it once
    // the window is first shown.
    FLayout->RegisterValue(QStringLiteral("ExplorerWidth"), 262);

    FMdiArea = new QMdiArea(this);
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FWindowBar = new ui::TMDIButtonGroup(FMdiArea, this);
    // Below the child windows, over the whole area, while no database is open.
    FStartPage = new TStartPage(FMdiArea->viewport());
    FStartPage->lower();
    // The viewport's resize events reach eventFilter, which keeps the start page the size of the
    // area.
    FMdiArea->viewport()->installEventFilter(this);
    connect(FStartPage, &TStartPage::recentChosen, this, [this](const QString &file) {
        // An empty path chosen on the start page is ignored.
        if (!file.isEmpty())
            OpenRecentFile(file);
    });
    // The start page fires the same actions as the menus, so it opens and creates files the same
    // way.
    connect(FStartPage, &TStartPage::openRequested, this, [this] { FOpen->trigger(); });
    connect(FStartPage, &TStartPage::newRequested, this, [this] { FNew->trigger(); });
    connect(FStartPage, &TStartPage::sampleRequested, this, &Twnd_dorv_Main::openSample);
    connect(FWindowBar, &ui::TMDIButtonGroup::allClosed, this, [this] {
        // Close All of the window bar: numbering starts again at 1.
        if (SQLEditors().isEmpty()) {
            // Both the editor count and the running-script count are reset, but only when no SQL
            // editor is left.
            FSQLEditorCount = 0;
            FSQLActiveCount = 0;
        }
    });

    FExplorerPanel = new QWidget(this);
    auto *panelLayout = new QVBoxLayout(FExplorerPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    auto *header = new QWidget(FExplorerPanel);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 2, 2, 2);
    auto *title = new QLabel(QStringLiteral("Object Explorer"), header);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *collapse = new QToolButton(header);
    collapse->setText(QStringLiteral("\u00ab"));
    collapse->setAutoRaise(true);
    collapse->setToolTip(QStringLiteral("Collapse"));
    headerLayout->addWidget(title, 1);
    headerLayout->addWidget(collapse);
    panelLayout->addWidget(header);
    // Toggles the explorer: a width above 0 collapses to 0, for example {262, 738} becomes {0,
    // 1000}; a collapsed panel gets the stored ExplorerWidth back, and the MDI area takes what is
    // left.
    connect(collapse, &QToolButton::clicked, this, [this] {
        const QList<int> sizes = FSplitter->sizes();
        FSplitter->setSizes({sizes.at(0) > 0 ? 0 : FLayout->Value(QStringLiteral("ExplorerWidth")),
                             sizes.at(0) + sizes.at(1)});
    });

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->addWidget(FExplorerPanel);
    FSplitter->addWidget(FMdiArea);
    // On a resize the extra width goes to the MDI area; the explorer keeps its width.
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setCollapsible(0, true);
    FExplorerPanel->hide();

    auto *central = new QWidget(this);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(FWindowBar);
    centralLayout->addWidget(FSplitter, 1);
    setCentralWidget(central);

    // The menus add the action members, so the actions are built first.
    buildActions();
    buildMenus();

    FUserPanel = new QLabel(ui::UserPanelText(ui::HostName(), ui::UserName()), this);
    // When the library gives no version function, the panel shows "SQLite" followed by an empty
    // version.
    FVersionPanel = new QLabel(QStringLiteral("SQLite %1").arg(
                                   db::SQLite().sqlite3_libversion ? QString::fromUtf8(db::SQLite().sqlite3_libversion()) : QString()),
                               this);
    FThirdPanel = new QLabel(this);
    FUserPanel->setMinimumWidth(150);
    FUserPanel->setAlignment(Qt::AlignCenter);
    FVersionPanel->setFixedWidth(100);
    FVersionPanel->setAlignment(Qt::AlignCenter);
    FThirdPanel->setMinimumWidth(50);
    statusBar()->addWidget(FUserPanel);
    statusBar()->addWidget(FVersionPanel);
    statusBar()->addWidget(FThirdPanel, 1);
    // Beside the mark of an open transaction: end it without a script.
    FCommitButton = new QPushButton(QStringLiteral("Commit"), this);
    FRollbackButton = new QPushButton(QStringLiteral("Roll back"), this);
    for (QPushButton *button : {FCommitButton, FRollbackButton}) {
        button->setFlat(true);
        // Hidden until updateTransactionMark finds an open transaction.
        button->setVisible(false);
        statusBar()->addWidget(button);
    }
    connect(FCommitButton, &QPushButton::clicked, this, [this] { EndTransaction(true); });
    connect(FRollbackButton, &QPushButton::clicked, this, [this] { EndTransaction(false); });

    // The caption is the whole title: an application display name would be appended to every
    // title by the desktop, and a maximized child's title already begins with the caption.
    setWindowTitle(QLatin1String(Caption));
    resize(1000, 700);
    // Centred on the primary screen when there is one; otherwise the window stays where Qt puts
    // it.
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The recent files are loaded before the File menu and the start page are filled from them.
    FMRU.Load(FStorage->Ini());
    rebuildRecentMenu();

    FHistory->OnEntryAdded = [this](const QStringList &entry) {
        // Without an open history window the entry exists only in the history.
        if (auto *history = qobject_cast<Twnd_dorv_History *>(FindChild(QLatin1String(HistoryKind), QString())))
            history->EntryAdded(entry);
    };

    // Idle processing: the enabled states follow whenever the event loop runs dry.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Twnd_dorv_Main::SetControls);
    // Sets the states once at once, before the event loop has run.
    SetControls();
}

Twnd_dorv_Main::~Twnd_dorv_Main()
{
    // The callback captures this and the history outlives this body, so it is cleared first.
    FHistory->OnEntryAdded = nullptr;
    // Saves here only when closeEvent did not already save.
    if (!FSaved)
        SaveLayoutAndSettings();
}

void Twnd_dorv_Main::buildActions()
{
    // Each action is added to the window, so its shortcut works in the whole window and
    // Action(caption) can find it.
    auto action = [this](const QString &caption, const QString &hint, const QKeySequence &key = QKeySequence()) {
        auto *created = new QAction(caption, this);
        created->setStatusTip(hint);
        created->setToolTip(hint);
        if (!key.isEmpty())
            created->setShortcut(key);
        addAction(created);
        return created;
    };
    FNew = action(QStringLiteral("New..."), QStringLiteral("Create new database"), QKeySequence(Qt::CTRL | Qt::Key_N));
    FOpen = action(QStringLiteral("&Open..."), QStringLiteral("Opens an existing database"), QKeySequence(Qt::CTRL | Qt::Key_O));
    FAttach = action(QStringLiteral("Attach..."), QStringLiteral("Attach database"));
    FClose = action(QStringLiteral("Close"), QStringLiteral("Close"));
    FCloseAll = action(QStringLiteral("Close All"), QStringLiteral("Close all databases"));
    FCompact = action(QStringLiteral("Compact"), QStringLiteral("Compact"));
    FIntegrity = action(QStringLiteral("Integrity check"), QStringLiteral("Integrity check"));
    FProperties = action(QStringLiteral("Properties..."), QStringLiteral("Properties"));
    FPreferences = action(QStringLiteral("Preferences..."), QStringLiteral("Preferences"), QKeySequence(Qt::Key_F9));
    FExit = action(QStringLiteral("Exit"), QStringLiteral("Exit"));
    FSQLEditor = action(QStringLiteral("SQL Editor"), QStringLiteral("SQL Editor"));
    FQueryHistory = action(QStringLiteral("Query History"), QStringLiteral("Query History"));
    FRepair = action(QStringLiteral("Repair database..."), QStringLiteral("Repair database"));
    // Shown and enabled only when the SQLite shell is there (beside the program or on PATH).
    FRepairShell = !tools::TDatabaseRepair::FindShell().isEmpty();
    FCascade = action(QStringLiteral("&Cascade"), QString());
    FTileH = action(QStringLiteral("Tile &Horizontally"), QString());
    FTileV = action(QStringLiteral("&Tile Vertically"), QString());
    FAbout = action(QStringLiteral("About..."), QStringLiteral("About"), QKeySequence(Qt::Key_F1));

    connect(FNew, &QAction::triggered, this, [this] {
        // chooseFile gives an empty name when the user cancels, and then nothing happens.
        const QString file = chooseFile(QStringLiteral("Create As"), true, false);
        if (!file.isEmpty())
            NewDatabaseFile(file);
    });
    connect(FOpen, &QAction::triggered, this, [this] {
        const QString file = chooseFile(QStringLiteral("Open"), false, true);
        if (!file.isEmpty())
            OpenDatabaseFile(file);
    });
    connect(FAttach, &QAction::triggered, this, [this] {
        const QString file = chooseFile(QStringLiteral("Attach"), false, true);
        if (!file.isEmpty())
            AttachDatabaseFile(file);
    });
    connect(FClose, &QAction::triggered, this, &Twnd_dorv_Main::CloseDatabase);
    connect(FCloseAll, &QAction::triggered, this, &Twnd_dorv_Main::CloseAllDatabases);
    connect(FCompact, &QAction::triggered, this, &Twnd_dorv_Main::Compact);
    connect(FIntegrity, &QAction::triggered, this, &Twnd_dorv_Main::IntegrityCheck);
    connect(FProperties, &QAction::triggered, this,
            [this] { ShowObjectProps(focusedDatabase(), db::otDatabase, QString()); });
    connect(FRepair, &QAction::triggered, this, &Twnd_dorv_Main::RepairDatabase);
    connect(FPreferences, &QAction::triggered, this, &Twnd_dorv_Main::showPreferences);
    connect(FExit, &QAction::triggered, this, &QWidget::close);
    connect(FSQLEditor, &QAction::triggered, this, [this] { NewSQLEditor(); });
    connect(FQueryHistory, &QAction::triggered, this, [this] { ShowHistory(); });
    connect(FCascade, &QAction::triggered, FMdiArea, &QMdiArea::cascadeSubWindows);
    // Tile Horizontally passes Qt::Vertical and Tile Vertically passes Qt::Horizontal; tile takes
    // the direction in which the frames are stacked.
    connect(FTileH, &QAction::triggered, this, [this] { tile(Qt::Vertical); });
    connect(FTileV, &QAction::triggered, this, [this] { tile(Qt::Horizontal); });
    connect(FAbout, &QAction::triggered, this, [this] { tools::ShowAbout(this, 0); });
}

void Twnd_dorv_Main::buildMenus()
{
    FFileMenu = menuBar()->addMenu(QStringLiteral("File"));
    for (QAction *item : {FNew, FOpen, FAttach})
        FFileMenu->addAction(item);
    FFileMenu->addSeparator();
    FFileMenu->addAction(FClose);
    FFileMenu->addAction(FCloseAll);
    FFileMenu->addSeparator();
    FFileMenu->addAction(FCompact);
    FFileMenu->addAction(FIntegrity);
    FFileMenu->addSeparator();
    FFileMenu->addAction(FProperties);
    FFileMenu->addSeparator();
    FFileMenu->addAction(FPreferences);
    FFileMenu->addSeparator();
    FFileMenu->addAction(FExit);

    QMenu *tools = menuBar()->addMenu(QStringLiteral("Tools"));
    tools->addAction(FSQLEditor);
    tools->addAction(FQueryHistory);
    tools->addSeparator();
    tools->addAction(FRepair);

    FWindowsMenu = menuBar()->addMenu(QStringLiteral("&Windows"));
    // The menu is rebuilt on every opening, so it lists the children that exist now; clear deletes
    // the per-child items the menu owns, but keeps the shared actions.
    connect(FWindowsMenu, &QMenu::aboutToShow, this, [this] {
        FWindowsMenu->clear();
        FWindowsMenu->addAction(FCascade);
        FWindowsMenu->addAction(FTileH);
        FWindowsMenu->addAction(FTileV);
        const QList<QMdiSubWindow *> children = FMdiArea->subWindowList();
        if (!children.isEmpty())
            FWindowsMenu->addSeparator();
        for (QMdiSubWindow *child : children) {
            QAction *item = FWindowsMenu->addAction(child->windowTitle());
            item->setCheckable(true);
            item->setChecked(child == FMdiArea->activeSubWindow());
            // The child is captured by pointer; its item exists only until the menu is next
            // rebuilt.
            connect(item, &QAction::triggered, this, [this, child] { FMdiArea->setActiveSubWindow(child); });
        }
    });
    // The menu holds Cascade until its first opening, when aboutToShow rebuilds it.
    FWindowsMenu->addAction(FCascade);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(FAbout);

    auto *toolbar = addToolBar(QStringLiteral("Main"));
    toolbar->setObjectName(QStringLiteral("MainToolBar"));
    toolbar->setMovable(false);
    toolbar->addAction(FNew);
    toolbar->addAction(FOpen);
    toolbar->addSeparator();
    toolbar->addAction(FProperties);
    toolbar->addSeparator();
    toolbar->addAction(FSQLEditor);
    toolbar->addAction(FQueryHistory);
    toolbar->addSeparator();
    toolbar->addAction(FRepair);
    toolbar->addAction(FPreferences);
    toolbar->addSeparator();
    toolbar->addAction(FExit);
    ui::GiveToolbarIcons(toolbar);
}

// Keeps the recent-file entries at the end of the File menu, after a separator; with no recent
// files, neither entries nor separator are shown.
void Twnd_dorv_Main::rebuildRecentMenu()
{
    updateStartPage();
    for (QAction *item : std::as_const(FRecentActions)) {
        FFileMenu->removeAction(item);
        // deleteLater leaves the deletion to the event loop, so an action whose triggered signal
        // is still being delivered is not destroyed under it.
        item->deleteLater();
    }
    FRecentActions.clear();
    if (FRecentSeparator) {
        FFileMenu->removeAction(FRecentSeparator);
        FRecentSeparator->deleteLater();
        FRecentSeparator = nullptr;
    }
    if (FMRU.Items().isEmpty())
        return;
    FRecentSeparator = FFileMenu->addSeparator();
    for (const QString &path : FMRU.Items()) {
        QAction *item = FFileMenu->addAction(path);
        // The path is captured by value, so each entry keeps its own file.
        connect(item, &QAction::triggered, this, [this, path] { OpenRecentFile(path); });
        FRecentActions.append(item);
    }
}

void Twnd_dorv_Main::tile(Qt::Orientation direction)
{
    // Tile Horizontally lays the children one above the other, Tile Vertically side by side.
    QList<QMdiSubWindow *> frames;
    // Minimized frames keep their place and are not given a share of the area.
    for (QMdiSubWindow *frame : FMdiArea->subWindowList())
        if (!frame->isMinimized())
            frames.append(frame);
    if (frames.isEmpty())
        return;
    // The whole area: once the children are tiled no scroll bar takes room from it.
    const QRect area(QPoint(0, 0), FMdiArea->maximumViewportSize());
    // Integer division leaves the remainder unused: a height of 700 split among 3 frames gives 233
    // each, placed at 0, 233 and 466, with 1 pixel left over.
    const int count = int(frames.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *frame = frames.at(i);
        // A maximized frame must be shown normal first, or its new geometry would not show.
        frame->showNormal();
        if (direction == Qt::Vertical) {
            const int height = area.height() / count;
            frame->setGeometry(0, i * height, area.width(), height);
        } else {
            const int width = area.width() / count;
            frame->setGeometry(i * width, 0, width, area.height());
        }
    }
}

QAction *Twnd_dorv_Main::Action(const QString &caption) const
{
    // Compares the full text, '&' included ("&Open...", not "Open..."), and returns the first
    // match, or nullptr when none matches.
    for (QAction *item : actions())
        if (item->text() == caption)
            return item;
    return nullptr;
}

QString Twnd_dorv_Main::UserPanel() const
{
    return FUserPanel->text();
}

QString Twnd_dorv_Main::VersionPanel() const
{
    return FVersionPanel->text();
}

QString Twnd_dorv_Main::TransactionPanel() const
{
    return FThirdPanel->text();
}

void Twnd_dorv_Main::SetControls()
{
    // A call made while SetControls is running returns at once, since the editors and the explorer
    // are updated from inside it.
    if (FInSetControls)
        return;
    FInSetControls = true;
    // Every database action depends only on whether a connection exists.
    const bool open = FDataModule.Connection() != nullptr;
    for (QAction *item : {FClose, FProperties, FCompact, FIntegrity, FAttach, FCloseAll})
        item->setEnabled(open);
    FRepair->setVisible(FRepairShell);
    FRepair->setEnabled(FRepairShell);
    updateTransactionMark();
    updateStartPage();
    FWindowBar->SetControls();
    for (Twnd_dorv_Query *editor : SQLEditors())
        editor->SetControls();
    if (FExplorer)
        FExplorer->SetControls();
    FInSetControls = false;
}

bool Twnd_dorv_Main::eventFilter(QObject *watched, QEvent *event)
{
    // The start page always covers the whole viewport.
    if (watched == FMdiArea->viewport() && event->type() == QEvent::Resize)
        FStartPage->setGeometry(FMdiArea->viewport()->rect());
    return QMainWindow::eventFilter(watched, event);
}

void Twnd_dorv_Main::updateStartPage()
{
    const bool empty = FDataModule.Connection() == nullptr;
    // The recent list on the start page is refreshed only while no database is open, which is when
    // the page shows.
    if (empty)
        FStartPage->SetRecentFiles(FMRU.Items());
    // The geometry and the visibility are changed only when they differ, since this runs whenever
    // the event loop goes idle.
    if (FStartPage->geometry() != FMdiArea->viewport()->rect())
        FStartPage->setGeometry(FMdiArea->viewport()->rect());
    if (FStartPage->isVisibleTo(FMdiArea->viewport()) != empty) {
        FStartPage->setVisible(empty);
        // lower() keeps the page below every child window once it shows.
        FStartPage->lower();
    }
}

void Twnd_dorv_Main::openSample()
{
    // A copy in the data folder: the installed original is never changed.
    const QString sample = SampleDatabaseCopy(QCoreApplication::applicationDirPath(), FDataModule.dataFolder());
    // An empty path means that no sample was found to copy.
    if (sample.isEmpty()) {
        ui::ErrorBox(QStringLiteral("The sample database is not installed."));
        return;
    }
    OpenDatabaseFile(sample);
}

void Twnd_dorv_Main::updateTransactionMark()
{
    const bool open = FDataModule.Connection() && FDataModule.InTransaction();
    FThirdPanel->setText(open ? QLatin1String(TransactionOpenNotice) : QString());
    // A running script owns its transaction until it has finished.
    for (QPushButton *button : {FCommitButton, FRollbackButton}) {
        button->setVisible(open);
        // While any script runs, the buttons show but cannot be pressed.
        button->setEnabled(FSQLActiveCount == 0);
    }
}

bool Twnd_dorv_Main::EndTransaction(bool commit)
{
    // Does nothing and returns false when no transaction is open or a script is running.
    if (!FDataModule.InTransaction() || FSQLActiveCount > 0)
        return false;
    const bool ended = FDataModule.EndTransaction(commit);
    if (!ended) {
        QString error = db::LastErrorText();
        // The engine may give no text, so a message for commit or rollback is used in its place.
        if (error.isEmpty())
            error = commit ? QStringLiteral("The transaction could not be committed.")
                           : QStringLiteral("The transaction could not be rolled back.");
        ui::ErrorBox(error);
    } else if (FExplorer) {
        // A rollback puts rows back; either way the counts are read again.
        FExplorer->RefreshCounts();
    }
    SetControls();
    return ended;
}

void Twnd_dorv_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showEvent comes again, for example after the window is restored from minimized, but the
    // layout is restored only the first time.
    if (FShown)
        return;
    FShown = true;
    RestoreLayoutAndSettings();
}

void Twnd_dorv_Main::RestoreLayoutAndSettings()
{
    // The placement, the layout values and the SQL settings all come from the one settings file.
    ui::TLMForm::ApplyPlacement(*FLayout, this);
    FLayout->RestoreValues();
    RestoreSQLSettings(FStorage->Ini(), SQLSettings);
}

void Twnd_dorv_Main::SaveLayoutAndSettings()
{
    // The width is stored only when the panel shows and is not collapsed, so a width of 0 never
    // replaces the last real width.
    if (FExplorerPanel->isVisible() && FSplitter->sizes().at(0) > 0)
        FLayout->SetValue(QStringLiteral("ExplorerWidth"), FSplitter->sizes().at(0));
    // The placement is recorded only after the window was shown; before that its geometry is only
    // the constructor's default.
    if (FShown)
        ui::TLMForm::CapturePlacement(*FLayout, this);
    FLayout->SaveValues();
    SaveSQLSettings(FStorage->Ini(), SQLSettings);
    FMRU.Save(FStorage->Ini());
    // Writes the settings file once everything above has been stored.
    FStorage->Flush();
}

void Twnd_dorv_Main::ExecutionStarted()
{
    // The baseline is taken only when the first script starts; with two editors the count goes 0
    // to 1 and takes it, then 1 to 2 and leaves it alone.
    if (FSQLActiveCount++ == 0 && FDataModule.Connection()) {
        FChangesBefore = db::SQLite().sqlite3_total_changes(FDataModule.Connection());
        FInTransactionBefore = FDataModule.InTransaction();
    }
    updateTransactionMark();
}

void Twnd_dorv_Main::ExecutionFinished()
{
    // The count never goes below zero, even on a finish with no start before it.
    if (FSQLActiveCount > 0)
        --FSQLActiveCount;
    // Statements that changed rows, and the end of a transaction (a rollback changes rows back
    // without counting as a change), leave the explorer's counts behind: read them again.
    if (FSQLActiveCount == 0 && FExplorer && FDataModule.Connection() &&
        (db::SQLite().sqlite3_total_changes(FDataModule.Connection()) != FChangesBefore ||
         (FInTransactionBefore && !FDataModule.InTransaction())))
        FExplorer->RefreshCounts();
    updateTransactionMark();
    // Exit stopped the running scripts: the window closes once the last one has unwound.
    if (FSQLActiveCount == 0 && FCloseWhenStopped) {
        FCloseWhenStopped = false;
        // The close is queued to the event loop, so it happens after the finishing script's call
        // stack has unwound.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void Twnd_dorv_Main::closeEvent(QCloseEvent *event)
{
    // An open transaction is committed or rolled back as the user says, or the program stays.
    // Running scripts are stopped with it.
    if (!CloseAllDatabases()) {
        event->ignore();
        return;
    }
    // A stopped script's executor is still on the stack: the window goes when it has ended.
    for (Twnd_dorv_Query *editor : SQLEditors()) {
        if (editor->Running()) {
            FCloseWhenStopped = true;
            event->ignore();
            return;
        }
    }
    // The SQL windows are closed first, then the remaining children; after that the settings are
    // saved, and FSaved keeps the destructor from saving again.
    CloseSQLWindows();
    FMdiArea->closeAllSubWindows();
    SaveLayoutAndSettings();
    FSaved = true;
    event->accept();
}

} // namespace dorvel::workspace
