// The cell editor of a table sheet: a one-line edit above the grid that shows the current
// cell's text. It is writable only while it has the focus on a writable cell, and commits a
// change to the sheet when it loses the focus ("?accept", then "set"). Keys that leave the
// text at its ends go to the grid; the grid mirrors the editor's text and caret in the cell.
#pragma once

#include <QLineEdit>
#include <QPointer>

class cGrid;

class cLinkedEdit : public QLineEdit {
public:
    explicit cLinkedEdit(QWidget* parent);

    void setGrid(cGrid* grid);

    // Shows a cell's text: remembered for Escape, and no change notice while it is set.
    void load(const QString& text);
    bool loading() const { return m_loading; }
    const QString& loadedText() const { return m_loaded; }
    // The caret position while the user types without a selection, else -1.
    int caretMark() const { return m_caretMark; }

    // The focus-gained and focus-lost steps; each runs once per editing turn, so that the
    // grid can run them itself when the window system gives no focus events (an inactive
    // window) without doing them twice.
    void beginEditing();
    void endEditing();
    bool editing() const { return m_editing; }

    // Clipboard operations that respect the read-only state (the line edit's own slots
    // change a read-only text).
    void cutSelection();
    void pasteOver();
    // Undo while typing: the loaded text again, unmodified. False when there is nothing to
    // undo (read-only, or the text is the loaded one).
    bool restoreLoadedText();
    void clearSelection();

    // Mirrors the caret in the grid's current cell.
    void trackCaret();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Hands the key to the grid after giving it the focus (which commits).
    void forwardToGrid(QKeyEvent* event, int key, Qt::KeyboardModifiers modifiers);

    QPointer<cGrid> m_grid;
    bool m_loading = false;
    bool m_editing = false;
    QString m_loaded;
    int m_caretMark = -1;
};
