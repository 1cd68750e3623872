#include "cLinkedEdit.h"

#include <QKeyEvent>

#include "CodePage.h"
#include "GridModel.h"
#include "cDBase.h"
#include "cGrid.h"

namespace {

std::string toBytes(const QString& text) { return CodePage::fromUtf8(text.toStdString()); }

}  // namespace

cLinkedEdit::cLinkedEdit(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setProperty("controlId", 401);
}

void cLinkedEdit::setGrid(cGrid* grid) { m_grid = grid; }

void cLinkedEdit::load(const QString& text) {
    m_loading = true;
    m_loaded = text;
    setText(text);
    m_loading = false;
}

void cLinkedEdit::beginEditing() {
    if (m_editing)
        return;
    m_editing = true;
    m_caretMark = -1;
    if (m_grid && m_grid->currentRow() >= 0 && m_grid->currentColumn() >= 1 && !m_grid->currentCellReadOnly()) {
        setReadOnly(false);
        setModified(false);
    }
}

void cLinkedEdit::endEditing() {
    if (!m_editing)
        return;
    m_editing = false;
    setReadOnly(true);
    cGrid* grid = m_grid;
    const std::int64_t row = grid ? grid->currentRow() : -1;
    if (row >= 0) {
        const int column = grid->currentColumn();
        if (isModified() && column >= 1) {
            const std::string text = toBytes(this->text());
            cDBase& base = grid->base();
            if (base.accept(row + 1, column, text)) {
                grid->scrollCellIntoView(false);
                bool failed = false;
                if (base.set(row + 1, column, text, &failed) > 1) {
                    grid->gridModel()->setRows(base.rowCount(grid->gridModel()->rows()));
                    grid->redrawRow(grid->gridModel()->rows() - 1);
                }
                // A "set" that raised stored nothing: the sheet is not changed, and the
                // editor keeps the typed text (Escape in the grid shows the cell's again).
                if (!failed) {
                    grid->noteCommit(row, column, m_loaded);
                    grid->markModified();
                    // The editor shows what the sheet now holds, and Escape and undo go
                    // back to that text, not to the one before the commit.
                    load(grid->gridModel()->cellText(row, column));
                }
            }
        }
        grid->redrawRow(row);
    }
    m_caretMark = -1;
}

void cLinkedEdit::focusInEvent(QFocusEvent* event) {
    beginEditing();
    QLineEdit::focusInEvent(event);
}

void cLinkedEdit::focusOutEvent(QFocusEvent* event) {
    endEditing();
    QLineEdit::focusOutEvent(event);
}

void cLinkedEdit::cutSelection() {
    if (isReadOnly())
        copy();  // a read-only text is copied, never changed
    else
        cut();
}

void cLinkedEdit::pasteOver() {
    if (!isReadOnly())
        paste();
}

bool cLinkedEdit::restoreLoadedText() {
    if (isReadOnly() || text() == m_loaded)
        return false;
    setText(m_loaded);  // also clears the modified flag: nothing is committed
    trackCaret();
    return true;
}

void cLinkedEdit::clearSelection() {
    if (!isReadOnly())
        del();
}

void cLinkedEdit::trackCaret() {
    if (!m_grid || m_grid->currentRow() < 0)
        return;
    m_caretMark = hasSelectedText() ? -1 : cursorPosition();
    m_grid->scrollCellIntoView(false);
    m_grid->redrawCurrentCell();
}

bool cLinkedEdit::event(QEvent* event) {
    // Tab and Shift+Tab move between cells, not to the next window.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void cLinkedEdit::forwardToGrid(QKeyEvent* event, int key, Qt::KeyboardModifiers modifiers) {
    event->accept();
    QPointer<cGrid> grid = m_grid;
    if (!grid)
        return;
    grid->setFocus(Qt::OtherFocusReason);
    endEditing();
    if (grid)
        grid->handleKey(key, modifiers);
}

void cLinkedEdit::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->matches(QKeySequence::Undo)) {
        // Undo while typing goes back to the cell's text; the line edit's own history starts
        // with the text emptied for typing and would end in an empty text.
        restoreLoadedText();
        event->accept();
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        QLineEdit::keyPressEvent(event);
        trackCaret();
        return;
    }
    int key = event->key();
    Qt::KeyboardModifiers forwarded = modifiers;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        key = back ? Qt::Key_Left : Qt::Key_Right;
        forwarded &= ~Qt::ShiftModifier;
    }
    const bool noSelection = !hasSelectedText();
    if ((key == Qt::Key_Left && noSelection && cursorPosition() == 0) ||
        (key == Qt::Key_Right && noSelection && cursorPosition() == text().size()) || key == Qt::Key_Up ||
        key == Qt::Key_Down) {
        forwardToGrid(event, key, forwarded);
        return;
    }
    if (event->text() == QStringLiteral(";")) {
        event->accept();  // cell texts never contain a semicolon
        return;
    }
    if (key != event->key()) {
        // Tab in the middle of the text moves the caret like the arrow it stands for.
        QKeyEvent arrow(QEvent::KeyPress, key, forwarded);
        QLineEdit::keyPressEvent(&arrow);
    } else {
        QLineEdit::keyPressEvent(event);
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            if (m_grid) {
                m_grid->setFocus(Qt::OtherFocusReason);
                endEditing();
            }
            break;
        case Qt::Key_Escape:
            event->accept();
            setText(m_loaded);  // also clears the modified flag: nothing is committed
            if (m_grid) {
                m_grid->setFocus(Qt::OtherFocusReason);
                endEditing();
            }
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right: trackCaret(); break;
        default: break;
    }
}

void cLinkedEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        trackCaret();
}
