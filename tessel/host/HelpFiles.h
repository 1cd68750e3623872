// The help file that tool.help and the corner menu's "Help" open: the file a script names,
// else the application's own ([app] help of Tessel.ini, from the start directory), else the
// manual that scripts/docs builds beside the program (<program folder>/../docs/html), or the
// installed one (<program folder>/../share/tessel/doc/html).
#pragma once

#include <functional>
#include <string>

namespace helpfiles {

// The file to open for a request (empty: no file named). startDir and programFolder without a
// trailing slash. The result is not checked for existence.
std::string chooseHelpFile(const std::string& requested, const std::string& applicationHelp,
                           const std::string& startDir, const std::string& programFolder);

// Opens the file of a request with the desktop's opener; false when the file does not exist
// or could not be opened. *opened receives the path that was chosen.
bool openHelp(const std::string& requested, std::string* chosen = nullptr);

// Replaces the desktop's opener (tests record instead); an empty function restores it.
void setHelpOpener(std::function<bool(const std::string& path)> opener);

}  // namespace helpfiles
