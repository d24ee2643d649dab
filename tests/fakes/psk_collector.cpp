/*
 * Turns the datagrams a UDP socket receives into Parsed values that tests can compare.
 * Receiver::next() takes one datagram, parse() walks it with big-endian reads and length-prefixed
 * texts, and all() repeats both until the socket falls quiet. The layout checks are non-fatal
 * gtest expectations, so parsing goes on after one fails.
 */
#include "fakes/psk_collector.h"

#include <gtest/gtest.h>

namespace testsupport {

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }

namespace {
std::string text_at(const Bytes& b, std::size_t& at) {
    // One length byte, then that many characters: 3, 'F', 'T', '8' gives "FT8" and moves at on by
    // 4.
    const std::size_t n = b.at(at);
    std::string s(b.begin() + static_cast<std::ptrdiff_t>(at + 1), b.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
    at += 1 + n;
    return s;
}
}  // namespace

Parsed parse(const Bytes& b) {
    Parsed p;
    EXPECT_EQ(be16(b, 0), 10);
    EXPECT_EQ(be16(b, 2), b.size());
    p.sequence = be32(b, 8);
    p.domain = be32(b, 12);
    std::size_t at = 16;
    // The templates are optional. When present they take 104 bytes, so the receiver record starts
    // at 120 instead of 16.
    if (be16(b, at) == 3) {
        p.templates = true;
        EXPECT_EQ(be16(b, at + 44), 2);  // the spot template follows the options template
        at += 104;
    }
    EXPECT_EQ(be16(b, at), 0x9992);
    const std::size_t rx_end = at + be16(b, at + 2);
    EXPECT_EQ((rx_end - at) % 4, 0u);
    std::size_t f = at + 4;
    for (int i = 0; i < 4; ++i) p.receiver.push_back(text_at(b, f));
    at = rx_end;
    if (at < b.size()) {
        EXPECT_EQ(be16(b, at), 0x9993);
        const std::size_t end = at + be16(b, at + 2);
        EXPECT_EQ(end, b.size());
        f = at + 4;
        // The rest of the set may be padding: fewer than 4 bytes left, or a zero where a call's
        // length would stand, ends the list.
        while (end - f >= 4 && b[f] != 0) {
            pskreporter::Spot s;
            s.call = text_at(b, f);
            s.freq = be32(b, f);
            s.snr = static_cast<std::int8_t>(b[f + 4]);
            f += 5;
            s.mode = text_at(b, f);
            EXPECT_EQ(b[f], 1);  // information source
            ++f;
            s.locator = text_at(b, f);
            s.time = be32(b, f);
            f += 4;
            p.spots.push_back(s);
        }
    }
    return p;
}

std::optional<Bytes> Receiver::next(std::chrono::milliseconds wait) {
    auto d = socket.receive(wait);
    if (!d || !*d) return std::nullopt;
    return Bytes((*d)->data.begin(), (*d)->data.end());
}

std::vector<Parsed> Receiver::all(std::chrono::milliseconds wait) {
    std::vector<Parsed> out;
    while (auto b = next(wait)) out.push_back(parse(*b));
    return out;
}

}  // namespace testsupport
