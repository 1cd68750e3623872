/*
 * Builds and lays out the page of a table sheet: a tool row with the Filter button, a label for
 * the current column and a linked line editor, with the grid below it and a status bar at the
 * bottom. create makes the children and gives the editor, label and button to the grid as
 * companions. It then lays them out, initialises the grid and opens its sheet. On each resize the
 * children are placed again from the character metrics, and the page passes activation, interface
 * queries and its commands on to the grid.
 */
#include "cGridEdit.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "AppMetrics.h"
#include "SheetThreads.h"
#include "WindowObjects.h"
#include "cGrid.h"
#include "cLinkedEdit.h"
#include "cMainWnd.h"
#include "lua.h"

namespace {

// The column label: centred text, cut with an ellipsis when it does not fit.
class cStatic : public QLabel {
public:
    explicit cStatic(QWidget* parent) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // The text is shortened to the label's width before it is centred, so a long title ends in
        // an ellipsis instead of being cut off.
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// A funnel, the Filter button's picture.
QIcon funnelIcon(int size, const QColor& colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath funnel;
    // Every point is a fraction of size, so the funnel scales: at size 12 the top edge runs from x
    // 1.2 to 10.8 at y 1.8, and the stem ends at y 10.8.
    funnel.moveTo(0.1 * s, 0.15 * s);
    funnel.lineTo(0.9 * s, 0.15 * s);
    funnel.lineTo(0.58 * s, 0.55 * s);
    funnel.lineTo(0.58 * s, 0.9 * s);
    funnel.lineTo(0.42 * s, 0.8 * s);
    funnel.lineTo(0.42 * s, 0.55 * s);
    funnel.closeSubpath();
    painter.fillPath(funnel, colour);
    return QIcon(pixmap);
}

}  // namespace

cGridEdit::cGridEdit(lua_State* thread, int interfaceRef) : m_thread(thread), m_interfaceRef(interfaceRef) {
    bindTo(this);
}

cGridEdit::~cGridEdit() {
    // The editor goes first: it must not commit into a grid that is half gone. The grid then
    // writes its layout, calls "?close" and releases the sheet.
    if (m_editor) {
        // With no grid, endEditing finds no current row and commits nothing if focus leaves the
        // editor while it is deleted.
        m_editor->setGrid(nullptr);
        delete m_editor;
    }
    delete m_grid;
}

void cGridEdit::create(QWidget* parent, const QString& windowText) {
    setParent(parent);
    setWindowTitle(windowText);
    setFont(appmetrics::applicationFont());
    const int ch = appmetrics::charHeight();
    const int cw = appmetrics::charWidth();
    // These first geometries hold only until layoutChildren runs; with a character height of 16, h
    // is 20.
    const int h = ch * 5 / 4;

    auto* button = new QToolButton(this);
    button->setProperty("controlId", kFilterButtonId);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(QStringLiteral("Filter"));
    button->setIcon(funnelIcon(std::max(8, ch - 4), palette().color(QPalette::ButtonText)));
    button->setGeometry(0, 0, ch, h);
    QObject::connect(button, &QToolButton::clicked, this, [this] { command(kFilterButtonId, 0); });
    m_filterButton = button;

    auto* label = new cStatic(this);
    label->setFont(appmetrics::applicationFont());
    label->setGeometry(ch, 0, 20 * cw, h);
    m_label = label;

    auto* editor = new cLinkedEdit(this);
    editor->setFont(appmetrics::applicationFont());
    editor->setGeometry(20 * cw, 0, std::max(0, width() - 20 * cw), h);
    m_editor = editor;
    // Typing shows in the grid's cell; texts the grid loads are no change.
    QObject::connect(editor, &QLineEdit::textChanged, this, [this] {
        if (m_editor && !m_editor->loading())
            m_editor->trackCaret();
    });

    auto* grid = new cGrid(m_thread, m_interfaceRef, this);
    grid->setWindowTitle(windowText);
    grid->setCompanions(editor, label, button);
    m_grid = grid;
    setFocusProxy(grid);

    m_status = new cStatusBar(this);
    m_status->setProperty("controlId", kStatusBarId);
    // layoutChildren does nothing until m_grid is set, so it runs here, before the grid is
    // initialised and its sheet opened.
    layoutChildren();
    grid->initialise();

    const WindowHandle gridHandle = grid->handle();
    // The handle is captured by value; the lambda pushes the grid's window object onto the state
    // it is given.
    grid->base().open([gridHandle](lua_State* L) { pushWindowObject(L, gridHandle); });
}

void cGridEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void cGridEdit::layoutChildren() {
    if (!m_grid)
        return;
    const int width = this->width();
    const int height = this->height();
    const int cw = appmetrics::charWidth();
    // With a character height of 16, r is 18: the tool row is 18 high and the grid starts at y 19.
    const int r = appmetrics::charHeight() + 2;  // character height and two borders
    // Without a status bar, 24 pixels are still kept for it at the bottom.
    const int s = m_status ? m_status->sizeHint().height() : 24;
    if (m_filterButton)
        m_filterButton->setGeometry(0, 1, r, r);
    if (m_label)
        m_label->setGeometry(r, 1, 20 * cw, r);
    if (m_editor)
        m_editor->setGeometry(r + 20 * cw, 0, std::max(0, width - 20 * cw), r + 1);
    // With a height of 400, a status bar of 24 and r of 18, the grid is 357 high; the max keeps a
    // tiny page from giving it a negative height.
    m_grid->setGeometry(0, r + 1, width, std::max(0, height - s - r - 1));
    if (m_status)
        m_status->setGeometry(0, height - s, width, s);
}

std::intptr_t cGridEdit::message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    // Only these two messages go to the grid; all others take cWin's path.
    if (m_grid && (msg == kActivate || msg == kInterfaceQuery))
        return m_grid->message(msg, wParam, lParam);
    return cWin::message(msg, wParam, lParam);
}

bool cGridEdit::command(int id, std::intptr_t) {
    // Before create there is no grid, and false tells the caller no id was handled.
    if (!m_grid)
        return false;
    switch (id) {
        case kCopy: m_grid->copy(); return true;
        case kCut: m_grid->cut(); return true;
        case kPaste: m_grid->paste(); return true;
        case kFind: m_grid->openFindDialog(); return true;
        case kFilterButtonId: m_grid->toggleFilterBar(true); return true;
        default: return false;
    }
}
