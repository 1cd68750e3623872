/*
 * Fetches a Lua text over HTTP, then fetches its signature from the same URL with ".sig" appended.
 * The text runs in a fresh cLua state only when the signature verifies. showInformationScript
 * takes the URL and key from the app section of appIni() and shows an information box only when
 * the script did not run.
 */
#include "InformationScript.h"

#include "Ed25519.h"
#include "HostDialogs.h"
#include "HttpGet.h"
#include "cIni.h"
#include "cLua.h"

InformationResult fetchAndRunInformationScript(const std::string& url, const std::string& publicKeyBase64) {
    InformationResult result;
    std::optional<std::string> body = url.empty() ? std::nullopt : httpGet(url);
    // The body with its terminating zero must be longer than 16 bytes.
    if (!body || body->size() + 1 <= 16) {
        result.outcome = InformationResult::Outcome::ConnectionFailed;
        result.message = "Internet connection failed or there is actually no information. (" + urlHostName(url) + ")";
        return result;
    }
    std::optional<std::string> signature = httpGet(url + ".sig");
    bool ran = false;
    // A missing signature or a failed check is reported the same way as a script that failed to
    // open or run.
    if (signature && ed25519Verify(*body, *signature, publicKeyBase64)) {
        // The state is local to this block and ends with it, so nothing the script leaves survives
        // the run.
        cLua script;
        ran = script.open() && script.doString(body->c_str(), 0);
    }
    if (!ran) {
        result.outcome = InformationResult::Outcome::ExecutionFailed;
        result.message = "Execution failed";
        return result;
    }
    result.outcome = InformationResult::Outcome::Ran;
    return result;
}

void showInformationScript() {
    appIni().setSection("app");
    const std::string url = appIni().read("info_url", "");
    const std::string key = appIni().read("info_pubkey", "");
    InformationResult r = fetchAndRunInformationScript(url, key);
    if (r.outcome == InformationResult::Outcome::Ran)
        return;
    InfoBoxRequest box;
    box.title = "Tessel-6";
    box.text = r.message;
    hostdialogs::infoBox(box);
}
