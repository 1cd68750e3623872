// Starts the console program inside a terminal window, without a shell.
#pragma once

#include <string>
#include <vector>

struct ConsoleLaunch;

// The argument vector that starts the console in a terminal, or empty when no terminal
// or no console program can be found.
std::vector<std::string> consoleCommandLine(const ConsoleLaunch& launch);

// Starts the console (see consoleCommandLine) detached from this process, in
// launch.startDir. True when the program was started.
bool startConsoleInTerminal(const ConsoleLaunch& launch);

// Full path of an executable: a name with a slash is taken as it is, else looked up on PATH.
std::string findExecutable(const std::string& name);

// Folder of the running executable.
std::string executableFolder();

// Starts argv[0] (a full path) with the given working directory, detached: the child is
// reaped at once and the program lives on without a zombie.
bool spawnDetached(const std::vector<std::string>& argv, const std::string& workingDir);
