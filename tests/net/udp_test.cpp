// WSJT-X UDP link: the bytes of every outgoing message, the reading of every
// request kind (cut short, oversized, foreign ids and senders), the client id
// rules, and a session with the real reference server udp_daemon.
#include "net/udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "fakes/support.h"
#include "fakes/udp_peer.h"
#include "platform/proc.h"
#include "platform/sock.h"

namespace {

using namespace std::chrono_literals;

using testsupport::Wire;
using FakeServer = testsupport::FakeUdpServer;

// The link polled until `n` requests came or a second passed.
std::vector<udp::Request> poll_for(udp::UdpLink& link, std::size_t n) {
    // At most 100 rounds of 10 ms, so about a second. A single poll can return several requests,
    // so the result may hold more than `n`. On a timeout it holds fewer. Callers therefore check
    // the size before they index into it.
    std::vector<udp::Request> all;
    for (int i = 0; i < 100 && all.size() < n; ++i) {
        for (auto& r : link.poll()) all.push_back(std::move(r));
        if (all.size() < n) std::this_thread::sleep_for(10ms);
    }
    return all;
}

// Opens a link and hands it over by move. It uses EXPECT because gtest's ASSERT macros return
// without a value and so only fit void functions. The returned link was moved at least once on its
// way out, so every test here also depends on a moved-from link staying silent when it is
// destroyed.
udp::UdpLink open_link(const udp::UdpConfig& cfg) {
    auto link = udp::UdpLink::open(cfg);
    EXPECT_TRUE(link.has_value()) << (link ? "" : link.error());
    return std::move(*link);
}

// Runs first in its own process (ctest starts one per test): nothing has
// opened a link yet.
TEST(UdpClientId, StartsAsPlainIdAndFollowsEachResolvedOpen) {
    // The id is shared by the whole process and outlives the link that set it: the checks below
    // run after each link has already gone.
    EXPECT_EQ(udp::client_id(), "KOV-QUP");
    auto server = FakeServer::start();
    { auto link = open_link(server.config(/*jtalert=*/true)); }
    EXPECT_EQ(udp::client_id(), "WSJT-X - KOV-QUP");

    // The flag is false on purpose. The current id is the long form, so an open that set the id
    // before resolving the host would switch it to the plain form, and the check below would see
    // it.
    udp::UdpConfig bad = server.config(false);
    bad.host = "";  // fails inside the resolver, without asking a name server
    auto failed = udp::UdpLink::open(bad);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("indirizzo non valido")) << failed.error();
    EXPECT_EQ(udp::client_id(), "WSJT-X - KOV-QUP") << "an address that does not resolve keeps the id";

    { auto link = open_link(server.config(false)); }
    EXPECT_EQ(udp::client_id(), "KOV-QUP");
}

// An id is taken when it is empty, one of the fixed names, or equal to the current id. The match
// is exact: another letter case or a trailing space refuses it. The last row shows that the
// current id counts by itself, even when it is none of the fixed names.
TEST(UdpClientId, AcceptedRequestIds) {
    struct Case { std::string_view id, current; bool taken; };
    const Case cases[] = {
        {"", "KOV-QUP", true},
        {"WSJT-X", "KOV-QUP", true},
        {"KOV-QUP", "WSJT-X - KOV-QUP", true},
        {"WSJT-X - KOV-QUP", "KOV-QUP", true},
        {"JTAlert", "KOV-QUP", false},
        {"kov-qup", "KOV-QUP", false},
        {"WSJT-X ", "KOV-QUP", false},
        {"Other", "Other", true},
    };
    // EXPECT lets the loop go on after a failed row, and the printed id tells which one it was.
    for (const auto& c : cases) EXPECT_EQ(udp::accepts_id(c.id, c.current), c.taken) << c.id;
}

// The jtalert flag changes two things in the message, the id and the version text (2.7.0 against
// 0.1.0), while the schema number 3 and the last text stay the same.
TEST(UdpSend, HeartbeatUnderEitherId) {
    auto server = FakeServer::start();
    {
        // The inner scope destroys this link before the second one opens, so its Close is the next
        // datagram the server reads and cannot mix with the second heartbeat.
        auto link = open_link(server.config(/*jtalert=*/true));
        link.heartbeat();
        EXPECT_EQ(server.next(),
                  Wire::header(0, "WSJT-X - KOV-QUP").u32(3).text("2.7.0").text("kov-qup").b);
    }
    EXPECT_EQ(server.next(), Wire::header(6, "WSJT-X - KOV-QUP").b) << "release sends Close";
    auto link = open_link(server.config(false));
    link.heartbeat();
    EXPECT_EQ(server.next(), Wire::header(0, "KOV-QUP").u32(3).text("0.1.0").text("kov-qup").b);
}

TEST(UdpSend, StatusDecodeClearAndAdif) {
    auto server = FakeServer::start();
    auto link = open_link(server.config(false));

    // Neighbouring fields get different values where possible, such as 1500 and 1234 for the two
    // offsets, so that a swapped pair shows up in the byte comparison.
    udp::UdpStatus s;
    s.dial = 14074000; s.mode = "FT4"; s.dx_call = "K1ABC"; s.report = "-07";
    s.tx_enabled = true; s.transmitting = false; s.decoding = true;
    s.rx_df = 1500; s.tx_df = 1234; s.de_call = "IK1XYZ"; s.de_grid = "JN45";
    s.dx_grid = "FN42"; s.special = 7; s.period = 8; s.tx_msg = "K1ABC IK1XYZ -07";
    link.status(s);
    // The mode goes out twice, once after the dial frequency and once after the report. The fields
    // that UdpStatus is not given here have fixed values: two zero flags around an empty text,
    // 0xFFFFFFFF before the period, and the name "Default" before the last message.
    EXPECT_EQ(server.next(), Wire::header(1)
                                 .u64(14074000).text("FT4").text("K1ABC").text("-07").text("FT4")
                                 .u8(1).u8(0).u8(1).u32(1500).u32(1234)
                                 .text("IK1XYZ").text("JN45").text("FN42")
                                 .u8(0).text("").u8(0).u8(7).u32(0xFFFFFFFF).u32(8)
                                 .text("Default").text("K1ABC IK1XYZ -07").b);

    // The time is in milliseconds since midnight: 45000000 is 12:30:00. The two zero bytes at the
    // end are flags the caller does not pass; the reference server in the last test reads them as
    // high confidence and on air.
    link.decode(true, 45000000, -12, 0.3, 1234, "~", "CQ K1ABC FN42");
    EXPECT_EQ(server.next(), Wire::header(2).u8(1).u32(45000000).i32(-12).f64(0.3).u32(1234)
                                 .text("~").text("CQ K1ABC FN42").u8(0).u8(0).b);
    // Zero time, zero offset and an empty message still occupy their places; no field is left out
    // for being empty.
    link.decode(false, 0, 5, -1.5, 0, "+", "");
    EXPECT_EQ(server.next(), Wire::header(2).u8(0).u32(0).i32(5).f64(-1.5).u32(0)
                                 .text("+").text("").u8(0).u8(0).b);

    link.clear();
    EXPECT_EQ(server.next(), Wire::header(3).b);

    // The ADIF text must arrive unchanged, line breaks included, as one text field after the
    // header.
    const std::string adif = "<adif_ver:5>3.1.4\n<programid:7>KOV-QUP\n<EOH>\n<call:5>K1ABC <EOR>";
    link.logged_adif(adif);
    EXPECT_EQ(server.next(), Wire::header(12).text(adif).b);
}

TEST(UdpSend, QsoLoggedDateTimes) {
    auto server = FakeServer::start();
    auto link = open_link(server.config(false));
    udp::QsoLogged q;
    // 1700000000.25 s is 19675 whole days plus 80000.25 s, which gives day 2440588 + 19675 =
    // 2460263 and 80000250 ms.
    q.time_off = 1700000000.25;
    q.time_on = -0.5;  // before 1970: the day before the epoch, 23:59:59.500
    q.dx_call = "K1ABC"; q.dx_grid = "FN42"; q.freq_hz = 14075500; q.mode = "FT8";
    q.rpt_sent = "-10"; q.rpt_rcvd = "+03"; q.tx_power = "50"; q.comments = "àè";
    q.name = "Bob"; q.my_call = "IK1XYZ"; q.my_grid = "JN45";
    link.qso_logged(q);
    // The end time comes first and the start time only after the name. Each time is a 64-bit day
    // number, 32-bit milliseconds and a byte 1 for UTC. The empty texts are the operator call
    // before my_call, and the two exchanges and the propagation mode at the end.
    EXPECT_EQ(server.next(), Wire::header(5)
                                 .u64(2460263).u32(80000250).u8(1)
                                 .text("K1ABC").text("FN42").u64(14075500).text("FT8")
                                 .text("-10").text("+03").text("50").text("àè").text("Bob")
                                 .u64(2440587).u32(86399500).u8(1)
                                 .text("").text("IK1XYZ").text("JN45").text("").text("").text("").b);
}

// Day 2440588 is 1 January 1970. The split into day and milliseconds has to round down, not
// towards zero: -0.25 s belongs to day 2440587 at 86399750 ms, while -86400 s is exactly the start
// of that same day. NaN is written as the epoch.
TEST(UdpWire, DateTimeEdges) {
    struct Case { double t; std::int64_t jd; std::uint32_t ms; };
    const Case cases[] = {
        {0.0, 2440588, 0},
        {-86400.0, 2440587, 0},
        {-0.25, 2440587, 86399750},
        {86399.5, 2440588, 86399500},
        {86400.0, 2440589, 0},
        {std::nan(""), 2440588, 0},
    };
    for (const auto& c : cases) {
        udp::Msg m(5, "");
        m.datetime(c.t);
        // The cast keeps the bit pattern of the signed day number, which is what goes on the wire.
        EXPECT_EQ(m.bytes(), Wire::header(5, "").u64(static_cast<std::uint64_t>(c.jd)).u32(c.ms).u8(1).b)
            << "t=" << c.t;
    }
    // Far outside the calendar the day number saturates instead of overflowing.
    for (double t : {1e300, -1e300, static_cast<double>(INFINITY)}) {
        // Converting a double that does not fit into an integer is undefined behaviour in C++, so
        // these values must be limited before the conversion. Only the length is checked: 8 bytes
        // of day, 4 of milliseconds and 1 of time zone make 13.
        udp::Msg m(5, "");
        m.datetime(t);
        ASSERT_EQ(m.bytes().size(), Wire::header(5, "").b.size() + 13);
    }
}

// Wraps one request kind in the Request type that parse_request and poll return, so that the tests
// can compare whole values with ==.
udp::Request req(auto v) { return udp::Request{std::move(v)}; }

// Each row is one datagram and the request it must give, or nullopt if it must be ignored.
// Trailing fields may be missing and then take a default, but the leading ones are required: both
// texts of a reply, the text of a free text or location, the call of a highlight and the mode of a
// configure.
TEST(UdpParse, EveryRequestKind) {
    using R = udp::Request;
    // The numbers take 4 + 4 + 8 + 4 = 20 bytes, and the row with 19 is one short. Rows append to
    // a copy, Wire(reply_nums), so they do not change each other's bytes.
    const Wire reply_nums = Wire::header(4).u32(45015000).i32(-7).f64(0.25).u32(1520);
    struct Case { const char* what; std::string dg; std::optional<R> want; };
    // The count 0xFFFFFFF0 tests the bounds check. The header with its 7-byte id takes 23 bytes
    // and the count ends at 27; adding 27 in 32 bits would wrap round to 11 and look as if it
    // fitted. In the configure row with a count of 40 only 7 bytes follow. Reading must stop
    // there: the call and grid stay empty and the flag false, instead of "FN" being taken for a
    // later field.
    const Case cases[] = {
        {"clear window 1", Wire::header(3).u8(1).b, req(R::Clear{1})},
        {"clear without window", Wire::header(3).b, req(R::Clear{2})},
        {"reply", Wire(reply_nums).text("~").text("IK1XYZ K1ABC FN42").u8(0).u8(0).b,
         req(R::Reply{45015000, -7, 0.25, 1520, "~", "IK1XYZ K1ABC FN42"})},
        {"reply, 19 bytes of numbers", Wire::header(4).u32(1).i32(2).f64(3).u16(0).u8(0).b, std::nullopt},
        {"reply without message", Wire(reply_nums).text("~").b, std::nullopt},
        {"reply with message cut short", Wire(reply_nums).text("~").u32(10).raw("IK1").b, std::nullopt},
        {"replay", Wire::header(7).b, req(R::Replay{})},
        {"halt, auto only", Wire::header(8).u8(1).b, req(R::HaltTx{true})},
        {"halt, any non-zero byte", Wire::header(8).u8(0x80).b, req(R::HaltTx{true})},
        {"halt without flag", Wire::header(8).b, req(R::HaltTx{false})},
        {"free text and send", Wire::header(9).text("CQ TEST").u8(1).b, req(R::FreeText{"CQ TEST", true})},
        {"free text without send", Wire::header(9).text("73").b, req(R::FreeText{"73", false})},
        {"free text, null text", Wire::header(9).null_text().u8(1).b, req(R::FreeText{"", true})},
        {"free text missing", Wire::header(9).b, std::nullopt},
        {"location", Wire::header(11).text("jn45ab").b, req(R::Location{"jn45ab"})},
        {"location missing", Wire::header(11).u16(0).b, std::nullopt},
        {"location count far past the end", Wire::header(11).u32(0xFFFFFFF0).raw("JN45").b, std::nullopt},
        {"highlight", Wire::header(13).text("K1ABC").color(1, 255, 0, 16).color(1, 0, 0, 0).u8(1).b,
         req(R::Highlight{"K1ABC", udp::Rgb{255, 0, 16}, udp::Rgb{0, 0, 0}, true})},
        {"highlight, invalid colours", Wire::header(13).text("K1ABC").color(0, 1, 2, 3).color(0, 4, 5, 6).b,
         req(R::Highlight{"K1ABC", std::nullopt, std::nullopt, false})},
        {"highlight cut inside a colour", Wire::header(13).text("K1ABC").u8(1).u16(0xFFFF).u8(1).b,
         req(R::Highlight{"K1ABC", std::nullopt, std::nullopt, false})},
        {"highlight, foreground only", Wire::header(13).text("K1ABC").color(0, 0, 0, 0).color(2, 9, 8, 7).b,
         req(R::Highlight{"K1ABC", std::nullopt, udp::Rgb{9, 8, 7}, false})},
        {"highlight without call", Wire::header(13).b, std::nullopt},
        {"configure", Wire::header(15).text("FT8").u32(50).text("").u8(0).u32(15).u32(1700)
                          .text("k1abc").text("fn42").u8(1).b,
         req(R::Configure{"FT8", 1700u, "k1abc", "fn42", true})},
        {"configure, null rx df", Wire::header(15).text("FT4").u32(0xFFFFFFFF).null_text().u8(0).u32(0xFFFFFFFF)
                                      .u32(0xFFFFFFFF).text("K1ABC").null_text().u8(0).b,
         req(R::Configure{"FT4", std::nullopt, "K1ABC", "", false})},
        {"configure ends after mode", Wire::header(15).text("FT8").b,
         req(R::Configure{"FT8", std::nullopt, "", "", false})},
        {"configure, dx call runs past the end",
         Wire::header(15).text("FT8").u32(0).text("").u8(0).u32(15).u32(800).u32(40).raw(Wire().text("FN").u8(1).b).b,
         req(R::Configure{"FT8", 800u, "", "", false})},
        {"configure without mode", Wire::header(15).b, std::nullopt},
        {"invalid UTF-8 is repaired", Wire::header(11).text("JN\xff" "45").b, req(R::Location{"JN\xEF\xBF\xBD" "45"})},
        {"any schema", Wire::header(7, "KOV-QUP", 3).b, req(R::Replay{})},
        {"empty id", Wire::header(7, "").b, req(R::Replay{})},
        {"null id", Wire::header(7, "").b.substr(0, 12) + Wire().null_text().b, req(R::Replay{})},
        {"WSJT-X id", Wire::header(8, "WSJT-X").b, req(R::HaltTx{false})},
        {"foreign id", Wire::header(8, "JTAlert").b, std::nullopt},
        {"id cut short", Wire::header(7, "KOV-QUP").b.substr(0, 18), std::nullopt},
        {"id count without bytes", Wire::header(7).b.substr(0, 14), std::nullopt},
        {"other magic", "\xAD\xBC\xCB\xDB" + Wire::header(7).b.substr(4), std::nullopt},
        {"11 bytes", Wire::header(3).b.substr(0, 11), std::nullopt},
        {"empty datagram", "", std::nullopt},
        {"heartbeat of a server", Wire::header(0).u32(3).null_text().null_text().b, std::nullopt},
        {"status of another program", Wire::header(1).u64(7074000).text("FT8").b, std::nullopt},
        {"close", Wire::header(6).b, std::nullopt},
        {"type 16", Wire::header(16).b, std::nullopt},
        {"type 0xFFFFFFFF", Wire::header(0xFFFFFFFF).b, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = udp::parse_request(c.dg, "KOV-QUP");
        // Presence is compared first, and the values only when both sides have one, because
        // dereferencing an empty optional is undefined.
        EXPECT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got && c.want) {
            EXPECT_TRUE(*got == *c.want) << c.what;
        }
    }
}

TEST(UdpPoll, RequestsInOrderOthersSkippedOversizedDroppedWhole) {
    auto server = FakeServer::start();
    auto link = open_link(server.config(false));
    link.heartbeat();
    server.next();  // the server learns the link's port, as a real one does

    // A datagram of exactly the 4096-byte buffer is read; one byte more is
    // dropped whole, not read in part.
    const std::string head = Wire::header(9).b;
    // The header is 23 bytes and the text count 4, so 4069 letters fill the datagram to exactly
    // 4096 bytes. The longer one has 4070 and comes to 4097.
    const std::string fits(4096 - head.size() - 4, 'A');
    const std::string too_long(4097 - head.size() - 4, 'B');
    // Six datagrams go out and three must come back. The foreign id, the rubbish and the oversized
    // one sit between good ones, so a poll that stopped at the first bad datagram would lose the
    // rest.
    server.reply(Wire::header(3).u8(0).b);
    server.reply(Wire::header(7, "JTAlert").b);
    server.reply("rubbish");
    server.reply(Wire::header(9).text(too_long).b);
    server.reply(Wire::header(9).text(fits).b);
    server.reply(Wire::header(8).u8(1).b);
    auto got = poll_for(link, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0] == req(udp::Request::Clear{0}));
    // The datagram is full, with no byte left for the send flag, so the flag reads as false.
    EXPECT_TRUE(got[1] == req(udp::Request::FreeText{fits, false}));
    EXPECT_TRUE(got[2] == req(udp::Request::HaltTx{true}));
    // The pause gives a late or leftover datagram time to show up; poll_for stops as soon as it
    // has three requests and would not notice a fourth.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(link.poll().empty());
}

TEST(UdpPoll, OnlyTheTargetHostIsHeard) {
    auto server = FakeServer::start();
    auto link = open_link(server.config(false));
    link.heartbeat();
    server.next();
    // The server knows the link's address only after it has read a datagram from it, hence the
    // heartbeat and next() above.
    const sock::Endpoint link_addr = *server.client;

    // Another address on this machine, then another port of the target's own
    // address: only the second one is the server's host.
    auto stranger = sock::UdpSocket::bind("127.0.0.2", 0);
    ASSERT_TRUE(stranger.has_value()) << stranger.error();
    ASSERT_TRUE(stranger->send_to(Wire::header(8).b, link_addr).has_value());
    ASSERT_TRUE(stranger->send_to(Wire::header(9).text("CQ DX").u8(1).b, link_addr).has_value());
    auto neighbour = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(neighbour.has_value());
    // The accepted request is sent last. If the stranger's datagrams were let through, they would
    // come before the Replay, and the size or the first element would be wrong. The neighbour's
    // port differs from the server's, so only the address may be compared.
    ASSERT_TRUE(neighbour->send_to(Wire::header(7).b, link_addr).has_value());

    auto got = poll_for(link, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0] == req(udp::Request::Replay{}));
}

TEST(UdpPoll, NotAcceptingDrainsAndReturnsNothing) {
    auto server = FakeServer::start();
    auto link = open_link(server.config(false, /*accept=*/false));
    link.heartbeat();
    server.next();
    server.reply(Wire::header(8).b);
    server.reply(Wire::header(7).b);
    // Both datagrams must already be waiting in the socket when poll runs; otherwise an empty
    // answer would prove nothing.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(link.poll().empty());
    EXPECT_TRUE(link.poll().empty());
}

TEST(UdpLink, Ipv6LoopbackTarget) {
    auto s = sock::UdpSocket::bind("::1", 0);
    // A machine without IPv6 skips the test instead of failing it.
    if (!s) GTEST_SKIP() << "no IPv6 loopback here: " << s.error();
    // The server is built directly from the bound socket, with no client known until the first
    // datagram is read.
    FakeServer server{std::move(*s), std::nullopt};
    auto link = open_link(server.config(false, true, "::1"));
    EXPECT_EQ(link.target().addr.ss_family, AF_INET6);
    link.heartbeat();
    EXPECT_EQ(server.next(), Wire::header(0).u32(3).text("0.1.0").text("kov-qup").b);
    server.reply(Wire::header(11).text("JN45").b);
    auto got = poll_for(link, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0] == req(udp::Request::Location{"JN45"}));
}

TEST(UdpLink, MovedLinkSendsOneClose) {
    auto server = FakeServer::start();
    {
        // `b` is declared later and so is destroyed first. A wrong Close from the moved-from `a`
        // would arrive after the right one, which is why the test listens for a third datagram.
        auto a = open_link(server.config(false));
        udp::UdpLink b = std::move(a);
        b.clear();
    }
    EXPECT_EQ(server.next(), Wire::header(3).b);
    EXPECT_EQ(server.next(), Wire::header(6).b);
    // The result has two levels: the outer one says whether receiving worked at all, the inner one
    // is empty when nothing came within 100 ms.
    auto extra = server.sock.receive(100ms, 65536);
    ASSERT_TRUE(extra.has_value());
    EXPECT_FALSE(extra->has_value()) << "a moved-from link must not send Close";
}

// A link has to remember the id it was opened with. By the time the old link closes, the shared id
// already belongs to the new one, so a Close that read client_id() would name the wrong instance.
TEST(UdpLink, ReopenedLinkClosesUnderItsOwnId) {
    auto server = FakeServer::start();
    udp::UdpLink link = open_link(server.config(/*jtalert=*/false));
    link.heartbeat();
    EXPECT_EQ(server.next(), Wire::header(0, "KOV-QUP").u32(3).text("0.1.0").text("kov-qup").b);
    // This is a copy because server.client changes with each datagram read.
    const sock::Endpoint first = *server.client;

    // The new link opens (and sets the shared id) before the old one goes.
    link = open_link(server.config(/*jtalert=*/true));
    // Move assignment has to close the link it overwrites before it takes over the new socket, or
    // the server would never hear that the first instance has gone.
    EXPECT_EQ(server.next(), Wire::header(6, "KOV-QUP").b);
    EXPECT_TRUE(*server.client == first) << "the Close comes from the first link";
    EXPECT_EQ(udp::client_id(), "WSJT-X - KOV-QUP");

    { udp::UdpLink gone = std::move(link); }
    EXPECT_EQ(server.next(), Wire::header(6, "WSJT-X - KOV-QUP").b);
    // The second Close comes from another local port, which shows that the reopened link has a
    // socket of its own.
    EXPECT_FALSE(*server.client == first);
}

TEST(UdpDaemon, EveryMessageReachesTheReferenceServer) {
    KOV_REQUIRE_PEER(daemon, "udp_daemon");
    const unsigned short port = testsupport::free_port(true);
    auto child = proc::Child::spawn({daemon.string(), "-p", std::to_string(port)});
    ASSERT_TRUE(child.has_value()) << child.error();

    udp::UdpConfig cfg;
    cfg.port = port;
    cfg.jtalert = true;
    // Held in an optional so that it can be closed in the middle of the test, while the server is
    // still running to report it.
    std::optional<udp::UdpLink> link(open_link(cfg));

    // Heartbeats until the server answers: its own Heartbeat (skipped, no
    // request) and a Replay request under our id.
    std::vector<udp::Request> got;
    // The server may not have bound its port yet, and a datagram sent before that is lost, so the
    // heartbeat is repeated in each round.
    for (int i = 0; i < 50 && got.empty(); ++i) {
        link->heartbeat();
        got = poll_for(*link, 1);
    }
    ASSERT_EQ(got.size(), 1u) << "udp_daemon did not answer";
    EXPECT_TRUE(got[0] == req(udp::Request::Replay{}));

    udp::UdpStatus s;
    s.dial = 14074000; s.mode = "FT8"; s.dx_call = "K1ABC"; s.report = "-10";
    s.de_call = "IK1XYZ"; s.de_grid = "JN45"; s.rx_df = 1500; s.tx_df = 1200;
    link->status(s);
    link->decode(true, 45000000, -12, 0.3, 1234, "~", "CQ K1ABC FN42");
    link->clear();
    udp::QsoLogged q;
    // The two times are 1000 s apart, 21:56:40 and 22:13:20.25 UTC, and the texts below expect
    // exactly these.
    q.time_off = 1700000000.25; q.time_on = 1699999000; q.dx_call = "K1ABC"; q.dx_grid = "FN42";
    q.freq_hz = 14075500; q.mode = "FT8"; q.rpt_sent = "-10"; q.rpt_rcvd = "-12";
    q.tx_power = "100"; q.comments = "grazie"; q.name = "Bob"; q.my_call = "IK1XYZ"; q.my_grid = "JN45";
    link->qso_logged(q);
    link->logged_adif("<adif_ver:5>3.1.4\n<programid:7>KOV-QUP\n<EOH>\n<call:5>K1ABC <EOR>");
    link.reset();  // Close

    // The Close was the last message sent, so its line marks the end of the output. The error
    // output is taken only after that, when the earlier messages have been handled.
    const std::string out = testsupport::read_until(*child, "Removed WSJT-X instance");
    const std::string err = child->take_error_output();
    // The texts leave out what stands between the brackets after the id, since it is not the same
    // in every run.
    for (std::string_view want : {
             "Discovered WSJT-X instance: WSJT-X - KOV-QUP(",
             ") v2.7.0 (kov-qup)",
             "): Dial frequency changed to 14074000\n",
             "): Mode changed to FT8\n",
             "): Decoded CQ K1ABC FN42\n",
             "): Logged K1ABC grid: FN42 power: 100 sent: -10 recd: -12 freq: 14075500 "
             "time_off: 2023-11-14 22:13:20.25 op:  my_call: IK1XYZ my_grid: JN45 exchange_sent:  "
             "exchange_rcvd:  comments: grazie prop_mode: \n",
             "\n<adif_ver:5>3.1.4\n<programid:7>KOV-QUP\n<EOH>\n<call:5>K1ABC <EOR>\n",
             "Removed WSJT-X instance: WSJT-X - KOV-QUP(",
         })
        EXPECT_NE(out.find(want), std::string::npos) << "missing: " << want << "\nin:\n" << out;
    for (std::string_view want : {
             "new: true t: QTime(\"12:30:00.000\") snr: -12 Dt: 0.3 Df: 1234 mode: \"~\" "
             "Confidence: high On air: true",
             "time_on: QDateTime(2023-11-14 21:56:40.000 UTC Qt::UTC) "
             "time_off: QDateTime(2023-11-14 22:13:20.250 UTC Qt::UTC) dx_call: \"K1ABC\" grid: \"FN42\" "
             "freq: 14075500 mode: \"FT8\" rpt_sent: \"-10\" rpt_rcvd: \"-12\" Tx_pwr: \"100\" "
             "comments: \"grazie\" name: \"Bob\" operator_call: \"\" my_call: \"IK1XYZ\" my_grid: \"JN45\" "
             "exchange_sent: \"\" exchange_rcvd: \"\" prop_mode: \"\"",
         })
        EXPECT_NE(err.find(want), std::string::npos) << "missing: " << want << "\nin:\n" << err;
}

}  // namespace
