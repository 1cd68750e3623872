// The tool functions that need no windows, called from Lua as scripts call them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "LocalSocket.h"
#include "Paths.h"
#include "TestSupport.h"
#include "TraceProtocol.h"
#include "cLua.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

class ToolFunctions : public ::testing::Test {
protected:
    // The working directory, the start directory and XDG_RUNTIME_DIR all point into the temporary
    // folder, so files and sockets the tool functions create stay there. dir / "" yields the
    // folder path with a trailing separator.
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        paths::setStartDir(dir.path());
        ::setenv("XDG_RUNTIME_DIR", (dir / "").c_str(), 1);
        ASSERT_TRUE(lua.open());
        L = lua.state();
    }

    // Runs "return <expression>" and gives the result as Lua's tostring text with its type.
    std::string eval(const std::string& expression) {
        // math.type gives "integer" or "float" for numbers and nil for anything else, so "or
        // type(v)" supplies the name for other types. Both values are returned, which is why
        // doString is asked for 2 results.
        const std::string code = "local v = " + expression + "; return math.type(v) or type(v), tostring(v)";
        if (!lua.doString(code.c_str(), 2))
            return std::string("error: ") + lastError();
        // The type sits at -2 and the tostring text at -1. For example, "7x" with default 0 yields
        // "integer 7".
        std::string result = std::string(lua_tostring(L, -2)) + " " + lua_tostring(L, -1);
        // The stack is emptied so each eval starts from a clean state.
        lua_settop(L, 0);
        return result;
    }

    std::string errorOf(const std::string& code) {
        // The old message is cleared first, so a stale error from an earlier call cannot be
        // reported for this code.
        clearLastError();
        if (lua.doString(code.c_str(), 0))
            return "no error";
        return lastError();
    }

    TempFolder dir;
    cLua lua;
    lua_State* L = nullptr;
};

TEST_F(ToolFunctions, RetypeConvertsToTheDefaultsType) {
    // The cases expect the following: a comma works as a decimal point; leading blanks are skipped
    // and trailing text is ignored; a string with no number gives 0 for a numeric default; a
    // string default leaves a string as it is. A number value with an integer default keeps its
    // float 2.6.
    const std::pair<const char*, const char*> cases[] = {
        {"tool.retype('12,5', 1.0)", "float 12.5"},
        {"tool.retype('7x', 0)", "integer 7"},
        {"tool.retype(2.6, 0)", "float 2.6"},
        {"tool.retype(nil, 3)", "integer 3"},
        {"tool.retype(0, true)", "boolean true"},
        {"tool.retype(false, true)", "boolean false"},
        {"tool.retype('  -42abc', 0)", "integer -42"},
        {"tool.retype(' 3,25e1', 0.0)", "float 32.5"},
        {"tool.retype('x', 0)", "integer 0"},
        {"tool.retype('abc', 'def')", "string abc"},
    };
    for (auto [expr, expected] : cases)
        EXPECT_EQ(eval(expr), expected) << expr;
    // A string default with a number value is an error, and so is a table value with a numeric
    // default.
    EXPECT_NE(errorOf("tool.retype(5, 'a')").find("tool.retype(value, default) error"), std::string::npos);
    EXPECT_NE(errorOf("tool.retype({}, 1)").find("number expected"), std::string::npos);
}

TEST_F(ToolFunctions, TextHelpersFromLua) {
    EXPECT_EQ(eval("tool.quoted(\"it's\")"), "string 'it''s'");
    EXPECT_EQ(eval("tool.quoted('a|b', '|', '\\\\')"), "string |a\\|b|");
    // lohi returns the low 16 bits first and the high 16 bits second: 0x5678 is 22136 and 0x1234
    // is 4660.
    EXPECT_EQ(eval("select(2, tool.lohi(0x12345678))"), "integer 4660");
    EXPECT_EQ(eval("tool.lohi(0x12345678)"), "integer 22136");
    EXPECT_EQ(eval("tool.getTextTotal('a:10_ b:5', 2)"), "float 10.0");
    EXPECT_EQ(eval("tool.getTextTotal('a:10_ b:5')"), "float 15.0");
    EXPECT_EQ(eval("tool.incRefNum('A0099')"), "string A0100");
    EXPECT_EQ(eval("tool.stringDistance('kitten', 'sitting')"), "integer 3");
    EXPECT_EQ(eval("tool.sqlite3_keyword_check('select')"), "integer 1");
    EXPECT_EQ(eval("tool.sqlite3_keyword_check('SeLeCt')"), "integer 1");
    EXPECT_EQ(eval("tool.sqlite3_keyword_check('a')"), "integer 0");
    EXPECT_EQ(eval("tool.sqlite3_keyword_check('tessel')"), "integer 0");
    // The version text starts with a blank and ends with a newline.
    EXPECT_EQ(eval("tool.version()"), "string  " TESSEL_FILE_VERSION "\n");
    EXPECT_EQ(eval("tool.getStartDir() == '" + dir.path() + "'"), "boolean true");
    // The Lua text holds one backslash, which comes back as a slash, so Lua\x.lua is joined to the
    // start directory as Lua/x.lua.
    EXPECT_EQ(eval("tool.getStartDir('Lua\\\\x.lua') == '" + dir.path() + "/Lua/x.lua'"), "boolean true");
    EXPECT_EQ(eval("math.type(tool.getTickCount())"), "string integer");
    // Numbers are not text.
    EXPECT_NE(errorOf("tool.incRefNum(5)").find("string expected"), std::string::npos);
}

TEST_F(ToolFunctions, MsgWithoutTheCadProgramIsFalseWithoutLookingAtTheArgument) {
    // Nothing listens on the CAD socket here, so the call answers false; a table argument causes
    // no type error.
    EXPECT_EQ(eval("tool.msg({})"), "boolean false");
}

TEST_F(ToolFunctions, MsgDeliversTheTextWithoutATerminatingZero) {
    // This listener takes the CAD program's place on its socket.
    const std::string path = trace::socketPath(trace::kBrevantHostName);
    trace::UniqueFd listener = trace::listenAt(path);
    ASSERT_TRUE(listener.valid());
    std::string received;
    std::thread cad([&] {
        trace::UniqueFd client(::accept(listener.get(), nullptr, nullptr));
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(client.get(), buffer, sizeof buffer, 0)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
            // The reader stops after the 12-byte header plus the 5 text bytes, so it does not wait
            // for the sender to close.
            if (received.size() >= 12 + 5)
                break;
        }
    });
    EXPECT_EQ(eval("tool.msg('hello')"), "boolean true");
    cad.join();
    ASSERT_EQ(received.size(), 17u);
    // The first two bytes are read as a little-endian 16-bit value.
    EXPECT_EQ(static_cast<unsigned char>(received[0]) | static_cast<unsigned char>(received[1]) << 8, 54321);
    EXPECT_EQ(received[8], 5);  // byte count without a zero
    EXPECT_EQ(received.substr(12), "hello");
}

TEST_F(ToolFunctions, ConversionsBetweenUtf8AndTheCodePage) {
    EXPECT_EQ(eval("tool.a2u(tool.u2a('caf\\u{e9}')) == 'caf\\u{e9}'"), "boolean true");
    // A 5000-character text converts to an empty result rather than a truncated one.
    EXPECT_EQ(eval("#tool.u2a(string.rep('x', 5000))"), "integer 0");
}

}  // namespace
