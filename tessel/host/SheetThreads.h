// Sheets' Lua side: each sheet module runs on its own thread of the main state; its
// interface table and thread are anchored in the registry until the sheet is released.
#pragma once

struct lua_State;

constexpr int kNoInterfaceRef = -2;

struct LoadedSheet {
    lua_State* thread = nullptr;
    int interfaceRef = kNoInterfaceRef;
    int kind = 0;  // 1 table sheet, 2 form sheet
};

// Runs the module on a new thread and reads its sheet_type. Raises Lua errors on caller
// ("'Source Lua have to return interface table'", "sheet_type missing in interface table").
// A kind other than 1 or 2 releases the references and gives no thread.
LoadedSheet loadSheet(lua_State* caller, const char* moduleName);

// Reads the kind of the interface table on top of L (a function is called first); -1 when
// the value is no string or number, or with numbersOnly no number (the caller raises the
// error).
int sheetKindOf(lua_State* L, bool numbersOnly = false);

// Releases an interface table and every thread recorded for it; nothing for -2.
void releaseSheet(int interfaceRef);

// Number of thread references recorded for the interface (for tests).
int sheetThreadCount(int interfaceRef);
