// The filter text of tool.openFile / tool.saveFile ("Lua files, *.lua, All files, *.*") as a
// file dialog's name filters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Pieces split at commas (blanks at their start skipped), alternating description and
// pattern; an empty piece ends the list. Each pair becomes "description (pattern)" with the
// pattern's ";" separators turned into blanks.
std::vector<std::string> fileDialogFilters(std::string_view filter);
