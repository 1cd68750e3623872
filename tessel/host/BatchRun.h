// Batch mode: "tessel --run FILE [ARG...]" prepares the main state as the windowed program
// does (the start directory is the current directory), runs FILE with the arguments in the
// global "arg" and echoes the trace text to standard output.
#pragma once

#include <string>
#include <vector>

// Fixes the start directory (the current directory) and selects the code page named in
// Tessel.ini ([app] codepage), as the program does before it prepares the main state.
void prepareProcess();

// Returns the process exit code: 0 on success, 1 after a reported error, 130 when the
// interrupt signal (Ctrl+C) stopped the script.
int runBatch(const std::string& programName, const std::string& file, const std::vector<std::string>& arguments);

// The program's entry for a command line whose first argument is an option ("--run",
// "--help", "--version"); 2 for an option it does not understand.
int tesselMain(int argc, char** argv);
