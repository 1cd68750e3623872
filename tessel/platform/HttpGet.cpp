/*
 * Performs one blocking GET with libcurl into a string and reads host names with libcurl's URL
 * parser. httpGet initialises libcurl once per process through a static guard, uses a fresh easy
 * handle for each call, collects the body through appendBody, and frees the header list and handle
 * before judging the result.
 */
#include "HttpGet.h"

#include <curl/curl.h>

namespace {

// Returning the full byte count tells libcurl that everything was taken; a smaller count would
// abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

std::optional<std::string> httpGet(const std::string& url) {
    // Global init runs on the first call; the static's destructor runs the cleanup at exit.
    static CurlGlobal global;
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    std::string body;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "InetURL/1.0");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Redirects are not followed, so a 301 or 302 answer fails the status test below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Any other scheme in the URL is refused by libcurl.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which matters when this runs outside the
    // main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Limits only the connection phase to 30 seconds; no limit is set on the transfer itself.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // A transport error or any status but 200, other 2xx codes included, gives nullopt and drops
    // whatever body arrived.
    if (rc != CURLE_OK || status != 200)
        return std::nullopt;
    return body;
}

std::string urlHostName(const std::string& url) {
    CURLU* u = curl_url();
    std::string host;
    char* part = nullptr;
    // A URL that does not parse or has no host leaves host empty; the string from curl_url_get
    // must be released with curl_free.
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = part;
        curl_free(part);
    }
    if (u)
        curl_url_cleanup(u);
    return host;
}
