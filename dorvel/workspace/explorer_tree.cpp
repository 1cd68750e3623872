// Building the explorer tree.
#include "explorer_tree.h"

#include "sql_text.h"

#include <algorithm>

namespace dorvel::workspace {

namespace {

TExplorerNode category(const QString &name, int image, db::TObjectType type, int database,
                       const db::NameValueList &items)
{
    TExplorerNode node;
    node.Name = name;
    node.ImageIndex = image;
    node.ObjectType = type;
    node.DBIndex = database;
    node.Level = 1;
    for (const db::NameValueItem &item : items) {
        TExplorerNode child;
        child.Name = db::TrimControl(item.name);
        child.Info = item.value;
        child.ImageIndex = image;
        child.ObjectType = type;
        child.DBIndex = database;
        child.Level = 2;
        node.Children.append(child);
    }
    std::stable_sort(node.Children.begin(), node.Children.end(), [](const TExplorerNode &a, const TExplorerNode &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    node.Bold = !node.Children.isEmpty();
    node.Info = node.Children.isEmpty() ? QString() : QString::number(node.Children.size());
    return node;
}

bool findIn(const QList<TExplorerNode> &nodes, const QString &name, db::TObjectType type, QList<int> &path)
{
    for (int row = 0; row < nodes.size(); ++row) {
        path.append(row);
        const TExplorerNode &node = nodes.at(row);
        if (node.Name == name && node.ObjectType == type)
            return true;
        if (findIn(node.Children, name, type, path))
            return true;
        path.removeLast();
    }
    return false;
}

} // namespace

TExplorerTree BuildExplorerTree(const db::Tdm_dorv_Main &dataModule)
{
    TExplorerTree tree;
    const int count = int(dataModule.DatabaseCount());
    if (count == 0) {
        TExplorerNode placeholder;
        placeholder.Name = QLatin1String(NoDatabaseText);
        tree.append(placeholder);
        return tree;
    }
    for (int i = 0; i < count; ++i) {
        const db::TDatabase database = dataModule.GetDatabase(i);
        TExplorerNode node;
        node.Name = database.Name;
        node.Info = database.FileName;
        node.ImageIndex = 1;
        node.Color = 0x008000;
        node.Bold = true;
        node.ObjectType = db::otDatabase;
        node.DBIndex = i;
        db::NameValueList items;
        // A list that fails keeps what was read; the rest of the tree is still built.
        try { dataModule.GetTableNamesEx(i, items); } catch (...) {}
        node.Children.append(category(QStringLiteral("Tables"), 2, db::otTable, i, items));
        items.clear();
        try { dataModule.GetViewNamesEx(i, items); } catch (...) {}
        node.Children.append(category(QStringLiteral("Views"), 3, db::otView, i, items));
        items.clear();
        try { dataModule.GetTriggerNamesEx(i, items); } catch (...) {}
        node.Children.append(category(QStringLiteral("Triggers"), 12, db::otTrigger, i, items));
        tree.append(node);
    }
    return tree;
}

QList<int> FindExplorerNode(const TExplorerTree &tree, const QString &name, db::TObjectType type)
{
    QList<int> path;
    if (!findIn(tree, name, type, path))
        path.clear();
    return path;
}

QString ExplorerNodeText(const TExplorerNode &node)
{
    if (db::TrimControl(node.Info).isEmpty())
        return node.Name;
    return node.Name + QStringLiteral(" (") + node.Info + QLatin1Char(')');
}

} // namespace dorvel::workspace
