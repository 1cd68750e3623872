// A fresh Lua state with the `sqlite3` module opened as the host opens it, a temporary folder
// of its own below TMPDIR, and a runner for Lua snippets that check themselves with assert.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

struct lua_State;

class SqliteModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `code` as a chunk named "=case"; returns "" on success, else the error message.
    // The global `dir` holds the test's folder (with a trailing slash).
    std::string run(const std::string& code);
    // Closes the state (collecting every object) and opens a fresh one.
    void restartState();

    // Runs each case in a fresh state; a case passes when its snippet raises nothing.
    struct Case {
        const char* name;
        const char* code;
    };
    template <size_t N>
    void runCases(const Case (&cases)[N]) {
        for (const Case& c : cases) {
            restartState();
            EXPECT_EQ(run(c.code), "") << c.name;
        }
    }

    lua_State* L = nullptr;
    std::filesystem::path folder;

private:
    void openState();
};

// Runs each snippet in its own fresh state and expects it to succeed.
#define EXPECT_LUA_OK(code) EXPECT_EQ(run(code), "") << (code)
