// The explorer tree as a Qt item model: one column; the node's name, its info, picture, colour
// and boldness are served through roles for the delegate that draws them.
#pragma once

#include "explorer_tree.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <vector>

namespace dorvel::workspace {

class TExplorerModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { InfoRole = Qt::UserRole + 1, BoldRole, ColorRole, LevelRole, TypeRole, DBIndexRole, NameRole };

    explicit TExplorerModel(QObject *parent = nullptr);
    ~TExplorerModel() override;

    // Reads the columns of a table or view node when it is first expanded.
    using ColumnReader = std::function<QList<TExplorerNode>(const TExplorerNode &)>;
    void SetColumnReader(ColumnReader reader) { FColumnReader = std::move(reader); }

    // Replaces the whole tree.
    void SetTree(const TExplorerTree &tree);
    const TExplorerNode *Node(const QModelIndex &index) const;
    // Sets the info (the row count) of the table or view of that name in that database; false
    // when there is none.
    bool SetObjectInfo(int database, const QString &name, const QString &info);
    QModelIndex IndexOfPath(const QList<int> &rows) const;
    // The first node, top-down, with that name and type, columns read so far included.
    QModelIndex FindNode(const QString &name, db::TObjectType type) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct Item {
        TExplorerNode node; // without its children: those are the items below
        Item *parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Item>> children;
    };
    static void fill(Item &item, const QList<TExplorerNode> &nodes);
    Item *item(const QModelIndex &index) const;
    const Item *find(const Item &owner, const QString &name, db::TObjectType type) const;

    std::unique_ptr<Item> FRoot;
    ColumnReader FColumnReader;
};

} // namespace dorvel::workspace
