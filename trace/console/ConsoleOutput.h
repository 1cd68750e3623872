// BrevCons's output: prints trace text and carries out the console commands, turned into
// terminal (VT) sequences. Trace text reaches the terminal as text: colour sequences pass,
// any other ESC in it is shown as "^[", so printed data cannot drive the terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <iconv.h>

#include "TraceStreamParser.h"

class ConsoleOutput : public TraceStreamHandler {
public:
    using Sink = std::function<void(std::string_view bytes)>;
    using Action = std::function<void()>;

    // sink receives every byte meant for the terminal; ping and quit carry out the "?"
    // and "Q" commands. terminalCharset: what code-page conversions convert to.
    ConsoleOutput(Sink sink, Action ping, Action quit, std::string terminalCharset = "UTF-8");
    virtual ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // What a trace stream carries (see TraceStreamParser).
    void text(std::string_view bytes) override;
    void colour(std::string_view sequence) override;
    void command(char command, std::string_view operand) override;

    // How an ESC that starts no sequence the console carries out is shown.
    static constexpr const char* kInertEscape = "^[";

    // Writes text of our own (prompt, messages), converted like trace text.
    void print(std::string_view text);

    void setTitle(std::string_view title);

    // Makes later text be converted from this Windows code page; 65001 passes bytes
    // through. False (and nothing changes) for a code page that cannot be converted.
    bool setCodePage(int codePage);
    int codePage() const { return m_codePage; }

    // iconv name of a Windows code page, or empty when unknown.
    static std::string charsetOfCodePage(int codePage);

private:
    // Text in the current code page to terminal bytes; an incomplete last character is
    // kept in *pending (or replaced when pending is null).
    std::string convert(std::string_view text, std::string* pending);
    void closeConverter();

    Sink m_sink;
    Action m_ping;
    Action m_quit;
    std::string m_terminalCharset;
    int m_codePage = 0;  // 0: bytes pass through
    iconv_t m_converter = reinterpret_cast<iconv_t>(-1);
    std::string m_pending;  // an incomplete multi-byte sequence left from the last chunk
};
