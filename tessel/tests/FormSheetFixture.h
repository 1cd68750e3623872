// The fixture of the form-sheet tests: a running main window, sheet modules written into the
// test's folder, and a form sheet that logs its callbacks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SheetFunctions.h"
#include "WindowTestSupport.h"
#include "cLua.h"
#include "cLuaForm.h"

class FormSheetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f.start("log = '' return {}"));
        f.window->resize(800, 600);
        f.window->show();
    }

    void sheet(const std::string& name, const std::string& code) { writeFile(f.dir / ("Lua/" + name + ".lua"), code); }

    // Runs code that may fail; the error text, or "ok".
    std::string attempt(const std::string& code) {
        clearLastError();
        return f.run(code) ? "ok" : lastError();
    }

    cLuaForm* form(int index) { return dynamic_cast<cLuaForm*>(SheetList::instance().sheetAt(index)); }

    WindowFixture f;
};

// A form sheet that logs its callbacks into the global "log".
inline std::string loggingForm(const std::string& name, const std::string& controls) {
    return "local s = { sheet_type = 'form', template = { title = '" + name + "', " + controls + " } }\n"
           "function s.open(w) win = w log = log .. '" + name + ".open;' end\n"
           "function s.event(n, c, v)\n"
           "  if type(v) == 'userdata' then log = log .. 'event(' .. n .. ',' .. tostring(c) .. ',' .. tostring(v) .. ');' return end\n"
           "  if n == 'lv' or n == 'lv2' then\n"
           "    if c == -2 then log = log .. n .. ',-2,' .. tostring(v) .. ';' return end\n"
           "    return cells[v + 1]\n"
           "  end\n"
           "  log = log .. n .. ',' .. tostring(c) .. ',' .. tostring(v) .. ';'\n"
           "end\n"
           "function s.activate(on) log = log .. '" + name + ":' .. tostring(on) .. ';' end\n"
           "function s.keypressed(k) log = log .. 'key ' .. k .. ';' end\n"
           "function s.close() log = log .. 'close;' end\n"
           "function s.timer() log = log .. '" + name + ".timer;' end\n"
           "return s\n";
}
