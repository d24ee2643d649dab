/*
 * Plays the server end of the UDP link on a port the system picks, and reads fields out of the
 * datagrams it gets. Receiving through next() or drain() also stores the sender's address, which
 * reply() needs, so a test must receive before it can answer.
 */
#include "fakes/udp_peer.h"

#include <chrono>

#include <gtest/gtest.h>

namespace testsupport {

using namespace std::chrono_literals;

// The type is big-endian in bytes 8 to 11; a datagram too short to hold it gives 0xFFFFFFFF.
std::uint32_t wire_type(std::string_view d) {
    if (d.size() < 12) return 0xFFFFFFFF;
    std::uint32_t t = 0;
    for (std::size_t i = 8; i < 12; ++i) t = (t << 8) | static_cast<unsigned char>(d[i]);
    return t;
}

std::optional<std::uint64_t> status_dial(std::string_view d) {
    if (wire_type(d) != 1 || d.size() < 16) return std::nullopt;
    std::uint64_t id_len = 0;
    for (std::size_t i = 12; i < 16; ++i) id_len = (id_len << 8) | static_cast<unsigned char>(d[i]);
    // The dial value follows an id of variable length: with 6 id bytes it starts at 22 and the
    // datagram needs at least 30 bytes.
    const std::size_t at = 16 + id_len;
    if (d.size() < at + 8) return std::nullopt;
    std::uint64_t dial = 0;
    for (std::size_t i = at; i < at + 8; ++i) dial = (dial << 8) | static_cast<unsigned char>(d[i]);
    return dial;
}

FakeUdpServer FakeUdpServer::start(std::string_view host) {
    auto s = sock::UdpSocket::bind(host, 0);
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error());
    return FakeUdpServer{std::move(*s), std::nullopt};
}

udp::UdpConfig FakeUdpServer::config(bool jtalert, bool accept, std::string host) const {
    udp::UdpConfig c;
    c.host = std::move(host);
    c.port = sock.local_port();
    c.jtalert = jtalert;
    c.accept = accept;
    return c;
}

std::string FakeUdpServer::next() {
    auto d = sock.receive(30000ms, 65536);
    if (!d || !*d) {
        ADD_FAILURE() << "no datagram from the link";
        return {};
    }
    client = (*d)->from;
    return (*d)->data;
}

std::vector<std::string> FakeUdpServer::drain() {
    std::vector<std::string> out;
    for (;;) {
        // A zero wait takes only what has already arrived.
        auto d = sock.receive(0ms, 65536);
        if (!d || !*d) return out;
        client = (*d)->from;
        out.push_back(std::move((*d)->data));
    }
}

void FakeUdpServer::reply(std::string_view data) {
    ASSERT_TRUE(client.has_value()) << "the link has sent nothing yet";
    ASSERT_TRUE(sock.send_to(data, *client).has_value());
}

}  // namespace testsupport
