/*
 * Checks the PSK Reporter sender from the bytes up: the datagram builder, then the Uploader that
 * queues spots and decides when to send, then the Reporter that runs it on a worker thread. The
 * Uploader reads no clock: tests hand it commands with take() and the time with tick(), whose
 * first argument asks for a send before the due time. What it sends goes to a local UDP receiver
 * and is parsed back for comparison. The thread tests use the same receiver and watch the worker
 * through snapshots.
 */
#include "net/pskreporter.h"

#include <atomic>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/psk_collector.h"
#include "fakes/support.h"
#include "platform/sock.h"

namespace {

using namespace std::chrono_literals;
using pskreporter::Cmd;
using pskreporter::Spot;
using pskreporter::Station;
using pskreporter::Uploader;
using Bytes = std::vector<std::uint8_t>;
using testsupport::be16;
using testsupport::be32;
using testsupport::parse;
using testsupport::Parsed;
using testsupport::Receiver;

const Station kStation{"Q1ABCD", "JN45", "KOV-QUP 0.1.0", ""};
const pskreporter::MonoTime kT0 = pskreporter::MonoTime{} + 1000h;
const pskreporter::WallTime kWall = pskreporter::WallTime{} + std::chrono::seconds(1'700'000'000);

// Two characters are taken per byte without a further look, so spaces may stand only between whole
// pairs. A lone digit at the end is dropped.
Bytes hex(std::string_view s) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return b;
}

void append(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }

Spot spot(std::string call, std::uint32_t freq, std::uint32_t time, std::string locator = "JN45") {
    return Spot{std::move(call), std::move(locator), "FT8", freq, -10, time};
}

// The default instance 7 gives an offset of 7 s, so the first regular send is due at kT0 + 67 s. A
// tick before that sends only with the flush flag set.
Uploader make(const Receiver& rx, Station st = kStation, std::uint32_t instance = 7) {
    return Uploader(std::move(st), "127.0.0.1", rx.port(), 300s, instance, kT0);
}

TEST(PskPacket, FullDatagramByteForByte) {
    // IPFIX header: version 10, total length, time, sequence, domain. The length 0x00B4 is 180 =
    // 16 header + 44 and 60 for the two template sets + 32 receiver + 28 spot, so a change in one
    // part below also changes this number.
    Bytes want = hex("000A 00B4 01020304 00000005 A1B2C3D4");
    want.insert(want.end(), {0, 3, 0, 44, 0x99, 0x92, 0, 4, 0, 0});
    for (std::uint16_t id : {0x8002, 0x8004, 0x8008, 0x8009}) {
        // The high bit in each field id says that a four-byte enterprise number follows, and FFFF
        // marks a variable length.
        Bytes f = hex("0000 FFFF 0000768F");
        f[0] = static_cast<std::uint8_t>(id >> 8);
        f[1] = static_cast<std::uint8_t>(id);
        want.insert(want.end(), f.begin(), f.end());
    }
    // The first two zero bytes still belong to the set above: 4 + 6 + 4 fields of 8 bytes is 42,
    // padded to 44. The spot template then takes 4 + 4 + 6 x 8 + 4 = 60 bytes, its last field
    // being a standard one without an enterprise number.
    for (auto b : hex("0000 0002 003C 9993 0007 8001FFFF0000768F 800500040000768F 800600010000768F "
                      "800AFFFF0000768F 800B00010000768F 8003FFFF0000768F 0096 0004"))
        want.push_back(b);
    for (auto b : hex("9992 0020 06")) want.push_back(b);
    append(want, "Q1ABCD");
    want.push_back(4);
    append(want, "JN45");
    want.push_back(13);
    append(want, "KOV-QUP 0.1.0");
    // The first 00 is the length of the empty antenna text and the second pads the set from 31 to
    // 32 bytes. The spot set starts at 9993.
    for (auto b : hex("00 00 9993 001C 05")) want.push_back(b);
    append(want, "Q9XYZ");
    // 00D6C4F3 is 14,075,123 Hz and F4 is -12 as a signed byte.
    for (auto b : hex("00D6C4F3 F4 03")) want.push_back(b);
    append(want, "FT8");
    // The 00 after 01 is the length of the empty locator. Three zero bytes then pad the set from
    // 25 to 28.
    for (auto b : hex("01 00 5F5E1000 000000")) want.push_back(b);

    const Spot s{"Q9XYZ", "", "FT8", 14'075'123, -12, 0x5F5E1000};
    EXPECT_EQ(pskreporter::packet(kStation, std::span(&s, 1), true, 5, 0xA1B2C3D4, 0x01020304), want);
}

TEST(PskPacket, ReceiverOnlyAndFieldLimits) {
    // No templates, no spots: header and the receiver set of 31 bytes padded to 32.
    const Bytes bare = pskreporter::packet(kStation, {}, false, 0, 1, 2);
    ASSERT_EQ(bare.size(), 48u);
    EXPECT_EQ(be16(bare, 2), 48);
    // Offset 18 is the length field of the first set, right after the 16-byte header and the set
    // id.
    EXPECT_EQ(be16(bare, 18), 32);
    EXPECT_EQ(bare[47], 0);

    const std::string long_text(300, 'A');
    Station st = kStation;
    st.antenna = long_text;
    // Texts are cut at 254 bytes because a length byte of 255 announces a longer form in IPFIX.
    // SNR is clamped to a signed byte, so -200 becomes -128 and 200 becomes 127 and neither wraps
    // round.
    const std::vector<Spot> spots{{long_text, "", "FT8", 1, -200, 0}, {"Q2X", "JN45", "FT4", 2, 200, 0}};
    const Parsed p = parse(pskreporter::packet(st, spots, false, 0, 0, 0));
    EXPECT_EQ(p.receiver[3], long_text.substr(0, 254));
    ASSERT_EQ(p.spots.size(), 2u);
    EXPECT_EQ(p.spots[0].call, long_text.substr(0, 254));
    EXPECT_EQ(p.spots[0].snr, -128);
    EXPECT_EQ(p.spots[0].locator, "");
    EXPECT_EQ(p.spots[1].snr, 127);
    EXPECT_EQ(p.spots[1].mode, "FT4");
}

TEST(PskRepeat, SameCallAndMegahertzWithinHalfAnHour) {
    Receiver rx;
    Uploader up = make(rx);
    struct Case {
        Spot spot;
        std::size_t queued_after;
    };
    const std::uint32_t t = 1'700'000'000;
    // The order matters, as each case is judged against the entry left by those before it. The
    // table is keyed by call and whole megahertz: 14,074,000 and 14,076,000 both give 14. Only an
    // accepted spot renews the time, so after the one at t + 1800 the last case is 1799 s apart
    // and is dropped.
    const Case cases[] = {
        {spot("Q1AAA", 14'074'000, t), 1},
        {spot("Q1AAA", 14'076'000, t + 600), 1},    // same MHz, 10 min later
        {spot("Q1AAA", 14'074'500, t + 1799), 1},   // dropped spots do not refresh the table
        {spot("Q1AAA", 14'074'000, t - 50), 1},     // earlier than the stored time: 0 s apart
        {spot("Q1AAA", 14'074'000, t + 1800), 2},   // 30 min after the first
        {spot("Q1AAA", 7'074'000, t + 1800), 3},    // another MHz is another key
        {spot("", 14'074'000, t), 3},               // no call: dropped
        {spot("", 14'074'000, t + 1), 3},           // ... and left no entry behind
        {spot("Q1AAA", 14'074'000, t + 3599), 3},   // within 30 min of the refreshed entry
    };
    for (const auto& c : cases) {
        up.take(Cmd{Cmd::Spot{c.spot}});
        EXPECT_EQ(up.queued(), c.queued_after) << c.spot.call << " " << c.spot.freq << " " << c.spot.time;
    }
}

TEST(PskBatch, ThreeHundredSpotsInSevenDatagrams) {
    Receiver rx;
    Uploader up = make(rx, kStation, 0xBEEF);
    for (int i = 0; i < 300; ++i) up.take(Cmd{Cmd::Spot{spot(fmt::format("Q{:05}", i), 14'074'000, 100)}});
    EXPECT_TRUE(up.take(Cmd{Cmd::Flush{}}));
    const auto r = up.tick(true, kT0 + 1s, kWall);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sent, 300u);
    EXPECT_FALSE(r->error);
    EXPECT_EQ(up.queued(), 0u);

    const auto got = rx.all();
    // Each spot here takes 26 bytes. With templates, 16 + 104 + 32 + 1228 makes 1380 bytes for 47
    // spots; without them, 16 + 32 + 1332 makes 1380 for 51. One more spot would give 1404 in
    // either case. The 104 template bytes cost exactly four spots, and 3 x 47 + 3 x 51 + 6 = 300.
    const std::size_t counts[] = {47, 47, 47, 51, 51, 51, 6};
    ASSERT_EQ(got.size(), 7u);
    int next_call = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].sequence, i);
        EXPECT_EQ(got[i].domain, 0xBEEFu);
        EXPECT_EQ(got[i].templates, i < 3) << i;
        EXPECT_EQ(got[i].receiver, (std::vector<std::string>{"Q1ABCD", "JN45", "KOV-QUP 0.1.0", ""}));
        ASSERT_EQ(got[i].spots.size(), counts[i]) << i;
        // The counter runs on across datagrams, so a lost, repeated or reordered spot shows up
        // here.
        for (const auto& s : got[i].spots) EXPECT_EQ(s.call, fmt::format("Q{:05}", next_call++));
    }
}

TEST(PskBatch, OversizedSpotGoesAloneAndTheNextWaits) {
    Receiver rx;
    Uploader up = make(rx);
    // Cut to 254 characters, this spot would leave room for the next one. Two datagrams are
    // expected, so the space is reckoned from the full 1500 characters, and a spot over the limit
    // must still go out or it would block the queue.
    up.take(Cmd{Cmd::Spot{spot(std::string(1500, 'Q'), 14'074'000, 1)}});
    up.take(Cmd{Cmd::Spot{spot("Q1AAA", 14'074'000, 1)}});
    const auto r = up.tick(true, kT0, kWall);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sent, 2u);
    const auto got = rx.all();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].spots.size(), 1u);
    EXPECT_EQ(got[0].spots[0].call, std::string(254, 'Q'));
    ASSERT_EQ(got[1].spots.size(), 1u);
    EXPECT_EQ(got[1].spots[0].call, "Q1AAA");
}

TEST(PskTiming, FirstSendAfterSixtySecondsPlusOffsetThenEveryInterval) {
    Receiver rx;
    Uploader up = make(rx, kStation, 47);  // offset 17 s
    ASSERT_EQ(up.offset(), 17s);
    EXPECT_EQ(up.next_send(), kT0 + 77s);
    up.take(Cmd{Cmd::Spot{spot("Q1AAA", 14'074'000, 1)}});
    EXPECT_FALSE(up.tick(false, kT0 + 76s, kWall));
    EXPECT_TRUE(up.tick(false, kT0 + 77s, kWall));
    // The next send is counted from this one: interval 300 s plus the offset 17 s, which gives kT0
    // + 394 s.
    EXPECT_EQ(up.next_send(), kT0 + 77s + 317s);

    // The send time passes with nothing queued: it stays, and the next spot goes at once.
    EXPECT_FALSE(up.tick(false, kT0 + 500s, kWall));
    EXPECT_EQ(up.next_send(), kT0 + 394s);
    up.take(Cmd{Cmd::Spot{spot("Q1BBB", 14'074'000, 1)}});
    EXPECT_TRUE(up.tick(false, kT0 + 500s, kWall));
    // Counted from the actual send at 500 s, not from the missed 394 s: 500 + 317 = 817.
    EXPECT_EQ(up.next_send(), kT0 + 817s);
    EXPECT_EQ(rx.all().size(), 2u);

    // A Flush on an empty queue is forgotten.
    EXPECT_FALSE(up.tick(true, kT0 + 501s, kWall));
}

TEST(PskTiming, TemplatesInFirstThreeDatagramsThenHourly) {
    Receiver rx;
    Uploader up = make(rx);
    // After the first three datagrams, templates return once more than 3600 s have passed. The
    // first wait runs from kT0 and the early datagrams do not restart it, so 3600 s is too soon
    // and 3601 s is enough. The next wait runs from 3601 s, which makes 7201 s exactly an hour and
    // 7202 s the first that qualifies.
    const std::pair<std::chrono::seconds, bool> passes[] = {
        {1s, true}, {2s, true}, {3s, true}, {4s, false}, {3600s, false},
        {3601s, true}, {3602s, false}, {7201s, false}, {7202s, true},
    };
    int n = 0;
    for (const auto& [at, templates] : passes) {
        up.take(Cmd{Cmd::Spot{spot(fmt::format("Q{}AA", n++), 14'074'000, 1)}});
        ASSERT_TRUE(up.tick(true, kT0 + at, kWall));
        auto got = rx.all();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].templates, templates) << at.count();
    }
}

TEST(PskSend, NoCallHoldsSpotsUntilAStationBringsOne) {
    Receiver rx;
    Uploader up = make(rx, Station{"", "JN45", "KOV-QUP 0.1.0", ""});
    up.take(Cmd{Cmd::Spot{spot("Q1AAA", 14'074'000, 1)}});
    EXPECT_FALSE(up.tick(true, kT0 + 100s, kWall));
    EXPECT_EQ(up.queued(), 1u);
    up.take(Cmd{Cmd::Station{Station{"Q7NEW", "JO22", "KOV-QUP 0.1.0", "dipolo"}}});
    // No flush is needed: the send time of 67 s passed while the call was missing.
    ASSERT_TRUE(up.tick(false, kT0 + 100s, kWall));
    const auto got = rx.all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].receiver, (std::vector<std::string>{"Q7NEW", "JO22", "KOV-QUP 0.1.0", "dipolo"}));
}

TEST(PskSend, UnreachableCollectorKeepsSpotsAndSendErrorDropsThem) {
    // An IPv6-only collector cannot be reached from the IPv4 socket.
    Uploader up(kStation, "::1", 4739, 300s, 0, kT0);
    up.take(Cmd{Cmd::Spot{spot("Q1AAA", 14'074'000, 1)}});
    auto r = up.tick(true, kT0, kWall);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "::1 non raggiungibile (rete?)");
    EXPECT_FALSE(r->attempted);
    EXPECT_EQ(r->sent, 0u);
    EXPECT_EQ(up.queued(), 1u);
    // The failed pass still uses up its turn, so the next try comes a full interval later (the
    // offset is 0 here) and not on the next tick.
    EXPECT_EQ(up.next_send(), kT0 + 300s);

    // Port 0 cannot be sent to: the datagram's spots are lost, the pass stops.
    Uploader bad(kStation, "127.0.0.1", 0, 300s, 0, kT0);
    for (int i = 0; i < 60; ++i) bad.take(Cmd{Cmd::Spot{spot(fmt::format("Q{:05}", i), 14'074'000, 1)}});
    r = bad.tick(true, kT0, kWall);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->error && !r->error->empty());
    EXPECT_TRUE(r->attempted);
    EXPECT_EQ(r->sent, 0u);
    // The first datagram took 47 spots with it. The other 13 stay queued because no second
    // datagram is tried after the error.
    EXPECT_EQ(bad.queued(), 60u - 47u);
}

// The worker thread with an injected clock, end to end.
TEST(PskReporter, ThreadSendsOnScheduleAndFlushesOnRelease) {
    Receiver rx;
    // Read by the worker and set by the test, hence atomic. The clock lambda shares ownership, so
    // the value lives as long as the worker may ask for it.
    auto mono_s = std::make_shared<std::atomic<int>>(0);
    pskreporter::Options opts;
    opts.host = "127.0.0.1";
    opts.port = rx.port();
    opts.mono_now = [mono_s] { return kT0 + std::chrono::seconds(mono_s->load()); };
    opts.wall_now = [] { return kWall; };
    // Made from the same wall time and process id as the worker's own number, which lets the test
    // foresee the offset and the domain.
    const std::uint32_t instance = pskreporter::instance_number(kWall, static_cast<std::uint32_t>(::getpid()));
    const int offset = static_cast<int>(instance % 30);

    // The clock may only be moved once the worker has queued the spots, or a send could start with
    // part of them. Reading the snapshot again after the wait makes a time-out show the real
    // count.
    auto wait_pending = [](const pskreporter::Reporter& r, std::uint64_t n) {
        testsupport::eventually([&] { return r.snapshot().pending == n; });
        return r.snapshot().pending;
    };
    {
        auto rep = pskreporter::Reporter::start(kStation, opts);
        rep.send(Cmd{Cmd::Spot{spot("Q1AAA", 14'074'000, 1)}});
        rep.send(Cmd{Cmd::Spot{spot("Q1BBB", 14'074'000, 1)}});
        EXPECT_EQ(wait_pending(rep, 2), 2u);
        *mono_s = 59 + offset;
        // One second before the due time, so real time passing must not cause a send.
        EXPECT_FALSE(rx.next(800ms));
        *mono_s = 60 + offset;
        auto first = rx.next(30s);
        ASSERT_TRUE(first);
        const Parsed p = parse(*first);
        EXPECT_EQ(p.spots.size(), 2u);
        EXPECT_TRUE(p.templates);
        EXPECT_EQ(p.sequence, 0u);
        EXPECT_EQ(p.domain, instance);
        EXPECT_EQ(be32(*first, 4), pskreporter::unix_seconds(kWall));
        // The datagram can arrive before the worker has updated its counters, so wait for them
        // first.
        testsupport::eventually([&] { return rep.snapshot().sent == 2; });
        const auto st = rep.snapshot();
        EXPECT_EQ(st.sent, 2u);
        EXPECT_EQ(st.pending, 0u);
        EXPECT_FALSE(st.error);
        EXPECT_EQ(st.last, kWall);

        rep.send(Cmd{Cmd::Spot{spot("Q1CCC", 14'074'000, 1)}});
        EXPECT_EQ(wait_pending(rep, 1), 1u);
        *mono_s = 60 + offset + 299 + offset;
        // With an offset of 5, the first send was at 65 s and the second is due at 65 + 305 = 370
        // s, so 369 s must stay quiet.
        EXPECT_FALSE(rx.next(800ms));
        *mono_s = 60 + offset + 300 + offset;
        auto second = rx.next(30s);
        ASSERT_TRUE(second);
        EXPECT_EQ(parse(*second).sequence, 1u);

        rep.send(Cmd{Cmd::Spot{spot("Q1DDD", 14'074'000, 1)}});
        EXPECT_EQ(wait_pending(rep, 1), 1u);
    }  // released: Flush, then the queue closes
    // The test clock has not moved since the second send, so only the release can have caused this
    // datagram.
    auto last = rx.next(30s);
    ASSERT_TRUE(last);
    const Parsed p = parse(*last);
    ASSERT_EQ(p.spots.size(), 1u);
    EXPECT_EQ(p.spots[0].call, "Q1DDD");
    EXPECT_EQ(p.sequence, 2u);
}

TEST(PskReporter, MoveAssignmentReleasesTheOldWorker) {
    Receiver rx;
    pskreporter::Options opts;
    opts.host = "127.0.0.1";
    opts.port = rx.port();
    auto a = pskreporter::Reporter::start(kStation, opts);
    auto b = std::move(a);
    a = pskreporter::Reporter::start(kStation, opts);  // the moved-from handle takes a new worker
    // Both workers run on the real clock with a first send at least 60 s away, so a datagram
    // within 30 s can only come from a release or a flush.
    a.send(Cmd{Cmd::Spot{spot("Q1AAA", 14'074'000, 1)}});
    b.send(Cmd{Cmd::Spot{spot("Q1BBB", 14'074'000, 1)}});
    a = std::move(b);  // releases the first worker: its one spot goes out at once
    auto got = rx.next(30s);
    ASSERT_TRUE(got);
    EXPECT_EQ(parse(*got).spots.at(0).call, "Q1AAA");
    // `a` now holds the worker that was in `b`. Its answer shows that the move kept it running
    // with its spot still queued.
    a.send(Cmd{Cmd::Flush{}});
    EXPECT_TRUE(rx.next(30s));  // the second worker flushes Q1BBB
}

TEST(PskReporter, UnreachableCollectorOnlySetsTheError) {
    pskreporter::Options opts;
    opts.host = "::1";
    auto rep = pskreporter::Reporter::start(kStation, opts);
    rep.send(Cmd{Cmd::Spot{spot("Q1AAA", 14'074'000, 1)}});
    // Without the flush the worker would not try to send for the first minute.
    rep.send(Cmd{Cmd::Flush{}});
    testsupport::eventually([&] { return rep.snapshot().error.has_value(); });
    const auto st = rep.snapshot();
    EXPECT_EQ(st.error, "::1 non raggiungibile (rete?)");
    // No datagram left, so there is no last send time, and the spot stays pending for a later try.
    EXPECT_FALSE(st.last);
    EXPECT_EQ(st.sent, 0u);
    EXPECT_EQ(st.pending, 1u);
}

}  // namespace
