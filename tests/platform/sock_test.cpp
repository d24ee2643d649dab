#include <gtest/gtest.h>

#include <thread>

#include "fakes/support.h"
#include "platform/sock.h"

using namespace std::chrono_literals;

namespace {

struct Pair {
    sock::TcpListener listener;
    sock::TcpStream client;
    sock::TcpStream server;
};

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
    EXPECT_EQ(v6->front().to_string(), "[::1]:80");
    // An empty name fails inside the resolver: no query leaves the machine.
    auto bad = sock::resolve("", 80, sock::Proto::Tcp);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().rfind("indirizzo non risolto: ", 0), 0u) << bad.error();
}

TEST(Sock, LinesAreSplitBufferedAndCapped) {
    auto p = connected_pair();
    ASSERT_TRUE(p.server.write_all("RPRT 0\n14074000\nrest"));
    EXPECT_EQ(p.client.read_line(), "RPRT 0");
    EXPECT_EQ(p.client.read_line(), "14074000");
    EXPECT_EQ(p.client.read_exact(4), "rest");

    ASSERT_TRUE(p.server.write_all(std::string(100, 'x') + "\n"));
    auto long_line = p.client.read_line(64);
    ASSERT_FALSE(long_line);
    EXPECT_EQ(long_line.error().kind, sock::Fail::TooLong);

    auto q = connected_pair();
    ASSERT_TRUE(q.server.write_all(std::string(200, 'y')));  // never a line end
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
    auto closed = p.client.read_line();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, sock::Fail::Closed);
    // Writing to a vanished peer fails instead of raising SIGPIPE.
    std::string big(1 << 16, 'z');
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i) failed = !p.client.write_all(big);
    EXPECT_TRUE(failed);
}

TEST(Sock, ConnectFailsFastOnAClosedPort) {
    const testsupport::RefusedPort closed;
    auto c = sock::TcpStream::connect("127.0.0.1", closed.port(), 2s);
    ASSERT_FALSE(c);
    EXPECT_NE(c.error().find("refused"), std::string::npos) << c.error();
}

TEST(Sock, UdpDetectsOversizedDatagramsAndFiltersByPeer) {
    auto server = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(server) << server.error();
    auto to = sock::resolve("127.0.0.1", server->local_port(), sock::Proto::Udp);
    ASSERT_TRUE(to);
    auto client = sock::UdpSocket::open_for(to->front());
    ASSERT_TRUE(client) << client.error();

    ASSERT_TRUE(client->send_to(std::string(600, 'a'), to->front()));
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
    ASSERT_TRUE(server->connect((*d)->from));
    ASSERT_TRUE(other->send_to("stranger", to->front()));
    ASSERT_TRUE(client->send_to("friend", to->front()));
    d = server->receive(1s);
    ASSERT_TRUE(d && *d);
    EXPECT_EQ((*d)->data, "friend");
    d = server->receive(0ms);
    ASSERT_TRUE(d);
    EXPECT_FALSE(*d);
    (void)other_ep;
}
