// The page of a table sheet: a tool row (the Filter button, a label with the current
// column's title, the cell editor), the grid, and a status bar. Shown as a tab page of the
// main window, or as the content of any other widget (a dialog).
#pragma once

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "cGrid.h"
#include "cLinkedEdit.h"
#include "cMainWnd.h"
#include "cWin.h"

struct lua_State;

class cGridEdit : public QWidget, public cWin {
public:
    static constexpr int kFilterButtonId = 32808;
    static constexpr int kEditorId = 401;
    static constexpr int kGridId = 402;
    static constexpr int kStatusBarId = 404;
    // Page commands.
    static constexpr int kCopy = 32789;
    static constexpr int kCut = 32791;
    static constexpr int kPaste = 32793;
    static constexpr int kFind = 32795;

    // The sheet's callbacks run on thread; interfaceRef is released with the grid.
    cGridEdit(lua_State* thread, int interfaceRef);
    ~cGridEdit() override;

    const char* className() const override { return "cGridEdit"; }
    std::intptr_t message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool command(int id, std::intptr_t lParam) override;

    // Makes the page a child of parent with the window text (also the grid's, the key of its
    // layout record), builds the children, initialises the grid and calls "open".
    void create(QWidget* parent, const QString& windowText);

    cGrid* grid() const { return m_grid; }
    cLinkedEdit* editor() const { return m_editor; }
    QLabel* label() const { return m_label; }
    QToolButton* filterButton() const { return m_filterButton; }
    cStatusBar* statusBar() const { return m_status; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    lua_State* m_thread;
    int m_interfaceRef;
    QPointer<cGrid> m_grid;
    QPointer<cLinkedEdit> m_editor;
    QPointer<QLabel> m_label;
    QPointer<QToolButton> m_filterButton;
    QPointer<cStatusBar> m_status;
};
