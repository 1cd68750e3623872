// Interface-table calls through the host: callFunction with the signature "ii>s", against
// the same Lua function called from C with plain lua_call, in the same run.
// Each loop makes 1,000,000 calls; rounds alternate and the best round of each counts.
// Prints both rates and their ratio (goal: at least 0.5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cLua.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

constexpr int kCalls = 1000000;
constexpr int kRounds = 5;

const char* kInterface = R"(
    local texts = {}
    for i = 1, 64 do texts[i] = 'cell ' .. tostring(i) end
    return { get = function(row, col) return texts[(row * 7 + col) % 64 + 1] end }
)";

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    cLua lua;
    if (!lua.open() || !lua.doString(kInterface, 1)) {
        std::fprintf(stderr, "lua_callbacks: the Lua state could not be prepared: %s\n", lastError());
        return 1;
    }
    lua_State* L = lua.state();
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    std::size_t checksum = 0;

    // Reference: the function fetched once per round, called with lua_call.
    auto runPlain = [&] {
        lua_settop(L, 0);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_getfield(L, -1, "get");
        lua_remove(L, -2);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            lua_pushvalue(L, 1);
            lua_pushinteger(L, i);
            lua_pushinteger(L, 3);
            lua_call(L, 2, 1);
            checksum += std::strlen(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        double elapsed = seconds(start);
        lua_settop(L, 0);
        return elapsed;
    };
    auto runHost = [&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            const char* text = nullptr;
            lua.callFunction(ref, "get", "ii>s", i, 3, &text);
            checksum += text ? std::strlen(text) : 0;
        }
        return seconds(start);
    };
    // Rounds alternate so that both loops see the same machine load; the best round counts.
    double plain = 1e9, host = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        plain = std::min(plain, runPlain());
        host = std::min(host, runHost());
    }

    double plainRate = kCalls / plain;
    double hostRate = kCalls / host;
    std::printf("lua_call:      %10.0f calls/s\n", plainRate);
    std::printf("callFunction:  %10.0f calls/s\n", hostRate);
    std::printf("ratio callFunction/lua_call: %.2f (goal >= 0.5)  [checksum %zu]\n", hostRate / plainRate, checksum);
    return 0;
}
