// Host requests from the console.
#include "HostSender.h"

#include <unistd.h>

#include "LocalSocket.h"
#include "TraceProtocol.h"

// The process id serves as the sender id.
HostSender::HostSender(std::string runtimeFolder, int answerMs)
    : m_folder(std::move(runtimeFolder)), m_senderId(static_cast<std::uint32_t>(getpid())), m_answerMs(answerMs) {}

HostSender::Result HostSender::sendToHost(std::string_view text, std::uint32_t code, std::string* host) {
    // The Brevant socket is tried first, and Tessel only when that connect fails. name follows
    // whichever connect succeeded.
    const char* name = "Brevant";
    trace::UniqueFd socket = trace::connectTo(m_folder + "/" + trace::kBrevantHostName);
    if (!socket.valid()) {
        name = "Tessel";
        socket = trace::connectTo(m_folder + "/" + trace::kTesselHostName);
    }
    if (!socket.valid())
        return Result::NoHost;
    // Set before the exchange, so a NoAnswer report can still name the host.
    if (host)
        *host = name;
    // A host that hangs must not hold the console (the "?" command waits under the output lock).
    return trace::exchangeRequest(socket.get(), code, m_senderId, text, m_answerMs) ? Result::Handled
                                                                                    : Result::NoAnswer;
}

void HostSender::sendAndReport(std::string_view text, std::uint32_t code,
                               const std::function<void(std::string_view)>& print) {
    std::string host;
    switch (sendToHost(text, code, &host)) {
    // Success prints nothing; only failures reach the user.
    case Result::Handled:
        break;
    case Result::NoHost:
        print(kNoHostMessage);
        break;
    case Result::NoAnswer:
        // host names the socket that was connected, giving for example "Tessel does not answer."
        print(host + " does not answer.\n");
        break;
    }
}
