// The libraries Tessel gives its Lua states.
#pragma once

struct lua_State;

// Opens Tessel's libraries on a new state in their fixed order (a lua_CFunction, run under
// a protected call by cLua::open).
int prepareTesselState(lua_State* L);

// math.atof and math.atoi.
void openMathExtras(lua_State* L);

// The registry metatable "Ini" and the global constructor Ini.
void openIniLibrary(lua_State* L);

// Libraries that need the window system are provided by the windowed part of the program,
// which installs them before any state is prepared. A state prepared without them (batch
// mode without windows) simply lacks those functions.
using LibraryStep = void (*)(lua_State* L);
struct WindowLibraries {
    LibraryStep toolFunctions = nullptr;         // the tool functions that need windows
    LibraryStep applicationFunctions = nullptr;  // main window, toolbar, status, files, boxes
    LibraryStep windowObjects = nullptr;         // the window metatables and Window
    LibraryStep formFunctions = nullptr;         // tool.Dialog (modal forms)
};
void installWindowLibraries(const WindowLibraries& libraries);

// The tool functions that need no windows (text, numbers, timing, processes, network).
void openToolFunctions(lua_State* L);
