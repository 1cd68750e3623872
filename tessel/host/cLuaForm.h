// A form: a dialog whose controls come from the "template" of a Lua interface table and
// whose events go to that table's "event", "?keypressed", "?close", "?activate" and
// "?timer". Shown as a sheet page of the main window, or run modally by tool.Dialog.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "FormTemplate.h"
#include "cLua.h"
#include "cWin.h"

class cLbGrid;
struct ListRow;
struct lua_State;

class cLuaForm : public QDialog, public cWin {
public:
    // The form runs its callbacks on thread; interfaceRef is released with the form.
    cLuaForm(lua_State* thread, int interfaceRef);
    ~cLuaForm() override;

    const char* className() const override { return "cLuaForm"; }
    std::intptr_t message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool command(int id, std::intptr_t lParam) override;

    // Builds the template from the interface table; raises Lua errors on caller.
    void buildTemplate(lua_State* caller, uint32_t dialogStyle);
    // Makes the widgets (as a page of parent, or a top-level dialog), then calls "open" and
    // the first "event".
    void createPage(QWidget* parent);
    // Runs the form modally; the code given to endDialog.
    int runModal(QWidget* parent);

    int interfaceRef() const { return m_sheet.interfaceRef; }
    const FormTemplate& formTemplate() const { return m_template; }
    QWidget* control(int id) const;
    QWidget* control(const std::string& name) const;
    // The reference name of a control widget of this form, else empty.
    std::string nameOf(QWidget* control) const;

    // The fields of a grid row from the script's answer to LBNU_GET.
    ListRow fetchListRow(int id, int row, int columns);
    cLbGrid* listGrid(int id) const;

    // Ends a modal form with the code; false for a page.
    bool endDialog(int code);

    // The form that holds the widget (the widget itself or one of its ancestors), or null.
    static cLuaForm* formOf(QWidget* widget);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void applyColours();
    void connectControl(QWidget* w, FormControlClass kind, uint32_t style, int id);
    void initialise();
    void fitToControls();
    void centreOverParent();
    void captureLayout();
    void createListGrids();
    void updateListGrids();
    // "event" with (name, code, value); value pushed by the caller's function.
    void sendEvent(const std::string& name, long long code, long long value);
    void keyPressed(const char* key);
    // Runs body on the form's thread inside a protected call; the thread's stack is kept.
    void runGuarded(const std::function<void(lua_State*)>& body);
    QString displayText(QWidget* view, std::int64_t row, int column);

    cSheet m_sheet;
    FormTemplate m_template;
    std::map<int, QPointer<QWidget>> m_controls;
    std::map<int, cLbGrid*> m_listGrids;  // deleted by the form, before its controls
    int m_initialWidth = 0;
    int m_initialHeight = 0;
    bool m_modal = false;
    bool m_running = false;
    bool m_ended = false;
    int m_endCode = 0;
    bool m_dying = false;
    uint32_t m_dialogStyle = 0;  // from the template: the resizable frame bit decides
};
