// Tessel's windowed start: one instance per user, the main window placed from Tessel.ini,
// the start module with its "?open", the host request socket, the event loop.
#pragma once

#include <string>

class cMainWnd;
struct WindowPlacement;

// Makes the window-system libraries (tool functions, application functions, window objects)
// part of every Lua state prepared from now on.
void installTesselLibraries();

// The start module name from the command line: the arguments joined with blanks, else
// "Lua/Tessel".
std::string startModuleName(int argc, char** argv);

// Runs the start module on the main state and calls its "?open" with the main window. On
// failure shows the error box ("Starting Lua module '%s' not found\n\nAbort." followed by
// the loader's message, or "No returned interface table\n\nAbort.") and returns false.
bool startModule(cMainWnd& window, const std::string& moduleName);

// Places the window (position and size) from a placement.
void applyPlacement(cMainWnd& window, const WindowPlacement& placement);

// Shows the window: maximized when the placement says "zoomed", else normally.
void showMainWindow(cMainWnd& window, const WindowPlacement& placement);

// The windowed program; returns the exit code.
int runTessel(int argc, char** argv);
