// Form templates built from Lua tables: the words written, the errors, the style letters,
// the IDs and the move-and-stretch rule; and tool.WinConst.
#include "FormTemplate.h"
#include "ListGridLayout.h"
#include "WinConst.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <gtest/gtest.h>

namespace {

// A bare Lua state with the base library, and a form template built from a Lua text that
// returns the interface table.
class FormTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Builds the template; returns the error message, empty on success.
    std::string build(const char* interfaceText, uint32_t style = FormTemplate::kPageStyle) {
        // A script error returns early with its message, and nothing is built.
        if (luaL_dostring(L, interfaceText) != LUA_OK)
            return std::string("script: ") + lua_tostring(L, -1);
        int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        // The fixture pointer, interface reference and style travel as upvalues of a C closure;
        // form.build reports problems by raising Lua errors, so it runs under lua_pcall, which
        // turns them into the returned message.
        lua_pushlightuserdata(L, this);
        lua_pushinteger(L, ref);
        lua_pushinteger(L, static_cast<lua_Integer>(style));
        lua_pushcclosure(L, [](lua_State* S) -> int {
            auto* self = static_cast<FormTemplateTest*>(lua_touserdata(S, lua_upvalueindex(1)));
            self->form.build(S, static_cast<int>(lua_tointeger(S, lua_upvalueindex(2))),
                             static_cast<uint32_t>(lua_tointeger(S, lua_upvalueindex(3))), "Sans");
            return 0;
        }, 3);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        // Only a successful build is decoded back into header and items, which the tests then
        // inspect.
        EXPECT_TRUE(readDialogTemplate(form.dialogTemplate().words(), header, items));
        return {};
    }

    const DialogTemplateItem& item(size_t i) { return items.at(i); }

    lua_State* L = nullptr;
    FormTemplate form;
    DialogTemplateHeader header;
    std::vector<DialogTemplateItem> items;
};

TEST_F(FormTemplateTest, ControlsGetIdsReferencesAndTheirWords) {
    ASSERT_EQ(build(R"(return { template = { title = "Prices",
        { ref = "ok", style = "button:VTd", text = "OK", x = 1, y = 2, cx = 50, cy = 14 },
        { style = "static:V", text = "Label", x = 1, y = 20, cx = 50, cy = 10 },
        { ref = "amount", style = "EDIT:VTBr", text = "12", x = 60, y = 20, cx = 70000, cy = -3 },
        { style = "static", x = 0, y = 0, cx = 1, cy = 1 } } })"), "");
    EXPECT_EQ(header.style, FormTemplate::kPageStyle | 0x48);
    EXPECT_EQ(utf16ToUtf8(header.title), "Prices");
    // The script gives no size or font size, so 800 by 600 and point size 9 come from FormTemplate
    // itself; the face name is the "Sans" that build passes.
    EXPECT_EQ(header.cx, 800);
    EXPECT_EQ(header.cy, 600);
    EXPECT_EQ(header.pointSize, 9);
    EXPECT_EQ(utf16ToUtf8(header.faceName), "Sans");
    ASSERT_EQ(items.size(), 4u);
    // IDs start at 100 and count every control, named or not, so the unnamed label takes 101 and
    // controlName(101) is empty.
    EXPECT_EQ(item(0).id, 100);
    EXPECT_EQ(item(0).style, 0x40000000u | 0x10000000 | 0x00010000 | 0x1);
    EXPECT_EQ(utf16ToUtf8(item(0).className), "Button");
    EXPECT_EQ(utf16ToUtf8(item(0).text), "OK");
    // The third control is ID 102; capitals find the class; coordinates keep 16 bits.
    EXPECT_EQ(item(2).id, 102);
    EXPECT_EQ(utf16ToUtf8(item(2).className), "Edit");
    EXPECT_EQ(item(2).style, 0x40000000u | 0x10000000 | 0x00010000 | 0x00800000 | 0x2);
    // 70000 keeps only its low 16 bits (70000 - 65536 = 4464), while -3 passes unchanged.
    EXPECT_EQ(item(2).cx, static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_EQ(item(2).cy, -3);
    EXPECT_EQ(form.controlId("amount"), 102);
    EXPECT_EQ(form.controlName(102), "amount");
    EXPECT_EQ(form.controlName(101), "");
    // References are case-sensitive; an unknown one gives 0.
    EXPECT_EQ(form.controlId("Amount"), 0);
    // There is one layout entry per control, the unnamed ones included.
    EXPECT_EQ(form.layouts().size(), 4u);
}

TEST_F(FormTemplateTest, DialogStyleAndTitleDefaults) {
    ASSERT_EQ(build("return { template = { style = 's' } }", FormTemplate::kModalStyle), "");
    EXPECT_EQ(header.style, FormTemplate::kModalStyle | 0x00040000 | 0x48);
    // With no title in the script, the header gets "Form".
    EXPECT_EQ(utf16ToUtf8(header.title), "Form");
    EXPECT_FALSE(form.isPlain());
    // The same form object is built again; the result reflects only the second template, which has
    // a non-string title and no controls.
    ASSERT_EQ(build("return { template = { style = 'p', title = 5 } }", FormTemplate::kModalStyle), "");
    // Style letter p clears the 0x00CC0000 bits from the requested dialog style, where s above
    // added 0x00040000; p also makes isPlain() true.
    EXPECT_EQ(header.style, (FormTemplate::kModalStyle & ~0x00CC0000u) | 0x48);
    EXPECT_TRUE(form.isPlain());
    EXPECT_TRUE(items.empty());
}

TEST_F(FormTemplateTest, TemplateErrors) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"return {}", "Template table not found"},
        {"return { template = 'x' }", "Template table not found"},
        {"return { template = { { ref = 'ok', style = 'button', x = 0, y = 0, cx = 1, cy = 1 },"
         "                      { ref = 'ok', style = 'edit', x = 0, y = 0, cx = 1, cy = 1 } } }",
         "Already used control reference (ok) in form definition."},
        {"return { template = { { style = 'edt:VT', x = 0, y = 0, cx = 1, cy = 1 } } }",
         "Unknow control class: edt:VT"},
        {"return { template = { 5 } }", "table expected, got number"},
        {"return { template = { { style = 'edit', x = 0, y = 0, cx = 1 } } }", "'cy'"},
        {"return { template = { { style = 'edit', x = 0.5, y = 0, cx = 1, cy = 1 } } }", "'x'"},
        {"return { template = { { style = 'edit', x = '1', y = 0, cx = 1, cy = 1 } } }", "'x'"},
        {"return { template = { { x = 0, y = 0, cx = 1, cy = 1 } } }", "'style'"},
    };
    // Each message only needs to contain the expected part; for the field cases that part is the
    // quoted field name, so a fractional x and a string x are both rejected under 'x'.
    for (const Case& c : cases) {
        std::string message = build(c.script);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.script << "\n -> " << message;
    }
    // Controls without a reference may be many.
    EXPECT_EQ(build("return { template = { { style = 'edit', x = 0, y = 0, cx = 1, cy = 1 },"
                    "                      { style = 'edit', x = 0, y = 0, cx = 1, cy = 1 } } }"),
              "");
}

TEST(FormStyleLetters, LettersByClass) {
    struct Case {
        const char* style;
        uint32_t bits;    // added to WS_CHILD
        uint32_t exBits;
    };
    const Case cases[] = {
        {"listbox", 0xA00003 | 0x2 | 0x20, 0},   // no colon: s, t, o apply (x adds no bit)
        {"edit:dx", 0, 0},                        // letters that mean nothing for edits
        {"edit:cmwnSC", 0x1 | 0x4 | 0x1000 | 0x2000, 0x00020000 | 0x200},
        {"button:a", 0x3, 0},
        {"button:c", 0xE, 0},
        {"static:s", 0xB, 0},
        {"scrollbar:abc", 0, 0},
        {"combobox:lt", 0x3 | 0x100, 0},
        {"header:bcn", 0x2 | 0x400 | 0x800, 0},
        {"datetime:nt", 0x2 | 0x9, 0},
        {"listview:V", 0x900D | 0x10000000, 0},
        {"listview:k", 0x900D | 0x800, 0},
        {"syslink:", 0xA, 0},
        {"syslink:rt", 0xA | 0x20 | 0x1, 0},
        {"edit:|_DB", 0x00200000 | 0x00100000 | 0x08000000 | 0x00800000, 0},
        {"edit:W100", 0, 0},   // resize letters add nothing
    };
    // The test ORs the same base bit 0x40000000 into every expectation, so each case lists only
    // what its letters add.
    for (const Case& c : cases) {
        std::string style = c.style;
        size_t colon = style.find(':');
        std::string word = colon == std::string::npos ? style : style.substr(0, colon);
        // Without a colon, the whole word also serves as the letters, which is how "listbox" picks
        // up s, t and o.
        std::string letters = colon == std::string::npos ? style : style.substr(colon + 1);
        FormControlClass kind{};
        ASSERT_NE(FormTemplate::windowClassOf(word, &kind), nullptr) << c.style;
        uint32_t bits = 0, ex = 0;
        // styleOf fills the window-style and extended-style bits from the letters, for the class
        // that windowClassOf found.
        FormTemplate::styleOf(kind, letters, bits, ex);
        EXPECT_EQ(bits, 0x40000000u | c.bits) << c.style;
        EXPECT_EQ(ex, c.exBits) << c.style;
    }
}

TEST_F(FormTemplateTest, ListBoxWithoutColonHasCheckBoxes) {
    ASSERT_EQ(build("return { template = { { style = 'edit', x = 0, y = 0, cx = 1, cy = 1 },"
                    "  { ref = 'l', style = 'listbox', x = 0, y = 0, cx = 1, cy = 1 } } }"),
              "");
    // The edit takes ID 100 and the list box 101; only the list box, written without a colon,
    // reports check boxes.
    EXPECT_FALSE(form.hasCheckBoxes(100));
    EXPECT_TRUE(form.hasCheckBoxes(101));
}

TEST(FormLayout, MoveAndStretch) {
    struct Case {
        const char* letters;
        int growW, growH;   // client growth (negative: shrinking)
        FormRect expected;  // from the initial rectangle 10,20,110,70
    };
    const Case cases[] = {
        {"VW100H50", 200, 100, {10, 20, 310, 120}},
        {"VW100H50", -40, -30, {10, 20, 110, 70}},   // never below the captured layout
        {"X-50", 200, 100, {-90, 20, 10, 70}},
        {"Y100X50", 3, 1, {12, 21, 112, 71}},        // MulDiv rounds 1.5 up
        {"x100y100", 50, 50, {10, 20, 110, 70}},     // lower case is no resize letter
        {"W", 50, 0, {10, 20, 110, 70}},
    };
    for (const Case& c : cases) {
        ControlLayout layout;
        // Each case starts from the same rectangle in a 400 by 300 client and grows the client by
        // growW and growH.
        layout.initial = {10, 20, 110, 70};
        FormTemplate::resizeOf(c.letters, layout.x, layout.y, layout.w, layout.h);
        // Example for "Y100X50" with growth 3 and 1: X50 moves left and right by 50% of 3, which
        // is 1.5 and becomes 2, giving 12 and 112; Y100 moves top and bottom by the full 1, giving
        // 21 and 71.
        FormRect r = FormTemplate::placeFor(layout, 400 + c.growW, 300 + c.growH, 400, 300);
        EXPECT_EQ(r, c.expected) << c.letters << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // -3 * 50 / 100 is -1.5 and yields -2, so halves round away from zero; 49 / 100 is 0.49 and
    // yields 0.
    EXPECT_EQ(mulDiv(-3, 50, 100), -2);
    EXPECT_EQ(mulDiv(1, 49, 100), 0);
}

TEST(WinConst, LookupsAndItsTable) {
    EXPECT_EQ(winConstValue("LBNU_DROP"), 1027);
    EXPECT_EQ(winConstValue("CBN_ERRSPACE"), -1);
    EXPECT_EQ(winConstValue("STN_ENABLE"), 2);
    EXPECT_EQ(winConstValue("BN_CLICKED"), 0);
    // Names are matched exactly; the lowercase spelling and the empty name give no value.
    EXPECT_FALSE(winConstValue("lbnu_drop"));
    EXPECT_FALSE(winConstValue(""));

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // A global tool table is created first; the script then reads the constants through
    // tool.WinConst.
    lua_newtable(L);
    lua_setglobal(L, "tool");
    openWinConst(L);
    // The script checks that values come back as Lua integers, that lookups are case-sensitive,
    // that the table is its own metatable with a function __index, and that a number key raises an
    // error naming the expected string.
    const char* script = R"(
        local W = tool.WinConst
        assert(W.LBNU_DROP == 1027 and math.type(W.LBNU_DROP) == "integer")
        assert(W.lbnu_drop == nil)
        assert(getmetatable(W) == W and type(W.__index) == "function")
        assert(W.EN_CHANGE == 0x300 and W.LBN_ERRSPACE == -2)
        local ok, message = pcall(function() return W[1] end)
        assert(not ok and message:find("string expected, got number"), message)
    )";
    EXPECT_EQ(luaL_dostring(L, script), LUA_OK) << lua_tostring(L, -1);
    lua_close(L);
}

}  // namespace

namespace {

TEST(ListGridLayout, ColumnsAndStretching) {
    struct Case {
        const char* layout;
        int clientWidth;
        std::vector<int> widths;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"L100e; L100e", 300, {150, 150}, {"1", "2"}},
        {"L100e; R50>", 300, {300, 50}, {"1", "2"}},                // grows by the width beyond the base
        {"L100e; >R50", 300, {290, 10}, {"1", "2"}},                // not C, L or R first: width 10
        {"L120e:Name; R60:Qty", 400, {340, 60}, {"Name", "Qty"}},   // only the elastic column grows
        {"L100e; L50", 100, {100, 50}, {"1", "2"}},                 // narrower than the base: no change
        {"L100;R50", 500, {100, 50}, {"1", "2"}},                   // nothing elastic
        {"x:First;  C30h:Mid", 200, {10, 30}, {"First", "Mid"}},    // no letter: width 10
        {"  L100e;L300e", 800, {200, 600}, {"1", "2"}},
    };
    // Elastic columns share the client width beyond the base width in proportion to their own
    // widths. In "  L100e;L300e" at 800, the base is 400, and the extra 400 splits as 100 and 300,
    // giving 200 and 600. In "L100e; R50>", the fixed second column stays out of the base, so the
    // base is 100 and the elastic column gets 100 + 200 = 300.
    for (const Case& c : cases) {
        ListGridLayout layout;
        ASSERT_TRUE(layout.parse(c.layout)) << c.layout;
        ASSERT_EQ(layout.count(), static_cast<int>(c.widths.size())) << c.layout;
        for (int i = 0; i < layout.count(); ++i) {
            EXPECT_EQ(layout.columnWidth(i, c.clientWidth), c.widths[static_cast<size_t>(i)]) << c.layout << " column " << i;
            EXPECT_EQ(layout.columns()[static_cast<size_t>(i)].title, c.titles[static_cast<size_t>(i)]) << c.layout;
        }
    }
    ListGridLayout layout;
    EXPECT_FALSE(layout.parse("L1"));
    // Both columns come out fixed although only the first carries >; baseWidth() is 0 and
    // restWidth() holds their 30 + 20 = 50.
    ASSERT_TRUE(layout.parse("C30hm>:A; R20"));
    EXPECT_EQ(layout.columns()[0].flags, 1 | ListColumn::kHeaderCell | ListColumn::kMultiLine | ListColumn::kFixed);
    EXPECT_EQ(layout.columns()[1].flags & ListColumn::kFixed, ListColumn::kFixed);
    EXPECT_EQ(layout.baseWidth(), 0);
    EXPECT_EQ(layout.restWidth(), 50);
    EXPECT_EQ(layout.horizontalExtent(7), 57);
}

TEST(ListGridLayout, RowsFromScriptAnswers) {
    lua_State* L = luaL_newstate();
    struct Case {
        const char* answer;
        std::string flags;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"return { [0] = 'b', 'Total', '42' }", "b", {"Total", "42", ""}},
        {"return { 'a', 5 }", "", {"a", "", ""}},
        {"return 'only'", "", {"only"}},
        {"return 12", "", {""}},
        {"return nil", "", {""}},
    };
    // readListRow reads up to 3 fields. Index 0 of a table gives the flags, and missing or
    // non-string entries become empty fields. An answer that is no table gives a single field: its
    // text when it is a string, and empty otherwise.
    for (const Case& c : cases) {
        ASSERT_EQ(luaL_dostring(L, c.answer), LUA_OK);
        ListRow row = readListRow(L, -1, 3);
        lua_settop(L, 0);
        EXPECT_EQ(row.flags, c.flags) << c.answer;
        EXPECT_EQ(row.fields, c.fields) << c.answer;
    }
    lua_close(L);
}

}  // namespace
