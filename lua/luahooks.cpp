// Library output hooks: forward each piece to the installed sink, else to stdout/stderr.
#include "luahooks.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {
std::atomic<LuaTextSink> g_sink{nullptr};

void emit(const char* text, size_t length, int isError) {
    if (LuaTextSink sink = g_sink.load()) {
        sink(text, length, isError);
        return;
    }
    FILE* out = isError ? stderr : stdout;
    std::fwrite(text, 1, length, out);
    std::fflush(out);
}
}  // namespace

void luaSetTextSink(LuaTextSink sink) { g_sink.store(sink); }
LuaTextSink luaTextSink(void) { return g_sink.load(); }

void luaHookWriteString(const char* text, size_t length) { emit(text, length, 0); }

void luaHookWriteLine(void) { emit("\n", 1, 0); }

void luaHookWriteStringError(const char* format, const char* argument) {
    // The library only passes formats with one %s; format into a string of the exact size.
    int n = std::snprintf(nullptr, 0, format, argument);
    if (n <= 0)
        return;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, argument);
    text.resize(static_cast<size_t>(n));
    emit(text.data(), text.size(), 1);
}
