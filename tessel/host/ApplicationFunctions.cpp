/*
 * Adds Lua functions to the existing global table "tool". Most of them act on the main window:
 * toolbar buttons, the status bar, open and save dialogs, message boxes, the wait cursor and a
 * delay timer. compactPath, winInfo and weekNum do not need the window. Every function is wrapped
 * in guarded<> in kFunctions. Those that need the window first call mainWindow, which raises a Lua
 * error when no cMainWnd instance exists. Text passes through CodePage when it crosses into or out
 * of Qt's UTF-8 strings.
 */
#include "ApplicationFunctions.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFrame>
#include <QToolBar>
#include <cstring>


#include "CTracer.h"
#include "CodePage.h"
#include "FileDialogFilter.h"
#include "HostDialogs.h"
#include "LuaGuard.h"
#include "Paths.h"
#include "ToolText.h"
#include "WindowObjects.h"
#include "cIni.h"
#include "cMainWnd.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// luaL_error does not return, so the dereference below only happens with a live instance.
cMainWnd& mainWindow(lua_State* L) {
    cMainWnd* w = cMainWnd::instance();
    if (!w)
        luaL_error(L, "no main window (Tessel runs without windows)");
    return *w;
}

// Uses the reported length, so embedded zero bytes are kept. Raises a Lua error when the argument
// is neither a string nor a number.
std::string checkText(lua_State* L, int index) {
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, index, &n);
    return std::string(s, n);
}

int a_mainWindow(lua_State* L) {
    pushPlainWindowObject(L, mainWindow(L).handle());
    return 1;
}

int a_tbAddButton(lua_State* L) {
    const std::string name = checkText(L, 1);
    const int glyph = static_cast<int>(luaL_checkinteger(L, 2));
    const std::string text = checkText(L, 3);
    const std::string style = lua_isnoneornil(L, 4) ? std::string() : checkText(L, 4);
    cMainWnd& w = mainWindow(L);
    // The image count is read before anything is added. Separators add no image, so they leave the
    // count unchanged for the next button.
    const int nextImage = w.toolImages().count();
    const ToolbarButton& button = w.buttons().add(name, glyph, text, style, nextImage);
    if (!button.separator)
        w.toolImages().add(button.glyph, button.bold);
    lua_pushboolean(L, w.addToolbarButton(button));
    return 1;
}

// Argument 1 is the button name for every tb_ function that takes a name.
ToolbarButton& namedButton(lua_State* L, cMainWnd& w) { return w.buttons().byName(checkText(L, 1)); }

// The state lives in the toolbar's button, which the user's clicks change too.
int a_tbIsButtonChecked(lua_State* L) {
    cMainWnd& w = mainWindow(L);
    lua_pushboolean(L, w.toolbarButtonChecked(namedButton(L, w).commandId));
    return 1;
}

int a_tbEnableButton(lua_State* L) {
    cMainWnd& w = mainWindow(L);
    w.setToolbarButtonEnabled(namedButton(L, w).commandId, lua_toboolean(L, 2) != 0);
    return 0;
}

int a_tbCheckButton(lua_State* L) {
    cMainWnd& w = mainWindow(L);
    w.setToolbarButtonChecked(namedButton(L, w).commandId, lua_toboolean(L, 2) != 0);
    return 0;
}

int a_tbClickButton(lua_State* L) {
    cMainWnd& w = mainWindow(L);
    const int id = namedButton(L, w).commandId;
    // The cursor is only moved, and so only put back, when the button widget exists and is
    // visible.
    const QPoint saved = QCursor::pos();
    QWidget* button = w.toolbarButtonWidget(id);
    const bool placed = button && button->isVisible();
    if (placed) {
        // A menu opened by the command opens under the button.
        const QPoint left = button->mapToGlobal(QPoint(0, 0));
        // The cursor goes to the button's left x and the band's bottom y. For example, a button at
        // (300, 40) with the band ending at y 72 puts the cursor at (300, 72).
        const QPoint bandBottom = w.band()->mapToGlobal(QPoint(0, w.band()->height()));
        QCursor::setPos(left.x(), bandBottom.y());
    }
    w.command(id, 0);
    if (placed)
        QCursor::setPos(saved);
    return 0;
}

int a_tbSetStyle(lua_State* L) {
    const std::string style = checkText(L, 1);
    // Any style text containing 'h' puts the text beside the icons: "h" or "hx" does, while "" or
    // "v" does not.
    mainWindow(L).setToolbarTextBeside(style.find('h') != std::string::npos);
    return 0;
}

int a_status(lua_State* L) {
    const std::string text = checkText(L, 1);
    mainWindow(L).statusBar()->setFirstPart(QString::fromStdString(CodePage::toUtf8(text)));
    return 0;
}

// Both dialogs start in LAST_DIRECTORY of section "app", falling back to the start folder. Only
// the open dialog stores a folder back.
int fileDialog(lua_State* L, bool save) {
    const std::string filter = checkText(L, 1);
    const std::string initial = lua_isnoneornil(L, 2) ? std::string() : checkText(L, 2);
    // Called only for its error when there is no main window.
    mainWindow(L);
    // Because paths of size >= buffer are rejected below, open accepts at most 259 bytes and save
    // at most 260.
    const std::size_t buffer = save ? 261 : 260;
    appIni().setSection("app");
    std::string folder = appIni().read("LAST_DIRECTORY", paths::startDir().c_str());
    QStringList filters;
    for (const std::string& f : fileDialogFilters(filter))
        filters << QString::fromStdString(CodePage::toUtf8(f));
    QFileDialog dialog(hostdialogs::dialogOwner());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDirectory(QString::fromStdString(CodePage::toUtf8(paths::withSlashes(folder))));
    dialog.setDefaultSuffix(QStringLiteral("LUA"));
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!initial.empty())
        dialog.selectFile(QString::fromStdString(CodePage::toUtf8(initial.substr(0, buffer - 1))));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        lua_pushnil(L);
        return 1;
    }
    const std::string chosen = CodePage::fromUtf8(dialog.selectedFiles().front().toStdString());
    // A path that is too long shows an error box and returns nil, just like a cancelled dialog.
    if (chosen.size() >= buffer) {
        hostdialogs::errorBox("too long path/file name");
        lua_pushnil(L);
        return 1;
    }
    if (!save) {
        // The trailing slash is kept: "/a/b/c.lua" stores "/a/b/". A name without a slash stores
        // an empty folder.
        const std::size_t slash = chosen.rfind('/');
        appIni().setSection("app");
        appIni().write("LAST_DIRECTORY", chosen.substr(0, slash == std::string::npos ? 0 : slash + 1).c_str());
    }
    lua_pushlstring(L, chosen.data(), chosen.size());
    return 1;
}

int a_openFile(lua_State* L) { return fileDialog(L, false); }
int a_saveFile(lua_State* L) { return fileDialog(L, true); }

int a_infoBox(lua_State* L) {
    const std::string options = checkText(L, 1);
    const std::string title = lua_isnoneornil(L, 2) ? std::string("Information") : checkText(L, 2);
    const std::string text = checkText(L, 3);
    const std::string details = lua_isnoneornil(L, 4) ? std::string() : checkText(L, 4);
    mainWindow(L);  // a batch run has no window system to show the box with
    InfoBoxRequest r;
    r.title = CodePage::toUtf8(title);
    // The text is cut to 2047 bytes before conversion, while the title defaults to "Information".
    r.text = CodePage::toUtf8(text.substr(0, 2047));
    r.details = CodePage::toUtf8(details);
    // Options are read left to right, so the last of e, i, s or w wins as the icon, and other
    // characters are ignored. For example, "iwx" gives icon 'w' with the details expanded.
    for (char c : options) {
        if (c == 'e' || c == 'i' || c == 's' || c == 'w')
            r.icon = c;
        if (c == 'x')
            r.expanded = true;
    }
    hostdialogs::infoBox(r);
    return 0;
}

int a_compactPath(lua_State* L) {
    const std::string path = tooltext::compactPath(checkText(L, 1));
    lua_pushlstring(L, path.data(), path.size());
    return 1;
}

int a_winInfo(lua_State*) {
    // Only writes a fixed line to the trace; unlike most functions here, it needs no window.
    tracePrintf("Informations\n");
    return 0;
}

int a_delayTimer(lua_State* L) {
    mainWindow(L).startDelayTimer();
    return 0;
}

int a_waitCursor(lua_State* L) {
    mainWindow(L);
    const bool wait = lua_toboolean(L, 1) != 0;
    // Popping before pushing keeps at most one override from these calls, so waitCursor(true)
    // twice is undone by a single false.
    QApplication::restoreOverrideCursor();
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    return 0;
}

// Integers are taken as they are. Floats in integer range are truncated (3.7 gives 3), and
// anything else, including a missing field or a numeric string, gives 0. The pop leaves the stack
// as it was.
int intField(lua_State* L, int table, const char* name) {
    lua_getfield(L, table, name);
    int v = lua_isinteger(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : 0;
    if (!lua_isinteger(L, -1) && lua_type(L, -1) == LUA_TNUMBER) {
        lua_Integer i = 0;
        if (lua_numbertointeger(lua_tonumber(L, -1), &i))
            v = static_cast<int>(i);
    }
    lua_pop(L, 1);
    return v;
}

// Only the last argument is read, and only if it is a table. Otherwise year, month and day all
// stay 0 and are passed as such to weekNum.
int a_weekNum(lua_State* L) {
    const int top = lua_gettop(L);
    int y = 0, m = 0, d = 0;
    if (top > 0 && lua_istable(L, top)) {
        y = intField(L, top, "year");
        m = intField(L, top, "month");
        d = intField(L, top, "day");
    }
    lua_pushinteger(L, tooltext::weekNum(y, m, d));
    return 1;
}

// The closing null pair marks the end of the list for luaL_setfuncs.
const luaL_Reg kFunctions[] = {
    {"mainWindow", guarded<a_mainWindow>},
    {"tb_addButton", guarded<a_tbAddButton>},
    {"tb_isButtonChecked", guarded<a_tbIsButtonChecked>},
    {"tb_enableButton", guarded<a_tbEnableButton>},
    {"tb_checkButton", guarded<a_tbCheckButton>},
    {"tb_clickButton", guarded<a_tbClickButton>},
    {"tb_setStyle", guarded<a_tbSetStyle>},
    {"status", guarded<a_status>},
    {"openFile", guarded<a_openFile>},
    {"saveFile", guarded<a_saveFile>},
    {"infoBox", guarded<a_infoBox>},
    {"compactPath", guarded<a_compactPath>},
    {"winInfo", guarded<a_winInfo>},
    {"delayTimer", guarded<a_delayTimer>},
    {"waitCursor", guarded<a_waitCursor>},
    {"weekNum", guarded<a_weekNum>},
    {nullptr, nullptr},
};

}  // namespace

void openApplicationFunctions(lua_State* L) {
    // Global "tool" must already be a table, because luaL_setfuncs stores into the value at the
    // top of the stack. The pop afterwards restores the stack.
    lua_getglobal(L, "tool");
    luaL_setfuncs(L, kFunctions, 0);
    lua_pop(L, 1);
}
