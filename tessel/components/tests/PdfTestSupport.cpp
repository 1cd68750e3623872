/*
 * Runs helper programs with their output captured, and reads a PDF back as positioned words for
 * the report writer tests. readPdf has pdftotext write an HTML file with word boxes, then scans
 * page and word tags in document order, so each word gets the number of pages seen so far,
 * counting from 1. find, findAll, lineOf and lineAt search those words. PdfLua owns a Lua state
 * with the pdf library and, for its lifetime, points the error box and viewer hooks at its own
 * lists.
 */
#include "PdfTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "PdfLibrary.h"
#include "TestSupport.h"
#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& folder) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    // execv needs mutable char pointers, so they point into this copy, which is not changed again
    // before the call.
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // Exit 126 means the folder could not be entered and 127 that execv returned, so a failed
        // start shows in exitCode.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ProgramResult result;
    char buffer[4096];
    ssize_t n;
    // End of file arrives only after every write end is closed, which is why the parent closed its
    // own above; the pipe is drained before waitpid, so a child with much output cannot block on a
    // full pipe.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

std::string unescapeHtml(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        std::size_t pos = 0;
        while ((pos = s.find(from, pos)) != std::string::npos) {
            s.replace(pos, std::strlen(from), to);
            pos += std::strlen(to);
        }
    }
    return s;
}

}  // namespace

PdfContent readPdf(const std::string& path) {
    std::string html = path + ".html";
    ProgramResult r = runProgram({PDFTOTEXT_PROGRAM, "-bbox", path, html});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string text = readFile(html);
    PdfContent content;
    static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    static const std::regex word(
        R"re(<word xMin="([0-9.-]+)" yMin="([0-9.-]+)" xMax="([0-9.-]+)" yMax="([0-9.-]+)">([^<]*)</word>)re");
    // One pattern finds both tag kinds in document order, so each word follows the page it belongs
    // to.
    static const std::regex any(R"re(<page [^>]*>|<word [^>]*>[^<]*</word>)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), any); it != std::sregex_iterator(); ++it) {
        std::string item = it->str();
        std::smatch m;
        if (std::regex_match(item, m, page)) {
            content.pages.push_back({std::stod(m[1]), std::stod(m[2])});
        } else if (std::regex_match(item, m, word)) {
            content.words.push_back({static_cast<int>(content.pages.size()), std::stod(m[1]), std::stod(m[2]),
                                     std::stod(m[3]), std::stod(m[4]), unescapeHtml(m[5])});
        }
    }
    return content;
}

const PdfWord* PdfContent::find(const std::string& text, int page) const {
    // A page of 0 matches any page.
    for (const PdfWord& w : words)
        if (w.text == text && (page == 0 || w.page == page))
            return &w;
    return nullptr;
}

std::vector<const PdfWord*> PdfContent::findAll(const std::string& text) const {
    std::vector<const PdfWord*> all;
    for (const PdfWord& w : words)
        if (w.text == text)
            all.push_back(&w);
    return all;
}

std::string PdfContent::lineOf(const std::string& text, int page) const {
    const PdfWord* anchor = find(text, page);
    return anchor ? lineAt(*anchor) : std::string();
}

std::string PdfContent::lineAt(const PdfWord& word) const {
    const PdfWord* anchor = &word;
    double middle = (anchor->yMin + anchor->yMax) / 2;
    std::vector<const PdfWord*> line;
    // The anchor is part of its own line. Example: an anchor from yMin 100 to yMax 110 has its
    // middle at 105; a word from 103 to 108.5 (middle 105.75) joins, while one from 106 to 112
    // (middle 109) does not.
    for (const PdfWord& w : words)
        if (w.page == anchor->page && std::fabs((w.yMin + w.yMax) / 2 - middle) < 2)
            line.push_back(&w);
    std::sort(line.begin(), line.end(), [](const PdfWord* a, const PdfWord* b) { return a->xMin < b->xMin; });
    std::string joined;
    for (const PdfWord* w : line)
        joined += (joined.empty() ? "" : " ") + w->text;
    return joined;
}

void makeJpeg(const std::string& path, int width, int height) {
    ProgramResult r = runProgram({MAKE_LOGO_PROGRAM, path, std::to_string(width), std::to_string(height)});
    // ASSERT_EQ in a void helper ends only this function, not the calling test.
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

PdfLua::PdfLua() : m_L(luaL_newstate()) {
    luaL_openlibs(m_L);
    openPdfLibrary(m_L);
    setPdfErrorBox([this](const std::string& text) { errorBoxTexts.push_back(text); });
    setPdfViewerLauncher([this](const std::string& file) { viewedFiles.push_back(file); });
}

PdfLua::~PdfLua() {
    // The document goes first, and the hooks are cleared before the state closes, since the hooks
    // capture this object.
    discardPdfDocument();
    setPdfErrorBox({});
    setPdfViewerLauncher({});
    lua_close(m_L);
}

std::string PdfLua::run(const std::string& code) {
    if (luaL_loadbuffer(m_L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(m_L, 0, 0, 0) != LUA_OK) {
        std::string message = lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "(no message)";
        lua_pop(m_L, 1);
        // An empty message is replaced so that the empty text keeps meaning success.
        return message.empty() ? "(empty error)" : message;
    }
    return {};
}

std::string PdfLua::eval(const std::string& expression) {
    // tostring turns any result, nil included, into a string; errors come back prefixed with
    // "error: ".
    std::string code = "return tostring(" + expression + ")";
    if (luaL_loadbuffer(m_L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(m_L, 0, 1, 0) != LUA_OK) {
        std::string message = std::string("error: ") + (lua_tostring(m_L, -1) ? lua_tostring(m_L, -1) : "");
        lua_pop(m_L, 1);
        return message;
    }
    std::string value = lua_tostring(m_L, -1);
    lua_pop(m_L, 1);
    return value;
}

bool isLibraryErrorText(const std::string& text) {
    static const std::regex pattern(R"(ERROR: error_no=[0-9A-F]{4}, detail_no=[0-9]+\n?)");
    // regex_match needs the whole text to fit the pattern, with at most one trailing newline.
    return std::regex_match(text, pattern);
}
