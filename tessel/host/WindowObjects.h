// Window objects of scripts: a full userdata holding one window handle, with one of the
// registry metatables "Window", "Button", "Edit", "ListBox", "ComboBox", "ListView",
// "Header", "Datetime", "SysLink" (chosen by the window's class).
#pragma once

#include "HandleRegistry.h"

struct lua_State;

// Creates the nine metatables in their order and the global constructor Window.
void openWindowObjects(lua_State* L);

// Pushes a new object for the handle with the metatable of its class. Raises "Not a Window
// handle / unsupported ctrl class" when the handle is not a live window.
void pushWindowObject(lua_State* L, WindowHandle handle);

// Pushes a plain "Window" object (also for a null handle: an object with no window).
void pushPlainWindowObject(lua_State* L, WindowHandle handle);

// The handle held by the object at index (0 when it is not a window object).
WindowHandle windowObjectHandle(lua_State* L, int index);

// The metatable name for a window class (compared without regard to case).
const char* metatableForClass(const char* className);
