// A small HTTP or HTTPS server on 127.0.0.1 for the tests: canned answers per
// method and raw request target, and a record of every request it saw.
// HTTPS uses a fresh self-signed certificate that no client trusts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/// One request as the server received it.
struct HttpSeen {
    std::string method;
    std::string target;  ///< raw path and query, percent-encoding kept
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    /// The first header of that name (case-insensitive), "" when none.
    std::string header(const std::string& name) const;
};

/// A canned answer.
struct HttpReply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    bool hang = false;  ///< never answer (until the server stops)
};

class HttpServer {
public:
    /// Listens on a free port of 127.0.0.1.
    explicit HttpServer(bool tls = false);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Answers `method` on exactly `target`; anything else gets 404.
    void on(const std::string& method, const std::string& target, HttpReply reply);
    /// Every request so far, in arrival order.
    std::vector<HttpSeen> seen() const;
    /// While on, every answer waits for the next release() (or the server's stop).
    void hold(bool on);
    /// Requests held now, waiting for release().
    std::size_t held() const;
    /// Answers every request held now.
    void release();
    /// The most requests that were being handled at the same moment.
    std::size_t peak() const;
    /// "http://127.0.0.1:PORT" (or https).
    std::string url() const;
    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
