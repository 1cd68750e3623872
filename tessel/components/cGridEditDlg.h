// The grid dialog: a table sheet module shown in a resizable modal dialog instead of a tab
// page (tool.DbDialog). The dialog keeps its window rectangle in Tessel.ini ("DbDialogRect",
// section "app") between runs; Return and Escape go to the editor or the grid, never end the
// dialog; closing it ends it with 2.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "DialogTemplate.h"
#include "cWin.h"

class cGridEdit;
struct lua_State;

class cGridEditDlg : public QDialog, public cWin {
public:
    static constexpr uint32_t kDialogStyle = 0x92CC0110;
    static constexpr const char* kRectKey = "DbDialogRect";

    explicit cGridEditDlg(lua_State* caller);
    ~cGridEditDlg() override;

    const char* className() const override { return "cGridEditDlg"; }

    // Loads the module as a sheet and runs the dialog modally over parent; the code the
    // dialog ended with. Raises "cannot create grid edit dialog" on the caller when the
    // module gives no sheet. A module that is no table sheet gives an empty dialog.
    int run(QWidget* parent, const std::string& moduleName, const std::string& title);

    cGridEdit* page() const { return m_page.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildTemplate();
    void restoreRect(QWidget* parent);
    void saveRect();

    DialogTemplate m_template;
    std::unique_ptr<cGridEdit> m_page;
    lua_State* m_caller;
    // A key being handed to the grid: if it comes back, it stops here.
    bool m_forwarding = false;
};

// Registers tool.DbDialog in the table "tool".
void openGridDialog(lua_State* L);
