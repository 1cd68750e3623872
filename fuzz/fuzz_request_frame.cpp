// The host request frame decoder with bytes from a socket.
// Checks: the result does not depend on how the bytes are cut into reads; a complete frame
// holds exactly the announced byte count within the limits; a frame made by encodeRequest is
// decoded back to its code, sender and text.
#include "FuzzSupport.h"
#include "TraceProtocol.h"

#include <cstring>

namespace {

struct Outcome {
    trace::RequestDecoder::State state;
    std::size_t consumed;
    trace::HostRequest request;
};

Outcome decode(std::string_view bytes, FuzzInput* cuts) {
    trace::RequestDecoder decoder;
    std::size_t pos = 0;
    while (pos < bytes.size() && decoder.state() == trace::RequestDecoder::State::NeedMore) {
        std::size_t step = cuts ? 1 + cuts->byte() % 16 : bytes.size() - pos;
        step = std::min(step, bytes.size() - pos);
        std::size_t used = decoder.feed(bytes.data() + pos, step);
        FUZZ_CHECK(used <= step);
        pos += used;
        if (used < step)
            break;
    }
    return {decoder.state(), pos, decoder.request()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    std::string cutsSource(input.piece(64));
    std::string_view bytes = input.rest();

    Outcome whole = decode(bytes, nullptr);
    FuzzInput cuts(reinterpret_cast<const std::uint8_t*>(cutsSource.data()), cutsSource.size());
    Outcome pieces = decode(bytes, &cuts);
    FUZZ_CHECK(whole.state == pieces.state);
    if (whole.state == trace::RequestDecoder::State::Complete) {
        FUZZ_CHECK(whole.consumed == pieces.consumed);
        FUZZ_CHECK(whole.request.code == pieces.request.code);
        FUZZ_CHECK(whole.request.bytes == pieces.request.bytes);
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + 8, 4);  // little-endian on the machines we build for
        FUZZ_CHECK(whole.request.bytes.size() == count);
        FUZZ_CHECK(count >= trace::kMinRequestBytes && count <= trace::kMaxRequestBytes);
        FUZZ_CHECK(whole.consumed == trace::kRequestHeaderBytes + count);
        FUZZ_CHECK(whole.request.text().size() <= whole.request.bytes.size());
    }

    // Round trip of a text without zeros.
    std::string text(bytes.substr(0, std::min<std::size_t>(bytes.size(), 600)));
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    std::string frame = trace::encodeRequest(0xB100, 4242, text);
    Outcome back = decode(frame, nullptr);
    FUZZ_CHECK(back.state == trace::RequestDecoder::State::Complete);
    FUZZ_CHECK(back.request.code == 0xB100 && back.request.sender == 4242);
    FUZZ_CHECK(back.request.text() == text);
    return 0;
}
