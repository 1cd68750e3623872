// The global table "pdf" of Tessel's scripts: one report document at a time, held by the
// process-wide CPdf object.
#pragma once

#include <functional>
#include <string>

struct lua_State;

// Creates the global table "pdf" with its 34 functions.
void openPdfLibrary(lua_State* L);

// Shows the texts of the report writer's error box ("ERROR: error_no=...", "Please close
// Sumatra document", ...). The default writes them to the trace channel. An empty function
// restores the default.
void setPdfErrorBox(std::function<void(const std::string&)> box);
void showPdfError(const std::string& text);

// Shows a saved report. The default starts the viewer of Tessel.ini ([app] pdf_viewer), else
// the desktop's opener. An empty function shows nothing (batch mode, tests).
void setPdfViewerLauncher(std::function<void(const std::string&)> launcher);

// Starts the configured viewer on file, detached, with an argument vector and no shell.
void startPdfViewer(const std::string& file);

// Frees the open document without saving it, if there is one.
void discardPdfDocument();
