// The record editor dialog.
#include "dlg_dorv_record_view.h"

#include "sql_viewer.h"
#include "blob_store.h"
#include "record_statements.h"
#include "wnd_dorv_blob_edit.h"

#include "image_lists.h"
#include "message_boxes.h"

#include "sqlite_api.h"
#include "sqlite_library.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace dorvel::tools {

namespace {

// The roles live on fixed columns: DefaultRole and DefaultNullRole on the value column, FieldRole
// on the name column. itemChanged and itemDoubleClicked read them from there, so they must stay on
// those columns.
constexpr int DefaultRole = Qt::UserRole;     // the value the item started with
constexpr int FieldRole = Qt::UserRole + 1;   // index of the item's field
constexpr int DefaultNullRole = Qt::UserRole + 2; // whether the value started as NULL
// Painted on every column up to and including the NULL column of fields declared NOT NULL.
const QColor NotNullBackground(242, 255, 229);
const QColor ValueColour(0, 0, 128);
// Shown in place of a BLOB's bytes and stored as its starting value, so a BLOB item reads as
// unchanged until its editor reports a save.
const QString BLOBText = QStringLiteral("(Double-click to edit)");
// Name of a dynamic property set on the editor widget, compared in setModelData to tell whether
// the user typed anything.
const char *const InitialText = "dorvelInitialText"; // what an editor showed when it opened

// For any editor other than these two the result is empty on both sides of the comparison in
// setModelData, so such an editor never writes.
QString editorText(const QWidget *editor)
{
    if (const auto *lines = qobject_cast<const QPlainTextEdit *>(editor))
        return lines->toPlainText();
    if (const auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    return QString();
}

// The property list's grid lines: a line under every item and between the columns. Values are
// edited whole: a line editor takes any length (its default limit would cut long texts), a
// value with line breaks gets a multi-line editor (a line editor drops them), and an editor
// closed without a change leaves the value exactly as it was.
class TGridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The editor is chosen by the value it opens on: a CR or LF anywhere gives a frameless
    // multi-line editor. Otherwise the stock editor is used, and a line editor's length limit is
    // lifted to the largest int.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString value = index.data(Qt::EditRole).toString();
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
            auto *lines = new QPlainTextEdit(parent);
            lines->setFrameShape(QFrame::NoFrame);
            return lines;
        }
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *lines = qobject_cast<QPlainTextEdit *>(editor))
            lines->setPlainText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
        // Recorded after the editor is filled, so the baseline is what the editor itself displays
        // rather than the stored text; a value the editor changes on display still counts as
        // untouched.
        editor->setProperty(InitialText, editorText(editor));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        QString text = editorText(editor);
        if (text == editor->property(InitialText).toString())
            return; // nothing typed: the stored value stays, whatever the editor made of it
        // A text with CR LF line ends keeps them where the editor shows plain line breaks.
        if (index.data(Qt::EditRole).toString().contains(QLatin1String("\r\n")) && !text.contains(QLatin1Char('\r')))
            text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        // Example: a stored "a\r\nb" edited to show the lines "a" and "c" arrives as "a\nc" and is
        // written as "a\r\nc". A text that already holds a CR is written as typed.
        model->setData(index, text, Qt::EditRole);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // The multi-line editor extends five row heights below its cell so several lines are
        // visible while editing.
        if (qobject_cast<QPlainTextEdit *>(editor))
            editor->setGeometry(editor->geometry().adjusted(0, 0, 0, option.rect.height() * 5));
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        // The Midlight line under and to the right of each cell draws the grid over whatever the
        // base delegate painted.
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

// Enter moves to the next item; F2 edits the current one.
class TInspectorKeys : public QObject {
public:
    using QObject::QObject;
    // Only key presses on a tree are handled. Enter is swallowed even on the last item, so it
    // never reaches the dialog; with no current item every key passes on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *tree = qobject_cast<QTreeWidget *>(watched);
        if (!tree || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        QTreeWidgetItem *current = tree->currentItem();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && current) {
            if (QTreeWidgetItem *next = tree->itemBelow(current))
                tree->setCurrentItem(next, 1);
            return true;
        }
        // F2 opens an editor only on items SetRecord marked editable; read-only, BLOB and
        // auto-increment fields ignore it.
        if (key->key() == Qt::Key_F2 && current && (current->flags() & Qt::ItemIsEditable)) {
            tree->editItem(current, 1);
            return true;
        }
        return false;
    }
};

} // namespace

Tdlg_dorv_RecordView::Tdlg_dorv_RecordView(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, QWidget *parent)
    : QDialog(parent), FDataModule(dataModule), FStorage(storage)
{
    setWindowTitle(QStringLiteral("Record Editor"));
    resize(560, 480);
    auto *layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FInspector = new QTreeWidget(FPages);
    FInspector->setColumnCount(4);
    FInspector->setHeaderHidden(true);
    FInspector->setRootIsDecorated(true);
    // No built-in trigger opens an editor. Editing starts only from itemDoubleClicked or F2, which
    // lets BLOB fields go to their own editor and keeps read-only fields shut.
    FInspector->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FInspector->setAlternatingRowColors(false);
    FInspector->setColumnWidth(0, 200);
    FInspector->header()->setStretchLastSection(false);
    // The second column takes all spare width; the others keep the widths set here.
    FInspector->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    FInspector->setColumnWidth(colType, 100);
    FInspector->setColumnWidth(colNull, 60);
    FInspector->setSelectionBehavior(QAbstractItemView::SelectRows);
    FInspector->setUniformRowHeights(true);
    FInspector->setItemDelegate(new TGridLineDelegate(FInspector));
    FInspector->installEventFilter(new TInspectorKeys(FInspector));
    FPages->addTab(FInspector, QStringLiteral("Record Editor"));
    // The DML page stays empty until it is first shown (see DMLText).
    FDML = ui::NewSQLViewer(FPages);
    FDML->setWrapMode(QsciScintilla::WrapWord);
    FDML->setMarginWidth(0, 0);
    FDML->setMarginWidth(1, 0);
    FPages->addTab(FDML, QStringLiteral("DML"));
    layout->addWidget(FPages, 1);

    auto *bottom = new QHBoxLayout;
    FCount = new QLabel(this);
    bottom->addWidget(FCount, 1);
    FCopy = new QPushButton(QStringLiteral("Copy To Clipboard"), this);
    // Shown only while the DML page is current (see pageChanged).
    FCopy->setVisible(false);
    bottom->addWidget(FCopy);
    FOK = new QPushButton(QStringLiteral("OK"), this);
    // Neither button is a default, so Enter in the tree moves between items instead of closing the
    // dialog.
    FOK->setDefault(false);
    FOK->setAutoDefault(false);
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setAutoDefault(false);
    bottom->addWidget(FOK);
    bottom->addWidget(FCancel);
    layout->addLayout(bottom);

    connect(FOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FCopy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(FDML->text()); });
    connect(FPages, &QTabWidget::currentChanged, this, &Tdlg_dorv_RecordView::pageChanged);
    connect(FInspector, &QTreeWidget::itemDoubleClicked, this, &Tdlg_dorv_RecordView::itemDoubleClicked);
    connect(FInspector, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        // Typing a text different from the starting one clears NULL; ticking NULL empties the
        // text. Example: a field NULL at start and typed as "7" is unticked. Retyping the starting
        // text leaves NULL ticked. The blockers stop these follow-up edits from re-entering this
        // handler.
        if (column == colValue && item->checkState(colNull) == Qt::Checked
            && item->text(colValue) != item->data(colValue, DefaultRole).toString()) {
            // Typing a value takes the field out of NULL.
            const QSignalBlocker blocker(FInspector);
            item->setCheckState(colNull, Qt::Unchecked);
        } else if (column == colNull && item->checkState(colNull) == Qt::Checked && !item->text(colValue).isEmpty()) {
            const QSignalBlocker blocker(FInspector);
            item->setText(colValue, QString());
        }
        // Runs after the blocker's scope has ended, so the bold state reflects the fix-up just
        // made.
        if (column == colValue || column == colNull)
            markChanged(item);
    });
}

// Resets all per-record state, so the dialog can be reused for another row. A target number of -1
// means a new record.
void Tdlg_dorv_RecordView::SetRecord(int database, const QString &table, db::TObjectType type, int column,
                                      const TRecordTarget &target, const db::TSQLiteFieldInfo &fields)
{
    FDB = database;
    FName = table;
    FTarget = target;
    FRowChanged = false;
    fi = fields;
    const std::int64_t rowId = target.number;
    setWindowTitle(QStringLiteral("Record Editor - [%1]").arg(table));
    // Must come before the field loop: editable() reads the OK button's state, so only tables get
    // editable fields.
    FOK->setEnabled(type == db::otTable);

    // Building the items would otherwise fire itemChanged and mark each field as changed.
    const QSignalBlocker blocker(FInspector);
    FInspector->clear();
    FRoot = new QTreeWidgetItem(FInspector);
    FRoot->setText(colName, rowId == -1 ? QStringLiteral("New Record") : QStringLiteral("Record #%1").arg(qlonglong(rowId)));
    FRoot->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (int i = 0; i < fi.size(); ++i) {
        const db::TSQLiteField &field = fi[i];
        auto *item = new QTreeWidgetItem(FRoot);
        const QString value = field.isBLOB ? BLOBText : field.Value;
        // A new record starts with every NULL box clear, and a BLOB is never shown as NULL here.
        const bool isNull = !field.isBLOB && field.isNull && rowId != -1;
        item->setText(colName, field.fieldName);
        item->setText(colValue, value);
        item->setData(colValue, DefaultRole, value);
        item->setData(colValue, DefaultNullRole, isNull);
        // Children are created in field order, so FieldItem can also find them by child index.
        item->setData(colName, FieldRole, i);
        item->setIcon(colName, ui::ObjectImage(field.primaryKey ? 8 : 0));
        item->setForeground(colValue, ValueColour);
        item->setText(colType, field.dataType);
        item->setForeground(colType, QApplication::palette().color(QPalette::PlaceholderText));
        if (field.notNull) {
            for (int c = 0; c <= colNull; ++c)
                item->setBackground(c, NotNullBackground);
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // BLOB and auto-increment fields stay read-only and get no NULL box to tick.
        if (editable(i))
            flags |= Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        // Each value has an explicit NULL choice; BLOB values show theirs but are set elsewhere.
        if (!field.isBLOB) {
            item->setText(colNull, QStringLiteral("NULL"));
            item->setCheckState(colNull, isNull ? Qt::Checked : Qt::Unchecked);
        }
    }
    FInspector->expandAll();
    FCount->setText(QStringLiteral("%1 field(s)").arg(fi.size()));
    // An out-of-range column selects nothing.
    if (QTreeWidgetItem *selected = FieldItem(column))
        FInspector->setCurrentItem(selected, 1);
    FInspector->setFocus();
    // Cleared so DMLText regenerates the statements for this record.
    FDML->clear();
}

bool Tdlg_dorv_RecordView::editable(int field) const
{
    // Expects an index within the field list; there is no range check.
    return !fi[field].isBLOB && !fi[field].autoIncrement && FOK->isEnabled();
}

QTreeWidgetItem *Tdlg_dorv_RecordView::FieldItem(int field) const
{
    // Null for a negative or too-large index and before the first SetRecord, which callers rely
    // on.
    return FRoot && field >= 0 && field < FRoot->childCount() ? FRoot->child(field) : nullptr;
}

QString Tdlg_dorv_RecordView::ItemValue(int field) const
{
    QTreeWidgetItem *item = FieldItem(field);
    return item ? item->text(colValue) : QString();
}

void Tdlg_dorv_RecordView::SetItemValue(int field, const QString &value)
{
    // Only editable fields take a value. The text change is not blocked, so the NULL fix-up and
    // the bold mark follow as if typed.
    if (QTreeWidgetItem *item = FieldItem(field); item && (item->flags() & Qt::ItemIsEditable))
        item->setText(colValue, value);
}

bool Tdlg_dorv_RecordView::ItemIsNull(int field) const
{
    QTreeWidgetItem *item = FieldItem(field);
    return item && item->checkState(colNull) == Qt::Checked;
}

void Tdlg_dorv_RecordView::SetItemNull(int field, bool isNull)
{
    if (QTreeWidgetItem *item = FieldItem(field); item && (item->flags() & Qt::ItemIsUserCheckable))
        item->setCheckState(colNull, isNull ? Qt::Checked : Qt::Unchecked);
}

// Changed when the NULL state differs from the start. When NULL both then and now, the text is
// ignored; otherwise the text is compared with the starting one. Example: a value that started
// NULL and is still ticked counts as unchanged whatever its text shows.
bool Tdlg_dorv_RecordView::itemChanged(const QTreeWidgetItem *item) const
{
    const bool isNull = item->checkState(colNull) == Qt::Checked;
    if (isNull != item->data(colValue, DefaultNullRole).toBool())
        return true;
    return !isNull && item->text(colValue) != item->data(colValue, DefaultRole).toString();
}

void Tdlg_dorv_RecordView::markChanged(QTreeWidgetItem *item)
{
    QFont font = item->font(colValue);
    font.setBold(itemChanged(item));
    const QSignalBlocker blocker(FInspector);
    // Changing the font fires itemChanged again; the blocker stops that from recursing.
    item->setFont(colValue, font);
}

void Tdlg_dorv_RecordView::itemDoubleClicked(QTreeWidgetItem *item, int)
{
    if (!item || item == FRoot)
        return;
    // The field index comes from the stored role, not the row position.
    const int field = item->data(colName, FieldRole).toInt();
    if (fi[field].isBLOB) {
        // The BLOB editor stores its changes itself (in the row as read); the item then shows
        // as changed.
        if (FTarget.row.IsValid()
            && ShowBLOBEditor(FDataModule, FStorage, FDB, fi[field].fieldName, FTarget.identity, FTarget.row, this)) {
            // The BLOB editor only runs when the row is known. After a save, the emptied starting
            // value makes the item differ from its text and show bold.
            item->setData(colValue, DefaultRole, QString());
            markChanged(item);
        }
        return;
    }
    if (item->flags() & Qt::ItemIsEditable)
        FInspector->editItem(item, colValue);
}

// Only changed, non-BLOB fields are sent, and with nothing changed no statement runs and the
// result is success.
bool Tdlg_dorv_RecordView::WriteChanges()
{
    QList<TFieldChange> changes;
    for (int i = 0; i < fi.size(); ++i) {
        QTreeWidgetItem *item = FieldItem(i);
        // A field the user did not change is not written: its value stays exactly as stored.
        if (fi[i].isBLOB || !item || !itemChanged(item))
            continue;
        changes << TFieldChange{fi[i].fieldName, fi[i].dataType, item->text(colValue),
                                item->checkState(colNull) == Qt::Checked};
    }
    if (changes.isEmpty())
        return true;
    sqlite3 *connection = FDataModule.Connection();
    // A new record is inserted with just the changed fields. Success needs both SQLITE_DONE and at
    // least one changed row; the error text is taken before the statement is finalized.
    if (FTarget.number == -1) {
        const QString sql = InsertStatement(FDataModule.GetTableName(FDB, FName), changes);
        sqlite3_stmt *stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const auto &api = db::SQLite();
        int step = SQLITE_ERROR;
        if (api.sqlite3_prepare_v2(connection, utf8.constData(), int(utf8.size()), &stmt, nullptr) == SQLITE_OK) {
            BindChanges(stmt, 1, changes);
            step = api.sqlite3_step(stmt);
        }
        const QString message = QString::fromUtf8(api.sqlite3_errmsg(connection));
        api.sqlite3_finalize(stmt);
        if (step == SQLITE_DONE && api.sqlite3_changes(connection) >= 1)
            return true;
        ui::ErrorBox(QStringLiteral("Insert failed: %1").arg(message));
        return false;
    }
    // The changed values are bound after the first KeyCount() parameters of the update statement.
    const TRowChangeResult result =
        ChangeRow(connection, FTarget.identity, FTarget.row, UpdateStatement(FTarget.identity, changes),
                  [&](sqlite3_stmt *stmt) { BindChanges(stmt, FTarget.identity.KeyCount() + 1, changes); });
    if (result.ok())
        return true;
    // Remembered so ShowRecordEditor tells the caller the row changed, even if the user then
    // cancels.
    if (result.status == TRowChangeResult::RowChanged)
        FRowChanged = true;
    ui::ErrorBox(QStringLiteral("Update failed: %1").arg(result.message));
    return false;
}

void Tdlg_dorv_RecordView::accept()
{
    // A read-only view never accepts, whatever triggers accept.
    if (!FOK->isEnabled())
        return;
    // An open cell editor hands its text over first.
    if (QWidget *editor = FInspector->focusWidget(); editor && editor != FInspector)
        FInspector->setFocus();
    // On a failed write the dialog stays open with the user's edits intact.
    if (WriteChanges())
        QDialog::accept();
}

// Built once per record and kept in the viewer; an empty viewer is the signal to build. A BLOB
// that cannot be read is passed on as no value.
QString Tdlg_dorv_RecordView::DMLText()
{
    if (FDML->text().isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString schema = FDataModule.GetDatabase(FDB).Name;
        sqlite3 *connection = FDataModule.Connection();
        const QString text = RecordDML(FName, fi, [&](const db::TSQLiteField &field) -> std::optional<QByteArray> {
            QByteArray bytes;
            if (!ReadBlob(connection, TBlobAddress{schema, FName, field.fieldName, FTarget.identity, FTarget.row}, bytes))
                return std::nullopt;
            return bytes;
        });
        FDML->setText(text);
        QApplication::restoreOverrideCursor();
    }
    return FDML->text();
}

void Tdlg_dorv_RecordView::pageChanged(int page)
{
    // The copy button belongs to the DML page only, and switching to it fills the page on first
    // view.
    FCopy->setVisible(page == pgDML);
    if (page == pgDML)
        DMLText();
}

bool ShowRecordEditor(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, int database,
                      const QString &table, db::TObjectType type, int column, TRecordTarget &target,
                      const db::TSQLiteFieldInfo &fields, QWidget *parent)
{
    // Parented to the caller's top-level window, or to the active window when no parent is given.
    Tdlg_dorv_RecordView dialog(dataModule, storage, parent ? parent->window() : QApplication::activeWindow());
    dialog.SetRecord(database, table, type, column, target, fields);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The row is copied back even when the dialog is cancelled, so the caller sees what the BLOB
    // editor or a failed update left. The result is true if the user accepted or the row changed
    // meanwhile.
    target.row = dialog.Target().row;
    return accepted || dialog.RowChangedSince();
}

} // namespace dorvel::tools
