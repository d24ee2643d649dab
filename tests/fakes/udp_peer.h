// A WSJT-X UDP peer for the tests: datagrams built byte by byte from the
// protocol's field lists (written apart from the link's own encoder, so that
// one mistake cannot hide in both) and a server on 127.0.0.1 (or ::1) that a
// link under test targets, which reads what the link sends and answers it.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/udp.h"
#include "platform/sock.h"

namespace testsupport {

/// One datagram, field by field, big-endian as the protocol writes it.
struct Wire {
    std::string b;
    Wire& u8(unsigned v) { b.push_back(static_cast<char>(v & 0xFF)); return *this; }
    Wire& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Wire& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    Wire& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Wire& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v >> 32)).u32(v & 0xFFFFFFFF); }
    Wire& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
    Wire& text(std::string_view s) { u32(static_cast<std::uint32_t>(s.size())); b.append(s); return *this; }
    Wire& null_text() { return u32(0xFFFFFFFF); }
    Wire& color(unsigned spec, unsigned r, unsigned g, unsigned bl) {
        return u8(spec).u16(0xFFFF).u16(r * 257).u16(g * 257).u16(bl * 257).u16(0);
    }
    Wire& raw(std::string_view s) { b.append(s); return *this; }
    /// Magic, schema, message type and client id.
    static Wire header(std::uint32_t type, std::string_view id = "KOV-QUP", std::uint32_t schema = 2) {
        Wire w;
        w.u8(0xAD).u8(0xBC).u8(0xCB).u8(0xDA).u32(schema).u32(type).text(id);
        return w;
    }
};

/// The message type of a datagram (bytes 8..11); 0xFFFFFFFF when shorter.
std::uint32_t wire_type(std::string_view datagram);

/// The dial frequency of a Status datagram (the first field after the
/// header and client id); nothing for any other message or a short one.
std::optional<std::uint64_t> status_dial(std::string_view datagram);

/// A server that the link under test targets.
struct FakeUdpServer {
    sock::UdpSocket sock;
    std::optional<sock::Endpoint> client;  ///< learnt from the first datagram

    /// Bound to a free port of `host`; a failure is a test failure.
    static FakeUdpServer start(std::string_view host = "127.0.0.1");
    /// Settings that point a link at this server.
    udp::UdpConfig config(bool jtalert = false, bool accept = true, std::string host = "127.0.0.1") const;
    /// The next datagram (waits up to 30 s); a test failure and "" when none came.
    std::string next();
    /// Every datagram waiting now, oldest first, without waiting.
    std::vector<std::string> drain();
    /// Sends `data` to the link (its address learnt from a datagram first).
    void reply(std::string_view data);
};

}  // namespace testsupport
