/*
 * Runs small TCP servers that play three rig-control protocols. FakeTcpServer accepts connections
 * on its own thread and gives them one at a time to a session function. Each fake's session cuts
 * requests out of the byte stream, records them under its mutex, asks the test's answer function
 * and sends the result with send_reply(). Reads wait in 100 ms steps and check the stop flag in
 * between, so a destructor can join the thread soon. The answer function runs on the server thread
 * without the mutex held, so it may call the fake's own getters.
 */
#include "fakes/rig_fakes.h"

#include <optional>
#include <stdexcept>

#include "platform/text.h"

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// Reads exactly n bytes, giving up when the peer closes or the fake stops.
std::optional<std::string> read_n(sock::TcpStream& s, std::size_t n, const std::atomic<bool>& stopping) {
    std::string out;
    while (out.size() < n) {
        if (stopping) return std::nullopt;
        if (!s.wait_readable(100ms)) continue;
        // Asking only for the missing bytes leaves the next frame in the socket.
        auto r = s.read_some(n - out.size());
        if (!r) {
            if (r.error().kind == sock::Fail::Timeout) continue;
            return std::nullopt;
        }
        out += *r;
    }
    return out;
}

// Appends what arrives to buf; false when the peer closed or the fake stops.
bool read_more(sock::TcpStream& s, std::string& buf, const std::atomic<bool>& stopping) {
    for (;;) {
        if (stopping) return false;
        if (!s.wait_readable(100ms)) continue;
        auto r = s.read_some(4096);
        if (!r) {
            if (r.error().kind == sock::Fail::Timeout) continue;
            return false;
        }
        buf += *r;
        return true;
    }
}

// Least significant byte first: the hex bytes 16 00 00 00 give 22.
std::uint32_t u32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// UTF-16LE of BMP text to UTF-8 (the requests are plain text).
std::string from_utf16(std::string_view payload) {
    std::string out;
    // A zero unit ends the text and an odd last byte is ignored. U+00B0 arrives as B0 00 and
    // leaves as C2 B0.
    for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
        unsigned u = static_cast<unsigned char>(payload[i]) | (static_cast<unsigned char>(payload[i + 1]) << 8);
        if (u == 0) break;
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// Reads the number between from and the next end character, and sets after to the position behind
// that character. For "<command:10>" with from 9, the '>' is at 11, so the result is 10 and after
// is 12. While the end character has not arrived, the result is empty.
std::optional<std::size_t> number_at(std::string_view s, std::size_t from, char end, std::size_t& after) {
    auto e = s.find(end, from);
    if (e == std::string_view::npos) return std::nullopt;
    after = e + 1;
    return text::parse_int<std::size_t>(s.substr(from, e - from));
}

}  // namespace

FakeTcpServer::FakeTcpServer(Session session) : session_(std::move(session)) {
    auto l = sock::TcpListener::bind("127.0.0.1", 0);
    if (!l) throw std::runtime_error("fake server cannot listen: " + l.error());
    port_ = l->port();
    // The listener moves into the thread, and port_ is already set, so port() can be read without
    // a lock.
    thread_ = std::thread([this, listener = std::move(*l)]() mutable {
        while (!stop_) {
            auto s = listener.accept(100ms);
            if (!s) continue;
            ++connections_;
            session_(*s, stop_);
        }
    });
}

// A session must return once the flag is set, or the join would wait forever.
FakeTcpServer::~FakeTcpServer() {
    stop_ = true;
    thread_.join();
}

// A silent reply has no chunks, so nothing is written and true keeps the session reading. A failed
// write ends the session just as Close does. The gap falls only between chunks: three chunks mean
// two pauses.
bool send_reply(sock::TcpStream& s, const FakeReply& r) {
    if (r.kind == FakeReply::Kind::Close) return false;
    bool first = true;
    for (const auto& c : r.chunks) {
        if (!first) std::this_thread::sleep_for(r.gap);
        first = false;
        if (!s.write_all(c)) return false;
    }
    return true;
}

// ---- Ham Radio Deluxe

std::string hrd_server_frame(std::string_view utf8) {
    // The lead byte tells the sequence length, so the input must be whole, valid UTF-8. For C2 B0
    // the unit is (2 << 6) | 0x30 = 0xB0.
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        char16_t u;
        if (c < 0x80) { u = c; i += 1; }
        else if (c < 0xE0) { u = static_cast<char16_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F)); i += 2; }
        else { u = static_cast<char16_t>(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F)); i += 3; }
        units.push_back(u);
    }
    units.push_back(0);
    std::string out;
    // The size counts the 16 header bytes and the closing zero unit: "OK" makes 3 units, so 16 + 6
    // = 22.
    put_u32(out, static_cast<std::uint32_t>(16 + 2 * units.size()));
    put_u32(out, 0x1234ABCD);
    put_u32(out, 0xABCD1234);
    put_u32(out, 0);
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// server_ is the last member, so its thread starts after the mutex and the lists exist and is
// joined before they are destroyed. The other two fakes rely on the same order.
FakeHrd::FakeHrd(std::function<FakeReply(const std::string&)> answer)
    : answer_(std::move(answer)), server_([this](sock::TcpStream& s, const std::atomic<bool>& st) { session(s, st); }) {}

void FakeHrd::session(sock::TcpStream& s, const std::atomic<bool>& stopping) {
    for (;;) {
        auto header = read_n(s, 16, stopping);
        if (!header) return;
        std::uint32_t size = u32(*header, 0);
        // Below 16 the payload size would wrap around; above 1 MiB the header is taken as garbage.
        // Both end the connection.
        if (size < 16 || size > (1u << 20)) return;
        auto payload = read_n(s, size - 16, stopping);
        if (!payload) return;
        std::string text = from_utf16(*payload);
        {
            std::lock_guard lock(mutex_);
            // Recorded before the answer goes out, so a client that has its reply finds the
            // request in texts() and frames().
            frames_.push_back(*header + *payload);
            texts_.push_back(text);
        }
        if (!send_reply(s, answer_(text))) return;
    }
}

std::vector<std::string> FakeHrd::texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

std::vector<std::string> FakeHrd::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

// ---- DX Lab Commander

FakeDxLab::FakeDxLab(std::function<FakeReply(const std::string&, const std::string&)> answer)
    : answer_(std::move(answer)), server_([this](sock::TcpStream& s, const std::atomic<bool>& st) { session(s, st); }) {}

void FakeDxLab::session(sock::TcpStream& s, const std::atomic<bool>& stopping) {
    // Keeps bytes between reads, since one read may bring part of a request or several at once.
    std::string buf;
    for (;;) {
        // "<command:N>name<parameters:M>params", taken whole from the front.
        std::size_t after = 0, after2 = 0;
        std::optional<std::size_t> n, m;
        if (buf.starts_with("<command:")) n = number_at(buf, 9, '>', after);
        // Lengths, not tag searches, decide where each text ends, so the texts may contain tags
        // themselves. In "<command:3>abc<parameters:2>xy", after is 11, the second tag starts at
        // 14 and after2 is 28.
        if (n && buf.size() >= after + *n && buf.compare(after + *n, 12, "<parameters:") == 0)
            m = number_at(buf, after + *n + 12, '>', after2);
        if (m && buf.size() >= after2 + *m) {
            std::string cmd = buf.substr(after, *n), params = buf.substr(after2, *m);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(buf.substr(0, after2 + *m));
            }
            // What follows this request stays in buf and is tried before more is read.
            buf.erase(0, after2 + *m);
            if (!send_reply(s, answer_(cmd, params))) return;
            continue;
        }
        if (!read_more(s, buf, stopping)) return;
    }
}

std::vector<std::string> FakeDxLab::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// ---- FLRig

FakeFlrig::FakeFlrig(std::function<FakeReply(const std::string&, const HttpSeen&)> answer)
    : answer_(std::move(answer)), server_([this](sock::TcpStream& s, const std::atomic<bool>& st) { session(s, st); }) {}

void FakeFlrig::session(sock::TcpStream& s, const std::atomic<bool>& stopping) {
    std::string buf;
    std::size_t head_end;
    while ((head_end = buf.find("\r\n\r\n")) == std::string::npos)
        if (!read_more(s, buf, stopping)) return;
    std::string head = buf.substr(0, head_end);
    buf.erase(0, head_end + 4);
    HttpSeen seen;
    auto line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    auto sp1 = request_line.find(' '), sp2 = request_line.rfind(' ');
    seen.method = request_line.substr(0, sp1);
    // The path lies between the first and the last space: "POST /RPC2 HTTP/1.1" gives "/RPC2".
    seen.path = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t length = 0;
    // Here at marks the line break before each header, hence the + 2. A request without headers
    // leaves it at npos and skips the loop.
    std::size_t at = line_end;
    while (at != std::string::npos && at < head.size()) {
        auto next = head.find("\r\n", at + 2);
        std::string h = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        auto colon = h.find(':');
        if (colon != std::string::npos) {
            auto name = text::lower(h.substr(0, colon));
            std::string value(text::trim(std::string_view(h).substr(colon + 1)));
            // Without a readable length the body counts as empty.
            if (name == "content-length") length = text::parse_int<std::size_t>(value).value_or(0);
            if (name == "content-type") seen.content_type = value;
        }
        at = next;
    }
    while (buf.size() < length)
        if (!read_more(s, buf, stopping)) return;
    seen.body = buf.substr(0, length);
    std::string method;
    auto m1 = seen.body.find("<methodName>"), m2 = seen.body.find("</methodName>");
    if (m1 != std::string::npos && m2 != std::string::npos) method = seen.body.substr(m1 + 12, m2 - m1 - 12);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
    }
    auto reply = answer_(method, seen);
    // The silence lasts until the client sends more or hangs up, or the fake stops. The session
    // then ends, as it does after any reply: one request per connection.
    if (reply.kind == FakeReply::Kind::Silent) {
        while (!stopping && s.wait_readable(100ms) == false) {}
        return;
    }
    send_reply(s, reply);
}

std::vector<HttpSeen> FakeFlrig::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeFlrig::methods() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : requests_) {
        auto m1 = r.body.find("<methodName>"), m2 = r.body.find("</methodName>");
        // A request without a method name adds an empty string, so the entries line up with
        // requests().
        out.push_back(m1 == std::string::npos || m2 == std::string::npos ? std::string()
                                                                          : r.body.substr(m1 + 12, m2 - m1 - 12));
    }
    return out;
}

std::string http_response(int status, std::string_view body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") + "\r\n";
    out += "Content-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

std::string xmlrpc_values_response(const std::vector<std::string>& values) {
    std::string body = "<?xml version=\"1.0\"?>\n<methodResponse><params>";
    // Values are pasted in as they are, so the caller passes text already fit for XML.
    for (const auto& v : values) body += "<param><value><string>" + v + "</string></value></param>";
    body += "</params></methodResponse>\n";
    return http_response(200, body);
}

}  // namespace testsupport
