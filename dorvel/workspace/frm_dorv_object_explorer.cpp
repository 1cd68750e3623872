// The object explorer frame.
#include "frm_dorv_object_explorer.h"

#include "explorer_model.h"
#include "row_counter.h"

#include "sqlite_api.h"

#include <QAction>
#include <QApplication>
#include <QItemSelection>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace dorvel::workspace {

namespace {

// Draws the name (bold and coloured as the node says) and the info in blue after it; a
// selected node larger, in yellow while the tree has the focus, else in white.
class ExplorerDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style draws the background, selection, focus frame and icon with the text cleared,
        // so the name and info painted below take the place of the default text instead of
        // overlapping it.
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

        // textRect is where the style would have put the text; the name starts there, and drawText
        // reports in used how far it reached, so the info can follow it.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &base, widget);
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = widget && widget->hasFocus();
        QFont nameFont = option.font;
        // A selected node is drawn at 9 points and the others at 8; sizeHint keeps every row 16
        // pixels high either way.
        nameFont.setPointSize(selected ? 9 : 8);
        nameFont.setBold(index.data(TExplorerModel::BoldRole).toBool());
        // Hover state reaches the delegate because the constructor turns on mouse tracking for the
        // tree.
        if (option.state & QStyle::State_MouseOver)
            nameFont.setUnderline(true);
        // The info takes the name's size and underline but is never bold.
        QFont infoFont = nameFont;
        infoFont.setBold(false);

        const QColor selectedColour = focused ? QColor(Qt::yellow) : QColor(Qt::white);
        const QString name = index.data(TExplorerModel::NameRole).toString();
        const QString info = index.data(TExplorerModel::InfoRole).toString();

        painter->save();
        painter->setFont(nameFont);
        // A node that is not selected takes its colour from the model's ColorRole; a selected one
        // takes yellow or white, as chosen above.
        painter->setPen(selected ? selectedColour : index.data(TExplorerModel::ColorRole).value<QColor>());
        QRect used;
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, name, &used);
        // Blank or whitespace-only info draws nothing after the name, not even empty parentheses.
        if (!info.trimmed().isEmpty()) {
            painter->setFont(infoFont);
            painter->setPen(selected ? selectedColour : QColor(Qt::blue));
            QRect rest = textRect;
            // For example, a name whose drawn text ends at x 80 puts "(120)" from x 85 onwards.
            rest.setLeft(used.right() + 5);
            painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                              QStringLiteral("(") + info + QLatin1Char(')'));
        }
        // Restoring the painter keeps the font and pen changes from carrying over to the next item
        // painted with it.
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The style's height is replaced by a fixed 16 pixels, in step with setUniformRowHeights
        // in the constructor, and 20 pixels are added to its width.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(16);
        size.setWidth(size.width() + 20);
        return size;
    }
};

} // namespace

Tfrm_dorv_ObjectExplorer::Tfrm_dorv_ObjectExplorer(db::Tdm_dorv_Main &dataModule, QWidget *parent)
    : QWidget(parent), FDataModule(dataModule), FTree(new QTreeView(this)), FModel(new TExplorerModel(this)),
      FMenu(new QMenu(this))
{
    // Zero margins let the tree fill the whole frame.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FTree);
    FTree->setModel(FModel);
    FTree->setItemDelegate(new ExplorerDelegate(FTree));
    FTree->setHeaderHidden(true);
    FTree->setRootIsDecorated(true);
    FTree->setUniformRowHeights(true);
    FTree->setMouseTracking(true);
    FTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection is kept to one parent by the selectionChanged handler below.
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With editing off, double-click or Enter activates the node, which triggers Properties.
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    FTree->setStyleSheet(QStringLiteral("QTreeView { border: 5px solid palette(base); }"));
    // The counter reports each object as it is counted; a negative count leaves the node's info as
    // it was, and a count is shown as the number drawn in parentheses after the name.
    FCounter = std::make_unique<TRowCounter>(this, [this](int database, const QString &object, std::int64_t count) {
        if (count >= 0)
            FModel->SetObjectInfo(database, object, QString::number(count));
    });
    // The model asks this reader for an object's columns, which are read through the data module.
    FModel->SetColumnReader([this](const TExplorerNode &object) { return ReadExplorerColumns(FDataModule, object); });

    FCopyName = new QAction(QStringLiteral("Copy object name to clipboard"), this);
    FRefresh = new QAction(QStringLiteral("Refresh"), this);
    FRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // The shortcut works only while the focus is inside this frame; adding the action to the frame
    // at the end of this block gives it a widget that is visible even while the menu is closed.
    FRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FRefresh->setStatusTip(QStringLiteral("Refresh"));
    FDetach = new QAction(QStringLiteral("Detach"), this);
    // Detach stays out of the menu, but SetControls still keeps its enabled state for anyone who
    // uses the action.
    FDetach->setVisible(false);
    FSelect = new QAction(QStringLiteral("SELECT"), this);
    FDelete = new QAction(QStringLiteral("DELETE"), this);
    FDrop = new QAction(QStringLiteral("DROP"), this);
    FProperties = new QAction(QStringLiteral("Properties..."), this);
    addAction(FRefresh);

    FMenu->addAction(FCopyName);
    FMenu->addSeparator();
    FMenu->addAction(FRefresh);
    FMenu->addSeparator();
    FMenu->addAction(FDetach);
    FMenu->addSeparator();
    QMenu *statementMenu = FMenu->addMenu(QStringLiteral("Statement..."));
    // The submenu's own action is kept so that SetControls can enable or disable the whole
    // Statement submenu at once.
    FStatement = statementMenu->menuAction();
    statementMenu->addAction(FSelect);
    statementMenu->addAction(FDelete);
    statementMenu->addAction(FDrop);
    FMenu->addSeparator();
    FMenu->addAction(FProperties);
    FMenu->setDefaultAction(FProperties);

    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A right-click on a node makes it current before the menu opens, so the actions apply to
        // that node; a click on empty space keeps the old current node.
        const QModelIndex index = FTree->indexAt(at);
        if (index.isValid())
            FTree->setCurrentIndex(index);
        SetControls();
        FMenu->popup(FTree->viewport()->mapToGlobal(at));
    });
    connect(FRefresh, &QAction::triggered, this, [this] {
        // The rebuild is synchronous, so the busy cursor covers it and is restored afterwards.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        Initialize();
        QApplication::restoreOverrideCursor();
    });
    connect(FProperties, &QAction::triggered, this, [this] {
        // SetControls runs first because activation can trigger this action without the menu
        // having updated its state. Group nodes (level 1) and nodes without a database index open
        // nothing.
        SetControls();
        const TExplorerNode *node = FocusedNode();
        if (!FProperties->isEnabled() || !node || node->DBIndex < 0 || node->Level == 1)
            return;
        // An index or a column opens its table's window instead. A column's parent node gives
        // table or view; an index has no owner looked up, so it is sent as a table.
        if (node->ObjectType == db::otIndex || node->ObjectType == db::otColumn) {
            const TExplorerNode *owner =
                node->ObjectType == db::otColumn ? FModel->Node(FTree->currentIndex().parent()) : nullptr;
            // For example, column id under view v sends (database, otView, node->Table, false),
            // which opens the view's Fields page.
            emit tablePageRequested(node->DBIndex, int(owner ? owner->ObjectType : db::otTable), node->Table,
                                    node->ObjectType == db::otIndex);
            return;
        }
        emit propertiesRequested(node->DBIndex, int(node->ObjectType), node->Name);
    });
    // Activation, by double-click or Enter depending on the platform, runs Properties.
    connect(FTree, &QAbstractItemView::activated, FProperties, &QAction::trigger);
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SetControls(); });
    // A selection stays within one level: nodes with another parent than the focused node's
    // drop out of it.
    connect(FTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                // Only the indexes just selected are checked against the current node's parent.
                // The deselect emits selectionChanged again with nothing selected, so the handler
                // stops there.
                QItemSelectionModel *selection = FTree->selectionModel();
                const QModelIndex level = selection->currentIndex().parent();
                QItemSelection outside;
                for (const QModelIndex &index : selected.indexes())
                    if (index.parent() != level)
                        outside.select(index, index);
                if (!outside.isEmpty())
                    selection->select(outside, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            });
    // Detach is only forwarded; whoever receives the signal does the detaching.
    connect(FDetach, &QAction::triggered, this, &Tfrm_dorv_ObjectExplorer::detachRequested);
    connect(FCopyName, &QAction::triggered, this, [this] {
        if (const TExplorerNode *node = FocusedNode())
            QApplication::clipboard()->setText(node->Name);
    });
    connect(FSelect, &QAction::triggered, this, [this] { statement(TObjectStatement::Select); });
    connect(FDelete, &QAction::triggered, this, [this] { statement(TObjectStatement::Delete); });
    connect(FDrop, &QAction::triggered, this, [this] { statement(TObjectStatement::Drop); });

    // The tree is built once at construction; Refresh and callers rebuild it later.
    Initialize();
}

Tfrm_dorv_ObjectExplorer::~Tfrm_dorv_ObjectExplorer()
{
    // Counting stops before the members go, because the counter's callback writes to FModel
    // through this.
    stopCounts();
}

void Tfrm_dorv_ObjectExplorer::stopCounts()
{
    // The queue is emptied, but a timer that is already pending still fires; countNextOnConnection
    // then finds the list empty, clears the queued flag and returns.
    FCounter->Stop();
    FConnectionCounts.clear();
}

bool Tfrm_dorv_ObjectExplorer::CountsPending() const
{
    return FCounter->Running() || !FConnectionCounts.isEmpty();
}

void Tfrm_dorv_ObjectExplorer::RefreshCounts()
{
    // Each refresh drops the counts of the one before it.
    stopCounts();
    if (!FDataModule.Connection())
        return;
    // Inside a transaction the worker's connections cannot see the uncommitted rows, so every
    // object goes to the queue for the program's connection instead.
    const bool uncommitted = FDataModule.InTransaction();
    QList<TCountJob> jobs;
    for (const TExplorerNode &database : FTreeData) {
        // Only database nodes whose index falls within the module's databases are counted; extra
        // nodes with a negative index are skipped.
        if (database.Level != 0 || database.DBIndex < 0 || database.DBIndex >= int(FDataModule.DatabaseCount()))
            continue;
        TCountJob job;
        job.DBIndex = database.DBIndex;
        job.FileName = FDataModule.GetDatabase(database.DBIndex).FileName;
        // Only the children of table and view groups are counted; triggers and indexes are not.
        for (const TExplorerNode &group : database.Children)
            if (group.ObjectType == db::otTable || group.ObjectType == db::otView)
                for (const TExplorerNode &object : group.Children)
                    job.Objects << object.Name;
        // For example, database 0 with tables a and b inside a transaction queues (0,a) and (0,b),
        // which are counted one per turn of the event loop.
        if (uncommitted) {
            for (const QString &object : job.Objects)
                FConnectionCounts.append({database.DBIndex, object});
        } else {
            jobs.append(job);
        }
    }
    if (!jobs.isEmpty())
        FCounter->Start(jobs);
    // The flag stops a second timer chain from starting when a refresh comes while one turn is
    // still pending.
    if (!FConnectionCounts.isEmpty() && !FConnectionCountQueued) {
        FConnectionCountQueued = true;
        QTimer::singleShot(0, this, &Tfrm_dorv_ObjectExplorer::countNextOnConnection);
    }
}

void Tfrm_dorv_ObjectExplorer::countNextOnConnection()
{
    // The flag is cleared first so the re-arm at the end of this method can set it again.
    FConnectionCountQueued = false;
    if (FConnectionCounts.isEmpty() || !FDataModule.Connection())
        return;
    // One object per call: each singleShot(0) goes back to the event loop between counts, which
    // keeps the window responsive.
    const auto [database, object] = FConnectionCounts.takeFirst();
    // An index that is no longer among the module's databases is dropped without counting.
    if (database < int(FDataModule.DatabaseCount())) {
        const std::int64_t count =
            TRowCounter::CountRows(FDataModule.Connection(), FDataModule.GetDatabase(database).Name, object);
        if (count >= 0)
            FModel->SetObjectInfo(database, object, QString::number(count));
    }
    if (!FConnectionCounts.isEmpty()) {
        FConnectionCountQueued = true;
        QTimer::singleShot(0, this, &Tfrm_dorv_ObjectExplorer::countNextOnConnection);
    }
}

const TExplorerNode *Tfrm_dorv_ObjectExplorer::FocusedNode() const
{
    return FModel->Node(FTree->currentIndex());
}

bool Tfrm_dorv_ObjectExplorer::FocusNode(const QString &name, db::TObjectType type)
{
    const QModelIndex index = FModel->FindNode(name, type);
    if (!index.isValid())
        return false;
    // If no node is found, the tree's current index is left untouched.
    FTree->setCurrentIndex(index);
    FTree->scrollTo(index);
    return true;
}

void Tfrm_dorv_ObjectExplorer::Initialize()
{
    // The focus is remembered by name and type, because node pointers belong to FTreeData, which
    // is replaced below.
    QString focusedName;
    db::TObjectType focusedType = db::otDatabase;
    const TExplorerNode *focused = FocusedNode();
    const bool hadFocus = focused != nullptr;
    if (focused) {
        focusedName = focused->Name;
        focusedType = focused->ObjectType;
    }
    // Updates stay off until the tree is rebuilt, expanded and refocused, so it is never painted
    // half built.
    FTree->setUpdatesEnabled(false);
    // Counts under way belong to the old tree: the new one reads them all.
    stopCounts();
    FTreeData = BuildExplorerTree(FDataModule);
    AddExplorerExtras(FTreeData, FDataModule);
    FModel->SetTree(FTreeData);
    // Databases and their groups open; tables and views read their columns when opened.
    FTree->expandToDepth(1);
    // If the node is gone, FocusNode returns false and the current index stays wherever the model
    // reset left it.
    if (hadFocus)
        FocusNode(focusedName, focusedType);
    FTree->setUpdatesEnabled(true);
    SetControls();
}

QString Tfrm_dorv_ObjectExplorer::StatementText(TObjectStatement kind) const
{
    const TExplorerNode *node = FocusedNode();
    // Only level 2 nodes, the objects inside a group, get a statement.
    if (!node || node->Level != 2 || node->DBIndex < 0)
        return QString();
    const QString alias = FDataModule.GetDatabase(node->DBIndex).Name;
    QStringList columns;
    // Only SELECT lists columns; DELETE and DROP get an empty list.
    if (kind == TObjectStatement::Select && FDataModule.Connection()) {
        // Columns that cannot be read give a select with an empty column list.
        db::TSQLiteFieldInfo fields;
        // A failed read clears fields, so a partly filled list is never used.
        try {
            db::GetTableFields(FDataModule.Connection(), alias, node->Name, fields);
        } catch (...) {
            fields.clear();
        }
        for (const db::TSQLiteField &field : fields)
            columns << field.fieldName;
    }
    return ObjectStatement(kind, node->ObjectType, alias, node->Name, columns);
}

void Tfrm_dorv_ObjectExplorer::statement(TObjectStatement kind)
{
    SetControls();
    const TExplorerNode *node = FocusedNode();
    // These checks repeat SetControls' rules, so a trigger with no fitting object does nothing.
    if (!node || node->Level != 2 || !FDataModule.Connection() || !ObjectStatementAllowed(kind, node->ObjectType))
        return;
    const QString text = StatementText(kind);
    if (text.isEmpty())
        return;
    // The text goes both to the clipboard and out through the signal.
    QApplication::clipboard()->setText(text);
    emit statementRequested(text);
}

void Tfrm_dorv_ObjectExplorer::SetControls()
{
    const TExplorerNode *node = FocusedNode();
    const bool open = FDataModule.Connection() != nullptr;
    const int level = node ? node->Level : -1;
    const db::TObjectType type = node ? node->ObjectType : db::otDatabase;
    // Properties is off for groups, for nodes without a database index and while there is no
    // connection.
    FProperties->setEnabled(node && open && level != 1 && node->DBIndex >= 0);
    const bool object = level == 2 && open;
    FStatement->setEnabled(object);
    FSelect->setEnabled(object && ObjectStatementAllowed(TObjectStatement::Select, type));
    FDelete->setEnabled(object && ObjectStatementAllowed(TObjectStatement::Delete, type));
    FDrop->setEnabled(object && ObjectStatementAllowed(TObjectStatement::Drop, type));
    // Level 0 implies a node exists, since without one the level is -1. Database 0 can never be
    // detached.
    FDetach->setEnabled(level == 0 && node->DBIndex > 0);
    // Copy name is off for groups and when no node is focused.
    FCopyName->setEnabled(level == 0 || level >= 2);
}

} // namespace dorvel::workspace
