/*
 * Checks the HTTP client against a tiny server that runs in a thread and answers a single
 * connection. Each test gives the server a ready-made reply, sends one request with http::exchange
 * and looks at the result or the error text. The server keeps the request it read, so a test can
 * also check what was sent. Its destructor waits for the thread, so a test does not end before its
 * server has.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/http.h"
#include "platform/sock.h"

using namespace std::chrono_literals;

namespace {

// A one-shot HTTP server on 127.0.0.1: reads one request, sends `reply`,
// and keeps what it read.
class OneShot {
public:
    explicit OneShot(std::string reply, std::chrono::milliseconds delay = 0ms) {
        // Port 0 lets the system pick a free port, which url() then puts into the address.
        auto l = sock::TcpListener::bind("127.0.0.1", 0);
        EXPECT_TRUE(l);
        port_ = l->port();
        thread_ = std::thread([this, l = std::move(*l), reply = std::move(reply), delay]() mutable {
            // The limits on accepting and reading let the thread end, and the destructor return,
            // even if no client connects or it stops halfway.
            auto c = l.accept(30s);
            if (!c) return;
            c->set_read_timeout(10s);
            std::string req;
            while (req.find("\r\n\r\n") == std::string::npos) {
                auto s = c->read_some();
                if (!s) return;
                req += *s;
            }
            auto cl = req.find("Content-Length: ");
            if (cl != std::string::npos) {
                // 16 is the length of "Content-Length: ".
                std::size_t n = std::stoul(req.substr(cl + 16));
                // Part of the body may have arrived with the headers. With a length of 7 and 3
                // bytes already here, only 4 more are read; asking for all 7 would wait for bytes
                // that never come.
                std::size_t have = req.size() - req.find("\r\n\r\n") - 4;
                if (have < n) req += c->read_exact(n - have).value_or("");
            }
            // Stored before the reply goes out, so it is filled in by the time the client has its
            // answer.
            request_ = req;
            std::this_thread::sleep_for(delay);
            (void)c->write_all(reply);
            c->shutdown();
        });
    }
    ~OneShot() { thread_.join(); }
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }
    const std::string& request() const { return request_; }

private:
    std::uint16_t port_ = 0;
    std::string request_;
    std::thread thread_;
};

}  // namespace

TEST(Http, PostsTheBodyAndReadsStatusAndBody) {
    std::string reply = "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n{\"status\":\"ok\"}";
    std::string got;
    {
        OneShot s(reply);
        http::Request r;
        r.method = "POST";
        r.url = s.url("/index.php/api/qso");
        r.content_type = "application/json";
        r.body = "{\"a\":1}";
        auto res = http::exchange(r);
        ASSERT_TRUE(res) << res.error().text;
        EXPECT_EQ(res->status, 201);
        EXPECT_EQ(res->body, "{\"status\":\"ok\"}");
        EXPECT_EQ(res->content_type, "application/json");
        got = s.request();
    }
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // request line.
    EXPECT_EQ(got.rfind("POST /index.php/api/qso HTTP/1.1\r\n", 0), 0u) << got;
    EXPECT_NE(got.find("User-Agent: KOV-QUP/0.1.0\r\n"), std::string::npos);
    EXPECT_NE(got.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_EQ(got.substr(got.size() - 7), "{\"a\":1}");
}

TEST(Http, RedirectsAreNotFollowed) {
    // The redirect points to port 1, where a client that followed it should fail to connect
    // instead of returning 302.
    OneShot s("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/login\r\nContent-Length: 0\r\n\r\n");
    http::Request r;
    r.url = s.url("/index.php/api/auth/KEY");
    auto res = http::exchange(r);
    ASSERT_TRUE(res) << res.error().text;
    EXPECT_EQ(res->status, 302);
}

TEST(Http, OversizedBodyFails) {
    std::string body(2000, 'x');
    OneShot s("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + body);
    http::Request r;
    r.url = s.url("/");
    // The cap is half the body's size. The exchange must fail as a whole and not return the first
    // 1000 bytes.
    r.body_cap = 1000;
    auto res = http::exchange(r);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().text, "risposta troppo lunga");
}

TEST(Http, TimeOutAndFailureTextsNeverHoldTheAddress) {
    {
        // The reply comes after 1500 ms and the client gives up at 300 ms, so the time-out is
        // certain to come first.
        OneShot s("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 1500ms);
        http::Request r;
        r.url = s.url("/index.php/api/auth/SECRETKEY");
        r.timeout = 300ms;
        auto res = http::exchange(r);
        ASSERT_FALSE(res);
        EXPECT_TRUE(res.error().timeout);
        EXPECT_EQ(res.error().text.find("SECRETKEY"), std::string::npos) << res.error().text;
    }
    http::Request b;
    // Nothing should listen on port 1, so the connection is refused at once. That is a failure but
    // not a time-out. The key is part of the address, so an error text quoting the address would
    // reveal it.
    b.url = "http://127.0.0.1:1/index.php/api/auth/SECRETKEY";
    b.timeout = 2s;
    auto bad = http::exchange(b);
    ASSERT_FALSE(bad);
    EXPECT_FALSE(bad.error().timeout);
    EXPECT_EQ(bad.error().text.find("SECRETKEY"), std::string::npos) << bad.error().text;
    http::Request f;
    // The file exists on a Linux system, so only a refusal of the scheme makes this fail.
    f.url = "file:///etc/passwd";
    auto scheme = http::exchange(f);
    EXPECT_FALSE(scheme);
}
