// Rows of a form's list box: where an added item goes in a sorted list box, the tab stops
// and the horizontal scroll range of its rows, and the delegate that draws plain rows with
// them.
#pragma once

#include <QString>
#include <QStyledItemDelegate>
#include <QTextOption>
#include <functional>
#include <vector>

class QListWidget;

namespace listbox {

// The text before the first tilde of an item (the whole text when it has none).
QString firstField(const QString& item);

// Where an item whose first field is key goes in a list of count rows sorted by their first
// fields without regard to case: after every row that is not greater, so that rows with equal
// fields stay in the order they came. keyAt(i) gives the first field of row i; the search
// halves the range as a sorted list box does, so a list that was not sorted gets a place
// that is consistent but not necessarily the first fitting one.
int sortedPosition(int count, const std::function<QString(int)>& keyAt, const QString& key);

// Adds an item to the list box: at its sorted place when the list box sorts (letter t or s),
// else at the end. The first fields of the rows come from keyAt when it is given (a list grid
// asks the script), else from the items' texts. The index where the item went.
int addItem(QListWidget* list, const QString& text, const std::function<QString(int)>& keyAt = {});

// Records whether the list box was declared sorting (letter t or s) and with tab stops
// (letter a), and asks it.
void setListStyle(QListWidget* list, bool sorted, bool tabStops);
bool isSorted(const QListWidget* list);
bool usesTabStops(const QListWidget* list);

// Tab stops of a list box in pixels, from stops given in dialog template units (a quarter
// of the average character width each). No stop: every 32 units; one stop n: every n units;
// several: at each of them, then on at the distance between the last two. Stops that are
// not positive are ignored.
class TabStops {
public:
    static constexpr int kDefaultUnits = 32;

    TabStops() = default;
    TabStops(const std::vector<int>& dialogUnits, int averageCharWidth);

    const std::vector<int>& positions() const { return m_positions; }
    int interval() const { return m_interval; }
    QTextOption textOption() const;

private:
    std::vector<int> m_positions;
    int m_interval = 0;
};

// Sets the stops of a list box declared with letter a; false (and nothing changes) for
// another list box.
bool setTabStops(QListWidget* list, const std::vector<int>& dialogUnits);
TabStops tabStopsOf(const QListWidget* list);

// The scroll range of the rows in pixels (0 when none was set): the list scrolls
// horizontally when it exceeds the client width.
int horizontalExtent(const QListWidget* list);
void setHorizontalExtent(QListWidget* list, int pixels);

// Draws the rows of a list box that is not owner-drawn: tabs at the list box's stops when it
// has letter a; each row at least as wide as the horizontal extent.
class PlainRowDelegate : public QStyledItemDelegate {
public:
    explicit PlainRowDelegate(QListWidget* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QListWidget* m_list;
};

}  // namespace listbox
