// The console's line input: prompt, read a line, send it to the host as a command.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

class HostSender;

inline constexpr std::size_t kMaxInputLine = 255;

// Reads one line without its line end, keeping at most kMaxInputLine characters (the rest
// of a longer line is consumed; *cut tells). False when the input has ended.
bool readInputLine(std::FILE* in, std::string& line, bool* cut = nullptr);

// Until the input ends: prints the prompt, reads a line and sends a non-empty one with
// code 12345. print writes console text (prompt and messages).
void runInputLoop(std::FILE* in, HostSender& sender, const std::function<void(std::string_view)>& print);
