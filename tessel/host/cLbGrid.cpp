/*
 * Draws a form's list box as a grid of columns and reports the user's actions on it to the form.
 * Each row is fetched from the form whenever it is painted or measured: the GridDelegate asks
 * cLbGrid for heights and painting, and a GridHeader widget above the list paints the column
 * titles with the same paintRow code, shifted by the horizontal scroll position. An event filter
 * on the list and its viewport turns check-box clicks, row drags, context menus, wheel turns and
 * typed characters into notifications through send. The constructor installs none of this when the
 * layout text gives no columns, so the header and drop mark then stay null.
 */
#include "cLbGrid.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "AppMetrics.h"
#include "CodePage.h"
#include "HandleRegistry.h"
#include "ListBoxRows.h"
#include "cLuaForm.h"

namespace {

// Row and title texts are byte strings in the code page and are converted to UTF-8 before Qt sees
// them.
QString toQt(const std::string& bytes) { return QString::fromStdString(CodePage::toUtf8(bytes)); }

int alignmentOf(const ListColumn& c) {
    // The alignment bits map 1 to centred and 2 to right; 0 and any other value give left
    // alignment.
    const int a = c.flags & ListColumn::kAlignMask;
    return a == 1 ? Qt::AlignHCenter : a == 2 ? Qt::AlignRight : Qt::AlignLeft;
}

const QFont& boldRowFont() {
    // Built once, on first use, from the application font, and shared by every grid for rows
    // flagged 'b'.
    static const QFont font = [] {
        QFont f = appmetrics::applicationFont();
        f.setBold(true);
        return f;
    }();
    return font;
}

// Wheel turns are added up process-wide; a full notch scrolls one row.
int g_wheelTotal = 0;

// Hands all painting to cLbGrid::paintRow, so list rows and the header share one drawing routine.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(cLbGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        m_grid->paintRow(*painter, option.rect, index.row(), selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // As wide as the horizontal extent (the client width when it is less than a
        // character), at least the base width.
        const int extent = listbox::horizontalExtent(m_grid->list());
        // Example: with an extent of 3 and a character width of 8, the viewport width is used
        // instead; the result is then raised to the layout's base width if that is larger.
        const int width = extent < appmetrics::charWidth() ? m_grid->list()->viewport()->width() : extent;
        return QSize(std::max(m_grid->layout().baseWidth(), width), m_grid->rowHeight(index.row()));
    }

private:
    cLbGrid* m_grid;
};

// The column titles above the list, scrolled with it.
class GridHeader : public QWidget {
public:
    GridHeader(cLbGrid* grid, QWidget* parent) : QWidget(parent), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        p.setPen(pal.color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // The inner area leaves a 2-pixel margin left and right and 1 pixel top and bottom inside
        // the border line, and clipping keeps titles off the border.
        const QRect inner = rect().adjusted(2, 1, -2, -1);
        p.setClipRect(inner);
        p.fillRect(inner, pal.color(QPalette::Button));
        QRect row = inner;
        // Shifting by the list's scroll value makes the titles follow horizontal scrolling; the
        // scroll-bar connection in the constructor triggers the repaint.
        row.translate(-m_grid->list()->horizontalScrollBar()->value(), 0);
        m_grid->paintRow(p, row, -1, false);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(inner.topLeft(), inner.topRight());
    }

private:
    cLbGrid* m_grid;
};

}  // namespace

cLbGrid::cLbGrid(cLuaForm* form, QListWidget* list, int id, bool checkBoxes)
    : QObject(list), m_form(form), m_list(list), m_id(id), m_checkBoxes(checkBoxes),
      m_noSelection(list->selectionMode() == QAbstractItemView::NoSelection),
      m_padding(appmetrics::charWidth() / 2) {
    // The columns come from the list's "layoutText" property; with no columns the list keeps its
    // default look and no filter, header or drop mark is made.
    m_layout.parse(list->property("layoutText").toString().toStdString());
    if (!hasColumns())
        return;
    list->setItemDelegate(new GridDelegate(this));
    listbox::setHorizontalExtent(list, m_layout.horizontalExtent(appmetrics::charWidth()));
    list->setUniformItemSizes(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    // The header is a sibling of the list, under its parent, so it can sit above the list's top
    // edge; the form may delete it first, hence the QPointer member.
    m_header = new GridHeader(this, list->parentWidget());
    m_dropMark = new QWidget(list->viewport());
    m_dropMark->setAutoFillBackground(true);
    QPalette markColours = m_dropMark->palette();
    markColours.setColor(QPalette::Window, Qt::black);
    m_dropMark->setPalette(markColours);
    m_dropMark->hide();
    QWidget* header = m_header;
    // Using the header as the connection's context ends the connection when the header is
    // destroyed.
    connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, header, [header] { header->update(); });
}

// data() is null when the form already deleted the header, and deleting null does nothing.
cLbGrid::~cLbGrid() { delete m_header.data(); }

int cLbGrid::columnWidth(int i) const { return m_layout.columnWidth(i, m_list->viewport()->width()); }

void cLbGrid::setHighlightedSeparator(int column) {
    m_separator = column;
    m_list->viewport()->update();
    if (m_header)
        m_header->update();
}

void cLbGrid::updateHeader() {
    if (!m_header)
        return;
    const QRect g = m_list->geometry();
    // Example with a character height of 16: the header starts 18 pixels above the list and is 20
    // high, so it reaches 2 pixels into the list.
    m_header->setGeometry(g.left(), g.top() - (appmetrics::charHeight() + 2), g.width(), appmetrics::charHeight() + 4);
    m_header->setVisible(m_list->isVisibleTo(m_list->parentWidget()));
    m_header->raise();
    // Raising the list after the header lets the list cover that 2-pixel overlap.
    m_list->raise();
    m_header->update();
}

void cLbGrid::send(int code, long long value) {
    // The code goes in the high 16 bits and the list's id in the low ones: id 7 with kDrop (1027)
    // gives 1027 × 65536 + 7. Nothing is sent once the form is gone.
    if (m_form)
        m_form->command(m_id | (code << 16), static_cast<std::intptr_t>(value));
}

ListRow cLbGrid::fetch(int row) const {
    // Without a form the row has a single empty field and no flags.
    if (!m_form)
        return ListRow{{}, {std::string()}};
    return m_form->fetchListRow(m_id, row, m_layout.count());
}

// Costs one fetch per measurement, because row contents are never cached here.
int cLbGrid::rowHeight(int row) const {
    const int ch = appmetrics::charHeight();
    int height = ch;
    const ListRow fields = fetch(row);
    QFontMetrics metrics(appmetrics::applicationFont());
    for (int i = 0; i < m_layout.count(); ++i) {
        if (!(m_layout.columns()[static_cast<size_t>(i)].flags & ListColumn::kMultiLine))
            continue;
        // Wrapping is measured at the column width minus padding on both sides, at least 1 pixel;
        // only the width limits the result.
        const QRect box(0, 0, std::max(1, columnWidth(i) - 2 * m_padding), ch * 5 / 4);
        const QRect used = metrics.boundingRect(box, Qt::TextWordWrap | Qt::TextExpandTabs, toQt(fields.field(i)));
        // A quarter character of space is added below the wrapped text; single-line rows stay one
        // character high.
        height = std::max(height, used.height() + ch / 4);
    }
    return height;
}

void cLbGrid::paintRow(QPainter& p, const QRect& rect, int row, bool selected) const {
    const QPalette pal = m_list->palette();
    const bool header = row < 0;
    ListRow fields;
    if (!header) {
        fields = fetch(row);
        // Flag 'e' takes precedence over 's' for the background; a selection overrides both,
        // unless the list allows no selection.
        QColor background = fields.has('e') ? pal.color(QPalette::ToolTipBase)
                          : fields.has('s') ? pal.color(QPalette::Button)
                                            : pal.color(QPalette::Base);
        if (selected && !m_noSelection)
            background = pal.color(QPalette::Highlight);
        p.fillRect(rect, background);
    }
    const QColor text = header ? pal.color(QPalette::ButtonText)
                      : selected && !m_noSelection ? pal.color(QPalette::HighlightedText)
                      : fields.has('e') ? pal.color(QPalette::ToolTipText)
                                        : pal.color(QPalette::Text);
    p.setFont(!header && fields.has('b') ? boldRowFont() : appmetrics::applicationFont());
    const int ch = appmetrics::charHeight();
    int left = rect.left();
    for (int i = 0; i < m_layout.count(); ++i) {
        const ListColumn& column = m_layout.columns()[static_cast<size_t>(i)];
        QRect cell(left, rect.top(), columnWidth(i), rect.height());
        QRect inner = cell.adjusted(m_padding, 0, -m_padding, 0);
        p.setPen(text);
        if (header) {
            p.drawText(inner, alignmentOf(column) | Qt::AlignVCenter | Qt::TextSingleLine, toQt(column.title));
        } else {
            if (column.flags & ListColumn::kHeaderCell) {
                p.fillRect(cell, pal.color(QPalette::Button));
                p.setPen(pal.color(QPalette::ButtonText));
            }
            // The check box is a square of the character height minus 3, crossed when the row has
            // flag 'x'; the text then begins one character height into the cell.
            if (i == 0 && m_checkBoxes) {
                const QRect box(cell.left() + 1, cell.top() + 1, ch - 3, ch - 3);
                p.fillRect(box, Qt::white);
                p.setPen(Qt::black);
                p.drawRect(box);
                if (fields.has('x')) {
                    p.drawLine(box.topLeft(), box.bottomRight());
                    p.drawLine(box.topRight(), box.bottomLeft());
                }
                p.setPen(text);
                inner.setLeft(cell.left() + ch);
            }
            const int flags = alignmentOf(column) | Qt::AlignTop |
                              ((column.flags & ListColumn::kMultiLine) ? Qt::TextWordWrap | Qt::TextExpandTabs
                                                                      : Qt::TextSingleLine);
            p.drawText(inner, flags, toQt(fields.field(i)));
        }
        // Rows flagged 's' draw only their first two columns, with no separator after the second.
        if (!header && fields.has('s') && i >= 1)
            break;
        // A highlighted value c marks both edges of column c. For c = 2, the right edges of
        // columns 1 and 2 get a 3-pixel band.
        const bool highlighted = m_separator >= 0 && (m_separator == i || m_separator == i + 1);
        if (highlighted)
            p.fillRect(QRect(cell.right() - 1, cell.top(), 3, cell.height()), pal.color(QPalette::Highlight));
        else
            p.fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), pal.color(QPalette::Mid));
        // The next cell starts on this cell's right-edge pixel.
        left = cell.right();
    }
    if (!header)
        p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), pal.color(QPalette::Mid));
}

bool cLbGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            // A left click less than one character height from the left edge counts as a click on
            // the check box. Only that row is repainted.
            if (mouse->button() == Qt::LeftButton && index.isValid() &&
                mouse->position().x() < appmetrics::charHeight()) {
                send(kCheck, index.row());
                m_list->viewport()->update(m_list->visualRect(index));
            }
            if (mouse->button() == Qt::LeftButton) {
                // Every left press records the starting point; a press outside any row sets -1,
                // which disables the move and release handling.
                m_dragRow = index.isValid() ? index.row() : -1;
                m_dragStart = mouse->position().toPoint();
            }
        } else if (event->type() == QEvent::MouseMove && m_dragRow >= 0) {
            // The insertion mark stands before the row under the mouse.
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex target = m_list->indexAt(mouse->position().toPoint());
            const bool dragging = (mouse->buttons() & Qt::LeftButton) &&
                                  (mouse->position().toPoint() - m_dragStart).manhattanLength() >= 4 && target.isValid();
            if (dragging) {
                const QRect row = m_list->visualRect(target);
                // A 2-pixel line across the viewport at the target row's top edge, kept at 0 or
                // below.
                m_dropMark->setGeometry(row.left(), std::max(0, row.top() - 1), m_list->viewport()->width(), 2);
                m_dropMark->show();
                m_dropMark->raise();
            } else {
                m_dropMark->hide();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_dropMark->hide();
            // A row dragged onto another row: the script moves it (LBNU_DROP).
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex target = m_list->indexAt(mouse->position().toPoint());
            const int from = m_dragRow;
            m_dragRow = -1;
            const bool dragged = (mouse->position().toPoint() - m_dragStart).manhattanLength() >= 4;
            // Example: dragging row 3 onto row 10 sends 10 × 65536 + 3 = 655363. Dropping onto the
            // same row or outside any row sends nothing.
            if (mouse->button() == Qt::LeftButton && dragged && from >= 0 && target.isValid() && target.row() != from)
                send(kDrop, static_cast<long long>(target.row()) * 65536 + (from & 0xFFFF));
        } else if (event->type() == QEvent::ContextMenu) {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            const QModelIndex index = m_list->indexAt(menu->pos());
            if (index.isValid())
                m_list->setCurrentRow(index.row());
            // The list's handle is sent as code 1 before the menu notification, which carries the
            // row or -1. The event is consumed so the list shows no menu of its own.
            send(1, static_cast<long long>(HandleRegistry::instance().handleOf(m_list)));
            send(kMenu, index.isValid() ? index.row() : -1);
            return true;
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            g_wheelTotal += wheel->angleDelta().y();
            if (g_wheelTotal >= 120 || g_wheelTotal <= -120) {
                // A downward turn has a negative delta and scrolls forward. Reaching ±120 resets
                // the total to 0, so any excess is dropped. Every wheel event is consumed,
                // including partial turns.
                const int step = g_wheelTotal < 0 ? 1 : -1;
                g_wheelTotal = 0;
                QScrollBar* bar = m_list->verticalScrollBar();
                bar->setValue(bar->value() + step * (m_list->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                                                         ? 1
                                                         : appmetrics::charHeight()));
            }
            return true;
        }
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only a single letter or digit typed without Ctrl is sent, as its UTF-16 code, and
        // consumed; other keys reach the list.
        if (text.size() == 1 && text[0].isLetterOrNumber() && !(key->modifiers() & Qt::ControlModifier)) {
            send(kVirtualKey, text[0].unicode());
            return true;
        }
    } else if (watched == m_list && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                     event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The header follows the list's geometry and visibility; these events still pass on to the
        // list.
        updateHeader();
    }
    return QObject::eventFilter(watched, event);
}
