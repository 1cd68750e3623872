#include "HostRequests.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "AtomicFile.h"
#include "cLua.h"

namespace {

bool containsNoCase(std::string_view text, std::string_view word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

bool sizeAllowed(const trace::HostRequest& request) {
    return request.bytes.size() >= trace::kMinRequestBytes && request.bytes.size() <= trace::kMaxRequestBytes;
}

}  // namespace

std::string HostRequests::replyPath() const { return m_replyFolder + "/" + trace::kReplyFileName; }

HostRequests::Outcome HostRequests::handle(const trace::HostRequest& request) {
    if (request.sender == 0)
        return Outcome::Ignored;
    switch (request.code) {
    case trace::kRequestPing: return Outcome::Ignored;
    case trace::kRequestRunCommand:
        if (!sizeAllowed(request))
            return Outcome::Refused;
        runCommand(std::string(request.text()).c_str());
        return Outcome::Ran;
    case trace::kRequestRunWithReply:
        if (!sizeAllowed(request))
            return Outcome::Refused;
        return runWithReply(request);
    case kRequestRaiseWindow:
        if (m_raise)
            m_raise();
        return Outcome::Ran;
    default: return Outcome::Ignored;
    }
}

HostRequests::Outcome HostRequests::runWithReply(const trace::HostRequest& request) {
    const std::string text(request.text());
    // The reply tells about this request only: an error left from an earlier callback
    // must not be answered as its result.
    clearLastError();
    if (!text.empty() && text[0] == '/') {
        runCommand(text.c_str() + 1);
    } else {
        if (request.bytes.size() > trace::kMaxFileRequestBytes)
            return Outcome::Refused;
        if (containsNoCase(text, ".LUA") && !mainLua().state())
            mainLua().open();
        if (mainLua().state()) {
            try {
                mainLua().doFile(text.c_str());
            } catch (...) {
                // A Lua error raised outside a protected call must not end the program.
            }
        }
    }
    writeReply();
    return Outcome::Replied;
}

void HostRequests::writeReply() {
    std::string text = lastError();
    if (text.empty())
        text = "OK";
    // The reader polls for this file: it must never see half a reply.
    replaceFileAtomically(replyPath(), text);
    clearLastError();
}
