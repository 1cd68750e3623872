// tool.WinConst: the notification and command codes that a form's "event" receives, looked
// up by name.
#pragma once

#include <optional>
#include <string_view>

struct lua_State;

// The value of a constant name (case counts), or nothing.
std::optional<long long> winConstValue(std::string_view name);

// Puts the table WinConst into the table "tool" (which must exist as a global).
void openWinConst(lua_State* L);
