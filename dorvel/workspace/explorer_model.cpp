// The explorer's item model.
#include "explorer_model.h"

#include "image_lists.h"

#include <QColor>
#include <QFont>

namespace dorvel::workspace {

// The root is an invisible item whose children are the top-level rows; an invalid index stands for
// it throughout the model.
TExplorerModel::TExplorerModel(QObject *parent) : QAbstractItemModel(parent), FRoot(std::make_unique<Item>()) {}

TExplorerModel::~TExplorerModel() = default;

// Builds one Item per node and recurses into the node's children, so the Item tree has the same
// shape as the node tree; new items are appended after any children the item already has.
void TExplorerModel::fill(Item &item, const QList<TExplorerNode> &nodes)
{
    for (const TExplorerNode &node : nodes) {
        auto child = std::make_unique<Item>();
        child->node = node;
        // The copied node drops its children because they become Items of their own below it;
        // keeping them would store each subtree twice.
        child->node.Children.clear();
        child->parent = &item;
        // Row is taken before the push, so it equals the child's position in item.children, which
        // index() and parent() use to build indexes.
        child->row = int(item.children.size());
        fill(*child, node.Children);
        item.children.push_back(std::move(child));
    }
}

void TExplorerModel::SetTree(const TExplorerTree &tree)
{
    // The reset brackets the rebuild so that views give up every index, since those indexes point
    // into the Items freed when FRoot is replaced.
    beginResetModel();
    FRoot = std::make_unique<Item>();
    fill(*FRoot, tree);
    endResetModel();
}

TExplorerModel::Item *TExplorerModel::item(const QModelIndex &index) const
{
    // A valid index carries its Item pointer from createIndex; the invalid index maps to the root.
    return index.isValid() ? static_cast<Item *>(index.internalPointer()) : FRoot.get();
}

const TExplorerNode *TExplorerModel::Node(const QModelIndex &index) const
{
    return index.isValid() ? &item(index)->node : nullptr;
}

// Searches only level-0 nodes of that database, then only their Table and View groups, then
// objects by exact name. The first match returns true even when its Info is already equal, and
// dataChanged is emitted only when the text really changes: setting "12" where "12" is shown
// returns true with no signal.
bool TExplorerModel::SetObjectInfo(int database, const QString &name, const QString &info)
{
    for (const auto &top : FRoot->children) {
        if (top->node.Level != 0 || top->node.DBIndex != database)
            continue;
        for (const auto &group : top->children) {
            if (group->node.ObjectType != db::otTable && group->node.ObjectType != db::otView)
                continue;
            for (const auto &object : group->children) {
                if (object->node.Name != name)
                    continue;
                if (object->node.Info != info) {
                    object->node.Info = info;
                    const QModelIndex changed = createIndex(object->row, 0, object.get());
                    emit dataChanged(changed, changed);
                }
                return true;
            }
        }
    }
    return false;
}

// Depth-first and pre-order: a child is tested before its own subtree and before its later
// siblings, so of two matches the one higher and earlier in the tree wins.
const TExplorerModel::Item *TExplorerModel::find(const Item &owner, const QString &name, db::TObjectType type) const
{
    for (const auto &child : owner.children) {
        if (child->node.Name == name && child->node.ObjectType == type)
            return child.get();
        if (const Item *found = find(*child, name, type))
            return found;
    }
    return nullptr;
}

QModelIndex TExplorerModel::FindNode(const QString &name, db::TObjectType type) const
{
    const Item *found = find(*FRoot, name, type);
    // createIndex stores a non-const pointer, hence the cast.
    return found ? createIndex(found->row, 0, const_cast<Item *>(found)) : QModelIndex();
}

QModelIndex TExplorerModel::IndexOfPath(const QList<int> &rows) const
{
    QModelIndex current;
    // Each row is looked up under the previous index; a row out of range at any depth gives an
    // invalid index. For example, {0, 2} is the third child of the first top-level row, and an
    // empty list gives the root.
    for (int row : rows) {
        current = index(row, 0, current);
        if (!current.isValid())
            return QModelIndex();
    }
    return current;
}

QModelIndex TExplorerModel::index(int row, int column, const QModelIndex &parent) const
{
    const Item *owner = item(parent);
    if (column != 0 || row < 0 || row >= int(owner->children.size()))
        return QModelIndex();
    return createIndex(row, column, owner->children[size_t(row)].get());
}

QModelIndex TExplorerModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    Item *owner = item(child)->parent;
    // Top-level items have the root as parent, and the root is shown as the invalid index.
    if (!owner || owner == FRoot.get())
        return QModelIndex();
    return createIndex(owner->row, 0, owner);
}

int TExplorerModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(item(parent)->children.size());
}

int TExplorerModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TExplorerModel::data(const QModelIndex &index, int role) const
{
    const TExplorerNode *node = Node(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return ExplorerNodeText(*node);
    case Qt::ToolTipRole:
        return ExplorerNodeTip(*node);
    case Qt::DecorationRole:
        return ui::ObjectImage(node->ImageIndex);
    case Qt::ForegroundRole:
    case ColorRole:
        // Color is 0xRRGGBB; OR-ing in 0xff000000 makes it opaque, e.g. 0x008000 becomes the
        // opaque green 0xff008000.
        return QColor::fromRgb(QRgb(0xff000000u | node->Color));
    case Qt::FontRole: {
        QFont font;
        font.setBold(node->Bold);
        return font;
    }
    case NameRole: return node->Name;
    case InfoRole: return node->Info;
    case BoldRole: return node->Bold;
    case LevelRole: return node->Level;
    case TypeRole: return int(node->ObjectType);
    case DBIndexRole: return node->DBIndex;
    default: return QVariant();
    }
}

bool TExplorerModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    const Item *owner = item(parent);
    // An unexpanded table or view reports children so the view draws an expander, but only when a
    // reader is set to fetch them.
    return !owner->children.empty() || (owner->node.ColumnsPending && FColumnReader);
}

bool TExplorerModel::canFetchMore(const QModelIndex &parent) const
{
    return parent.isValid() && item(parent)->node.ColumnsPending && FColumnReader;
}

void TExplorerModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    Item *owner = item(parent);
    // The flag is cleared before reading, so an empty or failed read is not repeated on every
    // expansion and the node then reports no children.
    owner->node.ColumnsPending = false;
    const QList<TExplorerNode> columns = FColumnReader(owner->node);
    if (columns.isEmpty())
        return;
    // The rows are announced as 0 to n-1, e.g. rows 0 to 2 for three columns.
    beginInsertRows(parent, 0, int(columns.size()) - 1);
    fill(*owner, columns);
    endInsertRows();
}

} // namespace dorvel::workspace
