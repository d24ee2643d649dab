// The one blocking HTTP client (libcurl): GET and POST with a content type and
// a text body, an overall time limit, certificate checks on, no automatic
// redirects, no signals, and a 1 MiB cap on the reply body. Called from worker
// and request threads, never from the window's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace http {

struct Request {
    std::string method = "GET";                 ///< "GET" or "POST"
    std::string url;                            ///< full address, "https://host/path"
    std::string content_type;                   ///< POST only, e.g. "application/json"
    std::string body;                           ///< POST only
    std::vector<std::string> headers;           ///< extra "Name: value" lines
    std::string user_agent = "KOV-QUP/0.1.0";
    std::chrono::milliseconds timeout{15000};   ///< whole exchange
    std::size_t body_cap = 1 << 20;             ///< past it the exchange fails
};

struct Response {
    long status = 0;            ///< HTTP status code (also 3xx, 4xx, 5xx: no redirect is followed)
    std::string body;           ///< reply body, UTF-8 repaired
    std::string content_type;   ///< the Content-Type header, "" when none
};

/// Why an exchange gave no response.
struct Failure {
    bool timeout = false;  ///< the time limit ran out
    std::string text;      ///< libcurl's description of the failure, never the address
};

/// Runs one exchange. An HTTP error status is a Response, not a Failure; a
/// Failure is a transport problem (no connection, TLS, time-out, body cap).
/// The failure text never contains the request address (it may hold a key).
std::expected<Response, Failure> exchange(const Request& req);

}  // namespace http
