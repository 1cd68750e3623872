// The information script of the corner menu: a Lua text fetched over HTTP, run in a state of
// its own only when its Ed25519 signature (fetched from the same URL with ".sig" appended)
// verifies against the public key of Tessel.ini ([app] info_url, info_pubkey).
#pragma once

#include <string>

struct InformationResult {
    enum class Outcome { Ran, ConnectionFailed, ExecutionFailed };
    Outcome outcome = Outcome::ConnectionFailed;
    std::string message;  // the information box's text; empty when the script ran
};

// Fetches, checks and runs the script.
InformationResult fetchAndRunInformationScript(const std::string& url, const std::string& publicKeyBase64);

// Reads the settings, runs the script and shows the information box "Tessel-6" on failure.
void showInformationScript();
