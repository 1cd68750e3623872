#include "cGridEditDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <climits>

#include "AppMetrics.h"
#include "CodePage.h"
#include "HostDialogs.h"
#include "LuaGuard.h"
#include "SheetThreads.h"
#include "cGridEdit.h"
#include "cIni.h"
#include "cMainWnd.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

struct SheetLoad {
    const std::string* moduleName;
    LoadedSheet* sheet;
};

int loadSheetBody(lua_State* L) {
    auto* job = static_cast<SheetLoad*>(lua_touserdata(L, 1));
    *job->sheet = loadSheet(L, job->moduleName->c_str());
    return 0;
}

// loadSheet inside a protected call on the caller's state: false when it raised (the
// loader's error is dropped: the module's own error has been reported already).
bool loadSheetProtected(lua_State* L, const std::string& moduleName, LoadedSheet& sheet) {
    SheetLoad job{&moduleName, &sheet};
    lua_pushcfunction(L, loadSheetBody);
    lua_pushlightuserdata(L, &job);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

}  // namespace

cGridEditDlg::cGridEditDlg(lua_State* caller) : m_caller(caller) {
    bindTo(this);
    buildTemplate();
}

cGridEditDlg::~cGridEditDlg() {
    // The page goes first: its grid writes its layout, calls "?close" and releases the sheet.
    m_page.reset();
}

void cGridEditDlg::buildTemplate() {
    // The template of an empty resizable dialog; its size in dialog units gives the size
    // used when no rectangle is stored.
    m_template.beginDialog(kDialogStyle, "Test", 100, 100, 300, 200, 11, "");
    m_template.pad();
    setWindowTitle(QStringLiteral("Test"));
    setSizeGripEnabled(true);
    resize(300 * appmetrics::charWidth() / 4, 200 * appmetrics::charHeight() / 8);
}

void cGridEditDlg::restoreRect(QWidget* parent) {
    appIni().setSection("app");
    int rect[4] = {INT_MIN, 0, 0, 0};
    appIni().readRect(kRectKey, rect);
    if (rect[0] != INT_MIN) {
        move(rect[0], rect[1]);
        resize(std::max(1, rect[2] - rect[0]), std::max(1, rect[3] - rect[1]));
        return;
    }
    // No usable record: centred over the parent, kept on its screen.
    hostdialogs::centreOverParent(this, parent);
}

void cGridEditDlg::saveRect() {
    const QPoint topLeft = pos();
    const int rect[4] = {topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height()};
    appIni().setSection("app");
    appIni().writeRect(kRectKey, rect);
}

int cGridEditDlg::run(QWidget* parent, const std::string& moduleName, const std::string& title) {
    setParent(parent, Qt::Dialog);
    setModal(true);
    restoreRect(parent);
    setWindowTitle(QString::fromStdString(CodePage::toUtf8(title)));

    // A module that fails, returns no sheet or a kind of sheet that does not exist: its own
    // error has been reported by the loader; the script gets ours.
    LoadedSheet sheet;
    if (!loadSheetProtected(m_caller, moduleName, sheet) || !sheet.thread)
        luaL_error(m_caller, "cannot create grid edit dialog");
    if (sheet.kind == 1) {
        m_page = std::make_unique<cGridEdit>(sheet.thread, sheet.interfaceRef);
        m_page->create(this, QString::fromStdString(CodePage::toUtf8(title)));
        m_page->setGeometry(100, 100, 300, 200);
        m_page->setGeometry(rect());
        m_page->show();
    } else {
        // A form module: the dialog stays empty; its references go at once.
        releaseSheet(sheet.interfaceRef);
    }
    return exec();
}

void cGridEditDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_page && !isMinimized())
        m_page->setGeometry(rect());
}

void cGridEditDlg::closeEvent(QCloseEvent* event) {
    saveRect();
    event->ignore();
    done(2);
}

void cGridEditDlg::keyPressEvent(QKeyEvent* event) {
    // A key reaches the dialog when the editor, the grid and the page had it and left it
    // (Shift alone, F1, Up on the first row, ...): it ends here. Sending it to the page again
    // would bring it straight back, without end. Return and Escape never end the dialog.
    // Only a key typed while the dialog itself has the focus goes to the grid, once.
    event->accept();
    QWidget* focus = QApplication::focusWidget();
    const bool fromPage = focus && focus != this && isAncestorOf(focus);
    if (!m_page || fromPage || m_forwarding)
        return;
    cGrid* grid = m_page->grid();
    if (!grid)
        return;
    m_forwarding = true;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<ushort>(event->count()));
    QApplication::sendEvent(grid, &copy);
    m_forwarding = false;
}

namespace {

int tool_DbDialog(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) {
        lua_pushnil(L);
        return 1;
    }
    const std::string module = lua_tostring(L, 1);
    std::string title = module;
    if (!lua_isnoneornil(L, 2))
        title = luaL_checkstring(L, 2);
    if (!cMainWnd::instance())
        return luaL_error(L, "no main window (Tessel runs without windows)");
    QWidget* parent = hostdialogs::dialogOwner();
    auto dialog = std::make_unique<cGridEditDlg>(L);
    const int result = dialog->run(parent, module, title);
    dialog.reset();
    lua_pushinteger(L, result);
    return 1;
}

}  // namespace

void openGridDialog(lua_State* L) {
    static const luaL_Reg functions[] = {{"DbDialog", guarded<tool_DbDialog>}, {nullptr, nullptr}};
    lua_getglobal(L, "tool");
    luaL_setfuncs(L, functions, 0);
    lua_pop(L, 1);
}
