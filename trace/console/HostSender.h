// Sends host requests from the console: to the CAD program when it runs, else to Tessel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class HostSender {
public:
    // runtimeFolder: where the hosts' request sockets live.
    explicit HostSender(std::string runtimeFolder);

    // Sends the text (its terminating zero counted) with the code and waits until the host
    // has handled it. False when neither host can be reached.
    bool sendToHost(std::string_view text, std::uint32_t code);

    static constexpr const char* kNoHostMessage = "Unable to find Brevant / Tessel.\n";

private:
    std::string m_folder;
    std::uint32_t m_senderId;
};
