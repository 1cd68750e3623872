// The database object and the module table.
#include "lua_case_runner.h"

TEST_F(LuaSqliteTest, OpensAndCloses) {
    EXPECT_LUA_OK(R"(
        local db = sqlite3.open_memory()
        assert(db:isopen())
        assert(db:close() == 0)
    )");
}
