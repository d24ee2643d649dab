// Fake rig-control servers for the link tests: Ham Radio Deluxe's framed
// UTF-16 server, DX Lab Commander's tagged-text server and FLRig's XML-RPC
// over HTTP. Each listens on a free port of 127.0.0.1, records every request
// exactly as it arrived, and answers through a function the test gives, which
// can also stay silent, answer slowly, send broken bytes or hang up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sock.h"

namespace testsupport {

/// What a fake sends back for one request.
struct FakeReply {
    enum class Kind { Send, Silent, Close } kind = Kind::Send;
    std::vector<std::string> chunks;      ///< bytes written in order, `gap` apart
    std::chrono::milliseconds gap{0};

    static FakeReply bytes(std::string b) { return {Kind::Send, {std::move(b)}, {}}; }
    static FakeReply split(std::vector<std::string> parts, std::chrono::milliseconds gap) {
        return {Kind::Send, std::move(parts), gap};
    }
    static FakeReply silent() { return {Kind::Silent, {}, {}}; }  ///< no answer, link stays open
    static FakeReply close() { return {Kind::Close, {}, {}}; }    ///< hang up
};

/// A TCP server on 127.0.0.1 that hands each accepted connection, one after
/// the other, to a session function on its own thread.
class FakeTcpServer {
public:
    using Session = std::function<void(sock::TcpStream&, const std::atomic<bool>& stopping)>;
    explicit FakeTcpServer(Session session);
    ~FakeTcpServer();
    FakeTcpServer(const FakeTcpServer&) = delete;
    FakeTcpServer& operator=(const FakeTcpServer&) = delete;

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_.load(); }

private:
    Session session_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

/// Sends a reply on a stream; false when the session should end (Close).
bool send_reply(sock::TcpStream& s, const FakeReply& r);

// ---- Ham Radio Deluxe

/// A reply frame written the way the server writes it: size, 0x1234ABCD,
/// 0xABCD1234, 0, the text as UTF-16LE and a zero unit (BMP text only).
std::string hrd_server_frame(std::string_view text);

class FakeHrd {
public:
    /// `answer` gets each request's decoded text ("[1] get frequency").
    explicit FakeHrd(std::function<FakeReply(const std::string&)> answer);
    std::uint16_t port() const { return server_.port(); }
    std::vector<std::string> texts() const;   ///< decoded requests, in order
    std::vector<std::string> frames() const;  ///< raw request frames, in order

private:
    void session(sock::TcpStream& s, const std::atomic<bool>& stopping);
    std::function<FakeReply(const std::string&)> answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_, frames_;
    FakeTcpServer server_;
};

// ---- DX Lab Commander

class FakeDxLab {
public:
    /// `answer` gets the command name and its parameters text.
    explicit FakeDxLab(std::function<FakeReply(const std::string&, const std::string&)> answer);
    std::uint16_t port() const { return server_.port(); }
    std::vector<std::string> requests() const;  ///< raw requests, in order
    int connections() const { return server_.connections(); }

private:
    void session(sock::TcpStream& s, const std::atomic<bool>& stopping);
    std::function<FakeReply(const std::string&, const std::string&)> answer_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    FakeTcpServer server_;
};

// ---- FLRig

/// One HTTP request as FLRig received it.
struct HttpSeen {
    std::string method, path, content_type, body;
};

class FakeFlrig {
public:
    /// `answer` gets the XML-RPC method name and the whole request; a Send
    /// reply's first chunk is the whole HTTP response (see http_ok).
    explicit FakeFlrig(std::function<FakeReply(const std::string&, const HttpSeen&)> answer);
    std::uint16_t port() const { return server_.port(); }
    std::vector<HttpSeen> requests() const;
    std::vector<std::string> methods() const;

private:
    void session(sock::TcpStream& s, const std::atomic<bool>& stopping);
    std::function<FakeReply(const std::string&, const HttpSeen&)> answer_;
    mutable std::mutex mutex_;
    std::vector<HttpSeen> requests_;
    FakeTcpServer server_;
};

/// A whole HTTP response with the given status and body.
std::string http_response(int status, std::string_view body);
/// The response to a method call with one value per text, each as "<string>".
std::string xmlrpc_values_response(const std::vector<std::string>& values);

}  // namespace testsupport
