// One HTTP GET as Tessel's network readers make it: agent "InetURL/1.0", "Accept: */*", never
// from a cache, no redirections. Only an answer with status 200 counts.
#pragma once

#include <optional>
#include <string>

// The body of a 200 answer (any bytes), or nothing on any failure.
std::optional<std::string> httpGet(const std::string& url);

// The host name of a URL ("" when it has none).
std::string urlHostName(const std::string& url);
