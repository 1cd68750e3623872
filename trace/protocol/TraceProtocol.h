// Wire formats shared by Tessel's trace writer, BrevCons and Tessel's request server:
// the trace stream with its ESC control sequences, and the host request frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trace {

// Socket names in the per-user runtime folder.
inline constexpr const char* kTracePipeName = "BrevantTracer";
inline constexpr const char* kTesselHostName = "Tessel-CLASS-V6";
inline constexpr const char* kBrevantHostName = "BREVANT-3D-V50";
inline constexpr const char* kReplyFileName = "Brevant_01.tmp";

// Trace stream limits.
inline constexpr std::size_t kMaxTraceBytes = 2047;   // one trace call, one write
inline constexpr std::size_t kReaderChunkBytes = 511; // what a console reader takes at once

// Host request codes.
inline constexpr std::uint32_t kRequestRunCommand = 12345;
inline constexpr std::uint32_t kRequestPing = 55555;
inline constexpr std::uint32_t kRequestRunWithReply = 0xB100;

// Byte count of a request text, terminating zero included.
inline constexpr std::uint32_t kMinRequestBytes = 1;
inline constexpr std::uint32_t kMaxRequestBytes = 0xFFFFE;
// A reply request naming a script file holds at most this many bytes, zero included.
inline constexpr std::uint32_t kMaxFileRequestBytes = 519;

// Console control sequences: a write that starts with ESC and is at least two bytes long.
// The stream does not keep write boundaries; how the console finds the sequences in it is
// TraceStreamParser's (trace/console).
inline constexpr char kEsc = '\x1b';
enum class ControlCommand : char {
    Ping = '?',      // host request 55555 with an empty text
    Cursor = 'A',    // operand N: column N & 0xFFFF, row N >> 16
    Clear = 'C',     // clear the screen, cursor to the top left
    CodePage = 'L',  // operand: output code page
    Quit = 'Q',      // end the console
    Title = 'T',     // operand: window title
};

struct ControlSequence {
    char command;              // the byte after ESC, known or not
    std::string_view operand;  // the rest of the write
};

// The control sequence one write carries, or nothing when the write is text.
std::optional<ControlSequence> parseControl(std::string_view chunk);

// ESC, the command byte and the operand: what a writer sends as one trace call.
std::string encodeControl(ControlCommand command, std::string_view operand = {});

// Decimal integer as the console reads operands: leading blanks and a sign allowed,
// stops at the first non-digit, 0 when there are no digits. Wraps like a 32-bit int.
std::int32_t parseDecimal(std::string_view text);

// Host request frame: little-endian u32 code, u32 sender id, u32 byte count, then the bytes.
inline constexpr std::size_t kRequestHeaderBytes = 12;

struct HostRequest {
    std::uint32_t code = 0;
    std::uint32_t sender = 0;   // sender's process id; 0 means no sender, such requests are ignored
    std::string bytes;          // exactly the byte count announced, terminating zero included

    // The text up to the first zero.
    std::string_view text() const;
};

// Frame for a text: the byte count includes the terminating zero that is appended.
std::string encodeRequest(std::uint32_t code, std::uint32_t sender, std::string_view text);

// Incremental reader of one request frame.
class RequestDecoder {
public:
    enum class State { NeedMore, Complete, Invalid };

    // Takes bytes as they arrive; returns how many were consumed (bytes past the frame are left).
    std::size_t feed(const char* data, std::size_t size);
    State state() const { return m_state; }
    const HostRequest& request() const { return m_request; }
    // Why the frame was refused (only in state Invalid).
    const std::string& error() const { return m_error; }

private:
    State m_state = State::NeedMore;
    char m_header[kRequestHeaderBytes] = {};
    std::size_t m_headerFill = 0;
    std::uint32_t m_expected = 0;
    HostRequest m_request;
    std::string m_error;
};

}  // namespace trace
