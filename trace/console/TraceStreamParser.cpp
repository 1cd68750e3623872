// Trace stream to text, colour sequences and console commands.
#include "TraceStreamParser.h"

#include <cstring>

#include "TraceProtocol.h"

namespace {

bool isControl(char c) {
    // Bytes below 0x20, ESC, tab and line end among them, count as the control characters that
    // separate pieces.
    return static_cast<unsigned char>(c) < 0x20;
}

// Parameters of a colour sequence: digits and the separators ";" and ":".
bool isColourParameters(std::string_view parameters) {
    for (char c : parameters)
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':'))
            return false;
    return true;
}

}  // namespace

// A byte that matches no enumerator falls out of the switch and returns false.
bool TraceStreamParser::isCommandByte(char c) {
    switch (static_cast<trace::ControlCommand>(c)) {
    case trace::ControlCommand::Ping:
    case trace::ControlCommand::Cursor:
    case trace::ControlCommand::Clear:
    case trace::ControlCommand::CodePage:
    case trace::ControlCommand::Quit:
    case trace::ControlCommand::Title:
        return true;
    }
    return false;
}

// The operand is cleared only after the call, because the handler gets a view into m_operand.
void TraceStreamParser::finishCommand(TraceStreamHandler& out) {
    m_state = State::Text;
    out.command(m_command, m_operand);
    m_operand.clear();
}

void TraceStreamParser::abandonCsi(TraceStreamHandler& out) {
    m_state = State::Text;
    // Not a piece start, so an ESC right after the abandoned sequence cannot start a command.
    m_atPieceStart = false;
    out.text(m_operand);
    m_operand.clear();
}

void TraceStreamParser::feed(std::string_view bytes, TraceStreamHandler& out) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        switch (m_state) {
        case State::Text: {
            const void* esc = std::memchr(bytes.data() + i, trace::kEsc, bytes.size() - i);
            const std::size_t end = esc ? static_cast<std::size_t>(static_cast<const char*>(esc) - bytes.data())
                                        : bytes.size();
            if (end > i) {
                out.text(bytes.substr(i, end - i));
                // The flag follows the last text byte. When ESC comes first in the read, the
                // earlier value is kept, so a command straight after another one is still
                // recognised.
                m_atPieceStart = isControl(bytes[end - 1]);
            }
            if (esc) {
                m_state = State::Escape;
                m_escapeAtPieceStart = m_atPieceStart;
                // The ESC is consumed. The next byte, possibly in the next read, decides what the
                // ESC starts.
                i = end + 1;
            } else {
                i = end;
            }
            break;
        }
        case State::Escape: {
            const char c = bytes[i];
            // Only an ESC at a piece start can begin a command; anywhere else the same byte is
            // handled by the other branches.
            if (m_escapeAtPieceStart && isCommandByte(c)) {
                m_state = State::Command;
                m_command = c;
                m_operand.clear();
                ++i;
            } else if (c == '[') {
                m_state = State::Csi;
                m_operand.assign("\x1b[");
                ++i;
            } else {
                // Not a sequence the console knows: the ESC is text, and so is what follows.
                out.text(std::string_view(&trace::kEsc, 1));
                // i is not advanced, so the byte after the ESC is scanned again as text.
                m_state = State::Text;
                m_atPieceStart = false;
            }
            break;
        }
        case State::Command: {
            std::size_t end = i;
            // Operand bytes are taken up to a control character, the end of the read or the
            // kMaxOperand cap, whichever comes first.
            while (end < bytes.size() && !isControl(bytes[end]) && m_operand.size() + (end - i) < kMaxOperand)
                ++end;
            m_operand.append(bytes.substr(i, end - i));
            i = end;
            if (i == bytes.size())
                break;  // the operand may go on in the next read
            // A control character ends the operand and stays text; so does whatever follows an
            // operand as long as a write can make it.
            const bool control = isControl(bytes[i]);
            finishCommand(out);
            // For example, ESC, a command byte, "abc", tab: the command gets "abc", the tab stays
            // text, and an ESC after the tab may start another command. When the cap stopped the
            // operand, control is false and what follows is plain text.
            m_atPieceStart = control;
            break;
        }
        case State::Csi: {
            const auto c = static_cast<unsigned char>(bytes[i]);
            // These are parameter and intermediate bytes. A sequence that reaches
            // kMaxColourSequence bytes is given up and emitted as text.
            if (c >= 0x20 && c <= 0x3F) {
                m_operand += bytes[i++];
                if (m_operand.size() >= kMaxColourSequence)
                    abandonCsi(out);
            } else if (c >= 0x40 && c <= 0x7E) {
                m_operand += bytes[i++];
                const std::string_view sequence = m_operand;
                // The substr drops ESC [ and the final byte, so ESC [1;31m checks "1;31".
                if (c == 'm' && isColourParameters(sequence.substr(2, sequence.size() - 3)))
                    out.colour(sequence);
                else
                    out.text(sequence);
                m_operand.clear();
                m_state = State::Text;
                m_atPieceStart = false;
            } else {
                abandonCsi(out);  // the byte is looked at again as text
            }
            break;
        }
        }
    }
}

void TraceStreamParser::endOfData(TraceStreamHandler& out) {
    switch (m_state) {
    case State::Text:
        break;
    case State::Escape:
        // A lone ESC at the end of the data is emitted as text.
        out.text(std::string_view(&trace::kEsc, 1));
        m_state = State::Text;
        m_atPieceStart = false;
        break;
    case State::Command:
        finishCommand(out);
        // The end of a writer's data starts a new piece, so its next write may begin with a
        // command.
        m_atPieceStart = true;
        break;
    case State::Csi:
        abandonCsi(out);
        break;
    }
}
