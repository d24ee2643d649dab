// A PSK Reporter collector stand-in for tests: a UDP socket on 127.0.0.1 and
// a reader of the IPFIX datagrams the uploader sends (receiver record and
// spot records), written apart from the uploader's own encoder.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/pskreporter.h"
#include "platform/sock.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at);
std::uint16_t be16(const Bytes& b, std::size_t at);

/// What a collector reads back from one datagram.
struct Parsed {
    std::uint32_t sequence = 0;
    std::uint32_t domain = 0;
    bool templates = false;
    std::vector<std::string> receiver;
    std::vector<pskreporter::Spot> spots;
};

/// Reads one datagram; layout faults are reported as test failures.
Parsed parse(const Bytes& b);

/// The collector on 127.0.0.1, on a free port.
struct Receiver {
    sock::UdpSocket socket = *sock::UdpSocket::bind("127.0.0.1", 0);
    std::uint16_t port() const { return socket.local_port(); }
    /// The next datagram within `wait`, or nothing.
    std::optional<Bytes> next(std::chrono::milliseconds wait);
    /// Every datagram until none comes for `wait`.
    std::vector<Parsed> all(std::chrono::milliseconds wait = std::chrono::milliseconds(200));
};

}  // namespace testsupport
