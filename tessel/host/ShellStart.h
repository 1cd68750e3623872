// Starting documents, URLs and programs for scripts, without a shell: programs get an
// argument vector, documents and URLs go to the desktop's opener.
#pragma once

#include <string>

namespace shellstart {

// The program to run for file: a path to an executable file, or a name found on PATH.
// Empty when file is a document or URL.
std::string programFor(const std::string& file);

// Starts file (a program with parameters split like a command line, never through a
// shell, or a document/URL with the desktop's opener). wait: returns after the process ended.
bool start(const std::string& file, const std::string& parameters, const std::string& folder, bool wait);

// Opens a new mail message with the file attached (xdg-email).
bool mailFile(const std::string& path);

}  // namespace shellstart
