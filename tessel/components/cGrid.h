// The grid of a table sheet: a scroll area that paints only its visible rows and columns, with
// texts asked of the sheet as it paints (GridModel keeps no cells) and the sheet's colours.
// Nothing in it grows with the row count: rows are 64-bit numbers, the top row and the
// selected row (single selection) are numbers, and the vertical scroll bar maps rows beyond
// its int range proportionally. The columns are the horizontal header's sections (few), which
// the user may move and resize. The grid keeps the current column (0 = the row-number
// column); the current cell is (selected row, current column). Edits go through the cell
// editor above the grid; rows can be dragged from the number column ("?swap"); the grid
// answers the private messages of table sheets (filter, refresh, commands).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QModelIndex>
#include <memory>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "RowScrollArea.h"
#include "cDBase.h"
#include "cWin.h"

class FilterHeader;
class GridFindDialog;
class GridModel;
class GridPainter;
class QAbstractButton;
class QHeaderView;
class QLabel;
class QMenu;
class cLinkedEdit;

class cGrid : public RowScrollArea, public cWin {
public:
    // Context menu commands.
    static constexpr int kInsertRow = 32774;
    static constexpr int kDeleteRow = 32776;
    static constexpr int kFind = 32807;
    static constexpr int kFilter = 32808;
    static constexpr int kEditCell = 32787;
    static constexpr int kCut = 32791;
    static constexpr int kCopy = 32789;
    static constexpr int kPaste = 32793;

    cGrid(lua_State* thread, int interfaceRef, QWidget* parent);
    ~cGrid() override;

    // Scripts see the grid as a list view.
    const char* className() const override { return "SysListView32"; }
    std::intptr_t message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;

    void setCompanions(cLinkedEdit* editor, QLabel* label, QAbstractButton* filterButton);
    // Columns, rows, colours, the stored layout and the first selection.
    void initialise();

    cDBase& base() { return m_base; }
    GridModel* gridModel() const { return m_model; }
    // The model as item views see it (columns and titles; rowCount() capped at the largest int).
    QAbstractItemModel* model() const;
    QHeaderView* horizontalHeader() const;

    // Geometry in viewport coordinates (the rows' in RowScrollArea). Rows are 0-based;
    // columnAt gives -1 outside the columns.
    int columnAt(int x) const;
    int columnViewportPosition(int column) const;
    int columnWidth(int column) const;
    QRect cellRect(std::int64_t row, int column) const;
    QRect visualRect(const QModelIndex& index) const { return cellRect(index.row(), index.column()); }
    cLinkedEdit* editor() const;
    QColor themeColour() const;

    std::int64_t currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    bool cellReadOnly(std::int64_t row, int column);
    bool currentCellReadOnly();
    // Selects a row keeping the current column (-1 deselects).
    void selectListRow(std::int64_t row);
    // Makes a column current and, when moved, scrolls it into view with the label and
    // editor updated.
    void moveToColumn(int column);

    // Scrolls the current cell into view; withLabel also loads the label and the editor.
    void scrollCellIntoView(bool withLabel);
    using RowScrollArea::redrawRow;
    void redrawCurrentCell();

    // Keys of the grid (also those the editor hands over).
    void handleKey(int key, Qt::KeyboardModifiers modifiers);
    void editCurrentCell();
    void clearCell();
    void copy();
    void cut();
    void paste();
    void undo();
    void refresh();
    // "?filter" (unless known absent); refresh when it answers true.
    void filter(int column, const std::string& text);
    // Opens the find dialog, or brings the open one up.
    void openFindDialog();
    GridFindDialog* findDialog() const;
    // Searches from the current cell with the find dialog's text and options.
    void findNext();
    // Switches the header's filter bar; fromButton: the Filter button (not the menu).
    void toggleFilterBar(bool fromButton);
    FilterHeader* filterHeader() const { return m_header; }

    // The context menu for a row (-1: none) with its items enabled as the cell allows, and
    // its commands.
    std::unique_ptr<QMenu> contextMenu(std::int64_t row);
    void menuCommand(int id, std::int64_t row);

    // The row under a dragged row (-1 when no row is dragged), marked in the number column.
    std::int64_t dropTarget() const { return m_dragRow >= 0 ? m_dropRow : -1; }

    // A commit of a cell: its text before, for an undo in the grid (Ctrl+Z) that takes the
    // commit back. Forgotten when the rows may have moved.
    void noteCommit(std::int64_t row, int column, const QString& before);
    // Widens the number column when the largest row number does not fit.
    void fitNumberColumn();

    // After a commit or a row drag.
    void markModified();
    bool modified() const { return m_modified; }

    // The layout record: written when the grid goes (under its window text).
    void saveLayout();
    // The sheet's end: a pending edit committed, the layout record, "?close", and the release
    // of its references. Runs
    // once: when the program is about to quit (the main state still exists then) or when the
    // grid is deleted, whichever comes first.
    void finish();

protected:
    bool event(QEvent* event) override;
    std::int64_t rowCount() const override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyboardSearch(const QString& search);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // What follows a change of the selected row: the row scrolled into view, the editor and
    // the label loaded.
    void selectionChanged();
    void loadEditorAndLabel();
    void rowsChanged();
    // Moves the selection for Up/Down/PageUp/PageDown; false when it stays.
    bool moveRowByKey(int key);
    void dropRow(std::int64_t dragged, std::int64_t target);
    // A double click on a column's right edge in the header: wide enough for the texts shown.
    void resizeColumnToContents(int column);
    void startTyping(QKeyEvent* event);
    bool typingKey(const QKeyEvent* event) const;
    std::vector<int> displayOrder() const;

    cDBase m_base;
    GridModel* m_model = nullptr;
    FilterHeader* m_header = nullptr;
    std::unique_ptr<GridPainter> m_painter;
    std::int64_t m_currentRow = -1;
    // The row and column of the last button press (a double click on another cell selects it).
    std::int64_t m_lastPressRow = -1;
    int m_lastPressColumn = -1;
    QPointer<QDialog> m_findDialog;
    QPointer<cLinkedEdit> m_editor;
    QPointer<QLabel> m_label;
    QPointer<QAbstractButton> m_filterButton;
    bool m_modified = false;
    int m_currentColumn = 0;
    // Row drag from the number column.
    std::int64_t m_pressRow = -1;
    QPoint m_pressPos;
    std::int64_t m_dragRow = -1;
    std::int64_t m_dropRow = -1;
    // Incremental search.
    QString m_typed;
    qint64 m_typedAt = 0;
    bool m_dying = false;
    bool m_finished = false;
    // The last commit, which Ctrl+Z in the grid takes back.
    struct Commit {
        std::int64_t row = -1;
        int column = 0;
        QString before;
    };
    std::optional<Commit> m_lastCommit;
    // The cell the last "find next" found: a repeated search starts after it.
    std::optional<std::pair<std::int64_t, int>> m_lastFound;
};
