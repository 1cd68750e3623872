// What Tessel does with a host request from the console: run a command in the main state,
// or run a command or script and write the result to the reply file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "TraceProtocol.h"

// A second Tessel asks the first one to show its window (it sends no text of its own).
inline constexpr std::uint32_t kRequestRaiseWindow = 0xB1F0;

class HostRequests {
public:
    enum class Outcome { Ignored, Refused, Ran, Replied };

    // replyFolder: where "Brevant_01.tmp" is written (the temp folder).
    explicit HostRequests(std::string replyFolder) : m_replyFolder(std::move(replyFolder)) {}

    // Called for kRequestRaiseWindow.
    void setRaiseWindow(std::function<void()> raise) { m_raise = std::move(raise); }

    Outcome handle(const trace::HostRequest& request);

    std::string replyPath() const;

private:
    Outcome runWithReply(const trace::HostRequest& request);
    void writeReply();

    std::string m_replyFolder;
    std::function<void()> m_raise;
};
