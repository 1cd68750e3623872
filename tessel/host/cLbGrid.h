// A list box of a form shown as a multi-column grid: rows fetched from the script with
// LBNU_GET whenever they are drawn or measured, a column header painted above the list that
// follows its horizontal scrolling, check boxes, and Tessel's LBNU notifications.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStyledItemDelegate>

#include "ListGridLayout.h"

class QListWidget;
class cLuaForm;

class cLbGrid : public QObject {
public:
    static constexpr int kGet = 1025;
    static constexpr int kVirtualKey = 1026;
    static constexpr int kDrop = 1027;
    static constexpr int kMenu = 1028;
    static constexpr int kCheck = 1029;

    cLbGrid(cLuaForm* form, QListWidget* list, int id, bool checkBoxes);
    ~cLbGrid() override;

    // True when the layout text gave at least one column.
    bool hasColumns() const { return m_layout.count() > 0; }
    const ListGridLayout& layout() const { return m_layout; }
    QListWidget* list() const { return m_list; }
    int highlightedSeparator() const { return m_separator; }
    void setHighlightedSeparator(int column);
    // Places the header above the list (after the list has been moved down) and repaints it.
    void updateHeader();
    int columnWidth(int i) const;

    ListRow fetch(int row) const;
    // Paints one row (row >= 0) or the titles (row < 0) into rect.
    void paintRow(QPainter& painter, const QRect& rect, int row, bool selected) const;
    int rowHeight(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(int code, long long value);

    QPointer<cLuaForm> m_form;
    QListWidget* m_list;
    int m_id;
    bool m_checkBoxes;
    bool m_noSelection;
    int m_separator = -1;
    int m_dragRow = -1;  // the row where a drag began
    QPoint m_dragStart;
    QWidget* m_dropMark = nullptr;  // the insertion mark shown while a row is dragged
    int m_padding;
    ListGridLayout m_layout;
    QPointer<QWidget> m_header;  // a child of the form, which may delete it first
};
