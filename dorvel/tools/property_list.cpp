// A property list of the table window.
#include "property_list.h"

#include "list_text_compare.h"

#include "image_lists.h"

#include <QApplication>
#include <QHeaderView>

namespace dorvel::tools {

namespace {

// Each item's index in the rows given to SetRows is kept in this role on column 0, so FocusedRow
// still maps back to that row after any sort.
constexpr int RowIndexRole = Qt::UserRole + 1;

// Items compare by CompareListTexts on the sort column.
class TPropertyItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // An item outside a tree compares on column 0, and CompareListTexts uses the system
        // locale.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return CompareListTexts(text(column), other.text(column)) < 0;
    }
};

} // namespace

TPropertyList::TPropertyList(const QStringList &captions, const QList<int> &widths, QWidget *parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderLabels(captions);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    // Section -1 marks no column as sorted, so rows first keep the order they were given in.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    header()->setStretchLastSection(true);
    for (int column = 0; column < widths.size() && column < captions.size(); ++column)
        if (widths[column] > 0)
            setColumnWidth(column, widths[column]);
    connect(header(), &QHeaderView::sectionClicked, this, &TPropertyList::SortByColumn);
}

void TPropertyList::SetRows(const TPropertyListRows &rows)
{
    // Painting is paused while all items are replaced, and turned back on at the end.
    setUpdatesEnabled(false);
    clear();
    QList<QTreeWidgetItem *> items;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        auto *item = new TPropertyItem;
        const TPropertyListRow &row = rows[r];
        for (qsizetype c = 0; c < row.texts.size(); ++c) {
            item->setText(int(c), row.texts[c]);
            // The images list may be shorter than the texts, and piNone gives no icon.
            if (c < row.images.size() && row.images[c] != piNone) {
                item->setIcon(int(c), ui::ObjectImage(row.images[c]));
                // An image alone in its column (a check mark) stands in the middle.
                if (row.texts[c].isEmpty() && c > 0)
                    item->setTextAlignment(int(c), Qt::AlignCenter);
            }
        }
        item->setData(0, RowIndexRole, int(r));
        items << item;
    }
    addTopLevelItems(items);
    // After a reload, rows are sorted again by the column and order the header indicator shows.
    if (sortColumn() >= 0 && header()->sortIndicatorSection() >= 0 && header()->sortIndicatorSection() < columnCount())
        sortItems(header()->sortIndicatorSection(), header()->sortIndicatorOrder());
    setUpdatesEnabled(true);
}

void TPropertyList::SortByColumn(int column)
{
    const bool same = header()->sortIndicatorSection() == column;
    // Clicking the column already sorted ascending turns it descending; any other click sorts
    // ascending.
    const Qt::SortOrder order = same && header()->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                             : Qt::AscendingOrder;
    header()->setSortIndicator(column, order);
    sortItems(column, order);
    // The focused row is scrolled back into view after the sort moves it.
    if (currentItem())
        scrollToItem(currentItem());
}

int TPropertyList::FocusedRow() const
{
    return currentItem() ? currentItem()->data(0, RowIndexRole).toInt() : -1;
}

QString TPropertyList::FocusedText(int column) const
{
    return currentItem() ? currentItem()->text(column) : QString();
}

void TPropertyList::keyboardSearch(const QString &search)
{
    if (search.isEmpty())
        return;
    // Keys typed within the application's keyboard input interval add to one search text, so a
    // quick "a" then "b" searches "ab"; after a pause the search starts again.
    if (!FLastKey.isValid() || FLastKey.elapsed() > QApplication::keyboardInputInterval())
        FTyped.clear();
    FLastKey.start();
    FTyped += search;
    int column = qMax(0, currentIndex().column());
    // The image column has no texts to find; typing there searches the first named column.
    if (headerItem()->text(column).isEmpty() && columnCount() > 1)
        column = 1;
    const int count = topLevelItemCount();
    if (count == 0)
        return;
    // From the focused row on, so that typing more letters stays on a row that still matches.
    const int start = currentItem() ? indexOfTopLevelItem(currentItem()) : 0;
    // The search starts at the focused row and wraps around to the rows above it.
    for (int k = 0; k < count; ++k) {
        QTreeWidgetItem *item = topLevelItem((start + k) % count);
        // Only the length of the shorter text is compared, so typing "abc" still finds a row whose
        // text is "ab".
        if (TypeAheadMatches(FTyped, item->text(column))) {
            setCurrentItem(item, column);
            scrollToItem(item);
            return;
        }
    }
}

} // namespace dorvel::tools
