// A fresh Lua state with the `sqlite3` module for each test, and a temporary folder of its own.
#include "lua_case_runner.h"

#include <cstdlib>
#include <random>

#include "lauxlib.h"
#include "lsqlite3.h"
#include "lua.h"
#include "lualib.h"

// The folder goes under TMPDIR when that is set and non-empty, else under the system temporary
// folder; the test name plus a random number keeps the folders of different tests and repeated
// runs apart. It is assigned before openState, which copies it into the Lua global `dir`.
void SqliteModuleTest::SetUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path base = tmp && *tmp ? tmp : std::filesystem::temp_directory_path();
    std::random_device random;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = base / (std::string("lsqlite3-") + info->name() + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    openState();
}

void SqliteModuleTest::TearDown() {
    if (L)
        lua_close(L);
    L = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void SqliteModuleTest::openState() {
    L = luaL_newstate();
    luaL_openlibs(L);
    luaL_requiref(L, "sqlite3", luaopen_lsqlite3, 1);
    lua_pop(L, 1);
    const std::string dir = folder.string() + "/";
    lua_pushlstring(L, dir.data(), dir.size());
    lua_setglobal(L, "dir");
}

void SqliteModuleTest::restartState() {
    // Unlike TearDown, this does not check L for null, so L must be an open state here.
    lua_close(L);
    openState();
}

std::string SqliteModuleTest::run(const std::string& code) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=case") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        std::string text = message ? message : "(error object is not a string)";
        lua_pop(L, 1);
        // An empty message would look like success to callers that compare the result with "", so
        // it is replaced by a placeholder.
        return text.empty() ? "(empty error)" : text;
    }
    return {};
}
