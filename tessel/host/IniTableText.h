// The text form of a Lua table stored as one INI value:
//   {[1]=5, ["name"]="a", ["on"]=true}
// keys are integers or double-quoted strings, values true, false, numbers or double-quoted
// strings in which a backslash escapes the next character.
#pragma once

#include <string>
#include <string_view>

struct lua_State;

// Serializes the table at index idx (a function argument: a bad key is an argument error
// naming that argument). Raises a Lua error for keys other than integers and
// strings, and for values other than booleans, numbers and strings.
std::string serializeIniTable(lua_State* L, int idx);

// Pushes the table read from text and returns true; a text that does not have the form
// pushes nothing and returns false.
bool pushIniTable(lua_State* L, std::string_view text);
