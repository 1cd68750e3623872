// Trace chunks to terminal bytes.
#include "ConsoleOutput.h"

#include <cerrno>
#include <cstring>

#include "TraceProtocol.h"

namespace {

// This code page needs no converter, so setCodePage leaves m_converter closed and bytes pass
// through unchanged.
constexpr int kUtf8CodePage = 65001;

// Title text without control characters, which would end the title sequence early.
std::string cleanTitle(std::string_view title) {
    std::string out;
    for (char c : title) {
        auto u = static_cast<unsigned char>(c);
        // Bytes 0x00–0x1F and 0x7F are dropped. Bytes from 0x80 up are kept, so multi-byte UTF-8
        // titles survive.
        if (u >= 0x20 && u != 0x7f)
            out += c;
    }
    return out;
}

}  // namespace

ConsoleOutput::ConsoleOutput(Sink sink, Action ping, Action quit, std::string terminalCharset)
    : m_sink(std::move(sink)), m_ping(std::move(ping)), m_quit(std::move(quit)),
      m_terminalCharset(std::move(terminalCharset)) {}

ConsoleOutput::~ConsoleOutput() {
    closeConverter();
}

void ConsoleOutput::closeConverter() {
    if (m_converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(m_converter);
    m_converter = reinterpret_cast<iconv_t>(-1);
    // Pending bytes belong to the old code page, so they are dropped with its converter.
    m_pending.clear();
}

std::string ConsoleOutput::charsetOfCodePage(int codePage) {
    switch (codePage) {
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 65001: return "UTF-8";
    default: break;
    }
    // For example, 28595 gives ISO-8859-5 and 1252 falls through to CP1252. Both 0 and 70000 give
    // an empty name, which setCodePage rejects.
    if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage > 0 && codePage < 65536)
        return "CP" + std::to_string(codePage);
    return {};
}

bool ConsoleOutput::setCodePage(int codePage) {
    const std::string from = charsetOfCodePage(codePage);
    if (from.empty())
        return false;
    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    // No converter is needed when the source is UTF-8 or already the terminal charset. //TRANSLIT
    // lets iconv approximate characters that the terminal charset lacks.
    if (codePage != kUtf8CodePage && from != m_terminalCharset) {
        converter = iconv_open((m_terminalCharset + "//TRANSLIT").c_str(), from.c_str());
        if (converter == reinterpret_cast<iconv_t>(-1))
            return false;
    }
    // The old converter is closed only after the new one has opened, so a failed call leaves the
    // previous code page in force.
    closeConverter();
    m_converter = converter;
    m_codePage = codePage;
    return true;
}

std::string ConsoleOutput::convert(std::string_view text, std::string* pending) {
    if (m_converter == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    // Bytes held back from the last chunk go in front of the new ones.
    std::string input = (pending ? *pending : std::string()) + std::string(text);
    if (pending)
        pending->clear();
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string output;
    char buffer[2048];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(m_converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer, sizeof buffer - outLeft);
        // E2BIG only means the buffer filled; its bytes are already appended, so the loop goes on.
        // Success leaves inLeft at zero, which ends the loop.
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        if (errno == EINVAL && pending) {  // a character split across chunks: finish it next time
            pending->assign(in, inLeft);
            break;
        }
        // A byte the code page does not define, or a character cut short.
        output += '?';
        // One byte is skipped for each '?', and conversion resumes right after it.
        ++in;
        --inLeft;
    }
    // Resets the converter's shift state so that the next call starts fresh.
    iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
    return output;
}

void ConsoleOutput::print(std::string_view text) {
    if (m_converter == reinterpret_cast<iconv_t>(-1))
        m_sink(text);  // the common case: bytes pass through without a copy
    else
        m_sink(convert(text, &m_pending));
}

void ConsoleOutput::setTitle(std::string_view title) {
    // Converted without a pending buffer, so an unfinished last character becomes '?' and does not
    // join later trace text. ESC ] 0 ; … BEL sets the window title.
    m_sink("\x1b]0;" + cleanTitle(convert(title, nullptr)) + "\x07");
}

void ConsoleOutput::text(std::string_view bytes) {
    std::string converted;
    std::string_view out = bytes;
    if (m_converter != reinterpret_cast<iconv_t>(-1)) {
        converted = convert(bytes, &m_pending);
        out = converted;
    }
    // Checked after the conversion: a code page may map other bytes to ESC.
    std::size_t esc = out.find(trace::kEsc);
    if (esc == std::string_view::npos) {
        m_sink(out);  // the common case: bytes pass through without a copy
        return;
    }
    std::string shown;
    // For example, "a", ESC, "b" becomes a^[b. Each replaced ESC adds one byte, hence the spare
    // room.
    shown.reserve(out.size() + 8);
    std::size_t from = 0;
    for (; esc != std::string_view::npos; esc = out.find(trace::kEsc, from)) {
        shown.append(out.substr(from, esc - from));
        shown += kInertEscape;
        from = esc + 1;
    }
    shown.append(out.substr(from));
    m_sink(shown);
}

void ConsoleOutput::colour(std::string_view sequence) {
    // Passed on as is, because the parser hands over only complete sequences whose parameters are
    // digits, ';' and ':'.
    m_sink(sequence);
}

void ConsoleOutput::command(char command, std::string_view operand) {
    switch (static_cast<trace::ControlCommand>(command)) {
    case trace::ControlCommand::Ping:
        // Ping and quit do nothing when no action was given.
        if (m_ping)
            m_ping();
        break;
    case trace::ControlCommand::Cursor: {
        // The low 16 bits hold the zero-based column and the high 16 bits the row. A value of
        // 131077 (0x20005) moves to row 3, column 6 of the one-based cursor sequence.
        auto n = static_cast<std::uint32_t>(trace::parseDecimal(operand));
        unsigned column = n & 0xFFFF, row = n >> 16;
        m_sink("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H");
        break;
    }
    case trace::ControlCommand::Clear:
        // Cursor home, erase the whole screen, cursor home again.
        m_sink("\x1b[H\x1b[2J\x1b[H");
        break;
    case trace::ControlCommand::CodePage:
        // A code page that cannot be converted is ignored, and the previous one stays in force.
        setCodePage(trace::parseDecimal(operand));
        break;
    case trace::ControlCommand::Quit:
        if (m_quit)
            m_quit();
        break;
    case trace::ControlCommand::Title:
        setTitle(operand);
        break;
    }
}
