/*
 * Exercises address lookup, TCP streams and UDP sockets with real sockets on the loopback
 * interface. Listeners and receivers bind to port 0, so the system picks a free port, which is
 * read back and given to the other side. For the stream tests connected_pair supplies both ends,
 * and what one end writes the other reads. Failures come back as values, and the tests check their
 * kind or text, not just that something failed.
 */
#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include "fakes/support.h"
#include "platform/sock.h"

using namespace std::chrono_literals;

namespace {

// Owns both ends and the listener they came from. A test can move one end out and destroy it to
// play a peer that vanishes.
struct Pair {
    sock::TcpListener listener;
    sock::TcpStream client;
    sock::TcpStream server;
};

// One thread can play both sides: the system completes the connection while it waits in the
// listener's queue, so connect returns before accept is called.
Pair connected_pair() {
    auto l = sock::TcpListener::bind("127.0.0.1", 0);
    EXPECT_TRUE(l) << l.error();
    auto c = sock::TcpStream::connect("127.0.0.1", l->port(), 2s);
    EXPECT_TRUE(c) << c.error();
    auto s = l->accept(2s);
    EXPECT_TRUE(s);
    return Pair{std::move(*l), std::move(*c), std::move(*s)};
}

}  // namespace

TEST(Sock, ResolvesNumericHosts) {
    auto a = sock::resolve("127.0.0.1", 2237, sock::Proto::Udp);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->front().to_string(), "127.0.0.1:2237");
    EXPECT_TRUE(a->front().is_loopback());
    EXPECT_FALSE(a->front().is_multicast());
    auto m = sock::resolve("239.255.0.0", 2237, sock::Proto::Udp);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->front().is_multicast());
    auto v6 = sock::resolve("::1", 80, sock::Proto::Tcp);
    ASSERT_TRUE(v6);
    // The brackets keep the colons of the address apart from the one before the port.
    EXPECT_EQ(v6->front().to_string(), "[::1]:80");
    // An empty name fails inside the resolver: no query leaves the machine.
    auto bad = sock::resolve("", 80, sock::Proto::Tcp);
    ASSERT_FALSE(bad);
    // Finding the prefix at position 0 means the text starts with it; what follows is left open.
    EXPECT_EQ(bad.error().rfind("indirizzo non risolto: ", 0), 0u) << bad.error();

    // Read without a lookup: numeric addresses only, never a name.
    struct Case {
        const char* host;
        const char* want;  // none for a name or a bad address
    };
    const Case cases[] = {{"127.0.0.1", "127.0.0.1:2237"}, {"::1", "[::1]:2237"}, {"239.255.0.0", "239.255.0.0:2237"},
                          {"localhost", nullptr},          {"log.lan", nullptr},  {"300.1.2.3", nullptr},
                          {" 127.0.0.1", nullptr},         {"", nullptr}};
    for (const Case& c : cases) {
        auto n = sock::numeric(c.host, 2237, sock::Proto::Udp);
        // A result must exist exactly when one is wanted. A number above 255, a leading space and
        // an empty text count as bad, just like a name.
        EXPECT_EQ(n.has_value(), c.want != nullptr) << c.host;
        if (n && c.want) {
            EXPECT_EQ(n->to_string(), c.want);
        }
    }
}

TEST(Sock, LinesAreSplitBufferedAndCapped) {
    auto p = connected_pair();
    // Two full lines and a piece of a third go out in one write. Whatever a read takes beyond its
    // own line must be kept for the next one, and read_exact has to draw on that store too.
    ASSERT_TRUE(p.server.write_all("RPRT 0\n14074000\nrest"));
    EXPECT_EQ(p.client.read_line(), "RPRT 0");
    EXPECT_EQ(p.client.read_line(), "14074000");
    EXPECT_EQ(p.client.read_exact(4), "rest");

    ASSERT_TRUE(p.server.write_all(std::string(100, 'x') + "\n"));
    // The line does end, but its 100 characters are over the limit of 64.
    auto long_line = p.client.read_line(64);
    ASSERT_FALSE(long_line);
    EXPECT_EQ(long_line.error().kind, sock::Fail::TooLong);

    // A fresh pair, so that nothing left over from the long line above can affect the result.
    auto q = connected_pair();
    ASSERT_TRUE(q.server.write_all(std::string(200, 'y')));  // never a line end
    // No line end will ever come, so the limit has to stop the read while the line is still
    // incomplete.
    auto endless = q.client.read_line(64);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().kind, sock::Fail::TooLong);
}

TEST(Sock, SilentPeerTimesOutAndVanishedPeerIsClosed) {
    auto p = connected_pair();
    p.client.set_read_timeout(100ms);
    auto t0 = std::chrono::steady_clock::now();
    auto r = p.client.read_line();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, sock::Fail::Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);

    { auto gone = std::move(p.server); }
    // The moved-out server end was destroyed with its block, so this read meets the end of the
    // stream: Closed, not another Timeout.
    auto closed = p.client.read_line();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, sock::Fail::Closed);
    // Writing to a vanished peer fails instead of raising SIGPIPE.
    std::string big(1 << 16, 'z');
    bool failed = false;
    // The first writes may succeed, since the system takes the data before it learns that the peer
    // is gone. Up to 50 blocks of 64 KiB, about 3.2 MB, leave room for the error to show.
    for (int i = 0; i < 50 && !failed; ++i) failed = !p.client.write_all(big);
    EXPECT_TRUE(failed);
}

TEST(Sock, ConnectFailsFastOnAClosedPort) {
    const testsupport::RefusedPort closed;
    auto c = sock::TcpStream::connect("127.0.0.1", closed.port(), 2s);
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().find("refused"), std::string::npos) << c.error();
}

namespace {

// A TCP port on 127.0.0.1 held by a socket that is bound but does not
// listen: connections there are refused, and no other program can take the
// port meanwhile.
struct RefusingPort {
    int fd = -1;
    std::uint16_t port = 0;
    RefusingPort() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and bind picks a free one; getsockname then writes the chosen
        // port back into the same struct.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(fd); }
    // A copy would close the same descriptor a second time.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
};

sock::Endpoint endpoint(std::string_view host, std::uint16_t port) {
    auto a = sock::resolve(host, port, sock::Proto::Tcp);
    EXPECT_TRUE(a) << a.error();
    return a ? a->front() : sock::Endpoint{};
}

}  // namespace

TEST(Sock, ConnectTriesEachAddressInTurn) {
    // A server on 127.0.0.1 alone, reached as "localhost" by a resolver that
    // puts ::1 first (refused there, or unreachable without IPv6).
    auto l = sock::TcpListener::bind("127.0.0.1", 0);
    ASSERT_TRUE(l) << l.error();
    auto local = sock::resolve("localhost", l->port(), sock::Proto::Tcp);
    ASSERT_TRUE(local) << local.error();
    // The list is built by hand so that ::1 comes first whatever order the resolver gives; only
    // the IPv4 results are added after it.
    std::vector<sock::Endpoint> v6_first{endpoint("::1", l->port())};
    for (const auto& e : *local)
        if (e.addr.ss_family == AF_INET) v6_first.push_back(e);
    ASSERT_GE(v6_first.size(), 2u);
    auto c = sock::TcpStream::connect(v6_first, 5s);
    ASSERT_TRUE(c) << c.error();
    auto s = l->accept(5s);
    ASSERT_TRUE(s);
    ASSERT_TRUE(c->write_all("ping\n"));
    EXPECT_EQ(s->read_line(), "ping");

    // Every address fails: the error is that of the last one tried.
    RefusingPort closed;
    const std::uint16_t port = closed.port;
    auto refused = sock::TcpStream::connect(std::vector{endpoint("::1", port), endpoint("127.0.0.1", port)}, 5s);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("refused"), std::string::npos) << refused.error();
    const sock::Endpoint no_family{};  // socket() itself fails for it
    // The refused address comes first, so "not supported" can only be the error of the second one.
    auto unsupported = sock::TcpStream::connect(std::vector{endpoint("127.0.0.1", port), no_family}, 5s);
    ASSERT_FALSE(unsupported);
    EXPECT_NE(unsupported.error().find("not supported"), std::string::npos) << unsupported.error();
    // With no address tried there is no system error to pass on, so a text of its own is expected.
    auto none = sock::TcpStream::connect(std::vector<sock::Endpoint>{}, 5s);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "nessun indirizzo");
}

TEST(Sock, UdpDetectsOversizedDatagramsAndFiltersByPeer) {
    auto server = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(server) << server.error();
    auto to = sock::resolve("127.0.0.1", server->local_port(), sock::Proto::Udp);
    ASSERT_TRUE(to);
    auto client = sock::UdpSocket::open_for(to->front());
    ASSERT_TRUE(client) << client.error();

    ASSERT_TRUE(client->send_to(std::string(600, 'a'), to->front()));
    // The datagram has 600 bytes and the limit is 512: the first 512 are returned and marked as
    // cut. The other 88 are lost, so the next receive starts with "hello".
    auto d = server->receive(1s, 512);
    ASSERT_TRUE(d && *d);
    EXPECT_TRUE((*d)->truncated);
    EXPECT_EQ((*d)->data.size(), 512u);

    ASSERT_TRUE(client->send_to("hello", to->front()));
    d = server->receive(1s);
    ASSERT_TRUE(d && *d);
    EXPECT_FALSE((*d)->truncated);
    EXPECT_EQ((*d)->data, "hello");
    EXPECT_TRUE((*d)->from.same_host(to->front()));

    // A connected socket hears only its peer.
    auto other = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(other);
    auto other_ep = sock::resolve("127.0.0.1", other->local_port(), sock::Proto::Udp);
    // The peer is the client's address as seen on the datagram just received.
    ASSERT_TRUE(server->connect((*d)->from));
    // Sent before the wanted one, so without the filter it would be the first to arrive.
    ASSERT_TRUE(other->send_to("stranger", to->front()));
    ASSERT_TRUE(client->send_to("friend", to->front()));
    d = server->receive(1s);
    ASSERT_TRUE(d && *d);
    EXPECT_EQ((*d)->data, "friend");
    // A zero wait only looks: a result without a datagram, and no error, shows that the stranger's
    // was dropped and not merely delayed.
    d = server->receive(0ms);
    ASSERT_TRUE(d);
    EXPECT_FALSE(*d);
    (void)other_ep;
}
