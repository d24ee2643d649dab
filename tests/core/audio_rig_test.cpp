// The receive source, the transmit output, the simulated band's audio and
// history, the rig connection and band and mode changes: the rules as tables,
// the methods against a real sound card (a private null sink), a real
// rigctld, a scripted rigctld and a plain UDP receiver on 127.0.0.1.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/audio_rig.h"
#include "core/format.h"
#include "fakes/rigctld_peers.h"
#include "fakes/sound.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/sock.h"

namespace {

using namespace std::chrono_literals;
using testsupport::EnvVar;
using testsupport::eventually;

// Non-finite values go through the rule tables as clock times and frequencies. The rules must
// answer them with an empty or zero result.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

using testsupport::Station;

// A row that is not a separator gives a fixed text instead of an exception, so a failed comparison
// still prints something readable.
std::string separator_of(const ActRow& row) {
    const auto* s = std::get_if<ActRow::Separator>(&row.v);
    return s ? s->text : std::string("<decode>");
}

// Leaves rows on the waterfall, so that a clear shows.
void fill_waterfall(KovApp& app, double t) { app.waterfall.push(std::vector<float>(2400, 0.01f), t); }

// ---- Rules

TEST(AudioRigRules, ReceiveSourceTransitions) {
    using S = RxSource;
    // `opened` tells whether the card could be opened, so it matters only where SoundCard is
    // wanted. The rows that want Sim or NoInput leave it false.
    struct Case {
        S from, want;
        bool opened;
        S to;
    };
    // A failed open falls back according to where it started. From SoundCard the result is
    // NoInput, because the earlier capture is gone; from Sim or NoInput the source stays as it
    // was.
    const Case cases[] = {
        {S::NoInput, S::Sim, false, S::Sim},         {S::SoundCard, S::Sim, false, S::Sim},
        {S::Sim, S::Sim, false, S::Sim},             {S::NoInput, S::SoundCard, true, S::SoundCard},
        {S::Sim, S::SoundCard, true, S::SoundCard},  {S::SoundCard, S::SoundCard, true, S::SoundCard},
        {S::SoundCard, S::SoundCard, false, S::NoInput},
        {S::Sim, S::SoundCard, false, S::Sim},       {S::NoInput, S::SoundCard, false, S::NoInput},
        {S::SoundCard, S::NoInput, false, S::NoInput}, {S::Sim, S::NoInput, false, S::NoInput},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audio_rig::source_after(c.from, c.want, c.opened), c.to)
            << int(c.from) << " -> " << int(c.want) << " opened " << c.opened;

    using Dev = std::optional<std::string>;
    // `device` is what is asked for and `capture` is what the running stream was opened with. An
    // empty optional means the default device, which is a choice of its own and never equal to a
    // named card.
    struct Same {
        S from, want;
        Dev device, capture;
        bool capturing, unchanged;
    };
    // Sim onto Sim is unchanged whatever the device says. SoundCard onto SoundCard is unchanged
    // only when a stream is running and both device values agree, including both being empty.
    const Same same[] = {
        {S::Sim, S::Sim, Dev{"x"}, {}, false, true},
        {S::NoInput, S::NoInput, {}, {}, false, false},  // clears the waterfall again
        {S::SoundCard, S::SoundCard, {}, {}, true, true},
        {S::SoundCard, S::SoundCard, Dev{"pulse"}, Dev{"pulse"}, true, true},
        {S::SoundCard, S::SoundCard, {}, Dev{"pulse"}, true, false},  // the default while a named one runs
        {S::SoundCard, S::SoundCard, Dev{"pulse"}, {}, true, false},
        {S::SoundCard, S::SoundCard, Dev{"pulse"}, Dev{"pulse"}, false, false},  // nothing captures
        {S::Sim, S::SoundCard, {}, {}, false, false},
    };
    for (const auto& c : same)
        EXPECT_EQ(audio_rig::source_unchanged(c.from, c.want, c.device, c.capture, c.capturing), c.unchanged)
            << int(c.from) << " -> " << int(c.want) << " " << c.device.value_or("<default>");
}

TEST(AudioRigRules, SimulatedAudioBlocks) {
    using B = audio_rig::SimBlock;
    // The eighth of a second and the quarter-second steps are exact in a double at this magnitude,
    // so the block starts can be compared with ==.
    const double t = 1'700'000'000.125;
    EXPECT_EQ(audio_rig::sim_blocks(t, t + 1),
              (std::vector<B>{{t, 3000}, {t + 0.25, 3000}, {t + 0.5, 3000}, {t + 0.75, 3000}}));
    // At 12000 samples a second, 0.3125 s is 3750 samples: one full block of 3000 and a remainder
    // of 750 that starts 0.25 s later.
    EXPECT_EQ(audio_rig::sim_blocks(t, t + 0.3125), (std::vector<B>{{t, 3000}, {t + 0.25, 750}}));
    // One sample is the shortest span that still makes a block.
    EXPECT_EQ(audio_rig::sim_blocks(0, 1.0 / 12000), (std::vector<B>{{0, 1}}));
    // Half a sample, an empty span, a reversed span and non-finite ends all give no blocks. An
    // infinite end in particular must not turn into an endless list.
    for (auto [from, to] : {std::pair{t, t + 0.5 / 12000}, {t, t}, {t + 1, t}, {NaN, t}, {t, Inf}, {-Inf, t}})
        EXPECT_TRUE(audio_rig::sim_blocks(from, to).empty()) << from << " .. " << to;
}

// The first index is the period that holds now - 36 s and the second is the running period.
TEST(AudioRigRules, HistoryPeriodsCoverTheLast36Seconds) {
    struct Case {
        double now, period_s;
        audio_rig::History want;
    };
    // Worked for the first row: 15005 - 36 = 14969, and 14969 / 15 = 997.9, so 997. At 15014 the
    // window starts at 14978, which gives 998. For now = 0, -36 / 15 = -2.4 must round down to -3,
    // not towards zero to -2.
    const Case cases[] = {
        {15.0 * 1000 + 5, 15, {997, 1000}},   // three FT8 periods, the earliest only from now - 36
        {15.0 * 1000 + 14, 15, {998, 1000}},  // 14 s in: 36 s reach two whole periods back
        {7.5 * 2000 + 5, 7.5, {1995, 2000}},  // FT4: five earlier periods
        {7.5 * 2000 + 7, 7.5, {1996, 2000}},
        {0, 15, {-3, 0}},
        {NaN, 15, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(audio_rig::history(c.now, c.period_s), c.want) << c.now;
}

TEST(AudioRigRules, RigModeAndDialHz) {
    EXPECT_FALSE(audio_rig::rig_mode(cat::ModeCtl::None));
    EXPECT_EQ(audio_rig::rig_mode(cat::ModeCtl::Usb), "USB");
    EXPECT_EQ(audio_rig::rig_mode(cat::ModeCtl::Data), "PKTUSB");
    struct Case {
        double mhz;
        std::uint64_t hz;
    };
    // Decimal MHz values are mostly not exact in binary, yet the result must be the whole hertz
    // that was meant. Hertz are unsigned, so negative and NaN input give 0.
    const Case cases[] = {{7.0475, 7047500}, {144.174, 144174000}, {10.1365, 10136500},
                          {1.84, 1840000},   {-3.5, 0},            {NaN, 0}};
    for (const auto& c : cases) EXPECT_EQ(mhz_to_hz(c.mhz), c.hz) << c.mhz;
}

// ---- Simulated audio and history

TEST(SimAudio, GenerateRangeFeedsTheWaterfall) {
    Station s(1'700'000'000.0);
    // The schedule is built for the period that holds s.t before any audio is generated from it.
    s.app.sim.build_schedule(s.app.period_of(s.t), s.app.my_call);
    s.app.generate_range(s.t, s.t + 1);
    ASSERT_EQ(s.app.waterfall.rows.size(), 10u);  // 12000 samples, one row per 1200
    // Rows are kept newest first, so front() is the row that ends at the end of the generated
    // second.
    EXPECT_NEAR(s.app.waterfall.rows.front().time, s.t + 1, 1e-3);
    EXPECT_GT(s.app.waterfall.level_db, -90.0f);

    Station short_span(1'700'000'000.0);
    // Half a sample makes no block, so this second station shows what an untouched waterfall looks
    // like: no rows and the starting level of -90 dB that the check above had to exceed.
    short_span.app.generate_range(short_span.t, short_span.t + 0.5 / 12000);
    EXPECT_TRUE(short_span.app.waterfall.rows.empty());
    EXPECT_EQ(short_span.app.waterfall.level_db, -90.0f);  // no block reached it
}

// Decodes appended by the back-fill, grouped by period; every label is the
// period's start.
std::set<std::int64_t> decode_periods(const KovApp& app, double period_s) {
    // A set, because a period usually holds several decodes and the callers only ask which periods
    // are present. Separator rows are passed over.
    std::set<std::int64_t> out;
    for (const auto& row : app.act_rows) {
        const auto* r = std::get_if<DecodeRow>(&row.v);
        if (!r) continue;
        const Decode* d = &r->decode();
        // The label is checked against the period index times its length, so a decode stamped with
        // the time of the back-fill would fail here.
        EXPECT_EQ(d->time, app::fmt_time(static_cast<double>(d->period) * period_s, "%H%M%S"));
        out.insert(d->period);
    }
    return out;
}

// A real change on the simulated band first appends the separator and then fills in decodes and
// waterfall for the last 36 s, so the separator is the front row.
TEST(SimHistory, BandChangeOnTheSimulatedBandBackFillsTheLists) {
    const std::int64_t n = 113'333'334;  // a period index in 2023
    Station s(15.0 * n + 5);
    s.app.set_source(RxSource::Sim, std::nullopt);
    s.app.change_band_or_mode(3, false);
    ASSERT_FALSE(s.app.act_rows.empty());
    EXPECT_EQ(separator_of(s.app.act_rows.front()), "7.074 000 MHz  ·  40 m  ·  FT8");
    // The clock is 5 s into period n, so the window opens 31 s before n starts and touches n-3 for
    // its last second. Period n is still running and has no decodes yet.
    EXPECT_EQ(decode_periods(s.app, 15), (std::set<std::int64_t>{n - 3, n - 2, n - 1}));
    EXPECT_EQ(s.app.waterfall.rows.size(), 360u);  // the last 36 s, one row per 0.1 s
    EXPECT_EQ(s.app.period, n);
    EXPECT_EQ(s.app.sim.period, n);
    EXPECT_EQ(s.app.sim_time, s.t);
    EXPECT_TRUE(s.app.tx_marks.empty());

    // On FT4 the same 36 s hold five earlier periods.
    s.app.act_rows.clear();
    // This is the same instant as before, since 7.5 * 2n = 15n; only the numbering of the periods
    // doubles. The window start falls in 2n-5, which leaves the five periods 2n-5 to 2n-1.
    s.t = 7.5 * (2 * n) + 5;
    s.app.change_band_or_mode(3, true);
    EXPECT_EQ(decode_periods(s.app, 7.5).size(), 5u);
    EXPECT_EQ(s.app.period, 2 * n);
}

TEST(SimHistory, DemoTransmissionShowsTheLastPeriodAsOwnCq) {
    EnvVar demo("KOV_DEMO_TX", "");
    const std::int64_t n = 113'333'334;
    Station s(15.0 * n + 5);
    s.app.my_grid = "jn45 ";  // shown as typed
    s.app.backfill(s.t);
    // Period n-1 is missing here because it is shown as the station's own transmission, during
    // which nothing is received.
    EXPECT_EQ(decode_periods(s.app, 15), (std::set<std::int64_t>{n - 3, n - 2}));
    ASSERT_EQ(s.app.tx_marks.size(), 1u);
    EXPECT_EQ(s.app.tx_marks[0], (std::pair<double, std::string>{15.0 * (n - 1), "TX  CQ Q1KOV jn45 "}));
    // A row whose first value is NaN is a gap marker rather than a spectrum. The paused stretch
    // leaves two of them.
    const auto gaps = std::count_if(s.app.waterfall.rows.begin(), s.app.waterfall.rows.end(),
                                    [](const dsp::Row& r) { return std::isnan(r.db[0]); });
    EXPECT_EQ(gaps, 2);
    EXPECT_FALSE(s.app.waterfall.paused);
    // In order: the last second of n-3 (10 rows), all of n-2 (150), the two gap markers in place
    // of n-1, and the 5 s of the running period (50).
    EXPECT_EQ(s.app.waterfall.rows.size(), 10u + 150u + 2u + 50u);  // the paused period made no rows
}

// ---- Band and mode changes

TEST(BandChange, SameBandAndModeChangesNothing) {
    Station s(1'700'000'000.0);
    s.app.tx_enabled = true;
    // The values set up here are ones that a real change would reset, so each one still in place
    // afterwards shows that the call returned early.
    s.app.tx_slot = 7;
    s.app.tags.push_back(Tag{"K1ABC", s.t, 1200, theme::TEXT});
    fill_waterfall(s.app, s.t);
    const auto period = s.app.period;
    s.app.change_band_or_mode(s.app.band, s.app.ft4);
    // An index outside the band table is ignored just like the current band; neither the band nor
    // anything else moves.
    s.app.change_band_or_mode(12, false);  // not a band
    EXPECT_TRUE(s.app.act_rows.empty());
    EXPECT_TRUE(s.app.tx_enabled);
    EXPECT_EQ(s.app.tx_slot, 7);
    EXPECT_EQ(s.app.tags.size(), 1u);
    EXPECT_FALSE(s.app.waterfall.rows.empty());
    EXPECT_EQ(s.app.period, period);
    EXPECT_EQ(s.app.band, 5u);
}

// Only the mode changes here, from FT8 to FT4 on 20 m, which counts as a full change. The QSO
// partner and the message index survive it, while everything tied to the old dial or period length
// goes.
TEST(BandChange, StopsTransmittingAndResetsTheOldBand) {
    Station s(15.0 * 113'333'334 + 3);
    // The source is set directly, without set_source, so the test needs no sound hardware and no
    // simulated history is filled in.
    s.app.audio_source = RxSource::SoundCard;
    s.app.tx_enabled = s.app.tune = true;
    s.app.tx_slot = 113'333'334;
    s.app.dx_call = "K1ABC";
    s.app.tx_index = 2;
    s.app.tags.push_back(Tag{"K1ABC", s.t, 1200, theme::TEXT});
    fill_waterfall(s.app, s.t);
    // This leaves the simulator on a stale period, so that the restart of its clock is visible
    // below.
    s.app.sim.build_schedule(5, s.app.my_call);
    s.t += 100;
    s.app.change_band_or_mode(5, true);
    EXPECT_TRUE(s.app.ft4);
    EXPECT_FALSE(s.app.tx_enabled || s.app.tune || s.app.tx_slot);
    EXPECT_TRUE(s.app.tags.empty());
    EXPECT_TRUE(s.app.waterfall.rows.empty());
    EXPECT_EQ(s.app.dx_call, "K1ABC");  // the QSO goes on on the new band
    EXPECT_EQ(s.app.tx_index, 2u);
    EXPECT_TRUE(s.app.sim.ft4);
    // With the sound card only the separator is added and the clock restarts.
    ASSERT_EQ(s.app.act_rows.size(), 1u);
    EXPECT_EQ(separator_of(s.app.act_rows[0]), "14.080 000 MHz  ·  20 m  ·  FT4");
    // The clock has moved 100 s, to 1700000113, and the index is recomputed with the FT4 length:
    // 1700000113 / 7.5 = 226666681.7, so 226666681.
    EXPECT_EQ(s.app.period, static_cast<std::int64_t>(std::floor(s.t / 7.5)));
    EXPECT_EQ(s.app.sim.period, s.app.period);
    EXPECT_EQ(s.app.sim_time, s.t);
}

// The app's link is pointed at a plain local socket, which reads the datagrams in the order they
// were sent.
TEST(BandChange, ClearReachesTheWsjtxClients) {
    auto rx = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(rx) << rx.error();
    auto type_of = [&]() -> std::optional<std::uint32_t> {
        auto d = rx->receive(30000ms);
        // A receive error, a timeout and a datagram too short to hold the type field all become an
        // empty result, which then fails the comparison with a type number.
        if (!d || !*d || (*d)->data.size() < 12) return std::nullopt;
        const auto& b = (*d)->data;
        std::uint32_t v = 0;
        // The message type is the big-endian 32-bit number after the magic and schema words, in
        // bytes 8 to 11: 00 00 00 03 reads as 3.
        for (int i = 8; i < 12; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
        return v;
    };
    {
        Station s(1'700'000'000.0);
        udp::UdpConfig cfg;
        cfg.port = rx->local_port();
        cfg.jtalert = false;
        auto link = udp::UdpLink::open(cfg);
        ASSERT_TRUE(link) << link.error();
        s.app.udp.emplace(std::move(*link));
        s.app.change_band_or_mode(4, false);
        EXPECT_EQ(type_of(), 3u);                     // Clear
        s.app.change_band_or_mode(4, false);          // no change, no Clear
    }
    // The station, and with it the link, ended with the scope above. Had the second call sent
    // another Clear, it would be read here as 3 before the Close.
    EXPECT_EQ(type_of(), 6u);  // the next datagram is the link's Close
}

// ---- Rig worker

// A running rigctld at 127.0.0.1 (the default host) on `port`.
cat::CatConfig net_config(std::uint16_t port) {
    cat::CatConfig c;
    c.backend = cat::Backend::HamlibNet;
    c.port = port;
    return c;
}

// This asks the worker itself for its state, so it does not depend on app.cat_status, which
// several tests overwrite by hand. Without a worker it is false.
bool rig_connected(const KovApp& app) { return app.cat && app.cat->snapshot().connected; }

// The setting lines a fake rigctld got (dial, mode, PTT), in order; polls left out.
std::vector<std::string> settings_sent(const testsupport::FakeRigctld& fake) {
    std::vector<std::string> out;
    // The capital letter and the space select the setting commands. Polls such as a lowercase "f"
    // arrive at any time and would make the order impossible to compare.
    for (auto& l : fake.lines())
        if (l.starts_with("F ") || l.starts_with("M ") || l.starts_with("T ")) out.push_back(l);
    return out;
}

TEST(RigConnect, WorkerRunsOnACopyOfTheSettings) {
    // Two rigs on different ports show by their connection counts which settings a worker is
    // using.
    testsupport::FakeRigctld first(testsupport::dummy_reply), second(testsupport::dummy_reply);
    Station s(1'700'000'000.0);
    s.app.cat_config = net_config(first.port());
    // Leftovers of an earlier connection: cat_connect has to clear the status and the PTT flag, or
    // the new link would start out looking connected and keyed.
    s.app.cat_status.text = "vecchio stato";
    s.app.cat_status.connected = true;
    s.app.cat_ptt = true;
    s.app.cat_connect();
    EXPECT_EQ(s.app.cat_status, cat::CatStatus{});
    EXPECT_TRUE(s.app.cat_config.enabled);
    EXPECT_FALSE(s.app.cat_ptt);
    ASSERT_TRUE(eventually([&] { return rig_connected(s.app); }));

    // An edit of the link settings does not reach the running worker: it
    // goes on polling the first rig.
    s.app.cat_config.port = second.port();
    // The count is taken after the edit, so four more lines can only come from a worker that is
    // still polling the first port.
    const auto polls = first.lines().size();
    ASSERT_TRUE(eventually([&] { return first.lines().size() >= polls + 4; }));
    EXPECT_EQ(second.connections(), 0);
    EXPECT_EQ(first.connections(), 1);

    // Connecting again is what takes up the edited port; the old worker is replaced by one with a
    // fresh copy.
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] { return rig_connected(s.app) && second.connections() == 1; }));
}

// cat_tune_band sends the dial first and then, if the mode control asks for it, the mode. It also
// sets the hold-off, and does neither when there is no worker.
TEST(RigTune, FrequencyModeAndHoldOffForEachModeControl) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    Station s(1'700'000'000.0);
    s.app.cat_config = net_config(fake.port());
    s.app.cat_tune_band(s.t);  // no worker: nothing, no hold-off
    EXPECT_EQ(s.app.cat_holdoff, 0);
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] { return rig_connected(s.app); }));

    // The mode control is read from the settings at once, not from the worker's copy.
    struct Step {
        cat::ModeCtl mode;
        std::size_t band;
        bool ft4;
    };
    const Step steps[] = {
        {cat::ModeCtl::None, 3, true},   // 40 m FT4: the dial only
        {cat::ModeCtl::Usb, 5, false},   // 20 m FT8
        {cat::ModeCtl::Data, 3, true},
        {cat::ModeCtl::Data, 3, true},   // the same band again still retunes
    };
    for (const auto& st : steps) {
        s.app.cat_config.mode_ctl = st.mode;
        // The band change alone sends nothing to the rig; the retune is a separate call that
        // follows it and uses the new band and mode.
        s.app.change_band_or_mode(st.band, st.ft4);
        s.t += 1;
        s.app.cat_tune_band(s.t);
        // The hold-off is an absolute time, 2.5 s after the tune. Moving the clock on by a second
        // in each step gives every pass its own value, so an old one cannot match.
        EXPECT_EQ(s.app.cat_holdoff, s.t + 2.5);
    }
    // None contributes one line and the other three steps two each, 7 in all. The last pair
    // repeats because retuning does not depend on the band having changed.
    const std::vector<std::string> want{"F 7047500", "F 14074000", "M USB 0",   "F 7047500",
                                        "M PKTUSB 0", "F 7047500", "M PKTUSB 0"};
    ASSERT_TRUE(eventually([&] { return settings_sent(fake).size() >= want.size(); }));
    EXPECT_EQ(settings_sent(fake), want);
    // The fourth step names the band and mode already in use, so it retunes without adding a
    // separator.
    EXPECT_EQ(s.app.act_rows.size(), 3u);  // one separator per real change
}

TEST(RigTune, RealRigctldFollows) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld);
    ASSERT_TRUE(daemon);
    Station s(1'700'000'000.0);
    s.app.cat_config = net_config(daemon->port());
    s.app.cat_config.mode_ctl = cat::ModeCtl::Data;
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] { return rig_connected(s.app); }));
    s.app.change_band_or_mode(3, true);
    s.app.cat_tune_band(s.t);
    // The commands travel through the worker, so the answer is polled for. Asking rigctld directly
    // checks what the rig was really set to rather than what the app believes.
    EXPECT_TRUE(eventually([&] { return daemon->ask("f") == "7047500" && daemon->ask("m") == "PKTUSB"; }))
        << daemon->ask("f") << " " << daemon->ask("m");
}

// The separator is written before any retune, so with a connected rig it still shows the dial the
// rig is on, even if that is not the new band's entry.
TEST(RigTune, SeparatorShowsTheCurrentDial) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    struct Case {
        const char* what;
        bool rig, connected;
        std::optional<std::uint64_t> freq, saved;
        const char* want;
    };
    // The order of preference is a pending saved dial, then the connected rig's frequency, then
    // the band table. In the last row 7075500 is the shifted transmit dial and 7074000 the one to
    // be restored, so the latter is shown.
    const Case cases[] = {
        {"no rig", false, false, {}, {}, "7.047 500 MHz  ·  40 m  ·  FT4"},
        {"rig not connected", true, false, 7074000, {}, "7.047 500 MHz  ·  40 m  ·  FT4"},
        {"rig dial, before the retune", true, true, 7074000, {}, "7.074 000 MHz  ·  40 m  ·  FT4"},
        {"Fake It shift pending", true, true, 7075500, 7074000, "7.074 000 MHz  ·  40 m  ·  FT4"},
    };
    for (const auto& c : cases) {
        Station s(1'700'000'000.0);
        s.app.band = 3;
        if (c.rig) {
            s.app.cat_config = net_config(fake.port());
            s.app.cat_connect();
        }
        // These fields are filled in after cat_connect, which resets the status and would wipe
        // them.
        s.app.cat_status.connected = c.connected;
        s.app.cat_status.freq = c.freq;
        s.app.saved_dial = c.saved;
        s.app.change_band_or_mode(3, true);
        ASSERT_EQ(s.app.act_rows.size(), 1u) << c.what;
        EXPECT_EQ(separator_of(s.app.act_rows[0]), c.want) << c.what;
    }
}

// ---- "Fake It": a pending dial restore never outlives the band or the worker

TEST(FakeIt, TuningToTheBandDropsThePendingRestore) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    Station s(1'700'000'000.0);
    s.app.cat_config = net_config(fake.port());
    // With no mode control the rig gets only dial and PTT lines, which keeps the expected list
    // short.
    s.app.cat_config.mode_ctl = cat::ModeCtl::None;
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] { return rig_connected(s.app); }));
    s.app.saved_dial = 14074000;  // a transmission retuned the dial
    s.app.change_band_or_mode(3, false);
    s.app.cat_tune_band(s.t);
    EXPECT_FALSE(s.app.saved_dial);
    // The dial line has to arrive before the worker is released, so that the list below does not
    // depend on how far the worker had got.
    ASSERT_TRUE(eventually([&] { return !settings_sent(fake).empty(); }));
    s.app.cat_release();
    ASSERT_TRUE(s.app.cat_reaper.wait(std::chrono::seconds(30)));  // everything it was sent has arrived
    // There is no "F 14074000": restoring the old dial after the band change would pull the rig
    // back to 20 m. The PTT is still switched off on release.
    EXPECT_EQ(settings_sent(fake), (std::vector<std::string>{"F 7074000", "T 0", "T 0"}));
}

// Here the band stays the same, so the saved dial is still wanted. It is handed to the old worker
// before that one ends, and the app forgets it at once.
TEST(FakeIt, ReconnectingRestoresTheDialThroughTheOldWorker) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    Station s(1'700'000'000.0);
    s.app.cat_config = net_config(fake.port());
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] { return rig_connected(s.app); }));
    s.app.saved_dial = 14074000;
    s.app.cat_connect();
    EXPECT_FALSE(s.app.saved_dial);
    // The new worker connects once the old one has ended: unkeyed, restored,
    // then closed ("T 0", "q").
    ASSERT_TRUE(eventually([&] { return fake.connections() == 2 && rig_connected(s.app); }));
    auto lines = fake.lines();
    // This gives the position of the first match, or the number of lines if there is none. That is
    // why the presence of the dial line is asserted before the positions are compared.
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    ASSERT_LT(at("F 14074000"), static_cast<long>(lines.size()));
    EXPECT_LT(at("T 0"), at("F 14074000"));
    EXPECT_LT(at("F 14074000"), at("q"));
    s.app.cat_release();
    ASSERT_TRUE(s.app.cat_reaper.wait(std::chrono::seconds(30)));
    const auto sent = settings_sent(fake);
    // Once in total, over both workers: neither the new worker nor its release may send the
    // restore a second time.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "F 14074000"), 1);
}

// ---- The real sound card

enum class Toasted { None, Opened, Failed };

// One station goes through all the steps, so each row starts from the state the row before left
// behind, and their order matters.
TEST(AudioSource, TransitionsWithTheirToasts) {
    KOV_REQUIRE_SOUND(sink);
    using S = RxSource;
    using Dev = std::optional<std::string>;
    // `cleared` tells whether the step empties the waterfall, which is separate from the source
    // changing: choosing no source twice clears it twice.
    struct Step {
        const char* what;
        S source;
        Dev device;
        S to;
        Toasted toast;
        bool capturing, cleared;
    };
    const Step steps[] = {
        {"named card", S::SoundCard, Dev{"pulse"}, S::SoundCard, Toasted::Opened, true, true},
        {"same card again", S::SoundCard, Dev{"pulse"}, S::SoundCard, Toasted::None, true, false},
        {"default after a named one", S::SoundCard, {}, S::SoundCard, Toasted::Opened, true, true},
        {"default again", S::SoundCard, {}, S::SoundCard, Toasted::None, true, false},
        {"missing card while capturing", S::SoundCard, Dev{"nessuna"}, S::NoInput, Toasted::Failed, false, true},
        {"missing card with no source", S::SoundCard, Dev{"nessuna"}, S::NoInput, Toasted::Failed, false, false},
        {"simulated band", S::Sim, {}, S::Sim, Toasted::None, false, true},
        {"simulated band again", S::Sim, {}, S::Sim, Toasted::None, false, false},
        {"missing card on the simulated band", S::SoundCard, Dev{"nessuna"}, S::Sim, Toasted::Failed, false, false},
        {"card after the simulated band", S::SoundCard, Dev{"pulse"}, S::SoundCard, Toasted::Opened, true, true},
        {"simulated band while capturing", S::Sim, {}, S::Sim, Toasted::None, false, true},
        {"no source", S::NoInput, {}, S::NoInput, Toasted::None, false, true},
        {"no source again", S::NoInput, {}, S::NoInput, Toasted::None, false, true},
    };
    Station s(1'700'000'000.0);
    for (const auto& st : steps) {
        s.t += 1;
        fill_waterfall(s.app, s.t);
        // A marker of 100 samples is put in the ring. Only a successful open empties it, so audio
        // from before the new stream cannot be mixed with it.
        s.app.rx_ring.assign(100, 0.5f);
        s.app.current_toast.reset();
        const double sim_time = s.app.sim_time;
        s.app.set_source(st.source, st.device);
        EXPECT_EQ(s.app.audio_source, st.to) << st.what;
        EXPECT_EQ(s.app.audio_in.has_value(), st.capturing) << st.what;
        EXPECT_EQ(s.app.waterfall.rows.empty(), st.cleared) << st.what;
        switch (st.toast) {
            case Toasted::None: EXPECT_FALSE(s.app.current_toast) << st.what; break;
            case Toasted::Opened:
                ASSERT_TRUE(s.app.current_toast && s.app.audio_in) << st.what;
                EXPECT_EQ(s.app.current_toast->text,
                          fmt::format("Audio: {} ({} Hz)", s.app.audio_in->name, s.app.audio_in->sample_rate));
                EXPECT_EQ(s.app.current_toast->color, theme::ACCENT);
                EXPECT_TRUE(s.app.rx_ring.empty()) << st.what;
                break;
            case Toasted::Failed:
                ASSERT_TRUE(s.app.current_toast) << st.what;
                EXPECT_EQ(s.app.current_toast->text,
                          "Scheda audio non disponibile: dispositivo \"nessuna\" non trovato");
                EXPECT_EQ(s.app.current_toast->color, theme::RED);
                break;
        }
        // The device choice is stored on success and on failure alike. Steps without a toast are
        // left out, since they may pass a device that is not stored.
        if (st.toast != Toasted::None) {
            EXPECT_EQ(s.app.audio_device, st.device) << st.what;
        }
        if (st.toast != Toasted::Opened) {
            EXPECT_EQ(s.app.rx_ring.size(), 100u) << st.what;
        }
        // The simulated clock restarts only when a step really enters the simulated band. A
        // missing card tried from there also ends in Sim, but clears nothing and leaves the clock
        // alone.
        const bool sim_restarted = st.to == S::Sim && st.cleared;
        EXPECT_EQ(s.app.sim_time, sim_restarted ? s.t : sim_time) << st.what;
    }
}

// Capture begins partway through a period, so that period is entered as already decoded: its index
// goes into decoded_slot, with 2 passes for FT8 and 1 for FT4.
TEST(AudioSource, CaptureStartSkipsTheRunningPeriodAndAddsOneSeparator) {
    KOV_REQUIRE_SOUND(sink);
    struct Case {
        bool ft4, decoder;
        double t;
        std::int64_t slot;
        std::size_t passes;
        const char* separator;
    };
    // Both times lie shortly after 1700000010, which is 15 * 113333334 and also 7.5 * 226666668;
    // the mode alone decides which index is expected.
    const Case cases[] = {
        {false, true, 15.0 * 113'333'334 + 5.5, 113'333'334, 2, "Scheda audio  ·  decodifica reale"},
        {true, false, 7.5 * 226'666'668 + 3, 226'666'668, 1,
         "Scheda audio  ·  decodificatore jt9 non trovato (Impostazioni > Audio)"},
    };
    for (const auto& c : cases) {
        Station s(c.t);
        s.app.ft4 = c.ft4;
        // With the stored period at 0, the expected slot can only come from the clock and the
        // current mode.
        s.app.period = 0;  // as at start-up, before the period clock ran
        // Only whether a decoder path is present matters to this test; it selects the separator
        // text.
        if (c.decoder) s.app.jt9 = "/usr/bin/jt9";
        else s.app.jt9.reset();
        s.app.set_source(RxSource::SoundCard, std::nullopt);
        ASSERT_TRUE(s.app.audio_in) << s.app.current_toast->text;
        EXPECT_EQ(s.app.decoded_slot, c.slot);
        EXPECT_EQ(s.app.decode_passes, c.passes);
        ASSERT_EQ(s.app.act_rows.size(), 1u);
        EXPECT_EQ(separator_of(s.app.act_rows[0]), c.separator);
    }
}

// audio_device is the choice to be saved and capture_device is what the stream was opened with.
// They can differ after a fallback, and deciding whether to reopen has to go by the second.
TEST(AudioSource, ConfiguredCardIsKeptWhenItFailsToOpen) {
    KOV_REQUIRE_SOUND(sink);
    Station s(1'700'000'000.0);
    s.app.set_source(RxSource::SoundCard, "USB Audio CODEC");
    EXPECT_EQ(s.app.audio_source, RxSource::NoInput);
    EXPECT_EQ(s.app.audio_device, "USB Audio CODEC");  // saved as configured

    // Capturing on the default device while a named card is configured: the
    // named card, once chosen, is opened rather than taken for the running one.
    s.app.set_source(RxSource::SoundCard, std::nullopt);
    ASSERT_TRUE(s.app.audio_in);
    // The saved choice now equals the next request although the default is still capturing.
    // Comparing with audio_device would wrongly skip the open.
    s.app.audio_device = "pulse";
    s.app.current_toast.reset();
    s.app.set_source(RxSource::SoundCard, "pulse");
    ASSERT_TRUE(s.app.current_toast);
    EXPECT_EQ(s.app.current_toast->color, theme::ACCENT);
    EXPECT_EQ(s.app.capture_device, "pulse");

    // And the reverse: the default card already runs in place of the
    // configured one; choosing the default is a choice the settings keep.
    s.app.set_source(RxSource::SoundCard, std::nullopt);
    ASSERT_TRUE(s.app.audio_in);
    s.app.audio_device = "USB Audio CODEC";  // what start-up puts back after the fallback
    s.app.current_toast.reset();
    s.app.set_source(RxSource::SoundCard, std::nullopt);
    EXPECT_FALSE(s.app.current_toast);  // capture goes on untouched
    EXPECT_TRUE(s.app.audio_in);
    // The stream is left alone, but the saved choice still becomes the default; otherwise the next
    // start would try the named card again.
    EXPECT_FALSE(s.app.audio_device);
}

TEST(AudioOutput, FailedDeviceKeepsTheChoice) {
    KOV_REQUIRE_SOUND(sink);
    Station s(1'700'000'000.0);
    // An empty device asks for the default output. A successful open leaves the saved choice empty
    // as well, rather than filling in the name of the card found.
    s.app.set_output(std::nullopt);
    ASSERT_TRUE(s.app.audio_out) << s.app.current_toast->text;
    EXPECT_EQ(s.app.current_toast->text,
              fmt::format("Uscita TX: {} ({} Hz)", s.app.audio_out->name, s.app.audio_out->sample_rate));
    EXPECT_EQ(s.app.current_toast->color, theme::ACCENT);
    EXPECT_FALSE(s.app.tx_device);

    s.app.set_output("nessuna");
    EXPECT_FALSE(s.app.audio_out);  // the open stream went first
    EXPECT_EQ(s.app.tx_device, "nessuna");
    ASSERT_TRUE(s.app.current_toast);
    // It says what to do about it as well.
    EXPECT_EQ(s.app.current_toast->text,
              "Scheda audio TX non disponibile: dispositivo \"nessuna\" non trovato — scegli l'uscita in "
              "Impostazioni > Audio o avvia un server audio");
    EXPECT_EQ(s.app.current_toast->color, theme::RED);
}

// A terminal hears of a failing card too, once however often it is tried.
TEST(AudioOutput, AFailureGoesToTheErrorStreamOnce) {
    // No sound server is required here, as the named device fails either way. The reason in the
    // message may differ, so only its beginning is compared.
    Station s(1'700'000'000.0);
    testing::internal::CaptureStderr();
    s.app.set_output("nessuna");
    // Each failing call is repeated with the same device, so the second of each pair must print
    // nothing. The input failure still gets its own line, because its text differs from the output
    // one.
    s.app.set_output("nessuna");
    s.app.set_source(RxSource::SoundCard, std::string("nessuna"));
    s.app.set_source(RxSource::SoundCard, std::string("nessuna"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(s.app.current_toast);
    const std::string tx_text = "Scheda audio TX non disponibile: ", rx_text = "Scheda audio non disponibile: ";
    ASSERT_TRUE(s.app.current_toast->text.starts_with(rx_text)) << s.app.current_toast->text;
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Only text closed by a newline counts as a line, and `at` ends up just after the last
    // newline.
    for (std::size_t nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(err.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_TRUE(lines[0].starts_with(tx_text)) << lines[0];
    EXPECT_EQ(lines[1], s.app.current_toast->text);
    // Nothing may be left after the last newline, so each message is written as one complete line.
    EXPECT_EQ(at, err.size()) << err;
}

}  // namespace
