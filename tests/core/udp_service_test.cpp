// The station's WSJT-X UDP service: the Status it reports and when, the
// Heartbeat pace, every request kind sent byte by byte from a fake client,
// requests dropped while accepting is off, the Replay answered to the real
// udp_daemon, and the Close when the station goes.
#include "core/wsjtx.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "fakes/udp_peer.h"
#include "platform/proc.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Wire;
using testsupport::wire_type;

// Checks the UDP service from the inside out: first the wsjtx rules on plain values, then the
// Status a KovApp builds, then a live link to a fake client, and last the real udp_daemon as a
// child process. Time is a double that the station reads through a lambda, so a test moves the
// clock by assigning to it. In the linked tests a request goes as a datagram from the client to
// the station's socket, and takes effect only when udp_service() or a whole update() runs; the
// tests then look at the station's fields or at the datagrams the client got back.
constexpr double kT0 = 1735734600;  // 2025-01-01 12:30:00 UTC, the start of an even FT8 period
// WSJT-X message numbers for what a station sends. Requests are written below with their bare
// number: 3 Clear, 4 Reply, 7 Replay, 8 Halt Tx, 9 Free Text, 11 Location, 13 Highlight, 15
// Configure.
constexpr std::uint32_t kHeartbeat = 0, kStatus = 1, kDecode = 2, kClose = 6;

// The time text is 123000 whatever the period, so a test can tell a time derived from the period
// from one copied out of the text. The snr of -7 and dt of 0.2 come back in the bytes the Replay
// test expects.
Decode dec(std::string text, float freq, std::int64_t period = 0, bool own = false) {
    Decode d;
    d.time = "123000";
    d.text = std::move(text);
    d.period = period;
    d.snr = -7;
    d.dt = 0.2f;
    d.freq = freq;
    d.is_tx = own;
    return d;
}

TEST(WsjtxRules, TransmittingWindowOfTheStatus) {
    struct Case { bool tune, own; double elapsed; bool ft4, want; };
    // The reported window closes at 13.14 s in FT8 and 5.54 s in FT4, 0.2 s before the PTT wish of
    // txrules ends. Tuning counts as transmitting at any time.
    const Case cases[] = {
        {false, true, 13.13, false, true},  {false, true, 13.14, false, false},
        {false, true, 5.53, true, true},    {false, true, 5.54, true, false},
        {false, false, 1.0, false, false},  {true, false, 14.9, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wsjtx::transmitting(c.tune, c.own, c.elapsed, c.ft4), c.want)
            << c.tune << c.own << " " << c.elapsed << " ft4=" << c.ft4;
}

TEST(WsjtxRules, RequestValues) {
    // Locators: trimmed and upper-cased, at least four characters, a real square.
    EXPECT_EQ(wsjtx::location(" jn45 "), "JN45");
    EXPECT_EQ(wsjtx::location("jn45ab"), "JN45AB");
    EXPECT_EQ(wsjtx::location("JN4"), std::nullopt);
    // Four characters in the right form, but the first pair of a locator runs only from A to R.
    EXPECT_EQ(wsjtx::location("ZZ99"), std::nullopt);
    // Modes: exact upper case after trimming.
    EXPECT_EQ(wsjtx::mode_ft4("FT8 "), false);
    EXPECT_EQ(wsjtx::mode_ft4("FT4"), true);
    EXPECT_EQ(wsjtx::mode_ft4("ft4"), std::nullopt);
    EXPECT_EQ(wsjtx::mode_ft4("JT65"), std::nullopt);
    // Window 0 clears the activity list, 1 the RX list, 2 both; an unknown number such as 3 clears
    // neither.
    for (unsigned w = 0; w < 4; ++w) {
        const auto c = wsjtx::clearing(static_cast<std::uint8_t>(w));
        EXPECT_EQ(c.activity, w == 0 || w == 2) << w;
        EXPECT_EQ(c.rx, w == 1 || w == 2) << w;
    }
}

TEST(WsjtxRules, ReplyFindsTheNewestListedRowElseMakesOne) {
    // The separator takes up an index too, so the newer Q2AAA row is number 2.
    std::vector<ActRow> rows = {ActRow{dec("CQ Q2AAA JN45", 1200, 1)}, ActRow{ActRow::Separator{"12:30"}},
                                ActRow{dec("CQ Q2AAA JN45", 1501, 2)}, ActRow{dec("CQ Q2BBB JN45", 800, 2)}};
    // The newer row with the same text is 301 Hz away, so the search has to go on to the older
    // one.
    EXPECT_EQ(wsjtx::reply_row(rows, "CQ Q2AAA JN45", 1200), 0u);
    EXPECT_EQ(wsjtx::reply_row(rows, "CQ Q2AAA JN45", 1502), 2u);  // 1 Hz: the newer row
    EXPECT_EQ(wsjtx::reply_row(rows, "CQ Q2AAA JN45", 1499), std::nullopt) << "2 Hz away is unlisted";
    EXPECT_EQ(wsjtx::reply_row(rows, "CQ Q2AAA  JN45", 1501), std::nullopt) << "texts compare exactly";

    // 12:30:14.950 of the day of `now`: the decode belongs to the period
    // that starts 50 ms later, as a decode listed a little early does.
    const udp::Request::Reply r{45014950, -12, 0.35, 1234, "~", "Q1KOV Q2CCC JN45"};
    // `now` is an hour after the decode and supplies only the day; the time within it comes from
    // the request's milliseconds since midnight.
    const Decode d = wsjtx::reply_decode(r, kT0 + 3600, 15);
    EXPECT_EQ(d.time, "123014");
    // Plain division of 12:30:14.950 would give the period that began at 12:30:00. Only the period
    // is moved forward; the time text above keeps its cut-off second, 14.
    EXPECT_EQ(d.period, static_cast<std::int64_t>((kT0 + 15) / 15));
    EXPECT_EQ(d.snr, -12);
    EXPECT_FLOAT_EQ(d.dt, 0.35f);
    EXPECT_EQ(d.freq, 1234.0f);
    EXPECT_EQ(d.text, r.message);
    EXPECT_FALSE(d.is_tx);
    // In periods of 7.5 s the same instant is again 50 ms short of a boundary, the one at
    // 12:30:15, and goes to the period that starts there.
    EXPECT_EQ(wsjtx::reply_decode(r, kT0, 7.5).period, static_cast<std::int64_t>((kT0 + 15) / 7.5));
}

// 250 decode rows with separators, 10 own rows among the newest 100.
std::vector<ActRow> busy_band() {
    std::vector<ActRow> rows;
    for (int i = 0; i < 250; ++i) {
        // Ten separators in all, so the list has 260 entries; a count of the newest hundred that
        // included them would start too late.
        if (i % 25 == 0) rows.push_back(ActRow{ActRow::Separator{fmt::format("sep {}", i)}});
        // Own rows are 153, 163 and so on up to 243.
        const bool own = i >= 150 && i % 10 == 3;
        // The frequency rises by 1 Hz with each row, which lets a test check the order by
        // frequency alone.
        rows.push_back(ActRow{dec(fmt::format("CQ Q{}A{:03} JN45", i % 10, i), 300.0f + i, 1000 + i / 25, own)});
    }
    return rows;
}

TEST(WsjtxRules, ReplayTakesTheNewestHundredLessOwnRows) {
    const auto rows = busy_band();
    const auto sent = wsjtx::replay_rows(rows);
    // The hundred newest decodes are rows 150 to 249. The ten own rows are taken out after that
    // count and no older rows fill their places, which leaves 90, oldest first.
    ASSERT_EQ(sent.size(), 90u);
    EXPECT_EQ(sent.front()->text, "CQ Q0A150 JN45");
    EXPECT_EQ(sent.back()->text, "CQ Q9A249 JN45");
    EXPECT_TRUE(std::ranges::none_of(sent, [](const Decode* d) { return d->is_tx; }));
    EXPECT_TRUE(std::ranges::is_sorted(sent, {}, [](const Decode* d) { return d->freq; }));
}

TEST(UdpStatusOfStation, ReportsWhatIsOnTheAir) {
    double t = kT0 + 13.0;
    // The lambda holds t by reference, so each later assignment to t is the station's new time.
    KovApp app([&] { return t; });
    app.ft4 = false;
    app.period = app.period_of(t);
    app.dx_call = "q2abc ";  // as it stands, not trimmed
    app.rpt_sent = 0;
    app.fh_mode = FhMode::Hound;
    app.set_freqs(1499.9f, 1200.7f);
    app.tx_text = "Q2ABC Q1KOV +00";
    // Only a slot equal to the current period makes this an own transmission; both must be set for
    // the Status to report it.
    app.tx_slot = app.period;
    udp::UdpStatus s = app.udp_status(t);
    EXPECT_TRUE(s.transmitting);
    EXPECT_EQ(s.tx_msg, "Q2ABC Q1KOV +00");
    EXPECT_EQ(s.report, "+00");
    EXPECT_EQ(s.dx_call, "q2abc ");
    // Fractions are cut, not rounded: 1499.9 is reported as 1499.
    EXPECT_EQ(s.rx_df, 1499u);
    EXPECT_EQ(s.tx_df, 1200u);
    EXPECT_EQ(s.special, 7);
    EXPECT_EQ(s.period, 15u);
    EXPECT_EQ(s.dial, 14074000u);
    t = kT0 + 13.2;  // keyed still, but no longer reported as transmitting
    s = app.udp_status(t);
    EXPECT_FALSE(s.transmitting);
    // Once the window has closed, the Status shows the message selected for sending instead of the
    // one on the air.
    EXPECT_EQ(s.tx_msg, app.tx_msgs[app.tx_index]);
    app.rpt_sent = -45;
    app.ft4 = true;
    // Reports are held at -30 from below, so -45 does not reach the client.
    EXPECT_EQ(app.udp_status(t).report, "-30");
    // The field holds whole seconds, so FT4's 7.5 is sent as 8.
    EXPECT_EQ(app.udp_status(t).period, 8u);
    EXPECT_EQ(app.udp_status(t).mode, "FT4");
}

// A station linked to a fake client on 127.0.0.1, driven by a scripted clock.
class UdpService : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the station goes first, while the clock it reads and
    // the client it sends its Close to still exist.
    double t = kT0 + 1;
    testsupport::FakeUdpServer client = testsupport::FakeUdpServer::start();
    // Optional so that a test can end the station early with reset() and watch what it sends.
    std::optional<KovApp> app{std::in_place, [this] { return t; }};
    int marks = 0;

    void SetUp() override {
        app->udp_config = client.config();
        app->udp_apply();
        ASSERT_TRUE(app->udp);
        // This takes the opening Heartbeat off the queue, so tests that count Heartbeats must add
        // it themselves.
        ASSERT_EQ(wire_type(client.next()), kHeartbeat);  // the client learns the link's port
    }
    // Sends the datagrams, then a Highlight marker, and serves until the
    // marker has been acted on: everything before it has been read too.
    void serve(std::initializer_list<std::string> datagrams) {
        for (const std::string& d : datagrams) client.reply(d);
        // A fresh number each time keeps one call's marker from satisfying the next. It is in
        // capitals because Highlight stores its key in upper case.
        const std::string mark = fmt::format("MARK{}", ++marks);
        // The first colour must be a valid one: a Highlight with no colours removes its entry, and
        // the wait below would never end well.
        client.reply(Wire::header(13).text(mark).color(1, 1, 2, 3).color(0, 0, 0, 0).b);
        ASSERT_TRUE(testsupport::eventually([&] {
            app->udp_service(t);
            return app->highlight.contains(mark);
        }));
        // The marker is removed again so that tests see only the highlights they asked for.
        app->highlight.erase(mark);
    }
};

TEST_F(UdpService, QuietMinuteHasFourHeartbeatsAndFourStatuses) {
    // Starts with the Heartbeat that SetUp already consumed.
    std::vector<double> beats = {t}, statuses;
    for (int i = 0; i < 60 * 30; ++i) {  // one minute at 30 frames a second
        t = kT0 + 1 + i / 30.0;
        app->update();
        // Emptied in each frame, so that a datagram is stamped with the time of the frame that
        // sent it.
        for (const std::string& d : client.drain()) {
            if (wire_type(d) == kHeartbeat) beats.push_back(t);
            if (wire_type(d) == kStatus) statuses.push_back(t);
        }
    }
    // The next one is due when more than 15 s have passed, so at 30 frames a second the step is
    // about 15.03 s: seconds 1, 16, 31 and 46, with the fifth just beyond the minute.
    ASSERT_EQ(beats.size(), 4u);
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(statuses[0], kT0 + 1) << "the first frame after opening sends a Status";
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_GT(beats[i] - beats[i - 1], 15.0);
        EXPECT_LT(beats[i] - beats[i - 1], 15.1);
        EXPECT_GT(statuses[i] - statuses[i - 1], 15.0);
        EXPECT_LT(statuses[i] - statuses[i - 1], 15.1);
    }

    // Dragging the RX frequency: a Status in each frame whose whole-Hz value changed.
    std::vector<float> drag = {1500.2f, 1500.9f, 1501.0f, 1502.5f, 1502.7f, 1503.0f};
    std::vector<int> sent;
    for (float f : drag) {
        t += 1 / 30.0;
        app->set_freqs(f, app->tx_freq());
        app->udp_service(t);
        int n = 0;
        for (const std::string& d : client.drain()) n += wire_type(d) == kStatus;
        sent.push_back(n);
    }
    // 1500.2 and 1500.9 are both 1500, which was reported already; 1501.0 and 1502.5 are new,
    // 1502.7 is still 1502, and 1503.0 is new again.
    EXPECT_EQ(sent, (std::vector<int>{0, 0, 1, 1, 0, 1}));
}

TEST_F(UdpService, ReleasingTheStationSendsClose) {
    // No frame has been served since SetUp, so the Close is the next datagram the client can find.
    app.reset();
    EXPECT_EQ(wire_type(client.next()), kClose);
}

TEST_F(UdpService, ReplyBecomesTheDoubleClickOfTheListedRowOrOfItsOwnValues) {
    app->act_rows = {ActRow{dec("CQ Q2AAA JN45", 1500.5f, 7)}, ActRow{ActRow::Separator{"x"}}};
    // The snr of -3 differs from the -7 of dec(), which shows whether a result came from the
    // listed row or from the request.
    const Wire head = Wire::header(4).u32(45000000).i32(-3).f64(0.1);
    // The head is copied because both Replies of this test build on it. 1501 is within 1 Hz of the
    // row's 1500.5.
    serve({Wire(head).u32(1501).text("~").text("CQ Q2AAA JN45").u8(0).u8(0).b});
    ASSERT_TRUE(app->dbl_click);
    EXPECT_EQ(*app->dbl_click, dec("CQ Q2AAA JN45", 1500.5f, 7)) << "the listed row, with its own values";

    // The list was cleared meanwhile: the Reply's own values answer the
    // station. The click still waiting is acted on first, not lost.
    app->act_rows.clear();
    // Switched off so that only acting on the first click can turn it on again.
    app->tx_enabled = false;
    serve({Wire(head).u32(1503).text("~").text("CQ Q2AAA JN45").u8(0).u8(0).b});
    EXPECT_TRUE(app->tx_enabled) << "the earlier Reply called the station";
    ASSERT_TRUE(app->dbl_click);
    const Decode& made = app->dbl_click->decode();
    EXPECT_EQ(made.freq, 1503.0f);
    EXPECT_EQ(made.snr, -3);
    EXPECT_EQ(made.time, "123000");
    EXPECT_EQ(made.period, static_cast<std::int64_t>(kT0 / 15));
}

TEST_F(UdpService, HaltFreeTextLocationHighlightClear) {
    app->tx_enabled = true;
    app->tx_slot = app->period;
    // The byte 1 asks to stop automatic sending only; without the byte, as in the next Halt, it
    // counts as 0 and the running slot and the tuning stop as well.
    serve({Wire::header(8).u8(1).b});
    EXPECT_FALSE(app->tx_enabled);
    EXPECT_EQ(app->tx_slot, app->period) << "auto only: the running transmission ends normally";
    EXPECT_EQ(app->current_toast->text, "TX fermata da un altro programma");
    EXPECT_EQ(app->current_toast->color, theme::AMBER);
    app->tune = true;
    serve({Wire::header(8).b});
    EXPECT_FALSE(app->tx_slot);
    EXPECT_FALSE(app->tune);

    serve({Wire::header(9).text(" cq dx q1kov ").u8(0).b});
    EXPECT_EQ(app->tx_msgs[4], "CQ DX Q1KOV");
    EXPECT_FALSE(app->tx_enabled) << "without send only Tx5 changes";
    // Blank text leaves Tx5 as it is, but the send flag still selects it, index 4 counted from 0,
    // and enables TX.
    serve({Wire::header(9).text("  ").u8(1).b});
    EXPECT_EQ(app->tx_msgs[4], "CQ DX Q1KOV");
    EXPECT_EQ(app->tx_index, 4u);
    EXPECT_TRUE(app->tx_enabled);

    // The valid locator goes first: if either of the bad ones were taken, it would overwrite JO22.
    serve({Wire::header(11).text("jo22").b, Wire::header(11).text("JN4").b, Wire::header(11).text("ZZ99").b});
    EXPECT_EQ(app->my_grid, "JO22");
    EXPECT_EQ(app->tx_msgs[5], "CQ Q1KOV JO22") << "messages rebuilt";

    // Each colour begins with a flag that says whether it is valid; the second has 0 and arrives
    // as nullopt.
    serve({Wire::header(13).text(" q2abc ").color(1, 255, 0, 16).color(0, 0, 0, 0).b});
    using Colours = std::pair<std::optional<udp::Rgb>, std::optional<udp::Rgb>>;
    EXPECT_EQ(app->highlight["Q2ABC"], (Colours{udp::Rgb{255, 0, 16}, std::nullopt}));
    serve({Wire::header(13).text("Q2ABC").color(0, 0, 0, 0).color(0, 0, 0, 0).b});
    EXPECT_FALSE(app->highlight.contains("Q2ABC")) << "no colours: the highlight is removed";

    const std::vector<ActRow> act = {ActRow{dec("CQ Q2AAA JN45", 1500)}};
    app->act_rows = act;
    app->rx_rows = {dec("CQ Q2AAA JN45", 1500)};
    // Window 3 is unknown and must leave both lists alone.
    serve({Wire::header(3).u8(3).b});
    EXPECT_EQ(app->act_rows.size(), 1u);
    EXPECT_EQ(app->rx_rows.size(), 1u);
    serve({Wire::header(3).u8(1).b});
    EXPECT_EQ(app->act_rows, act);
    EXPECT_TRUE(app->rx_rows.empty());
    app->rx_rows = {dec("CQ Q2AAA JN45", 1500)};
    serve({Wire::header(3).b});  // no window number: both
    EXPECT_TRUE(app->act_rows.empty() && app->rx_rows.empty());
}

// Builds a Configure with only the fields these tests vary. In this message 0xFFFFFFFF stands for
// "no change" in a number, and an empty mode or call leaves that setting as it is.
Wire configure(std::string_view mode, std::uint32_t rx_df, std::string_view call, std::string_view grid, bool gen) {
    return Wire::header(15).text(mode).u32(0xFFFFFFFF).text("").u8(0).u32(0xFFFFFFFF).u32(rx_df).text(call)
        .text(grid).u8(gen ? 1 : 0);
}

TEST_F(UdpService, ConfigureModePartnerOffsetAndMessages) {
    // Puts the station in FT4 first, so that the request for FT8 is a real change.
    app->change_band_or_mode(app->band, true);
    app->rst_rcvd = "-05";
    app->tx_index = 5;
    serve({configure("FT8 ", 5000, " q2abc ", " fn42 ", true).b});
    EXPECT_FALSE(app->ft4);
    EXPECT_EQ(app->dx_call, "Q2ABC");
    EXPECT_EQ(app->dx_grid, "FN42");
    EXPECT_EQ(app->qso_start, t);
    EXPECT_TRUE(app->rst_rcvd.empty());
    // 5000 Hz is past the usable range and is held at its upper end.
    EXPECT_EQ(app->rx_freq(), 2950.0f);
    EXPECT_EQ(app->tx_index, 0u);
    EXPECT_EQ(app->tx_msgs[0], "Q2ABC Q1KOV JN35");

    const double started = t;
    // Moves the clock so that a QSO wrongly started again would show a different start time.
    t += 20;
    app->rst_rcvd = "-09";
    const std::size_t rows = app->act_rows.size();
    // The second request names no partner, so its JO22 is not taken either and the locator stays
    // empty from the first.
    serve({configure("FT8 ", 5000, " q2abc ", "", false).b, configure("ft4", 0xFFFFFFFF, "", "JO22", false).b});
    EXPECT_EQ(app->qso_start, started) << "the same partner is no new QSO";
    EXPECT_EQ(app->rst_rcvd, "-09");
    EXPECT_EQ(app->dx_grid, "") << "the partner's locator follows the request";
    EXPECT_FALSE(app->ft4) << "lower-case mode is ignored";
    EXPECT_EQ(app->act_rows.size(), rows) << "no second mode change";
    EXPECT_EQ(app->rx_freq(), 2950.0f);
}

TEST_F(UdpService, AcceptingOffDropsEveryRequestForGood) {
    // The link still hands requests over; the service must drop them itself.
    app->udp_config.accept = false;
    app->act_rows = {ActRow{dec("CQ Q2AAA JN45", 1500)}};
    // A tuple of copies, compared with the same fields at the end.
    const auto before = std::make_tuple(app->tx_enabled, app->tx_index, app->tx_msgs, app->ft4, app->dx_call,
                                        app->rx_freq(), app->my_grid);
    client.reply(Wire::header(9).text("CQ TEST").u8(1).b);
    client.reply(Wire::header(4).u32(0).i32(0).f64(0).u32(1500).text("~").text("CQ Q2AAA JN45").u8(0).u8(0).b);
    client.reply(configure("FT4", 900, "Q2XYZ", "FN42", true).b);
    client.reply(Wire::header(11).text("JO22").b);
    for (int i = 0; i < 5; ++i) app->udp_service(t);

    // Must come before serve(), whose marker is itself a request and would be dropped while
    // accepting is off.
    app->udp_config.accept = true;  // requests read while off never act later
    serve({});
    EXPECT_FALSE(app->dbl_click);
    EXPECT_EQ(before, std::make_tuple(app->tx_enabled, app->tx_index, app->tx_msgs, app->ft4, app->dx_call,
                                      app->rx_freq(), app->my_grid));
}

TEST_F(UdpService, ReplayAnswersWithOldDecodes) {
    // One plain decode, one own row that must not be sent, and one with a negative frequency and
    // period for the limits of the wire format.
    app->act_rows = {ActRow{dec("CQ Q2AAA JN45", 1234.9f, static_cast<std::int64_t>(kT0 / 15))},
                     ActRow{dec("Q2AAA Q1KOV -07", 1500, 1, true)}, ActRow{dec("CQ Q2BBB JN45", -3, -1)}};
    client.drain();
    client.reply(Wire::header(7).b);
    std::vector<std::string> decodes;
    ASSERT_TRUE(testsupport::eventually([&] {
        app->udp_service(t);
        for (std::string& d : client.drain())
            if (wire_type(d) == kDecode) decodes.push_back(std::move(d));
        return decodes.size() >= 2;
    }));
    // The time is worked out from the period: 45000000 ms is 12:30:00. The dt is a float widened
    // to double, so its bytes are those of 0.2f and not of 0.2.
    EXPECT_EQ(decodes[0], Wire::header(2).u8(0).u32(45000000).i32(-7).f64(static_cast<double>(0.2f)).u32(1234)
                              .text("~").text("CQ Q2AAA JN45").u8(0).u8(0).b);
    // Period -1 ends the day before 1970: 23:59:45 counted back from midnight.
    EXPECT_EQ(decodes[1], Wire::header(2).u8(0).u32(86385000).i32(-7).f64(static_cast<double>(0.2f)).u32(0)
                              .text("~").text("CQ Q2BBB JN45").u8(0).u8(0).b);
    EXPECT_EQ(decodes.size(), 2u);
}

// The reference server asks every new station for a Replay: the answer
// holds the newest decode rows but the station's own, as old decodes.
TEST(UdpServiceDaemon, ReplayAnsweredToUdpDaemon) {
    KOV_REQUIRE_PEER(daemon, "udp_daemon");
    const unsigned short port = testsupport::free_port(true);
    auto child = proc::Child::spawn({daemon.string(), "-p", std::to_string(port)});
    ASSERT_TRUE(child.has_value()) << child.error();

    double t = kT0;
    KovApp app([&] { return t; });
    // Filled before the first Heartbeat goes out, since that is what prompts the server to ask.
    app.act_rows = busy_band();
    app.udp_config.port = port;
    app.udp_apply();
    ASSERT_TRUE(app.udp);
    const std::string last = "Decoded CQ Q9A249 JN45";
    std::string out;
    // Each round waits up to 100 ms for a line, so the loop gives up after about a minute.
    for (int i = 0; i < 600 && out.find(last) == std::string::npos; ++i) {
        t += 16;  // a Heartbeat every frame until the server has seen one
        app.udp_service(t);
        auto line = child->read_line(100ms);
        // Two levels: the read itself may fail, or it may succeed with no line yet.
        if (line && *line) out += **line + "\n";
    }
    ASSERT_NE(out.find(last), std::string::npos) << "udp_daemon got no Replay answer:\n" << out;
    // Closing the link makes the server report the removal; reading up to that line collects all
    // the decodes before they are counted.
    app.udp.reset();
    out += testsupport::read_until(*child, "Removed WSJT-X instance");

    std::size_t decoded = 0;
    for (std::size_t at = out.find("Decoded "); at != std::string::npos; at = out.find("Decoded ", at + 1)) ++decoded;
    EXPECT_EQ(decoded, 90u) << out;
    // Row 153 is the first own row of the newest hundred, and 149 below is the last row before
    // that hundred.
    EXPECT_EQ(out.find("CQ Q3A153 JN45"), std::string::npos) << "own rows are never sent";
    EXPECT_EQ(out.find("CQ Q9A149 JN45"), std::string::npos) << "only the newest 100 rows";
    const std::string err = child->take_error_output();
    // The server prints the flag of each decode; those from a Replay must be marked as old, so
    // that a client does not take them for fresh ones.
    EXPECT_NE(err.find("new: false"), std::string::npos) << err;
    EXPECT_EQ(err.find("new: true"), std::string::npos) << err;
}

}  // namespace
