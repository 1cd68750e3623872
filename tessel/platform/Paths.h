// Paths as scripts write them: "\" and "/" both separate folders; the start directory is the
// base of module and INI file names.
#pragma once

#include <string>
#include <string_view>

namespace paths {

// The current directory at program start, without a trailing separator (the current
// directory when it was never set).
const std::string& startDir();
void setStartDir(std::string dir);
// Sets the start directory to the process's current directory.
void setStartDirToCurrent();

// The name with every "\" turned into "/".
std::string withSlashes(std::string_view name);

// startDir + "/" + name; no separator is inserted when the name begins with one.
std::string inStartDir(std::string_view name);

// True when the name holds a folder part (a "/" or "\").
bool hasFolder(std::string_view name);

bool fileExists(const std::string& path);

// base + ext when that file exists, else base + ext in lower case when that one exists,
// else base + ext (so that a loader reports the name with ext as missing).
std::string withExtension(const std::string& base, std::string_view ext);

}  // namespace paths
