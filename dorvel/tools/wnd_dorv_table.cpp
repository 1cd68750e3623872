// The table and view window.
#include "wnd_dorv_table.h"
#include "wnd_dorv_export.h"
#include "wnd_dorv_import.h"

#include "line_number_margin.h"
#include "property_list.h"
#include "table_property_rows.h"
#include "table_data_model.h"
#include "window_actions.h"
#include "dlg_dorv_record_view.h"
#include "wnd_dorv_blob_edit.h"

#include "footer_table_view.h"
#include "sql_viewer.h"
#include "toolbar_icons.h"
#include "image_lists.h"
#include "message_boxes.h"
#include "omni_bar.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QSplitter>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace dorvel::tools {

namespace {

// The grid's header: the primary key's image on its columns, the declared type as the tip
// (the footer shows it too).
class TDataHeaderProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Only horizontal sections are changed, and only for the decoration and tooltip roles.
    // Vertical sections and every other role fall through to the identity proxy, which hands them
    // to the source model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The decoration is asked of the source through PrimaryKeyRole, so the model decides which
        // columns get the image; a false or missing value gives no decoration.
        if (orientation == Qt::Horizontal && role == Qt::DecorationRole)
            return sourceModel()->headerData(section, orientation, TTableDataModel::PrimaryKeyRole).toBool()
                       ? QVariant(ui::ObjectImage(8))
                       : QVariant();
        if (orientation == Qt::Horizontal && role == Qt::ToolTipRole)
            return sourceModel()->headerData(section, orientation, TTableDataModel::DeclaredTypeRole);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

// The tabs are added in the order of TPage (Fields, Foreign keys, Indices, Triggers, Data, DDL).
// The page checks, setTabText calls and pageChanged all index them by that enum, so a new or moved
// tab must keep both orders the same.
Twnd_dorv_Table::Twnd_dorv_Table(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, QWidget *parent)
    : ui::TLMForm(storage, QStringLiteral("wnd_dorv_Table"), parent), FDataModule(dataModule), FStorage(storage),
      FPage(std::make_unique<TTableDataPage>(dataModule))
{
    // Closing the window destroys it, and with it the widgets and the TTableDataPage held in
    // FPage.
    setAttribute(Qt::WA_DeleteOnClose);
    // The form's own caption; the main window gives each window "<database>.<object>".
    setWindowTitle(QStringLiteral("Table Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FOmniBar = new ui::TOmniBar(this);
    layout->addWidget(FOmniBar);

    // When the hint is empty, the tooltip falls back to the action's text. The status tip stays
    // empty, as for the clipboard commands.
    auto action = [this](const QString &text, const QString &hint, const QKeySequence &key = QKeySequence()) {
        QAction *made = ui::AddWindowAction(this, text, key);
        made->setToolTip(hint.isEmpty() ? text : hint);
        made->setStatusTip(hint);
        return made;
    };
    acRefresh = action(QStringLiteral("Refresh"), QStringLiteral("Refresh"));
    acInsert = action(QStringLiteral("Insert"), QStringLiteral("Insert record"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    acRecView = action(QStringLiteral("Edit"), QStringLiteral("Edit record"));
    acDelete = action(QStringLiteral("Delete"), QStringLiteral("Delete record"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    acEmpty = action(QStringLiteral("Empty table"), QStringLiteral("Empty table"));
    acImport = action(QStringLiteral("Import"), QStringLiteral("Import data"));
    acExport = action(QStringLiteral("Export data to..."), QStringLiteral("Export data"));
    acBLOB = action(QStringLiteral("BLOB Editor..."), QStringLiteral("BLOB Editor"));
    acCopy = action(QStringLiteral("Copy tablename to clipboard"), QString());
    acCopyField = action(QStringLiteral("Copy field name to clipboard"), QString());
    acSetNull = action(QStringLiteral("Set to NULL"), QString());
    acCopyValue = action(QStringLiteral("Copy cell value to clipboard"), QString());
    // SetControls enables BLOB Editor only once a focused column of a BLOB type is found.
    acBLOB->setEnabled(false);

    FPages = new QTabWidget(this);
    FPages->setDocumentMode(true);
    layout->addWidget(FPages, 1);
    FFieldList = new TPropertyList(FieldColumns(), {30, 25, 25, 35, 200, 150, 0, 60, 100, 100}, FPages);
    for (int column : {1, 6, 7})
        FFieldList->headerItem()->setTextAlignment(column, Qt::AlignCenter);
    FFieldList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Each tab starts with a count of 0; loadProperties replaces the captions with the real counts
    // through setTabText.
    FPages->addTab(FFieldList, PageCaption(QStringLiteral("Fields"), 0));
    FFKList = new TPropertyList(ForeignKeyColumns(), {25, 150, 150, 150, 100, 100, 100}, FPages);
    FPages->addTab(FFKList, PageCaption(QStringLiteral("Foreign keys"), 0));
    FIdxList = new TPropertyList(IndexColumns(), {25, 200, 300, 0}, FPages);
    FPages->addTab(FIdxList, PageCaption(QStringLiteral("Indices"), 0));
    // Triggers: the list over the source of the focused trigger, hidden until one is focused.
    auto *triggers = new QSplitter(Qt::Vertical, FPages);
    FTrigList = new TPropertyList(TriggerColumns(), {25, 200}, triggers);
    FTriggerPanel = new QGroupBox(QStringLiteral("Trigger Source"), triggers);
    // Checking the box drives the source viewer's visibility through the toggled connection below,
    // so the box starts checked to match a visible viewer.
    FTriggerPanel->setCheckable(true);
    FTriggerPanel->setChecked(true);
    auto *triggerLayout = new QVBoxLayout(FTriggerPanel);
    triggerLayout->setContentsMargins(0, 0, 0, 0);
    FTriggerSource = ui::NewSQLViewer(FTriggerPanel);
    triggerLayout->addWidget(FTriggerSource);
    // Unchecking the panel's box folds the source away.
    connect(FTriggerPanel, &QGroupBox::toggled, FTriggerSource, &QWidget::setVisible);
    // The panel stays hidden until triggerFocused finds a valid focused trigger row.
    FTriggerPanel->hide();
    triggers->addWidget(FTrigList);
    triggers->addWidget(FTriggerPanel);
    FPages->addTab(triggers, PageCaption(QStringLiteral("Triggers"), 0));

    // Data: the toolbar over the grid.
    auto *data = new QWidget(FPages);
    auto *dataLayout = new QVBoxLayout(data);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->setSpacing(0);
    auto *toolbar = new QToolBar(data);
    toolbar->addAction(acRefresh);
    toolbar->addSeparator();
    toolbar->addAction(acInsert);
    toolbar->addAction(acRecView);
    toolbar->addAction(acDelete);
    toolbar->addSeparator();
    toolbar->addAction(acEmpty);
    toolbar->addSeparator();
    toolbar->addAction(acImport);
    toolbar->addAction(acExport);
    toolbar->addSeparator();
    toolbar->addAction(acBLOB);
    ui::GiveToolbarIcons(toolbar);
    dataLayout->addWidget(toolbar);
    // The model reads its rows from FPage. The grid sees it only through TDataHeaderProxy, so grid
    // indexes are proxy indexes with the same rows and columns.
    FModel = new TTableDataModel(*FPage, this);
    FDataList = new ui::TFooterTableView(TTableDataModel::DeclaredTypeRole, data);
    auto *header = new TDataHeaderProxy(this);
    header->setSourceModel(FModel);
    FDataList->setModel(header);
    FDataList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FDataList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; changes go through the record editor, the BLOB editor or
    // Set to NULL, each wrapped in changeRows.
    FDataList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FDataList->setShowGrid(true);
    FDataList->setWordWrap(false);
    FDataList->verticalHeader()->hide();
    // Row height is the font's line height plus 6 pixels, e.g. 16 + 6 = 22.
    FDataList->verticalHeader()->setDefaultSectionSize(FDataList->fontMetrics().height() + 6);
    FDataList->horizontalHeader()->setDefaultSectionSize(120);
    FDataList->horizontalHeader()->setMinimumSectionSize(50);
    FDataList->horizontalHeader()->setSectionsClickable(true);
    FDataList->horizontalHeader()->setSortIndicatorShown(true);
    // A section of -1 shows no column as sorted until a header is clicked.
    FDataList->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    FDataList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both filters feed eventFilter: Enter on the grid opens the record editor, and a double-click
    // on the header sizes the columns to their contents.
    FDataList->installEventFilter(this);
    FDataList->horizontalHeader()->viewport()->installEventFilter(this);
    dataLayout->addWidget(FDataList, 1);
    FPages->addTab(data, QStringLiteral(" Data "));

    FDDL = ui::NewSQLViewer(FPages);
    FDDL->setMarginType(0, QsciScintilla::NumberMargin);
    FDDL->setMarginLineNumbers(0, true);
    ui::ShowLineNumbers(FDDL, true);
    FPages->addTab(FDDL, QStringLiteral(" DDL "));

    // The data menu: the copy commands, the record commands, Set to NULL, BLOB Editor, Refresh.
    FDataMenu = new QMenu(this);
    FDataMenu->addAction(acCopyValue);
    FDataMenu->addAction(acCopyField);
    // This separate menu entry has its own wording and forwards to acCopy, so the shared action
    // keeps its text elsewhere.
    QAction *copyTable = FDataMenu->addAction(QStringLiteral("Copy table name to clipboard"));
    connect(copyTable, &QAction::triggered, acCopy, &QAction::trigger);
    FDataMenu->addSeparator();
    FDataMenu->addAction(acInsert);
    FDataMenu->addAction(acRecView);
    FDataMenu->addAction(acDelete);
    FDataMenu->addSeparator();
    FDataMenu->addAction(acSetNull);
    FDataMenu->addSeparator();
    FDataMenu->addAction(acBLOB);
    FDataMenu->addSeparator();
    FDataMenu->addAction(acRefresh);

    FFieldMenu = new QMenu(this);
    FFieldMenu->addAction(acCopy);
    FFieldMenu->addAction(acCopyField);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    FStatus = new QLabel(status);
    FStatus->setMinimumWidth(250);
    status->addWidget(FStatus);
    status->addWidget(new QLabel(status));
    layout->addWidget(status);

    // Every switch of tab goes through pageChanged; showing the Data tab reads the rows again each
    // time.
    connect(FPages, &QTabWidget::currentChanged, this, &Twnd_dorv_Table::pageChanged);
    connect(FDataList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        FDataMenu->popup(FDataList->viewport()->mapToGlobal(at));
    });
    connect(FFieldList, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        FFieldMenu->popup(FFieldList->viewport()->mapToGlobal(at));
    });
    connect(FTrigList, &QTreeWidget::currentItemChanged, this, [this] { triggerFocused(); });
    connect(FTriggerSource, &QsciScintilla::cursorPositionChanged, this, [this] { updateCaretStatus(); });
    connect(FDataList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { focusChanged(); });
    connect(FDataList, &QAbstractItemView::clicked, this, [this] { SetControls(); });
    // Sorts ascending unless the clicked column is already the sort column and ascending. Example:
    // the first click on column 2 gives ascending; with SortColumn() 2 and ascending, the next
    // click gives false || false, so descending; the third gives ascending again.
    connect(FDataList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        const bool ascending = FPage->SortColumn() != column || !FPage->SortAscending();
        FModel->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        FDataList->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        // After reordering, the current cell is scrolled back into view when there is one.
        if (FDataList->currentIndex().isValid())
            FDataList->scrollTo(FDataList->currentIndex());
    });
    connect(FDDL, &QsciScintilla::cursorPositionChanged, this, [this] { updateCaretStatus(); });

    // Refresh reads the rows again and keeps the focus the page reports through FocusToKeep.
    connect(acRefresh, &QAction::triggered, this, [this] { RefreshSet(FPage->FocusToKeep()); });
    connect(acSetNull, &QAction::triggered, this, &Twnd_dorv_Table::SetToNull);
    connect(acDelete, &QAction::triggered, this, &Twnd_dorv_Table::DeleteRecord);
    connect(acEmpty, &QAction::triggered, this, &Twnd_dorv_Table::EmptyTable);
    // The wizard runs modally. Afterwards the rows are always read again with an empty focus, and
    // RowsChanged is emitted whether or not anything was imported.
    connect(acImport, &QAction::triggered, this, [this] {
        ShowImportWizard(FDataModule, Database(), FName, fi, this);
        RefreshSet(TRowFocus{});
        emit RowsChanged();
    });
    // The export query is "select * from " followed by the name the data module returns for this
    // database and object.
    connect(acExport, &QAction::triggered, this, [this] {
        ShowExportWizard(FDataModule, Database(), FName,
                         QStringLiteral("select * from %1").arg(FDataModule.GetTableName(Database(), FName)), FName, this);
    });
    connect(acCopy, &QAction::triggered, this, &Twnd_dorv_Table::CopyTableName);
    connect(acCopyField, &QAction::triggered, this, &Twnd_dorv_Table::CopyFieldName);
    connect(acCopyValue, &QAction::triggered, this, &Twnd_dorv_Table::CopyCellValue);
    connect(acInsert, &QAction::triggered, this, &Twnd_dorv_Table::InsertRecord);
    connect(acRecView, &QAction::triggered, this, &Twnd_dorv_Table::EditRecord);
    connect(acBLOB, &QAction::triggered, this, &Twnd_dorv_Table::EditBLOB);
    // A double-click on a row opens the BLOB editor on a BLOB-typed cell, else the record editor.
    connect(FDataList, &QAbstractItemView::doubleClicked, this, [this] {
        // SetControls runs first so both actions reflect the cell that was just double-clicked.
        SetControls();
        if (acBLOB->isEnabled())
            acBLOB->trigger();
        else if (acRecView->isEnabled())
            acRecView->trigger();
    });
    FPages->setCurrentIndex(pgFields);
    SetControls();
}

Twnd_dorv_Table::~Twnd_dorv_Table() = default;

// The omni bar is tied to the MDI frame that holds this window.
void Twnd_dorv_Table::AttachFrame(QMdiSubWindow *frame)
{
    FOmniBar->Attach(frame);
}

// loadProperties must run before SetFields, since it refills fi. The page gets its object before
// its fields, and pageChanged comes last so a shown Data tab reads rows for the new object.
void Twnd_dorv_Table::RefreshData(int database, db::TObjectType type, const QString &name)
{
    ui::TWaitCursor wait;
    FOmniBar->SetCaption(windowTitle());
    FType = type;
    FName = name;
    loadProperties(database);
    FPage->SetObject(database, name, type);
    FPage->SetFields(fi);
    FDDL->setText(FDataModule.GetObjectDDL(database, type, name));
    ui::FitLineNumbersToLineCount(FDDL);
    pageChanged(FPages->currentIndex());
}

// All four lists are cleared first so nothing from a previous object survives a failed read.
void Twnd_dorv_Table::loadProperties(int database)
{
    // The schema name passed to each read comes from the database's entry at this index.
    const QString schema = FDataModule.GetDatabase(database).Name;
    sqlite3 *connection = FDataModule.Connection();
    ii.clear();
    fk.clear();
    fi.clear();
    sl.clear();
    // A failing read leaves its list empty; the other lists are still filled.
    try {
        db::GetTableIndexes(connection, FName, ii, schema);
    } catch (...) {
        ii.clear();
    }
    FIdxList->SetRows(IndexRows(ii));
    FPages->setTabText(pgIndices, PageCaption(QStringLiteral("Indices"), int(ii.size())));
    try {
        db::GetTableForeignKeys(connection, FName, fk, schema);
    } catch (...) {
        fk.clear();
    }
    FFKList->SetRows(ForeignKeyRows(fk));
    FPages->setTabText(pgFK, PageCaption(QStringLiteral("Foreign keys"), int(fk.size())));
    try {
        db::GetTableFields(connection, schema, FName, fi);
    } catch (...) {
        fi.clear();
    }
    // Key marking needs both fk and ii, so it runs only after both reads, and before the field
    // rows are built.
    MarkKeyFields(fi, fk, ii);
    FFieldList->SetRows(FieldRows(fi));
    FPages->setTabText(pgFields, PageCaption(QStringLiteral("Fields"), int(fi.size())));
    // This reads the trigger names of the whole database, not only those on this table, and unlike
    // the reads above it is not guarded against exceptions.
    FDataModule.GetTriggerNamesEx(database, sl);
    FTrigList->SetRows(TriggerRows(sl));
    FPages->setTabText(pgTriggers, PageCaption(QStringLiteral("Triggers"), int(sl.size())));
    // The trigger panel is refreshed because sl was just replaced.
    triggerFocused();
}

// The panel is hidden first, so it stays hidden when no trigger row is focused or the row number
// falls outside sl, which the focused row indexes directly.
void Twnd_dorv_Table::triggerFocused()
{
    FTriggerPanel->hide();
    const int row = FTrigList->FocusedRow();
    if (row < 0 || row >= sl.size())
        return;
    const QString &name = sl[row].name;
    FTriggerPanel->setTitle(name);
    FTriggerSource->setText(FDataModule.GetObjectDDL(Database(), db::otTrigger, name));
    FTriggerPanel->show();
}

// A negative index means no database is assigned, and the page keeps its old object.
void Twnd_dorv_Table::followDatabase()
{
    // Detaching a database before this one moves it down the list; the main window then gives
    // this window its new index, which the row statements must use from now on.
    if (Database() >= 0)
        FPage->SetObject(Database(), FName, FType);
}

// The current column is read before the model refresh so it can be restored afterwards; -1 with no
// current cell becomes column 0.
void Twnd_dorv_Table::RefreshSet(const TRowFocus &focus)
{
    followDatabase();
    ui::TWaitCursor wait;
    const int column = qMax(0, FDataList->currentIndex().column());
    FModel->RefreshSet(focus);
    showFocus(column);
}

// A negative focused position leaves the grid's current cell untouched; the status and actions are
// still refreshed.
void Twnd_dorv_Table::showFocus(int column)
{
    const int position = FPage->FocusedPosition();
    if (position >= 0) {
        const QModelIndex index = FDataList->model()->index(position, column);
        FDataList->setCurrentIndex(index);
        FDataList->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    setStatus(FPage->StatusText());
    SetControls();
}

// Compares sqlite3_total_changes before and after the change. Example: 10 before and 12 after
// emits RowsChanged. With no connection, nothing is emitted, and neither is it if the connection
// was replaced during the change.
void Twnd_dorv_Table::changeRows(const std::function<void()> &change)
{
    sqlite3 *connection = FDataModule.Connection();
    const int before = connection ? db::SQLite().sqlite3_total_changes(connection) : 0;
    change();
    // The explorer's counts follow every change made here, also those of triggers.
    if (connection && FDataModule.Connection() == connection
        && db::SQLite().sqlite3_total_changes(connection) != before)
        emit RowsChanged();
}

// RowChanged means the rows were already read again, so it gets a warning; any other failure shows
// failedText with the message in %1.
void Twnd_dorv_Table::reportRefusal(const TRowChangeResult &result, const QString &failedText)
{
    if (result.ok())
        return;
    if (result.status == TRowChangeResult::RowChanged)
        ui::WarningBox(result.message + QStringLiteral(" The rows have been read again."));
    else
        ui::ErrorBox(failedText.arg(result.message));
}

// Actions are enabled in two passes: first by object kind, rows and focused cell, then Delete and
// Set to NULL are narrowed by whether the page's identity can change rows. Insert, Import and
// Empty are not narrowed.
void Twnd_dorv_Table::SetControls()
{
    FOmniBar->SetCaption(windowTitle());
    const int column = focusedColumn();
    const bool table = FType == db::otTable;
    const bool rows = FPage->RowCount() > 0;
    acBLOB->setEnabled(column >= 0 && IsBlobTyped(FPage->GridColumn(column).dataType));
    acRecView->setEnabled(rows);
    acInsert->setEnabled(table);
    acImport->setEnabled(table);
    acEmpty->setEnabled(table);
    acDelete->setEnabled(table && rows);
    acSetNull->setEnabled(column >= 0);
    // Rows that cannot be told apart, or a view without INSTEAD OF triggers, are only shown.
    const bool changeable = FPage->Identity().CanChange();
    acDelete->setEnabled(acDelete->isEnabled() && changeable);
    acSetNull->setEnabled(acSetNull->isEnabled() && changeable);
}

// Both a valid grid index and a focused page row are needed; otherwise -1.
int Twnd_dorv_Table::focusedColumn() const
{
    const QModelIndex current = FDataList->currentIndex();
    return current.isValid() && FPage->FocusedPosition() >= 0 ? current.column() : -1;
}

// The page's focus follows the grid's current row; -1 when there is none. Values and status are
// then refreshed for that row.
void Twnd_dorv_Table::focusChanged()
{
    const QModelIndex current = FDataList->currentIndex();
    FPage->Focus(current.isValid() ? current.row() : -1);
    FPage->FillFocusedValues(fi);
    setStatus(FPage->StatusText());
    SetControls();
}

// Only the first three tabs are TPropertyList widgets; the Triggers tab is a splitter, so its
// count comes from FTrigList through the second branch.
void Twnd_dorv_Table::pageChanged(int page)
{
    switch (page) {
    case pgData:
        acRefresh->trigger();
        break;
    case pgDDL:
        updateCaretStatus();
        break;
    default:
        if (auto *list = qobject_cast<TPropertyList *>(FPages->widget(page)))
            setStatus(QStringLiteral("Count: %1").arg(list->topLevelItemCount()));
        else if (page == pgTriggers)
            setStatus(QStringLiteral("Count: %1").arg(FTrigList->topLevelItemCount()));
        break;
    }
}

void Twnd_dorv_Table::setStatus(const QString &text)
{
    FStatus->setText(text);
}

QString Twnd_dorv_Table::StatusText() const
{
    return FStatus->text();
}

void Twnd_dorv_Table::updateCaretStatus()
{
    QsciScintilla *editor = FPages->currentIndex() == pgTriggers ? FTriggerSource : FDDL;
    if (FPages->currentIndex() != pgTriggers && FPages->currentIndex() != pgDDL)
        return;
    int line = 0, index = 0;
    editor->getCursorPosition(&line, &index);
    setStatus(QStringLiteral("Line: %1   Col: %2   Lines: %3").arg(line + 1).arg(index + 1).arg(editor->lines()));
}

// Outside an MDI frame or area, the window counts as active.
bool Twnd_dorv_Table::activeChild() const
{
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame || !frame->mdiArea())
        return true;
    return frame->mdiArea()->activeSubWindow() == frame;
}

// The grid is refreshed before the focused values, and any message box comes last, so it appears
// over an up-to-date grid.
void Twnd_dorv_Table::SetToNull()
{
    followDatabase();
    const int column = focusedColumn();
    if (column < 0)
        return;
    TRowChangeResult result;
    changeRows([&] { result = FModel->SetToNull(column); });
    showFocus(column);
    FPage->FillFocusedValues(fi);
    reportRefusal(result, QStringLiteral("Set to NULL failed: %1"));
}

// The command also has the Ctrl+Delete shortcut, so it acts only on the Data tab of the active
// window with a focused row.
void Twnd_dorv_Table::DeleteRecord()
{
    followDatabase();
    if (FPages->currentIndex() != pgData || !activeChild() || FPage->FocusedPosition() < 0)
        return;
    if (!ui::ConfirmBox(QStringLiteral("Delete selected record?")))
        return;
    const int column = qMax(0, FDataList->currentIndex().column());
    TRowChangeResult result;
    changeRows([&] { result = FModel->DeleteFocused(); });
    showFocus(column);
    reportRefusal(result, QStringLiteral("Delete failed: %1"));
}

// An empty error string means success; the status and actions are updated either way before any
// error is shown.
void Twnd_dorv_Table::EmptyTable()
{
    followDatabase();
    if (!ui::ConfirmBox(QStringLiteral("All data will be lost. Continue?")))
        return;
    QString error;
    changeRows([&] { error = FModel->EmptyTable(); });
    setStatus(FPage->StatusText());
    SetControls();
    if (!error.isEmpty())
        ui::ErrorBox(error);
}

// The field values are cleared so the editor opens blank. The empty TRowRef with row id -1 marks a
// new row, and after a change the focus moves to the last row.
void Twnd_dorv_Table::InsertRecord()
{
    followDatabase();
    if (FPages->currentIndex() != pgData || !activeChild() || FType != db::otTable)
        return;
    for (db::TSQLiteField &field : fi) {
        field.Value.clear();
        field.isNull = false;
    }
    TRecordTarget target{FPage->Identity(), TRowRef(), -1};
    bool changed = false;
    changeRows([&] { changed = ShowRecordEditor(FDataModule, FStorage, Database(), FName, FType, 0, target, fi, this); });
    if (changed)
        RefreshSet(TRowFocus{TRowFocus::Last, {}});
}

// The key is copied before the editor runs because the editor may change target.row. When the row
// is no longer valid afterwards, the focus falls back to the old key.
void Twnd_dorv_Table::EditRecord()
{
    followDatabase();
    if (FPage->FocusedPosition() < 0)
        return;
    FPage->FillFocusedValues(fi);
    TRecordTarget target{FPage->Identity(), FPage->FocusedRow(), FPage->FRowID};
    const db::TExactValues key = target.row.key;
    bool changed = false;
    changeRows([&] {
        changed = ShowRecordEditor(FDataModule, FStorage, Database(), FName, FType, qMax(0, focusedColumn()), target,
                                   fi, this);
    });
    if (changed)
        RefreshSet(TRowFocus::OnKey(target.row.IsValid() ? target.row.key : key));
}

// As in EditRecord, the key is kept so the focus can return to it when the editor leaves the row
// invalid.
void Twnd_dorv_Table::EditBLOB()
{
    followDatabase();
    const int column = focusedColumn();
    if (column < 0)
        return;
    TRowRef row = FPage->FocusedRow();
    const db::TExactValues key = row.key;
    bool changed = false;
    changeRows([&] {
        changed = ShowBLOBEditor(FDataModule, FStorage, Database(), FPage->GridColumn(column).fieldName,
                                 FPage->Identity(), row, this);
    });
    if (changed)
        RefreshSet(TRowFocus::OnKey(row.IsValid() ? row.key : key));
}

void Twnd_dorv_Table::CopyTableName()
{
    QApplication::clipboard()->setText(FName);
}

// On the Fields tab, the text of column 4 of the focused property row is copied; on the Data tab,
// the field name of the focused grid column.
void Twnd_dorv_Table::CopyFieldName()
{
    if (FPages->currentIndex() == pgFields) {
        if (FFieldList->FocusedRow() >= 0)
            QApplication::clipboard()->setText(FFieldList->FocusedText(4));
        return;
    }
    if (FPages->currentIndex() != pgData)
        return;
    const int column = focusedColumn();
    if (column >= 0)
        QApplication::clipboard()->setText(FPage->GridColumn(column).fieldName);
}

// The copied value is the display text as the proxy gives it, so a cell shown as empty copies an
// empty string.
void Twnd_dorv_Table::CopyCellValue()
{
    const QModelIndex current = FDataList->currentIndex();
    if (current.isValid())
        QApplication::clipboard()->setText(current.data().toString());
}

// Enter or Return without modifiers is consumed even when the record editor action is disabled, so
// the view never handles that key itself.
bool Twnd_dorv_Table::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FDataList && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            if (acRecView->isEnabled())
                acRecView->trigger();
            return true;
        }
    }
    if (watched == FDataList->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double-click anywhere on the header sizes every column to its contents, not only the
        // clicked one.
        FDataList->resizeColumnsToContents();
        return true;
    }
    return ui::TLMForm::eventFilter(watched, event);
}

} // namespace dorvel::tools
