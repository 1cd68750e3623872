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
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dorvel::tools {

namespace {

constexpr int DefaultRole = Qt::UserRole;     // the value the item started with
constexpr int FieldRole = Qt::UserRole + 1;   // index of the item's field
const QColor NotNullBackground(242, 255, 229);
const QColor ValueColour(0, 0, 128);
const QString BLOBText = QStringLiteral("(Double-click to edit)");

// The property list's grid lines: a line under every item and between the columns.
class TGridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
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
    FInspector->setColumnCount(3);
    FInspector->setHeaderHidden(true);
    FInspector->setRootIsDecorated(true);
    FInspector->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FInspector->setAlternatingRowColors(false);
    FInspector->setColumnWidth(0, 200);
    FInspector->header()->setStretchLastSection(false);
    FInspector->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    FInspector->setColumnWidth(2, 100);
    FInspector->setSelectionBehavior(QAbstractItemView::SelectRows);
    FInspector->setUniformRowHeights(true);
    FInspector->setItemDelegate(new TGridLineDelegate(FInspector));
    FInspector->installEventFilter(new TInspectorKeys(FInspector));
    FPages->addTab(FInspector, QStringLiteral("Record Editor"));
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
    FCopy->setVisible(false);
    bottom->addWidget(FCopy);
    FOK = new QPushButton(QStringLiteral("OK"), this);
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
        if (column == 1)
            markChanged(item);
    });
}

void Tdlg_dorv_RecordView::SetRecord(int database, const QString &table, db::TObjectType type, int column,
                                      std::int64_t rowId, const db::TSQLiteFieldInfo &fields)
{
    FDB = database;
    FName = table;
    FRecNo = rowId;
    fi = fields;
    setWindowTitle(QStringLiteral("Record Editor - [%1]").arg(table));
    FOK->setEnabled(type == db::otTable);

    const QSignalBlocker blocker(FInspector);
    FInspector->clear();
    FRoot = new QTreeWidgetItem(FInspector);
    FRoot->setText(0, rowId == -1 ? QStringLiteral("New Record") : QStringLiteral("Record #%1").arg(qlonglong(rowId)));
    FRoot->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    for (int i = 0; i < fi.size(); ++i) {
        const db::TSQLiteField &field = fi[i];
        auto *item = new QTreeWidgetItem(FRoot);
        const QString value = field.isBLOB ? BLOBText : field.Value;
        item->setText(0, field.fieldName);
        item->setText(1, value);
        item->setData(1, DefaultRole, value);
        item->setData(0, FieldRole, i);
        item->setIcon(0, ui::ObjectImage(field.primaryKey ? 8 : 0));
        item->setForeground(1, ValueColour);
        item->setText(2, field.dataType);
        item->setForeground(2, QApplication::palette().color(QPalette::PlaceholderText));
        if (field.notNull) {
            for (int c = 0; c < 3; ++c)
                item->setBackground(c, NotNullBackground);
        }
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (editable(i))
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
    }
    FInspector->expandAll();
    FCount->setText(QStringLiteral("%1 field(s)").arg(fi.size()));
    if (QTreeWidgetItem *selected = FieldItem(column))
        FInspector->setCurrentItem(selected, 1);
    FInspector->setFocus();
    FDML->clear();
}

bool Tdlg_dorv_RecordView::editable(int field) const
{
    return !fi[field].isBLOB && !fi[field].autoIncrement && FOK->isEnabled();
}

QTreeWidgetItem *Tdlg_dorv_RecordView::FieldItem(int field) const
{
    return FRoot && field >= 0 && field < FRoot->childCount() ? FRoot->child(field) : nullptr;
}

QString Tdlg_dorv_RecordView::ItemValue(int field) const
{
    QTreeWidgetItem *item = FieldItem(field);
    return item ? item->text(1) : QString();
}

void Tdlg_dorv_RecordView::SetItemValue(int field, const QString &value)
{
    if (QTreeWidgetItem *item = FieldItem(field); item && (item->flags() & Qt::ItemIsEditable))
        item->setText(1, value);
}

void Tdlg_dorv_RecordView::markChanged(QTreeWidgetItem *item)
{
    QFont font = item->font(1);
    font.setBold(item->text(1) != item->data(1, DefaultRole).toString());
    const QSignalBlocker blocker(FInspector);
    item->setFont(1, font);
}

void Tdlg_dorv_RecordView::itemDoubleClicked(QTreeWidgetItem *item, int)
{
    if (!item || item == FRoot)
        return;
    const int field = item->data(0, FieldRole).toInt();
    if (fi[field].isBLOB) {
        // The BLOB editor stores its changes itself; the item then shows as changed.
        if (ShowBLOBEditor(FDataModule, FStorage, FDB, FName, fi[field].fieldName, FRecNo, this)) {
            item->setData(1, DefaultRole, QString());
            markChanged(item);
        }
        return;
    }
    if (item->flags() & Qt::ItemIsEditable)
        FInspector->editItem(item, 1);
}

bool Tdlg_dorv_RecordView::WriteChanges()
{
    QList<TFieldChange> changes;
    for (int i = 0; i < fi.size(); ++i) {
        QTreeWidgetItem *item = FieldItem(i);
        if (fi[i].isBLOB || !item || item->text(1) == item->data(1, DefaultRole).toString())
            continue;
        changes << TFieldChange{fi[i].fieldName, fi[i].dataType, item->text(1)};
    }
    const QString sql = RecordStatement(FDataModule.GetTableName(FDB, FName), FRecNo, changes);
    if (sql.isEmpty())
        return true;
    if (db::ExecSQL(FDataModule.Connection(), sql) >= 1)
        return true;
    const QString message = QString::fromUtf8(db::SQLite().sqlite3_errmsg(FDataModule.Connection()));
    ui::ErrorBox((FRecNo == -1 ? QStringLiteral("Insert failed: %1") : QStringLiteral("Update failed: %1")).arg(message));
    return false;
}

void Tdlg_dorv_RecordView::accept()
{
    if (!FOK->isEnabled())
        return;
    // An open cell editor hands its text over first.
    if (QWidget *editor = FInspector->focusWidget(); editor && editor != FInspector)
        FInspector->setFocus();
    if (WriteChanges())
        QDialog::accept();
}

QString Tdlg_dorv_RecordView::DMLText()
{
    if (FDML->text().isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString schema = FDataModule.GetDatabase(FDB).Name;
        sqlite3 *connection = FDataModule.Connection();
        const QString text = RecordDML(FName, fi, [&](const db::TSQLiteField &field) -> std::optional<QByteArray> {
            QByteArray bytes;
            if (!ReadBlob(connection, TBlobAddress{schema, FName, field.fieldName, FRecNo}, bytes))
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
    FCopy->setVisible(page == pgDML);
    if (page == pgDML)
        DMLText();
}

bool ShowRecordEditor(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, int database,
                      const QString &table, db::TObjectType type, int column, std::int64_t rowId,
                      const db::TSQLiteFieldInfo &fields, QWidget *parent)
{
    Tdlg_dorv_RecordView dialog(dataModule, storage, parent ? parent->window() : QApplication::activeWindow());
    dialog.SetRecord(database, table, type, column, rowId, fields);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace dorvel::tools
