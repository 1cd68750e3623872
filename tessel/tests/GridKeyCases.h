// Keys of every class a user may press on a table sheet's grid or cell editor, with the place
// where each is pressed: modifiers alone, letters, function keys, arrows and page keys at the
// edges of the grid, Tab, Escape, Return. Most of them the grid does not use; none may be
// handed around between the grid, its page and a dialog without end.
#pragma once

#include <Qt>

#include "GridModel.h"
#include "cGrid.h"

struct GridKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool lastRow;     // pressed on the last row (else the first)
    bool lastColumn;  // pressed in the last column (else the first data column)
};

inline const GridKeyCase kGridKeyCases[] = {
    {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, false, false},
    {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, false, false},
    {"Alt alone", Qt::Key_Alt, Qt::AltModifier, false, false},
    {"Meta alone", Qt::Key_Meta, Qt::MetaModifier, false, false},
    {"CapsLock", Qt::Key_CapsLock, Qt::NoModifier, false, false},
    {"lower-case letter", Qt::Key_A, Qt::NoModifier, false, false},
    {"capital letter", Qt::Key_A, Qt::ShiftModifier, false, false},
    {"Ctrl+letter unused", Qt::Key_Q, Qt::ControlModifier, false, false},
    {"Alt+letter", Qt::Key_A, Qt::AltModifier, false, false},
    {"F1", Qt::Key_F1, Qt::NoModifier, false, false},
    {"F5", Qt::Key_F5, Qt::NoModifier, false, false},
    {"F12", Qt::Key_F12, Qt::NoModifier, false, false},
    {"Up on the first row", Qt::Key_Up, Qt::NoModifier, false, false},
    {"PageUp on the top row", Qt::Key_PageUp, Qt::NoModifier, false, false},
    {"Ctrl+Up on the first row", Qt::Key_Up, Qt::ControlModifier, false, false},
    {"Down on the last row", Qt::Key_Down, Qt::NoModifier, true, false},
    {"PageDown on the last row", Qt::Key_PageDown, Qt::NoModifier, true, false},
    {"Home on the first row", Qt::Key_Home, Qt::NoModifier, false, false},
    {"End on the last row", Qt::Key_End, Qt::NoModifier, true, false},
    {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, false, false},
    {"Left in the first column", Qt::Key_Left, Qt::NoModifier, false, false},
    {"Right in the last column", Qt::Key_Right, Qt::NoModifier, false, true},
    {"Tab in the last column", Qt::Key_Tab, Qt::NoModifier, false, true},
    {"Shift+Tab in the first column", Qt::Key_Backtab, Qt::ShiftModifier, false, false},
    {"Insert", Qt::Key_Insert, Qt::NoModifier, false, false},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier, false, false},
    {"Pause", Qt::Key_Pause, Qt::NoModifier, false, false},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, false, false},
    {"Return", Qt::Key_Return, Qt::NoModifier, false, false},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, false, false},
};

// Puts the grid where the case's key is pressed, with the focus in the grid or, when inEditor,
// in the cell editor opened on that cell.
inline void placeForKeyCase(cGrid* grid, const GridKeyCase& c, bool inEditor) {
    grid->setFocus();
    grid->selectListRow(c.lastRow ? grid->model()->rowCount() - 1 : 0);
    grid->moveToColumn(c.lastColumn ? grid->gridModel()->dataColumns() : 1);
    if (inEditor)
        grid->editCurrentCell();
}
