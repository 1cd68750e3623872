// Sends host requests from the console: to the CAD program when it runs, else to Tessel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class HostSender {
public:
    // How long the console waits for a host to handle a request.
    static constexpr int kDefaultAnswerMs = 5000;

    enum class Result {
        Handled,    // the host has handled the request
        NoHost,     // neither host can be reached
        NoAnswer,   // a host took the request but did not answer in time (or failed mid-way)
    };

    // runtimeFolder: where the hosts' request sockets live.
    explicit HostSender(std::string runtimeFolder, int answerMs = kDefaultAnswerMs);

    // Sends the text (its terminating zero counted) with the code and waits until the host
    // has handled it, at most the answer time. *host (optional) names the host reached.
    Result sendToHost(std::string_view text, std::uint32_t code, std::string* host = nullptr);

    // Sends, and when that fails gives print the message for the user.
    void sendAndReport(std::string_view text, std::uint32_t code,
                       const std::function<void(std::string_view)>& print);

    static constexpr const char* kNoHostMessage = "Unable to find Brevant / Tessel.\n";

private:
    std::string m_folder;
    std::uint32_t m_senderId;
    int m_answerMs;
};
