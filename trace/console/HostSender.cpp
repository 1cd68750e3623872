// Host requests from the console.
#include "HostSender.h"

#include <unistd.h>

#include "LocalSocket.h"
#include "TraceProtocol.h"

HostSender::HostSender(std::string runtimeFolder)
    : m_folder(std::move(runtimeFolder)), m_senderId(static_cast<std::uint32_t>(getpid())) {}

bool HostSender::sendToHost(std::string_view text, std::uint32_t code) {
    trace::UniqueFd host = trace::connectTo(m_folder + "/" + trace::kBrevantHostName);
    if (!host.valid())
        host = trace::connectTo(m_folder + "/" + trace::kTesselHostName);
    if (!host.valid())
        return false;
    // The host's answer is not used; a host that fails mid-way has still been found.
    trace::exchangeRequest(host.get(), code, m_senderId, text);
    return true;
}
