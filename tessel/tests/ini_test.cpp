// INI objects and the INI file functions, through real files in a temporary start directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CodePage.h"
#include "Paths.h"
#include "ProfileFiles.h"
#include "TestSupport.h"
#include "cIni.h"
#include "cLua.h"
#include "lua.h"

using namespace std::string_literals;

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        paths::setStartDir(dir.path());
        ASSERT_TRUE(lua.open());
        trace.start();
    }

    // Runs a script that checks itself with assert.
    void run(const std::string& code) {
        clearLastError();
        EXPECT_TRUE(lua.doString(code.c_str())) << lastError();
    }
    // Runs a script that must fail with the message.
    void runFails(const std::string& code, const std::string& message) {
        clearLastError();
        EXPECT_FALSE(lua.doString(code.c_str())) << code;
        EXPECT_NE(std::string(lastError()).find(message), std::string::npos) << code << ": " << lastError();
    }

    // Returns the stored bytes counted by the returned length instead of stopping at the first
    // NUL, so key and section lists such as "Key\0other\0" come back whole. The default "<absent>"
    // stands out from any value the tests write.
    std::string read(const char* section, const char* key, const char* file = "t.ini") {
        char buffer[4096];
        std::size_t n = profile::getString(section, key, "<absent>", buffer, sizeof buffer, file);
        return std::string(buffer, n);
    }

    // Members are destroyed in reverse order, so the trace capture and the Lua state end before
    // the temporary folder is removed.
    TempFolder dir;
    cLua lua;
    TraceCapture trace;
};

// Section and key names match without regard to case, surrounding double quotes are dropped on
// reading, a null key lists the section's keys and a null section lists the sections, each name
// ended by a NUL.
TEST_F(IniTest, FileFunctionsKeepTheClassicSemantics) {
    ASSERT_TRUE(profile::writeString("Main", "Key", "v1", "t.ini"));
    // "main" finds the existing [Main], so the key joins it and the section keeps the spelling it
    // was first written with.
    ASSERT_TRUE(profile::writeString("main", "other", "v2", "t.ini"));
    ASSERT_TRUE(profile::writeString("Second", "k", "\"quoted\"", "t.ini"));
    EXPECT_EQ(readFile(dir / "t.ini"), "[Main]\nKey=v1\nother=v2\n[Second]\nk=\"quoted\"\n");
    EXPECT_EQ(read("MAIN", "KEY"), "v1");
    EXPECT_EQ(read("Second", "k"), "quoted");
    EXPECT_EQ(read("Second", "absent"), "<absent>");
    EXPECT_EQ(read("Main", nullptr), "Key\0other\0"s);
    EXPECT_EQ(read(nullptr, nullptr), "Main\0Second\0"s);

    char small[4];
    // With a buffer of 4 bytes the value fits only up to 3 characters plus the terminator: "v1"
    // returns 2, while "longer value" is cut to "lon" and returns 3.
    EXPECT_EQ(profile::getString("Main", "Key", "", small, sizeof small, "t.ini"), 2u);
    ASSERT_TRUE(profile::writeString("Main", "Key", "longer value", "t.ini"));
    EXPECT_EQ(profile::getString("Main", "Key", "", small, sizeof small, "t.ini"), 3u);
    EXPECT_STREQ(small, "lon");

    // A null value deletes one key and a null key deletes the whole section, which leaves only
    // [Main] with its other entry.
    ASSERT_TRUE(profile::writeString("Main", "Key", nullptr, "t.ini"));
    ASSERT_TRUE(profile::writeString("Second", nullptr, nullptr, "t.ini"));
    EXPECT_EQ(readFile(dir / "t.ini"), "[Main]\nother=v2\n");

    // "\" separates folders; a name with a folder is not moved to the start directory.
    std::filesystem::create_directory(dir / "sub");
    // The backslash becomes a folder separator and the name is resolved from the working
    // directory, which SetUp set to the temporary folder.
    ASSERT_TRUE(profile::writeString("S", "k", "v", "sub\\x.ini"));
    EXPECT_EQ(readFile(dir / "sub/x.ini"), "[S]\nk=v\n");
}

TEST_F(IniTest, UnknownLinesSurviveAndOutsideChangesAreSeen) {
    // The file mixes CRLF endings, a comment, control bytes, an embedded NUL, a line that is no
    // entry and a blank line; all of it must come back byte for byte after a write.
    const std::string original = "; comment\r\n\x01\x02garbage\0=\r\n[S]\r\nnot an entry\r\nk=v\r\n\r\n[T]\r\n"s;
    writeFile(dir / "t.ini", original);
    EXPECT_EQ(read("S", "k"), "v");
    // The new entry goes after the section's last entry, ahead of the blank line, and takes the
    // CRLF ending the file already uses.
    ASSERT_TRUE(profile::writeString("S", "new", "n", "t.ini"));
    EXPECT_EQ(readFile(dir / "t.ini"),
              "; comment\r\n\x01\x02garbage\0=\r\n[S]\r\nnot an entry\r\nk=v\r\nnew=n\r\n\r\n[T]\r\n"s);

    // The file is rewritten behind the INI functions' back; the next read must show the new value,
    // not an earlier one.
    writeFile(dir / "t.ini", "[S]\nk=changed outside\n");
    EXPECT_EQ(read("S", "k"), "changed outside");

    writeFile(dir / "t.ini", "\xff\xfe[\0\n]]]==\n["s);
    // Unparseable content only yields the default; the read does not fail.
    EXPECT_EQ(read("S", "k"), "<absent>");
}

TEST_F(IniTest, WritesThatCannotHappenChangeNothing) {
    // Missing folder: nothing is created.
    EXPECT_FALSE(profile::writeString("S", "k", "v", dir / "missing/t.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    // A folder in the file's place cannot be read, so it is not replaced.
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_FALSE(profile::writeString("S", "k", "v", dir / "folder.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
    // An unwritable folder keeps the old file (not testable as root, who may write anyway).
    if (::geteuid() != 0) {
        std::filesystem::create_directory(dir / "ro");
        writeFile(dir / "ro/t.ini", "[S]\nk=old\n");
        ::chmod((dir / "ro").c_str(), 0555);
        EXPECT_FALSE(profile::writeString("S", "k", "new", dir / "ro/t.ini"));
        EXPECT_EQ(readFile(dir / "ro/t.ini"), "[S]\nk=old\n");
    }
    // The script sees no error.
    run("local ini = Ini('" + dir.path() + "/missing/t.ini'); ini:set('k', 'v'); assert(ini:get('k', 'd') == 'd')");
    // A symlink in the file's place is replaced, never written through.
    writeFile(dir / "target.ini", "[S]\nk=target\n");
    // The link points at another INI file; the write must swap the link for a regular file and
    // leave the target's text as it was.
    std::filesystem::create_symlink(dir / "target.ini", dir / "link.ini");
    ASSERT_TRUE(profile::writeString("S", "k", "new", "link.ini"));
    EXPECT_EQ(readFile(dir / "target.ini"), "[S]\nk=target\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(readFile(dir / "link.ini"), "[S]\nk=new\n");
    // No temporary files are left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST_F(IniTest, ValuesRoundTripWithTheirEncodings) {
    // The script checks the conversions: CRLF is stored as a "\n" escape and read back as CRLF, a
    // lone CR or LF becomes a space, a float keeps six significant digits and is cut to an integer
    // for an integer default, booleans are stored as 1 and 0, an integer keeps its low 32 bits
    // (2^32 + 5 gives 5), a table default is filled in place and returned, a long string comes
    // back as 2046 bytes, and setting nil removes the key.
    run(R"(
        local ini = Ini('t.ini')
        assert(ini:getType() == 'file' and tostring(ini) == 'Ini object')
        ini:set('k', 'a\r\nb')
        assert(ini:get('k', '') == 'a\r\nb')
        assert(ini:count() == 4)
        ini:set('cr', 'a\rb\nc')
        ini:set('pi', 3.14159265)
        assert(ini:get('pi', 0) == 3 and math.type(ini:get('pi', 0)) == 'integer')
        assert(ini:get('pi', 0.0) == 3.14159)
        assert(ini:get('missing', true) == true)
        assert(ini:get('missing', 5) == 5)
        assert(ini:get('missing', 2.5) == 2.5)
        assert(ini:get('missing', 'dflt') == 'dflt')
        ini:set('yes', true); ini:set('no', false)
        assert(ini:get('yes', false) == true and ini:get('no', true) == false)
        ini:set('big', 2^32 + 5 | 0)
        ini:set('t', {1, 2})
        local d = {0, 0, 9}
        assert(ini:get('t', d) == d and d[1] == 1 and d[2] == 2 and d[3] == 9)
        ini:set('long', string.rep('x', 3000))
        assert(#ini:get('long', '') == 2046)
        ini:set('gone', 'x'); ini:set('gone', nil)
        assert(ini:get('gone', 'absent') == 'absent')
    )");
    // Each expected line is looked for anywhere in the file, so the order of keys is not checked
    // here.
    std::string file = readFile(dir / "t.ini");
    for (const char* line : {"k=a\\nb\n", "cr=a b c\n", "pi=3.14159\n", "yes=1\n", "no=0\n", "big=5\n",
                             "t={[1]=1, [2]=2}\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
    EXPECT_EQ(file.find("gone="), std::string::npos);
    // rfind with position 0 is a starts-with test: the default section [Tessel] opens the file.
    EXPECT_EQ(file.rfind("[Tessel]\n", 0), 0u);
}

TEST_F(IniTest, SectionsKeyListsAndDeletion) {
    // 'a' reaches the section written as 'A'; get with no key returns that section's keys joined
    // by CRLF. Once both sections are deleted the file is left with no bytes at all.
    run(R"(
        local ini = Ini('t.ini')
        ini:section('A'); ini:set('x', 1); ini:set('y', 2)
        ini:section('B'); ini:set('z', 3)
        ini:section('a')
        assert(ini:get() == 'x\r\ny')
        ini:set('', 'anything')           -- an empty key deletes the section
        assert(ini:get('x', 0) == 0)
        ini:section('B'); ini:set()       -- no key deletes the section too
        assert(ini:get('z', 0) == 0)
    )");
    EXPECT_EQ(readFile(dir / "t.ini"), "");
    // Ini without a name uses Tessel.ini in the start directory and writes to the [Tessel]
    // section.
    run("Ini():set('a', 1)");  // no name: Tessel.ini in the start directory
    EXPECT_EQ(readFile(dir / "Tessel.ini"), "[Tessel]\na=1\n");
}

// Reading a stored table into a default table takes only the keys the default already has and
// converts each value to the type of the default's member: "true" turns a boolean true, "yes"
// turns it false, the string holding a quote before 12 becomes the integer 12, and a number meant
// for a string member leaves 'str' unchanged. Keys absent from the default ("extra") are dropped.
TEST_F(IniTest, StoredTablesMergeIntoTheDefault) {
    writeFile(dir / "t.ini",
              "[Tessel]\n"
              "t={[\"on\"]=\"true\", [\"off\"]=\"yes\", [\"n\"]=\"\\\"12\", [\"f\"]=\"2.5\", [\"x\"]=1.5, "
              "[\"s\"]=3, [\"extra\"]=1, [1]=false}\n"
              "q={[\"a\\\"b\"]=\"c\\\\d\"}\n"
              // A key given twice keeps its last value; floats keep six significant digits.
              "u={[1]=5, [\"0ame\"]=\"q\\\"b\", [1]=-7777777777771.e53, [\"x\"]=false}\n");
    run(R"(
        local ini = Ini('t.ini')
        local d = ini:get('t', {on = false, off = true, n = 0, f = 0.0, x = 0.0, s = 'str', missing = 7, [1] = true})
        assert(d.on == true and d.off == false and d.n == 12 and d.f == 2.5 and d.x == 1.5)
        assert(d.s == 'str' and d.missing == 7 and d.extra == nil and d[1] == false)
        assert(ini:get('q', {['a"b'] = ''})['a"b'] == 'c\\d')
        ini:set('r', {['a"b'] = 'c\\d', [3] = -4, f = 0.5})
        local r = ini:get('r', {['a"b'] = '', [3] = 0, f = 0.0})
        assert(r['a"b'] == 'c\\d' and r[3] == -4 and r.f == 0.5)
        local u = ini:get('u', {[1] = 0.0, ['0ame'] = '', x = true})
        assert(u[1] == -7777777777771.e53 and u['0ame'] == 'q"b' and u.x == false)
        ini:set('u', u)
        local again = ini:get('u', {[1] = 0.0})
        assert(string.format('%g', again[1]) == '-7.77778e+65', string.format('%.17g', again[1]))
    )");
    EXPECT_NE(readFile(dir / "t.ini").find("[1]=-7.77778e+65"), std::string::npos) << readFile(dir / "t.ini");
}

TEST_F(IniTest, MalformedStoredTablesAreIgnored) {
    const char* texts[] = {
        "{",          "{}",           "{[1]=}",         "{[x]=1}",          "{[1]=1 [2]=2}",
        "{[\"a]=1}",  "}{",           "{[1]=1,}",       "{[1]=1}}",          "{[1]=\"\\}",
        "{[1]=tru}",  "{[1]=1.2.3}",  "{[99999999999999999999]=1}", "x{[1]=5}",
    };
    // Each text is written raw and must leave the default {7} untouched, including texts that are
    // well formed up to a flaw such as a trailing comma or a leading character. The long bracket
    // [==[ ]==] hands quotes and backslashes to Lua literally.
    for (const char* text : texts) {
        ASSERT_TRUE(profile::writeString("Tessel", "t", text, "t.ini"));
        run("local d = Ini('t.ini'):get('t', {7}); assert(d[1] == 7, 'changed by ' .. " + std::string("[==[") +
            text + "]==])");
    }
}

TEST_F(IniTest, ScriptErrorsHaveTheirMessages) {
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"Ini('t.ini'):set('t', {f = print})", "ini:set table - Bad table member type (string, number, boolean)"},
        {"Ini('t.ini'):set('t', {[true] = 1})", "table key"},
        {"Ini('t.ini'):set('x', print)", "Bad type"},
        {"Ini('t.ini'):get('x', print)", "Bad type"},
        {"Ini('t.ini'):get('x')", "Bad type"},
        {"Ini('t.ini'):set(5, 'x')", "bad argument #1 to 'set'"},
        {"Ini('t.ini'):get('x', '5') ; Ini('t.ini'):section(5)", "bad argument #1 to 'section'"},
        {"Ini(5)", "bad argument #1 to 'Ini'"},
        {"local i = Ini('t.ini'); i:close(); i:close(); i:get('x', 1)", "Ini object is closed"},
        {"local i = Ini({s = 5}); i:section('s'); i:set('x', 1)", "Section [s] is not a table - bad INI structure"},
        {"local i = Ini({}); i:section(''); i:get('x', 1)", "(null string section : Read full table as string not supported"},
        {"local i = Ini({s = {}}); i:section('s'); i:get(nil)", "(null string entry : Read full section table as string not supported"},
    };
    // Only a part of each message is checked; the 'section' case first runs a get that succeeds,
    // so the error comes from the second call.
    for (const Case& c : cases)
        runFails(c.code, c.message);
    // Leaving the block calls the object's close metamethod, and the collection after it finalizes
    // the object once more; neither may raise an error.
    run("do local i <close> = Ini('t.ini'); i:set('a', 1) end; collectgarbage()");
}

TEST_F(IniTest, TableIniStoresStrings) {
    // A table-backed Ini keeps every value as a string (root.s.x is '1') and converts it back by
    // the default's type on get. With no key, get returns the section table itself, section ''
    // aims at the root, set with no key removes the section, and the most-recently-used list works
    // on the table too.
    run(R"(
        local root = {}
        local ini = Ini(root)
        assert(ini:getType() == 'table')
        assert(ini:get() == nil)
        ini:section('s'); ini:set('x', 1); ini:set('lines', 'a\r\nb')
        assert(root.s.x == '1' and root.s.lines == 'a\r\nb')
        assert(ini:get('x', 0) == 1 and ini:get('lines', '') == 'a\r\nb')
        assert(ini:get() == root.s)
        ini:section(''); assert(ini:get() == root)
        ini:section('s'); ini:set('x', nil); assert(root.s.x == nil)
        ini:set(); assert(root.s == nil)
        ini:section('m')
        for _, f in ipairs({'A', 'B', 'C'}) do ini:mru_push(f) end
        assert(table.concat(ini:mru_getFiles(), ',') == 'C,B,A')
        ini:close()
    )");
}

TEST_F(IniTest, MostRecentlyUsedList) {
    // Pushing a name moves it to the front; a name that matches an existing one without regard to
    // case replaces it and takes the new spelling ('b' for 'B'). Repeating the first name or
    // pushing an empty name changes nothing, and only the ten newest names are kept.
    run(R"(
        local ini = Ini('t.ini')
        ini:section('Files')
        local function list() return table.concat(ini:mru_getFiles(), ',') end
        for _, f in ipairs({'A', 'B', 'C'}) do ini:mru_push(f) end
        assert(list() == 'C,B,A', list())
        ini:mru_push('b')
        assert(list() == 'b,C,A', list())
        ini:mru_push('B')                 -- already first: nothing changes
        assert(list() == 'b,C,A', list())
        ini:mru_push('')
        assert(list() == 'b,C,A', list())
        for i = 1, 11 do ini:mru_push('f' .. tostring(i)) end
        assert(list() == 'f11,f10,f9,f8,f7,f6,f5,f4,f3,f2', list())
    )");
    std::string file = readFile(dir / "t.ini");
    // The tenth name, f2, is under key 9, so keys count from 0 and no key 10 is ever written.
    EXPECT_NE(file.find("9=f2\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("10="), std::string::npos) << file;
}

TEST_F(IniTest, MathAtofAndAtoi) {
    // atof accepts a comma as decimal point, skips leading blanks and stops at the first character
    // it cannot use ('1,5,5' gives 1.5) and returns a float. atoi returns an integer: it stops at
    // '.', caps large values at 2147483647, rounds floats half away from zero (2.5 gives 3, -2.5
    // gives -3), keeps the low 32 bits of a wide integer and turns NaN into 0.
    run(R"(
        local cases = {
            {math.atof, '3,5', 3.5}, {math.atof, ' 2.5e3x', 2500.0}, {math.atof, 'abc', 0.0},
            {math.atof, 7, 7.0}, {math.atof, '1,5,5', 1.5},
            {math.atof, '1234567890123456789012345678901.5', 1234567890123456789012345678901.0},
            {math.atoi, '  -42abc', -42}, {math.atoi, 'x', 0}, {math.atoi, '3.9', 3},
            {math.atoi, '99999999999', 2147483647}, {math.atoi, 2.5, 3}, {math.atoi, -2.5, -3},
            {math.atoi, (1 << 32) + 7, 7}, {math.atoi, 0 / 0, 0},
        }
        for i, c in ipairs(cases) do
            local r = c[1](c[2])
            assert(r == c[3] and math.type(r) == math.type(c[3]), 'case ' .. tostring(i) .. ' gave ' .. tostring(r))
        end
    )");
    // Arguments that are neither strings nor numbers raise the usual Lua argument error.
    runFails("math.atof(true)", "number expected, got boolean");
    runFails("math.atoi({})", "number expected, got table");
}

TEST(CodePageTest, NamesAndConversions) {
    EXPECT_EQ(CodePage::charsetFor(1252), "CP1252");
    EXPECT_EQ(CodePage::charsetFor(65001), "UTF-8");
    EXPECT_EQ(CodePage::charsetFor(28592), "ISO-8859-2");
    CodePage::select(1252);
    EXPECT_EQ(CodePage::charset(), "CP1252");
    EXPECT_EQ(CodePage::toUtf8("caf\xe9"), "caf\xc3\xa9");
    // A character the selected code page cannot hold becomes '?'.
    EXPECT_EQ(CodePage::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad"), "caf\xe9 \x80 ?");
    CodePage::select(999999);  // unknown: the locale's character set
    // An unknown number falls back to the locale's character set, so the test only checks that no
    // name was made up from the number.
    EXPECT_NE(CodePage::charset(), "CP999999");
}

// Cutting a text to a number of bytes never splits a character of several bytes.
TEST(CodePageTest, CutsAtCharacterBoundaries) {
    struct Case {
        int codePage;
        const char* text;
        std::size_t limit;
        const char* cut;
    };
    const Case cases[] = {
        {65001, "abcdef", 4, "abcd"},
        {65001, "ab\xC3\xA9", 3, "ab"},                 // é: two bytes
        {65001, "ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {65001, "a\xE2\x82\xAC" "b", 3, "a"},             // €: three bytes
        {65001, "\xF0\x9F\x98\x80x", 3, ""},            // an emoji: four bytes
        {65001, "short", 31, "short"},
        {1252, "caf\xE9s", 4, "caf\xE9"},                // one byte per character
        {932, "a\x82\xA0" "b", 2, "a"},                  // Shift-JIS: two bytes for あ
        {932, "a\x82\xA0" "b", 3, "a\x82\xA0"},
    };
    for (const Case& c : cases) {
        CodePage::select(c.codePage);
        // cutToBytes cuts at the limit and then backs off to the start of the character the limit
        // falls inside: "ab" plus a two-byte character with a limit of 3 gives "ab", and with a
        // limit of 4 the whole text.
        EXPECT_EQ(CodePage::cutToBytes(c.text, c.limit), c.cut) << c.codePage << " " << c.text << " " << c.limit;
    }
    CodePage::select(0);
}

}  // namespace

namespace {

TEST(IniRects, StoredRectanglesAndShortValues) {
    TempFolder dir;
    // This test has no fixture, so it sets the start directory itself; "rects.ini" has no folder
    // and so lands there.
    paths::setStartDir(dir.path());
    cIni ini("rects.ini");
    ini.setSection("app");
    const int placement[4] = {10, -20, 810, 600};
    // The four numbers are written as decimal text joined by ", ".
    ini.writeRect("win_rect", placement);
    EXPECT_EQ(readFile(dir / "rects.ini"), "[app]\nwin_rect=10, -20, 810, 600\n");
    struct Case {
        const char* stored;
        bool read;
        int expected[4];
    };
    const Case cases[] = {
        {"10, -20, 810, 600", true, {10, -20, 810, 600}},
        {"1,2,3,4", false, {7, 7, 7, 7}},      // 7 characters: the default stays
        {"100,200,300", true, {100, 200, 300, 7}},  // fewer numbers fill the first fields
        {"12345678", true, {12345678, 7, 7, 7}},
        {"garbage!", true, {7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(profile::writeString("app", "r", c.stored, "rects.ini"));
        // Every field is reset to 7, so fields the read leaves alone are visible; the cases show
        // "garbage!" counts as read while changing no field.
        int rect[4] = {7, 7, 7, 7};
        EXPECT_EQ(ini.readRect("r", rect), c.read) << c.stored;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rect[i], c.expected[i]) << c.stored << " field " << i;
    }
}

}  // namespace
