/*
 * Binds the Lua global table "pdf" to one process-wide CPdf document. Each table entry is a
 * pdfCall wrapper around a pdf... function, which reads the Lua arguments, converts script text
 * from the ANSI code page to CP1252 and file names to UTF-8, forwards the call to CPdf and pushes
 * its result. pdf.open has to run first: every other function goes through doc and raises "pdf not
 * open" until then, and close or discardPdfDocument frees the document again. Error texts go to a
 * replaceable error box, which defaults to the trace channel, and a saved report goes to a
 * replaceable viewer launcher.
 */
#include "PdfLibrary.h"

#include <climits>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CPdf.h"
#include "CTracer.h"
#include "CodePage.h"
#include "Paths.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// The one open document, kept as a function-local static so it is built on first use; open
// replaces it, and close and discardPdfDocument reset it to empty.
std::unique_ptr<CPdf>& currentPdf() {
    static std::unique_ptr<CPdf> pdf;
    return pdf;
}

// Empty until setPdfErrorBox installs a box, so showPdfError falls back to the trace channel.
std::function<void(const std::string&)>& errorBox() {
    static std::function<void(const std::string&)> box;
    return box;
}

// Starts as startPdfViewer; setPdfViewerLauncher can empty it, and close then skips showing the
// saved file.
std::function<void(const std::string&)>& viewerLauncher() {
    static std::function<void(const std::string&)> launcher = startPdfViewer;
    return launcher;
}

// A Lua error with the text of a failed operation (the error box has shown it already).
int raiseText(lua_State* L, std::string text) {
    // Trailing newlines are stripped so that the Lua message ends with the text itself, e.g.
    // "Cannot write a.pdf: busy\n\n" becomes "Cannot write a.pdf: busy".
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    lua_pushlstring(L, text.data(), text.size());
    // lua_error does not return; the return statement only satisfies the lua_CFunction signature.
    return lua_error(L);
}

// Runs one pdf function. No C++ exception leaves it: a libHaru error is shown in the error box
// and becomes a Lua error, other exceptions become Lua errors with their text. Lua's own
// errors pass through.
template <lua_CFunction F>
int pdfCall(lua_State* L) {
    // The text is copied out and raiseText runs after the catch blocks, so the Lua error starts
    // once the C++ exception has been handled.
    std::string message;
    try {
        return F(L);
    } catch (const PdfLibraryError& e) {
        message = e.what();
        // Only library errors are shown in the error box; other exception texts reach the script
        // only as the Lua error.
        showPdfError(message);
    } catch (const std::exception& e) {
        message = e.what();
    }
    return raiseText(L, std::move(message));
}

CPdf& doc(lua_State* L) {
    // luaL_error does not return, so the dereference below runs only when a document is open.
    if (!currentPdf())
        luaL_error(L, "pdf not open");
    return *currentPdf();
}

// Lua numbers are narrowed to float, the type these CPdf calls take.
float number(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }
float optNumber(lua_State* L, int arg, float def) { return static_cast<float>(luaL_optnumber(L, arg, def)); }

int optInt(lua_State* L, int arg, int def) {
    lua_Integer v = luaL_optinteger(L, arg, def);
    // Clamps instead of wrapping, so a 64-bit value far outside int keeps its sign: 2^40 becomes
    // INT_MAX and -2^40 becomes INT_MIN.
    return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : static_cast<int>(v));
}

// Script texts are in the ANSI code page; the base-14 fonts show WinAnsi (cp1252). Characters
// that WinAnsi lacks become "?".
std::string winAnsiText(lua_State* L, int arg) {
    std::size_t size = 0;
    // The string is taken with its length, so bytes after an embedded zero still reach the
    // conversion.
    const char* s = luaL_checklstring(L, arg, &size);
    return CodePage::convert(std::string_view(s, size), CodePage::charset().c_str(), "CP1252");
}

int pushNumber(lua_State* L, float value) {
    lua_pushnumber(L, value);
    return 1;
}

// ---- document -----------------------------------------------------------------------------

int pdfOpen(lua_State* L) {
    std::string options;
    // An absent or nil first argument gives empty options; any other non-string raises through
    // luaL_checklstring.
    if (!lua_isnoneornil(L, 1)) {
        std::size_t size = 0;
        const char* s = luaL_checklstring(L, 1, &size);
        options.assign(s, size);
    }
    // The old document is freed without saving before the new one is built, so at most one CPdf
    // exists. If construction throws, the slot stays empty: the result is false and later calls
    // report "pdf not open".
    currentPdf().reset();
    try {
        currentPdf() = std::make_unique<CPdf>(options);
    } catch (const PdfCreateError& e) {
        showPdfError(e.what());
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// Saves (when a page was begun and a name given) and frees the document. Results: true when
// the file was saved; nil and the message when it could not be written (the error box shows
// it too); false when there was nothing to save.
int pdfClose(lua_State* L) {
    CPdf& pdf = doc(L);
    const char* name = luaL_optstring(L, 1, nullptr);
    // Only an explicit false turns viewing off; an absent or nil second argument means view.
    bool view = lua_isnoneornil(L, 2) || lua_toboolean(L, 2);
    // The script's name is in the ANSI code page; the file system's names are UTF-8.
    const std::string scriptName = name ? paths::withSlashes(name) : std::string();
    const std::string file = CodePage::toUtf8(scriptName);
    // Nothing is written without a begun page or without a name. For example, pdf.close() gives
    // false even when pages exist, and it still frees the document.
    const bool wanted = pdf.pageCount() > 0 && !file.empty();
    bool saved = false;
    std::string message;
    if (wanted) {
        std::string reason;
        saved = pdf.save(file, &reason);
        if (!saved) {
            message = "Please close Sumatra document\n\nCannot write " + scriptName + ": " + reason;
            showPdfError(message);
        }
    }
    // The document is freed before the viewer starts and before the results, even when saving
    // failed, so the next drawing call needs a new pdf.open.
    currentPdf().reset();
    // The viewer starts only after a successful save, when viewing was asked for and a launcher is
    // set.
    if (saved && view && viewerLauncher())
        viewerLauncher()(file);
    if (wanted && !saved) {
        lua_pushnil(L);
        lua_pushlstring(L, message.data(), message.size());
        return 2;
    }
    lua_pushboolean(L, saved);
    return 1;
}

int pdfGetPageSize(lua_State* L) {
    CPdf& pdf = doc(L);
    lua_pushnumber(L, pdf.pageWidth());
    lua_pushnumber(L, pdf.pageHeight());
    return 2;
}

int pdfGetPageSpace(lua_State* L) {
    CPdf& pdf = doc(L);
    lua_pushnumber(L, pdf.spaceWidth());
    lua_pushnumber(L, pdf.spaceHeight());
    return 2;
}

int pdfSetMarges(lua_State* L) {
    CPdf& pdf = doc(L);
    pdf.setMargins(number(L, 1), number(L, 2), number(L, 3), number(L, 4));
    return 0;
}

int pdfNewPage(lua_State* L) {
    lua_pushinteger(L, doc(L).newPage());
    return 1;
}

int pdfGetPageNum(lua_State* L) {
    lua_pushinteger(L, doc(L).pageNumber());
    return 1;
}

int pdfGetPageCount(lua_State* L) {
    lua_pushinteger(L, doc(L).pageCount());
    return 1;
}

int pdfRenumPages(lua_State* L) {
    CPdf& pdf = doc(L);
    pdf.renumPages(winAnsiText(L, 1));
    return 0;
}

// ---- fonts --------------------------------------------------------------------------------

int pdfSetLineSpacing(lua_State* L) {
    CPdf& pdf = doc(L);
    return pushNumber(L, pdf.setLineSpacing(number(L, 1)));
}

int pdfSetFont(lua_State* L) {
    CPdf& pdf = doc(L);
    std::string previous = pdf.setFont(luaL_checkstring(L, 1));
    lua_pushstring(L, previous.c_str());
    return 1;
}

int pdfSetFontSize(lua_State* L) {
    CPdf& pdf = doc(L);
    return pushNumber(L, pdf.setFontSize(number(L, 1)));
}

int setStyle(lua_State* L, int bit) {
    CPdf& pdf = doc(L);
    // lua_isnone, not lua_isnoneornil: a missing argument switches the style on, while nil or
    // false switches it off. Bit 1 is passed for bold and bit 2 for italic.
    bool on = lua_isnone(L, 1) || lua_toboolean(L, 1);
    lua_pushboolean(L, pdf.setStyleBit(bit, on));
    return 1;
}

int pdfSetFontBold(lua_State* L) { return setStyle(L, 1); }
int pdfSetFontItalic(lua_State* L) { return setStyle(L, 2); }

int pdfSetFontNormal(lua_State* L) {
    doc(L).setFontNormal();
    return 0;
}

// ---- text ---------------------------------------------------------------------------------

int pdfPrint(lua_State* L) {
    CPdf& pdf = doc(L);
    float x = number(L, 1), y = number(L, 2);
    std::string text = winAnsiText(L, 3);
    // An absent fourth or fifth argument is passed on as -1.
    return pushNumber(L, pdf.print(x, y, text, optNumber(L, 4, -1), optInt(L, 5, -1)));
}

int pdfPrintNum(lua_State* L) {
    CPdf& pdf = doc(L);
    float x = number(L, 1), y = number(L, 2);
    double value = luaL_checknumber(L, 3);
    // Without a fourth argument the number gets 2 decimals.
    int decimals = optInt(L, 4, 2);
    return pushNumber(L, pdf.printNum(x, y, value, decimals, optNumber(L, 5, -1), optInt(L, 6, -1)));
}

int pdfPrintTab(lua_State* L) {
    CPdf& pdf = doc(L);
    float x = number(L, 1), y = number(L, 2);
    return pushNumber(L, pdf.printTab(x, y, winAnsiText(L, 3)));
}

int pdfPrintFit(lua_State* L) {
    CPdf& pdf = doc(L);
    float x = number(L, 1), y = number(L, 2);
    std::string text = winAnsiText(L, 3);
    float width = number(L, 4);
    return pushNumber(L, pdf.printFit(x, y, text, width, lua_toboolean(L, 5)));
}

int pdfGetTextHeight(lua_State* L) {
    CPdf& pdf = doc(L);
    // Without a width, or with one of 0 or less, the result is one line spacing and the text
    // argument is never read, e.g. getTextHeight("a") gives lineSpacing().
    if (lua_isnoneornil(L, 2))
        return pushNumber(L, pdf.lineSpacing());
    float width = number(L, 2);
    if (width <= 0)
        return pushNumber(L, pdf.lineSpacing());
    return pushNumber(L, pdf.textHeight(winAnsiText(L, 1), width));
}

int pdfGetTextWidth(lua_State* L) {
    CPdf& pdf = doc(L);
    return pushNumber(L, pdf.textWidth(winAnsiText(L, 1)));
}

int pdfSetTabStops(lua_State* L) {
    CPdf& pdf = doc(L);
    return pushNumber(L, pdf.setTabStops(number(L, 1)));
}

// ---- lines, colours, shapes ---------------------------------------------------------------

int pdfSetLineWidth(lua_State* L) {
    CPdf& pdf = doc(L);
    return pushNumber(L, pdf.setLineWidth(number(L, 1)));
}

int pdfGetLineWidth(lua_State* L) { return pushNumber(L, doc(L).lineWidth()); }

// The Lua integer is cast to 32 bits and higher bits are dropped, e.g. 0x100FF0000 becomes
// 0x00FF0000.
std::uint32_t color(lua_State* L, int arg) { return static_cast<std::uint32_t>(luaL_checkinteger(L, arg)); }

int pdfSetFillColor(lua_State* L) {
    CPdf& pdf = doc(L);
    lua_pushinteger(L, pdf.setFillColor(color(L, 1)));
    return 1;
}

int pdfGetFillColor(lua_State* L) {
    lua_pushinteger(L, doc(L).fillColor());
    return 1;
}

int pdfSetLineColor(lua_State* L) {
    CPdf& pdf = doc(L);
    lua_pushinteger(L, pdf.setLineColor(color(L, 1)));
    return 1;
}

int pdfGetLineColor(lua_State* L) {
    lua_pushinteger(L, doc(L).lineColor());
    return 1;
}

int pdfSetDash(lua_State* L) {
    CPdf& pdf = doc(L);
    // Only a table is accepted; an empty table passes an empty list of lengths.
    if (!lua_istable(L, 1))
        return luaL_error(L, "setDash{len...} bad parameter.");
    lua_Unsigned n = lua_rawlen(L, 1);
    std::vector<std::int64_t> lengths;
    // At most the first 8 entries are read, with raw access. An entry that is not an integer
    // becomes 0, so {3, 2.5, "x"} passes 3, 0, 0.
    for (lua_Unsigned i = 1; i <= n && i <= 8; ++i) {
        lua_rawgeti(L, 1, static_cast<lua_Integer>(i));
        lengths.push_back(lua_tointegerx(L, -1, nullptr));
        lua_pop(L, 1);
    }
    pdf.setDash(lengths);
    return 0;
}

int pdfDrawRect(lua_State* L) {
    CPdf& pdf = doc(L);
    pdf.drawRect(number(L, 1), number(L, 2), number(L, 3), number(L, 4), lua_toboolean(L, 5));
    return 0;
}

int pdfMoveTo(lua_State* L) {
    CPdf& pdf = doc(L);
    pdf.moveTo(number(L, 1), number(L, 2));
    return 0;
}

int pdfLineTo(lua_State* L) {
    CPdf& pdf = doc(L);
    pdf.lineTo(number(L, 1), number(L, 2));
    return 0;
}

int pdfEndLine(lua_State* L) {
    doc(L).endLine(lua_toboolean(L, 1), lua_toboolean(L, 2));
    return 0;
}

int pdfDrawImage(lua_State* L) {
    CPdf& pdf = doc(L);
    std::string file = CodePage::toUtf8(paths::withSlashes(luaL_checkstring(L, 1)));  // ANSI name to the file system's
    float x = number(L, 2), y = number(L, 3);
    // Width and height default to 0; the start directory is handed to drawImage along with the
    // converted name.
    float width = optNumber(L, 4, 0), height = optNumber(L, 5, 0);
    lua_pushboolean(L, pdf.drawImage(file, x, y, width, height, paths::startDir()));
    return 1;
}

// Every entry is wrapped by pdfCall so that no C++ exception from CPdf crosses into Lua; the null
// pair ends the list for luaL_newlib.
const luaL_Reg kFunctions[] = {
    {"open", pdfCall<pdfOpen>},
    {"close", pdfCall<pdfClose>},
    {"getPageSize", pdfCall<pdfGetPageSize>},
    {"getPageSpace", pdfCall<pdfGetPageSpace>},
    {"setMarges", pdfCall<pdfSetMarges>},
    {"setLineSpacing", pdfCall<pdfSetLineSpacing>},
    {"setFont", pdfCall<pdfSetFont>},
    {"setFontSize", pdfCall<pdfSetFontSize>},
    {"setFontBold", pdfCall<pdfSetFontBold>},
    {"setFontItalic", pdfCall<pdfSetFontItalic>},
    {"setFontNormal", pdfCall<pdfSetFontNormal>},
    {"print", pdfCall<pdfPrint>},
    {"printNum", pdfCall<pdfPrintNum>},
    {"printTab", pdfCall<pdfPrintTab>},
    {"printFit", pdfCall<pdfPrintFit>},
    {"getTextHeight", pdfCall<pdfGetTextHeight>},
    {"getTextWidth", pdfCall<pdfGetTextWidth>},
    {"setTabStops", pdfCall<pdfSetTabStops>},
    {"newPage", pdfCall<pdfNewPage>},
    {"getPageNum", pdfCall<pdfGetPageNum>},
    {"getPageCount", pdfCall<pdfGetPageCount>},
    {"setLineWidth", pdfCall<pdfSetLineWidth>},
    {"getLineWidth", pdfCall<pdfGetLineWidth>},
    {"setFillColor", pdfCall<pdfSetFillColor>},
    {"getFillColor", pdfCall<pdfGetFillColor>},
    {"setLineColor", pdfCall<pdfSetLineColor>},
    {"getLineColor", pdfCall<pdfGetLineColor>},
    {"setDash", pdfCall<pdfSetDash>},
    {"drawRect", pdfCall<pdfDrawRect>},
    {"moveTo", pdfCall<pdfMoveTo>},
    {"lineTo", pdfCall<pdfLineTo>},
    {"endLine", pdfCall<pdfEndLine>},
    {"drawImage", pdfCall<pdfDrawImage>},
    {"renumPages", pdfCall<pdfRenumPages>},
    {nullptr, nullptr},
};

}  // namespace

void openPdfLibrary(lua_State* L) {
    // Each call builds a new table and replaces the global, yet every table shares the same
    // document.
    luaL_newlib(L, kFunctions);
    lua_setglobal(L, "pdf");
}

void setPdfErrorBox(std::function<void(const std::string&)> box) { errorBox() = std::move(box); }

void showPdfError(const std::string& text) {
    // An installed box gets the text unchanged and nothing reaches the trace channel.
    if (errorBox()) {
        errorBox()(text);
        return;
    }
    traceWrite(text);
    // A newline is added only when the text lacks one: "X" is traced as "X\n", "X\n" stays as it
    // is, and an empty text writes a lone "\n".
    if (text.empty() || text.back() != '\n')
        traceWrite("\n");
}

void setPdfViewerLauncher(std::function<void(const std::string&)> launcher) { viewerLauncher() = std::move(launcher); }

// Frees the document without saving; later calls report "pdf not open" until the next open.
void discardPdfDocument() { currentPdf().reset(); }
