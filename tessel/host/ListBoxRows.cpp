/*
 * Keeps each list box's style, tab stops and horizontal extent as dynamic Qt properties on the
 * QListWidget itself, so the setters and readers here share state only through those properties.
 * addItem places rows with the case-insensitive upper-bound search of sortedPosition on first
 * fields. PlainRowDelegate reads the properties again on every paint and size query, so a change
 * shows at the next repaint or layout.
 */
#include "ListBoxRows.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>

#include "AppMetrics.h"

namespace listbox {

namespace {

// A property that was never set reads as an invalid QVariant, which gives false, 0 or an empty
// list.
constexpr const char* kSortedProperty = "sorted";
constexpr const char* kTabStopsStyleProperty = "usesTabStops";
constexpr const char* kTabStopsProperty = "tabStops";
constexpr const char* kExtentProperty = "horizontalExtent";

}  // namespace

// Example: "Smith~42~x" gives "Smith"; a leading tilde gives an empty field.
QString firstField(const QString& item) {
    const qsizetype tilde = item.indexOf('~');
    return tilde < 0 ? item : item.left(tilde);
}

// Upper-bound search: for first fields a, b, B, c and key "b", low ends at 3, after both b rows.
int sortedPosition(int count, const std::function<QString(int)>& keyAt, const QString& key) {
    int low = 0, high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (QString::compare(keyAt(middle), key, Qt::CaseInsensitive) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void setListStyle(QListWidget* list, bool sorted, bool tabStops) {
    list->setProperty(kSortedProperty, sorted);
    list->setProperty(kTabStopsStyleProperty, tabStops);
}

bool isSorted(const QListWidget* list) { return list->property(kSortedProperty).toBool(); }
bool usesTabStops(const QListWidget* list) { return list->property(kTabStopsStyleProperty).toBool(); }

int addItem(QListWidget* list, const QString& text, const std::function<QString(int)>& keyAt) {
    // The list takes ownership of the item once it is added or inserted.
    auto* item = new QListWidgetItem(text);
    if (!isSorted(list)) {
        list->addItem(item);
        return list->row(item);
    }
    auto itemKey = [list](int row) { return firstField(list->item(row)->text()); };
    const int at = keyAt ? sortedPosition(list->count(), keyAt, firstField(text))
                         : sortedPosition(list->count(), itemKey, firstField(text));
    list->insertItem(at, item);
    return at;
}

// Dialog units become pixels as u * width / 4 with integer division. Example with width 8: stops
// 16 and 40 give positions 32 and 80 and interval 48; stop 20 alone gives interval 40; no stop
// gives 64.
TabStops::TabStops(const std::vector<int>& dialogUnits, int averageCharWidth) {
    const int cw = std::max(1, averageCharWidth);
    std::vector<int> units;
    for (int u : dialogUnits)
        if (u > 0)
            units.push_back(u);
    if (units.size() <= 1) {
        const int every = units.empty() ? kDefaultUnits : units.front();
        m_interval = std::max(1, every * cw / 4);
        return;
    }
    for (int u : units)
        m_positions.push_back(u * cw / 4);
    const int last = m_positions.back(), beforeLast = m_positions[m_positions.size() - 2];
    // When the last two stops do not increase, the last position itself becomes the interval; max
    // keeps it at least 1 pixel.
    m_interval = std::max(1, last > beforeLast ? last - beforeLast : last);
}

QTextOption TabStops::textOption() const {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    QList<QTextOption::Tab> tabs;
    for (int p : m_positions)
        tabs.append(QTextOption::Tab(p, QTextOption::LeftTab));
    // Beyond the given stops Qt goes on at multiples of the distance, counted from 0; the
    // stops after the last one are added here so that they follow it at the interval.
    if (!m_positions.empty())
        for (int p = m_positions.back() + m_interval, n = 0; n < 64; p += m_interval, ++n)
            tabs.append(QTextOption::Tab(p, QTextOption::LeftTab));
    option.setTabs(tabs);
    option.setTabStopDistance(m_interval);
    return option;
}

// Stores the raw dialog units; they become pixels only in tabStopsOf, with the character width of
// that moment.
bool setTabStops(QListWidget* list, const std::vector<int>& dialogUnits) {
    if (!list || !usesTabStops(list))
        return false;
    QVariantList stops;
    for (int u : dialogUnits)
        stops.append(u);
    list->setProperty(kTabStopsProperty, stops);
    list->viewport()->update();
    return true;
}

TabStops tabStopsOf(const QListWidget* list) {
    std::vector<int> units;
    for (const QVariant& v : list->property(kTabStopsProperty).toList())
        units.push_back(v.toInt());
    return TabStops(units, appmetrics::charWidth());
}

int horizontalExtent(const QListWidget* list) { return list->property(kExtentProperty).toInt(); }

// A negative width is stored as 0.
void setHorizontalExtent(QListWidget* list, int pixels) {
    list->setProperty(kExtentProperty, std::max(0, pixels));
    // The rows are measured again, which gives the view its new scroll range.
    list->doItemsLayout();
    list->viewport()->update();
}

PlainRowDelegate::PlainRowDelegate(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}

void PlainRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!usesTabStops(m_list)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The style draws the row without its text; the text follows with the list's tab stops.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    // Without a widget in the option, the application style draws the row.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // save and restore keep this font and pen from leaking into later rows.
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    QTextOption textOption = tabStopsOf(m_list).textOption();
    textOption.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    painter->drawText(QRectF(textRect), text, textOption);
    painter->restore();
}

QSize PlainRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the width is raised; with extent 0 the default size hint stands.
    size.setWidth(std::max(size.width(), horizontalExtent(m_list)));
    return size;
}

}  // namespace listbox
