// The object explorer: the tree of open databases with their tables, views, triggers and
// indexes (tables and views open to their columns), and the actions on the focused node.
#pragma once

#include "explorer_statements.h"
#include "explorer_tree.h"

#include <QWidget>

#include <memory>

class QAction;
class QMenu;
class QTreeView;

namespace dorvel::workspace {

class TExplorerModel;
class TRowCounter;

class Tfrm_dorv_ObjectExplorer : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_dorv_ObjectExplorer(db::Tdm_dorv_Main &dataModule, QWidget *parent = nullptr);
    ~Tfrm_dorv_ObjectExplorer() override;

    // Rebuilds the tree and focuses again the node that had the focus (by name and type).
    void Initialize();
    // Counts the rows of every table and view again without blocking the window: committed
    // data on query-only connections of a worker thread, each count shown as it arrives; inside
    // an open transaction (whose changes only the program's connection sees) one object per
    // turn of the event loop on that connection.
    void RefreshCounts();
    // True while counts are still to come.
    bool CountsPending() const;
    // Enables the actions for the focused node.
    void SetControls();

    // The focused node, or null.
    const TExplorerNode *FocusedNode() const;
    // Focuses the first node (top-down) with that name and type; false when there is none.
    bool FocusNode(const QString &name, db::TObjectType type);

    QTreeView *Tree() const { return FTree; }
    TExplorerModel *Model() const { return FModel; }
    QMenu *ContextMenu() const { return FMenu; }
    QAction *RefreshAction() const { return FRefresh; }
    QAction *PropertiesAction() const { return FProperties; }
    QAction *SelectAction() const { return FSelect; }
    QAction *DeleteAction() const { return FDelete; }
    QAction *DropAction() const { return FDrop; }
    QAction *DetachAction() const { return FDetach; }
    QAction *CopyNameAction() const { return FCopyName; }

    // The statement text for the focused object (columns read from the engine).
    QString StatementText(TObjectStatement statement) const;

signals:
    void propertiesRequested(int database, int type, const QString &name);
    // An index or a column was opened: the window of its table (type: table or view) on its
    // Indices page (indices) or its Fields page.
    void tablePageRequested(int database, int type, const QString &table, bool indices);
    void detachRequested();
    void statementRequested(const QString &text);

private:
    void statement(TObjectStatement kind);
    void stopCounts();
    void countNextOnConnection();

    db::Tdm_dorv_Main &FDataModule;
    QTreeView *FTree;
    TExplorerModel *FModel;
    TExplorerTree FTreeData;
    std::unique_ptr<TRowCounter> FCounter;
    QList<QPair<int, QString>> FConnectionCounts; // still to count on the program's connection
    bool FConnectionCountQueued = false;
    QMenu *FMenu;
    QAction *FRefresh, *FProperties, *FSelect, *FDelete, *FDrop, *FDetach, *FCopyName, *FStatement;
};

} // namespace dorvel::workspace
