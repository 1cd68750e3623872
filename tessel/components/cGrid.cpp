#include "cGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "AppMetrics.h"
#include "CTracer.h"
#include "CodePage.h"
#include "FilterHeader.h"
#include "GridFindDialog.h"
#include "GridSearch.h"
#include "GridModel.h"
#include "GridNavigation.h"
#include "GridPainter.h"
#include "ListViewLayout.h"
#include "SheetThreads.h"
#include "cLinkedEdit.h"
#include "cMainWnd.h"

namespace {

// The application name that the main title carries, marked with "%s *" once a sheet changed.
constexpr const char* kApplicationName = "Tessel";
constexpr int kNumberColumnWidth = 40;
constexpr int kDataColumnWidth = 80;
// Longest header text the label shows.
constexpr int kLabelLimit = 259;

std::string toBytes(const QString& text) { return CodePage::fromUtf8(text.toStdString()); }

}  // namespace

cGrid::cGrid(lua_State* thread, int interfaceRef, QWidget* parent)
    : RowScrollArea(parent), m_base(thread, interfaceRef), m_painter(std::make_unique<GridPainter>(*this)) {
    setProperty("controlId", 402);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    // The header with the filter bar over the columns-only view of the model; it keeps the
    // number column first.
    m_model = new GridModel(m_base, this);
    m_model->onRowsChanged([this] { rowsChanged(); });
    m_header = new FilterHeader(this);
    m_header->setModel(m_model);
    m_header->show();
    setHeader(m_header);

    QHeaderView* header = m_header;
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setStretchLastSection(false);
    m_header->onFilterButton([this](int section, const QString& text) {
        const std::string bytes = toBytes(text);
        message(kGridFilter, static_cast<std::uintptr_t>(section), reinterpret_cast<std::intptr_t>(bytes.c_str()));
    });
    QObject::connect(header, &QHeaderView::sectionClicked, this, [this](int column) { m_base.columnClick(column); });
    QObject::connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) { resizeColumnToContents(column); });
    // The number column stays wide enough for the largest row number, also against a stored
    // layout or a script that narrows it.
    QObject::connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == 0)
            fitNumberColumn();
    });
    // The program closes its main state before the windows go: the sheet ends before that.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { finish(); });
    bindTo(this);
}

cGrid::~cGrid() {
    m_dying = true;
    finish();
}

void cGrid::finish() {
    if (m_finished)
        return;
    m_finished = true;
    // A text still being typed when the program ends is committed as a focus change would
    // commit it: nothing the user typed is lost.
    if (m_editor && !m_dying)
        m_editor->endEditing();
    saveLayout();
    m_base.close();
    m_base.stopCalls();
    releaseSheet(m_base.interfaceRef);
    m_base.interfaceRef = cSheet::kNoInterface;
}

void cGrid::setCompanions(cLinkedEdit* editor, QLabel* label, QAbstractButton* filterButton) {
    m_editor = editor;
    m_label = label;
    m_filterButton = filterButton;
    if (editor)
        editor->setGrid(this);
}

cLinkedEdit* cGrid::editor() const { return m_editor; }

QColor cGrid::themeColour() const { return appmetrics::themeColour(); }

void cGrid::initialise() {
    setFont(appmetrics::applicationFont());
    setRowHeight(appmetrics::charHeight() * 5 / 4);

    const int columns = m_base.colCount();
    m_model->setColumns(columns);
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_header->resizeSection(column, column == 0 ? kNumberColumnWidth : kDataColumnWidth);
    m_model->setRows(m_base.rowCount(0));
    updateGeometries();

    QPalette colours = palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);

    if (!windowTitle().isEmpty())
        listlayout::restore(*m_header, toBytes(windowTitle()));
    fitNumberColumn();

    if (m_model->rows() > 0) {
        m_currentRow = -1;
        m_currentColumn = columns >= 1 ? 1 : 0;
        selectListRow(0);
        setFocus(Qt::OtherFocusReason);
    }
}

// --- the current cell -----------------------------------------------------------------------

bool cGrid::cellReadOnly(std::int64_t row, int column) {
    return (cDBase::statusBits(m_base.cellStatus(row + 1, column)) & 1) != 0;
}

bool cGrid::currentCellReadOnly() {
    const std::int64_t row = currentRow();
    return row < 0 || m_currentColumn < 1 || cellReadOnly(row, m_currentColumn);
}

void cGrid::selectListRow(std::int64_t row) {
    if (row < 0 || row >= m_model->rows())
        row = -1;
    if (row == m_currentRow)
        return;
    const std::int64_t previous = m_currentRow;
    m_currentRow = row;
    redrawRow(previous);
    redrawRow(row);
    selectionChanged();
}

void cGrid::moveToColumn(int column) {
    if (column == m_currentColumn || column < 0 || column >= m_model->columnCount())
        return;
    m_currentColumn = column;
    scrollCellIntoView(true);
    redrawRow(currentRow());
}

std::vector<int> cGrid::displayOrder() const {
    std::vector<int> order;
    const QHeaderView* header = m_header;
    for (int place = 0; place < header->count(); ++place)
        order.push_back(header->logicalIndex(place));
    return order;
}

void cGrid::selectionChanged() {
    if (m_dying)
        return;
    const std::int64_t row = currentRow();
    if (row >= 0)
        ensureRowVisible(row);
    loadEditorAndLabel();
}

void cGrid::loadEditorAndLabel() {
    const std::int64_t row = currentRow();
    if (row >= 0 && m_currentColumn >= 1) {
        if (m_editor)
            m_editor->load(m_model->cellText(row, m_currentColumn));
        if (m_label)
            m_label->setText(m_model->title(m_currentColumn).left(kLabelLimit));
    } else if (m_label) {
        m_label->clear();
    }
}

// --- scrolling and redrawing ----------------------------------------------------------------

void cGrid::scrollCellIntoView(bool withLabel) {
    const std::int64_t row = currentRow();
    if (row < 0)
        return;
    ensureRowVisible(row);
    const int column = m_currentColumn;
    if (column >= 0 && column < m_model->columnCount()) {
        int x = columnViewportPosition(column);
        int width = columnWidth(column);
        const int client = viewport()->width();
        const QHeaderView* header = m_header;
        // The first data column is shown together with the number column when both fit.
        if (header->visualIndex(0) == 0 && header->visualIndex(column) == 1 && columnWidth(0) + width <= client) {
            x -= columnWidth(0);
            width += columnWidth(0);
        }
        QScrollBar* bar = horizontalScrollBar();
        if (x < 0)
            bar->setValue(bar->value() + x);
        else if (x + width > client)
            bar->setValue(bar->value() + (width <= client ? x + width - client : x));
    }
    if (withLabel && column >= 1) {
        if (m_label)
            m_label->setText(m_model->title(column).left(kLabelLimit));
        if (m_editor)
            m_editor->load(m_model->cellText(row, column));
    }
}

// --- keys -----------------------------------------------------------------------------------

bool cGrid::event(QEvent* event) {
    // Tab and Shift+Tab move between columns, not to the next window.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void cGrid::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    keyPressEvent(&event);
}

bool cGrid::typingKey(const QKeyEvent* event) const {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    // Letters, digits, keypad and punctuation keys; the blank and the semicolon are no cell
    // text to start with.
    return text.size() == 1 && text[0].isPrint() && text[0] != QChar(' ') && text[0] != QChar(';');
}

void cGrid::startTyping(QKeyEvent* event) {
    if (!m_editor)
        return;
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->beginEditing();
    // The typed character replaces the whole text (an undo can still bring it back).
    m_editor->selectAll();
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->text());
    QApplication::sendEvent(m_editor, &typed);
    event->accept();
}

void cGrid::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    int key = event->key();
    if (!ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab))
        key = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier) ? Qt::Key_Left : Qt::Key_Right;

    if (typingKey(event) && currentRow() >= 0 && m_currentColumn >= 1 && !currentCellReadOnly()) {
        startTyping(event);
        return;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2: editCurrentCell(); event->accept(); return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const auto step = key == Qt::Key_Left ? gridnav::Step::Left : gridnav::Step::Right;
            if (auto column = gridnav::columnAfterKey(displayOrder(), m_currentColumn, step, ctrl))
                moveToColumn(*column);
            event->accept();
            return;
        }
        case Qt::Key_Delete: clearCell(); event->accept(); return;
        case Qt::Key_Escape:
            // The editor shows the cell's text again (after a refused entry it still shows
            // the refused text); a dialog around the grid must not take the key either.
            loadEditorAndLabel();
            event->accept();
            return;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (m_model->rows() > 0)
                selectListRow(key == Qt::Key_Home ? 0 : m_model->rows() - 1);
            event->accept();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // At the first or last row the key goes on to the page, as unused keys do.
            event->setAccepted(moveRowByKey(key));
            return;
        default: break;
    }
    if (ctrl) {
        switch (key) {
            case Qt::Key_C: copy(); event->accept(); return;
            case Qt::Key_X: cut(); event->accept(); return;
            case Qt::Key_V: paste(); event->accept(); return;
            case Qt::Key_Z: undo(); event->accept(); return;
            case Qt::Key_F: openFindDialog(); event->accept(); return;
            default: break;
        }
    }
    // Other printable keys search the current column (read-only cells, the number column).
    if (!event->text().isEmpty() && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        event->text().front().isPrint()) {
        keyboardSearch(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

void cGrid::keyboardSearch(const QString& search) {
    if (m_currentColumn < 1 || search.isEmpty())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_typedAt > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typedAt = now;
    m_typed += search;
    const std::int64_t current = currentRow();
    // A new search looks from the row after the current one, a longer text from the current;
    // without a current row from the first.
    const std::int64_t start = current < 0 ? 0 : m_typed.size() == 1 ? current + 1 : current;
    auto matches = [&](std::int64_t row) { return m_model->cellText(row, m_currentColumn).startsWith(m_typed, Qt::CaseInsensitive); };
    std::int64_t found = -1;
    for (std::int64_t row = start; found < 0 && row < m_base.rowCount(m_model->rows()); ++row)
        if (matches(row))
            found = row;
    for (std::int64_t row = 0; found < 0 && row < start && row < m_model->rows(); ++row)
        if (matches(row))
            found = row;
    if (found >= 0)
        selectListRow(found);
}

// --- cell operations ------------------------------------------------------------------------

void cGrid::editCurrentCell() {
    const std::int64_t row = currentRow();
    if (row < 0 || m_currentColumn < 1 || !m_editor)
        return;
    m_editor->load(m_model->cellText(row, m_currentColumn));
    if (m_base.edit(row + 1, m_currentColumn))
        return;  // the script edits the cell its own way
    if (!cellReadOnly(row, m_currentColumn)) {
        m_editor->setFocus(Qt::OtherFocusReason);
        m_editor->beginEditing();
        m_editor->selectAll();
    }
}

namespace {

// The grid's operations that go through the editor: focus it, act, and give the focus back
// (which commits). The editing steps also run when the window system sends no focus events.
void focusEditor(cLinkedEdit& editor) {
    editor.setFocus(Qt::OtherFocusReason);
    editor.beginEditing();
}

void focusGrid(cGrid& grid, cLinkedEdit& editor) {
    grid.setFocus(Qt::OtherFocusReason);
    editor.endEditing();
}

}  // namespace

void cGrid::clearCell() {
    const std::int64_t row = currentRow();
    if (row < 0 || m_currentColumn < 1 || !m_editor)
        return;
    if (!m_base.accept(row + 1, m_currentColumn, std::string()))
        return;
    focusEditor(*m_editor);
    m_editor->selectAll();
    m_editor->clearSelection();
    m_editor->setModified(true);
    focusGrid(*this, *m_editor);
}

void cGrid::copy() {
    if (currentRow() < 0 || m_currentColumn < 1 || !m_editor)
        return;
    if (!m_editor->hasFocus())
        m_editor->selectAll();
    m_editor->copy();
}

void cGrid::cut() {
    if (!m_editor)
        return;
    if (m_editor->hasFocus()) {
        m_editor->cutSelection();
        return;
    }
    focusEditor(*m_editor);
    m_editor->selectAll();
    m_editor->cutSelection();
    focusGrid(*this, *m_editor);
}

void cGrid::paste() {
    if (!m_editor)
        return;
    focusEditor(*m_editor);
    m_editor->selectAll();
    m_editor->pasteOver();
    focusGrid(*this, *m_editor);
}

void cGrid::undo() {
    // Takes back the last commit when it was made in the current cell: the text the cell had
    // before is committed again (a second undo takes that back in turn). Anything else has
    // nothing to undo: the editor's own undo history would end in an empty text, which must
    // never be stored over a cell.
    const std::int64_t row = currentRow();
    if (row < 0 || m_currentColumn < 1 || !m_editor || !m_lastCommit)
        return;
    if (m_lastCommit->row != row || m_lastCommit->column != m_currentColumn || cellReadOnly(row, m_currentColumn))
        return;
    const QString before = m_lastCommit->before;
    if (before == m_model->cellText(row, m_currentColumn))
        return;
    focusEditor(*m_editor);
    m_editor->setText(before);
    m_editor->setModified(true);
    focusGrid(*this, *m_editor);
}

void cGrid::noteCommit(std::int64_t row, int column, const QString& before) { m_lastCommit = Commit{row, column, before}; }

void cGrid::fitNumberColumn() {
    if (!m_model || m_model->columnCount() < 1)
        return;
    const QString largest = QString::number(std::max<std::int64_t>(1, m_model->rows()));
    const int needed = fontMetrics().horizontalAdvance(largest) + appmetrics::charWidth() + 2;
    QHeaderView* header = m_header;
    if (header->sectionSize(0) < needed)
        header->resizeSection(0, needed);
}

void cGrid::refresh() {
    // The rows may be others now: no undo across, and failing cells are reported anew.
    m_lastCommit.reset();
    m_base.forgetReportedErrors();
    const std::int64_t rows = m_base.rowCount(m_model->rows());
    m_model->setRows(rows);
    viewport()->update();
    m_currentColumn = m_model->dataColumns() >= 1 ? 1 : 0;
    selectListRow(rows < 1 ? -1 : 0);
    // The row may have been selected before: its texts are read again all the same.
    loadEditorAndLabel();
}

void cGrid::filter(int column, const std::string& text) {
    if (m_base.filter(column, text))
        refresh();
}

GridFindDialog* cGrid::findDialog() const { return static_cast<GridFindDialog*>(m_findDialog.data()); }

void cGrid::openFindDialog() {
    if (GridFindDialog* open = findDialog()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new GridFindDialog(this);  // deletes itself when closed
    m_findDialog = dialog;
    dialog->onFindNext([this] { findNext(); });
    dialog->onClosed([this] { m_findDialog = nullptr; });
}

void cGrid::findNext() {
    GridFindDialog* dialog = findDialog();
    if (!dialog)
        return;
    // The current cell counts, unless the last search found it: then the search goes on
    // after it, so that repeated searches walk through the matches.
    const GridCellPos current{currentRow(), m_currentColumn};
    const bool afterCurrent = m_lastFound && *m_lastFound == std::make_pair(current.row, current.column);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<GridCellPos> found =
        findInGrid(toBytes(dialog->searchText()), dialog->options(), m_model->rows(), m_model->dataColumns(), current,
                   [this](std::int64_t row, int column) { return m_base.cellText(row + 1, column); }, afterCurrent);
    QApplication::restoreOverrideCursor();
    if (!found)
        return;
    m_lastFound = std::make_pair(found->row, found->column);
    m_currentColumn = found->column;
    if (found->row != currentRow())
        selectListRow(found->row);
    scrollCellIntoView(true);
    redrawRow(found->row);
}

void cGrid::toggleFilterBar(bool fromButton) {
    const bool on = !m_header->filterBarVisible();
    m_header->setFilterBarVisible(on);
    viewport()->update();
    // Only the Filter button tells the sheet that filtering is over.
    if (fromButton && !on) {
        message(kGridFilter, 0, reinterpret_cast<std::intptr_t>(""));
        setFocus(Qt::OtherFocusReason);
    }
}

void cGrid::markModified() {
    m_modified = true;
    if (cMainWnd* main = cMainWnd::instance())
        main->setWindowTitle(QString::asprintf("%s *", kApplicationName));
}

void cGrid::saveLayout() {
    if (!windowTitle().isEmpty())
        listlayout::save(*m_header, toBytes(windowTitle()));
}

// --- messages -------------------------------------------------------------------------------

std::intptr_t cGrid::message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (msg) {
        case kActivate:
            // The find dialog comes and goes with its sheet.
            if (GridFindDialog* dialog = findDialog())
                dialog->setVisible(lParam != 0);
            m_base.activate(lParam != 0);
            return 0;
        case kInterfaceQuery:
            if (lParam)
                *reinterpret_cast<int32_t*>(lParam) = m_base.interfaceRef;
            return 0;
        case kGridFilter: {
            const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            filter(static_cast<int>(wParam), text);
            return 0;
        }
        case kGridRefresh: refresh(); return 0;
        case kGridCommand: {
            const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            if (text == "refresh")
                refresh();
            else if (text == "filter") {
                if (m_filterButton)
                    m_filterButton->setEnabled(wParam != 0);
            } else
                tracePrintf("%s - unknow command\n", text.c_str());
            return 0;
        }
        default: return cWin::message(msg, wParam, lParam);
    }
}

// --- context menu ---------------------------------------------------------------------------

std::unique_ptr<QMenu> cGrid::contextMenu(std::int64_t row) {
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&menu](int id, const char* text, bool enabled) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(id);
        action->setEnabled(enabled);
    };
    const bool numberColumn = m_currentColumn == 0;
    const bool readOnly = !numberColumn && row >= 0 && cellReadOnly(row, m_currentColumn);
    // Insert and delete act on a row: none without one.
    add(kInsertRow, "&Insert raw", row >= 0 && m_base.hasFunction("insert"));
    add(kDeleteRow, "&Delete raw", row >= 0 && m_base.hasFunction("remove"));
    menu->addSeparator();
    add(kFind, "Find\tCtrl + F", true);
    add(kFilter, "Filter", true);
    add(kEditCell, "&Edit cell\tF2", !numberColumn);
    menu->addSeparator();
    add(kCut, "&Couper\tCtrl + X", !numberColumn && !readOnly);
    add(kCopy, "Co&pier\tCtrl + C", !numberColumn);
    add(kPaste, "C&oller\tCtrl + V", !numberColumn && !readOnly);
    return menu;
}

void cGrid::menuCommand(int id, std::int64_t row) {
    switch (id) {
        case kInsertRow: {
            if (row < 0)
                break;
            m_lastCommit.reset();
            m_base.insert(row + 1);
            m_model->setRows(m_base.rowCount(m_model->rows()));
            viewport()->update();
            loadEditorAndLabel();  // the current row holds another order now
            break;
        }
        case kDeleteRow: {
            if (m_model->rows() < 1 || row < 0)
                break;
            m_lastCommit.reset();
            m_base.remove(row + 1);
            const std::int64_t rows = m_base.rowCount(m_model->rows());
            m_model->setRows(rows);
            if (row >= rows)
                selectListRow(std::min(row - 1, rows - 1));
            viewport()->update();
            loadEditorAndLabel();
            break;
        }
        case kFind: openFindDialog(); break;
        case kFilter: toggleFilterBar(false); break;
        case kEditCell: editCurrentCell(); break;
        case kCut: cut(); break;
        case kCopy: copy(); break;
        case kPaste: paste(); break;
        default: break;
    }
}

void cGrid::dropRow(std::int64_t dragged, std::int64_t target) {
    if (target < 0 || target == dragged)
        return;
    m_lastCommit.reset();
    for (const auto& [row, neighbour] : gridnav::swapSteps(dragged, target))
        if (!m_base.swap(row, neighbour))
            break;  // no "?swap": the rows stay
    viewport()->update();
    selectListRow(target);
    markModified();
}
