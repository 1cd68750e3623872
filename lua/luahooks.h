// Where the Lua library's own text output goes (print, warnings, the panic message and the
// prompt of debug.debug). The library's sources are compiled with this header forced in, so
// lauxlib.h's lua_writestring, lua_writeline and lua_writestringerror call these functions.
// Without a sink they write to standard output and standard error; a host installs a sink to
// send the text elsewhere.
#pragma once

#include <stddef.h>

// Receives one piece of library output. isError is true for the pieces that lauxlib would
// send to standard error (warnings, panic, debug prompt).
typedef void (*LuaTextSink)(const char* text, size_t length, int isError);

void luaSetTextSink(LuaTextSink sink);
LuaTextSink luaTextSink(void);

void luaHookWriteString(const char* text, size_t length);
void luaHookWriteLine(void);
void luaHookWriteStringError(const char* format, const char* argument);

// Only the library's own sources (compiled with LUAHOOKS_REDIRECT) take over the macros.
#ifdef LUAHOOKS_REDIRECT
#define lua_writestring(s, l) luaHookWriteString((s), (l))
#define lua_writeline() luaHookWriteLine()
#define lua_writestringerror(s, p) luaHookWriteStringError((s), (p))
#endif
