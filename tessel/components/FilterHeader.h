// The horizontal header of a table sheet's grid. With the filter bar on, each section shows a
// line edit for that column's filter text below its title, with a small filter button at its
// right; a click on the button (or Return in the edit) hands the column and its text to the
// grid. The row-number column (logical section 0) always stays first: it cannot be dragged,
// and a move that would put it elsewhere is undone.
#pragma once

#include <QHeaderView>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QToolButton;

class FilterHeader : public QHeaderView {
public:
    // Filter texts are handed on cut to this many characters.
    static constexpr int kFilterTextMax = 64;

    explicit FilterHeader(QWidget* parent);

    void setFilterBarVisible(bool on);
    bool filterBarVisible() const { return m_barVisible; }

    // The filter text of a logical section (empty for a section that does not exist).
    QString filterText(int section) const;
    void setFilterText(int section, const QString& text);

    // A click on a section's filter button, or Return in its edit: (section, its text cut to
    // kFilterTextMax characters).
    void onFilterButton(std::function<void(int, const QString&)> handler);

    // The widgets of a section's filter cell (nullptr for a section that does not exist).
    QLineEdit* filterEdit(int section) const;
    QToolButton* filterButton(int section) const;
    // Height of the filter row (added to the header's size hint while the bar is on).
    int filterBarHeight() const;

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel* model) override;

protected:
    void updateGeometries() override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FilterCell {
        QLineEdit* edit = nullptr;
        QToolButton* button = nullptr;
    };

    void syncCells();
    void placeCells();
    void reportFilter(int section);
    void keepFirstSectionFirst(int oldVisual, int newVisual);
    void relayoutView();

    std::vector<FilterCell> m_cells;  // indexed by logical section
    std::function<void(int, const QString&)> m_filterHandler;
    bool m_barVisible = false;
    bool m_undoingMove = false;
    mutable int m_barHeight = 0;  // 0: not measured yet for the current font
};
