// The object explorer's tree as plain data: databases, their categories and objects, built
// whole from the data module on every refresh.
#pragma once

#include "dm_dorv_main.h"

#include <QList>
#include <QString>

namespace dorvel::workspace {

struct TExplorerNode {
    QString Name;
    QString Info;             // shown as "(Info)" after the name when not blank
    int ImageIndex = -1;      // object image list; -1 none
    unsigned Color = 0x000000; // 0xRRGGBB of the name when not selected
    bool Bold = false;
    db::TObjectType ObjectType = db::otDatabase;
    int DBIndex = -1;         // -1 for the placeholder
    int Level = 0;            // 0 database, 1 category, 2 object, 3 column
    QString Table;            // the table or view an index or a column belongs to
    bool ColumnsPending = false; // a table or view whose columns are read when first expanded
    QList<TExplorerNode> Children;
};
using TExplorerTree = QList<TExplorerNode>;

inline constexpr const char *NoDatabaseText = "<no database connected>";

// Builds the tree of every open database; the placeholder when none is open. A name list that
// cannot be read leaves its category with what was read.
TExplorerTree BuildExplorerTree(const db::Tdm_dorv_Main &dataModule);

// What the explorer adds to that tree: an "Indexes" group after each database's Triggers
// (an index shows its table, an automatic one ", automatic" after it), and table and view nodes
// marked to read their columns when first expanded.
void AddExplorerExtras(TExplorerTree &tree, const db::Tdm_dorv_Main &dataModule);

// The column nodes of a table or view node: name, declared type and "PK"/"NOT NULL" as info,
// the primary key, foreign key or unique image as the table window shows them. Empty when the
// columns cannot be read.
QList<TExplorerNode> ReadExplorerColumns(const db::Tdm_dorv_Main &dataModule, const TExplorerNode &object);

// The tip of a node: a database's full file path, else the node's text.
QString ExplorerNodeTip(const TExplorerNode &node);

// The rows from the top to the first node, in top-down order, whose name and type are those
// given; empty when there is none.
QList<int> FindExplorerNode(const TExplorerTree &tree, const QString &name, db::TObjectType type);

// The text the tree shows for a node: the name, then " (Info)" when Info is not blank.
QString ExplorerNodeText(const TExplorerNode &node);

} // namespace dorvel::workspace
