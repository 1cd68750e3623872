// The sheets of the main window (one tab each) and the script functions tool.sheet_load,
// sheet_count, sheet_getSelected, sheet_select, sheet_interface, sheet_getName and
// tool.Dialog.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

struct lua_State;

class SheetList {
public:
    static SheetList& instance();

    int count() const { return static_cast<int>(m_sheets.size()); }
    // The sheet window of a 0-based tab index, or null.
    QWidget* sheetAt(int index) const;
    const std::string& textAt(int index) const { return m_sheets[static_cast<size_t>(index)].text; }
    int currentIndex() const;
    // Adds a tab for the sheet window (text in Tessel's code page, cut to 31 characters),
    // selects it and activates the sheet; the tab's index.
    int add(QWidget* sheet, const std::string& text, int glyph);
    // Makes the sheet of the tab current (notices 0x8001 to the old and the new sheet).
    void activate(int index);
    // Forgets every sheet (the main window is gone).
    void clear();

private:
    struct Entry {
        QPointer<QWidget> window;
        std::string text;
    };
    std::vector<Entry> m_sheets;
    QPointer<QWidget> m_current;
};

// Registers the sheet functions and tool.Dialog in the table "tool".
void openSheetFunctions(lua_State* L);
