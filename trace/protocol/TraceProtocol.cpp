// Trace stream control sequences and host request frames.
#include "TraceProtocol.h"

#include <cstring>

namespace trace {

std::optional<ControlSequence> parseControl(std::string_view chunk) {
    // Any second byte is accepted, known or not. "\x1bT" gives command 'T' with an empty operand;
    // a lone ESC, or text not starting with ESC, is text.
    if (chunk.size() < 2 || chunk[0] != kEsc)
        return std::nullopt;
    return ControlSequence{chunk[1], chunk.substr(2)};
}

std::string encodeControl(ControlCommand command, std::string_view operand) {
    std::string out;
    out.reserve(2 + operand.size());
    out += kEsc;
    // The enum's character is the command byte: Title with "X" gives ESC 'T' 'X'.
    out += static_cast<char>(command);
    out += operand;
    return out;
}

std::int32_t parseDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The value is built in unsigned 32-bit so overflow wraps without undefined behaviour.
    // "4294967297" gives 1, and " -12x" gives 12, then 0u-12, read back as -12.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

namespace {

// Little-endian: 0x01020304 is written as bytes 04 03 02 01.
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t getU32(const char* p) {
    std::uint32_t v = 0;
    // Reading from p[3] down leaves p[0] in the lowest byte. The unsigned char cast stops sign
    // extension of bytes at 0x80 or above.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

}  // namespace

std::string_view HostRequest::text() const {
    std::string_view all(bytes);
    // With no zero, find gives npos and the whole text is returned.
    return all.substr(0, all.find('\0'));
}

std::string encodeRequest(std::uint32_t code, std::uint32_t sender, std::string_view text) {
    std::string out;
    out.reserve(kRequestHeaderBytes + text.size() + 1);
    putU32(out, code);
    putU32(out, sender);
    // "ab" is announced as 3 bytes, zero included.
    putU32(out, static_cast<std::uint32_t>(text.size() + 1));
    out += text;
    out += '\0';
    return out;
}

// The header may arrive split over several calls. Once all 12 bytes are in, the rest goes to the
// body. After Complete or Invalid it takes nothing and returns 0.
std::size_t RequestDecoder::feed(const char* data, std::size_t size) {
    std::size_t used = 0;
    if (m_state != State::NeedMore)
        return 0;
    if (m_headerFill < kRequestHeaderBytes) {
        std::size_t take = std::min(size, kRequestHeaderBytes - m_headerFill);
        std::memcpy(m_header + m_headerFill, data, take);
        m_headerFill += take;
        used += take;
        if (m_headerFill < kRequestHeaderBytes)
            return used;
        m_request.code = getU32(m_header);
        m_request.sender = getU32(m_header + 4);
        m_expected = getU32(m_header + 8);
        // The count is checked before reserve, so a bad header cannot make the decoder reserve up
        // to 4 GiB.
        if (m_expected < kMinRequestBytes || m_expected > kMaxRequestBytes) {
            m_error = "request byte count out of range: " + std::to_string(m_expected);
            m_state = State::Invalid;
            return used;
        }
        m_request.bytes.reserve(m_expected);
    }
    // The take is limited to what the frame still lacks, so bytes of a following frame are left to
    // the caller.
    std::size_t take = std::min(size - used, m_expected - m_request.bytes.size());
    m_request.bytes.append(data + used, take);
    used += take;
    if (m_request.bytes.size() == m_expected)
        m_state = State::Complete;
    return used;
}

}  // namespace trace
