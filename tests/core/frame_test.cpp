// The frame update: the period clock, its boundaries and catch-up, the late
// start, the ways an audio frequency comes in and the deferred double click
// on a station with a scripted clock and a playback with no device; whole
// contacts on the simulated band; the toast's life; screenshot mode's captures and picture;
// the shutdown and a failing frame against a real rigctld.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <stb_image.h>

#include "core/app.h"
#include "core/frame.h"
#include "core/logbook.h"
#include "core/txrules.h"
#include "engine/util.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/paths.h"

namespace {

using testsupport::eventually;

// Every scripted time in these tests is counted from this instant. It is a multiple of both 15 s
// and 7.5 s, so an offset from it is also the time into a period in either mode.
constexpr double kT0 = 1735689600;           // 2025-01-01 00:00:00 UTC, an FT8 and FT4 period start
constexpr std::int64_t kP0 = 115712640;      // floor(kT0 / 15), even
constexpr double kLen = 15.0;

// Works in 15 s periods only, so it suits FT8. The FT4 cases add their seconds to kT0 instead.
double at_period(std::int64_t p, double into_s) { return static_cast<double>(p) * kLen + into_s; }

// A station on a scripted clock in a scratch home, the simulated band as its
// receive source and a playback with no device (what it is handed is kept).
struct Station : testsupport::Station {
    // Held here as well as handed to the app's audio output, so a test can ask playing() even
    // after the app has shut its side down.
    std::shared_ptr<audio::Playback> played = std::make_shared<audio::Playback>();

    // The schedule is built for the period the start time falls in, so the simulated band and the
    // app agree before the first frame.
    explicit Station(double start) : testsupport::Station(start) {
        app.audio_out = audio::AudioOut::over(played, 48000);
        app.audio_source = RxSource::Sim;
        app.sim.build_schedule(app.period, app.my_call);
    }
    // Sets the clock and runs exactly one frame. No frames are made for the time in between, so a
    // large step looks to the app like a stall.
    void frame_at(double when) {
        t = when;
        app.update();
    }
    // Returns copies in list order, so the result stays valid when later frames change rx_rows.
    // The row of a transmission appears when its period is closed, not when the sending starts, so
    // tests step one period further before reading it.
    std::vector<Decode> own_rows() const {
        std::vector<Decode> out;
        for (const DecodeRow& r : app.rx_rows)
            if (r.decode().is_tx) out.push_back(r.decode());
        return out;
    }
};

// ---- The clock's rule

TEST(FrameRules, ClockMovesByBoundariesOrResynchronises) {
    using K = frame::ClockMove::Kind;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t last, k;
        frame::ClockMove want;
    };
    // A forward gap of one to four periods is walked boundary by boundary and carries its count.
    // Anything longer, or backwards, is a resync with count 0. For example 100 to 104 gives four
    // boundaries to catch up, 100 to 105 none. The row from kMin to kMax needs the gap to be
    // judged without a plain signed subtraction, which would overflow.
    const Case cases[] = {
        {100, 100, {}},
        {100, 101, {K::CatchUp, 1}},
        {100, 103, {K::CatchUp, 3}},
        {100, 104, {K::CatchUp, 4}},
        {100, 105, {K::Resync, 0}},   // five periods: no catching up
        {100, 99, {K::Resync, 0}},    // backwards
        {kP0, 0, {K::Resync, 0}},     // a clock before 1970 reads 0
        {kMin, kMax, {K::Resync, 0}}, // the gap does not fit in 64 bits
        {kMax - 1, kMax, {K::CatchUp, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(frame::clock_move(c.last, c.k), c.want) << c.last << " -> " << c.k;
    // In C++ -3 % 2 is -1, so a bare remainder turned unsigned would give a huge number instead of
    // 1. Parity has to hold for negative period numbers too.
    EXPECT_EQ(frame::parity(-3), 1u);
    EXPECT_EQ(frame::parity(-2), 0u);
}

// ---- The period clock on a station

TEST(PeriodClock, BoundariesCatchUpAndResynchronise) {
    // The CQ goes out in kP0 (even periods); the next frame comes `to_s`
    // after kP0's start.
    struct Case {
        const char* what;
        double from_s, to_s;
        std::int64_t period;  // afterwards, also the simulated band's schedule
        bool planned;         // for the running period
        std::size_t own_rows;
    };
    // Transmission is on in even periods. At 60.5 s the clock is 0.5 s into kP0 + 4, which is
    // even, so a new transmission is planned; at 67 s it is 7 s in, past the late start limit, so
    // none is. In both cases the CQ of kP0 still gets its one row, because four boundaries are
    // caught up. Five periods or a step backwards resynchronise, and the unfinished CQ leaves no
    // row.
    const Case cases[] = {
        {"one boundary", 14.9, 15.1, kP0 + 1, false, 1},
        {"three boundaries", 1, 3 * kLen + 0.5, kP0 + 3, false, 1},
        {"four boundaries, own parity", 1, 4 * kLen + 0.5, kP0 + 4, true, 1},
        {"four boundaries, 7 s late", 1, 4 * kLen + 7, kP0 + 4, false, 1},
        {"five periods", 1, 5 * kLen + 0.5, kP0 + 5, false, 0},
        {"backwards", 1, -kLen + 0.5, kP0 - 1, false, 0},
    };
    for (const Case& c : cases) {
        Station s(at_period(kP0, 0.2));
        s.app.tx_enabled = true;
        s.app.update();  // a late start
        ASSERT_EQ(s.app.tx_slot, kP0) << c.what;
        // This frame stays inside kP0, so the step that follows is the only one that crosses a
        // boundary.
        s.frame_at(kT0 + c.from_s);
        s.frame_at(kT0 + c.to_s);
        EXPECT_EQ(s.app.period, c.period) << c.what;
        EXPECT_EQ(s.app.sim.period, c.period) << c.what;
        // When nothing is planned for the new period, the slot of the finished transmission must
        // be cleared, not left at kP0.
        EXPECT_EQ(s.app.tx_slot.has_value(), c.planned) << c.what;
        const auto rows = s.own_rows();
        ASSERT_EQ(rows.size(), c.own_rows) << c.what;
        if (!rows.empty()) {
            EXPECT_EQ(rows[0].text, "CQ Q1KOV JN35");
            EXPECT_EQ(rows[0].period, kP0);
            // The row carries the start of the period that was sent, not the time of the frame
            // that closed it: even when that frame comes at 60.5 s, the row reads 000000.
            EXPECT_EQ(rows[0].time, "000000");
            EXPECT_EQ(rows[0].freq, 1500.0f);
        }
    }
}

// The period number stops at 0 instead of going negative. The jump counts as a resync, so the CQ
// that was under way is dropped without a row.
TEST(PeriodClock, ClockBefore1970ResynchronisesToPeriodZero) {
    Station s(at_period(kP0, 0.2));
    s.app.tx_enabled = true;
    s.app.update();
    ASSERT_EQ(s.app.tx_slot, kP0);
    s.frame_at(-1000);
    EXPECT_EQ(s.app.period, 0);
    EXPECT_EQ(s.app.sim.period, 0);
    EXPECT_TRUE(s.own_rows().empty());
}

TEST(LateStart, LimitsParityAndBlankMessage) {
    struct Case {
        bool ft4;
        double into_s;
        std::uint64_t parity;
        bool blank, tune;
        bool starts;
    };
    // The limits are exclusive: FT8 still starts at 5.9 s and no longer at 6.0 s, FT4 at 1.9 s and
    // no longer at 2.0 s. The last three rows are well inside the limit, so only the parity, the
    // blank text or tuning can be what holds the start back.
    const Case cases[] = {
        {false, 5.9, 0, false, false, true}, {false, 6.0, 0, false, false, false},
        {true, 1.9, 0, false, false, true},  {true, 2.0, 0, false, false, false},
        {false, 1.0, 1, false, false, false},  // the other parity
        {false, 1.0, 0, true, false, false},   // a blank message
        {false, 1.0, 0, false, true, false},   // tuning
    };
    for (const Case& c : cases) {
        Station s(kT0);
        s.app.ft4 = c.ft4;
        // The constructor worked out the period before the mode was chosen. Period and schedule
        // are redone after ft4 is set, so the frame below finds no boundary and only the late
        // start rule can begin a transmission.
        s.app.period = s.app.period_of(kT0);
        s.app.sim.reset(c.ft4);
        s.app.sim.build_schedule(s.app.period, s.app.my_call);
        s.app.tx_parity = c.parity;
        // Entry 5 is the CQ, the message selected at the start. Two spaces show that a text of
        // spaces alone counts as blank, not just an empty one.
        if (c.blank) s.app.tx_msgs[5] = "  ";
        s.app.tune = c.tune;
        s.app.tx_enabled = true;
        s.frame_at(kT0 + c.into_s);
        EXPECT_EQ(s.app.tx_slot.has_value(), c.starts) << c.ft4 << " " << c.into_s;
        // tx_slot marks the period as planned and tx_played_slot marks it as really handed to the
        // playback; a late start must set both in the same frame.
        EXPECT_EQ(s.app.tx_played_slot.has_value(), c.starts) << c.ft4 << " " << c.into_s;
    }
}

TEST(LateStart, BlankMessageStillAsksThePlannerAtTheBoundary) {
    Station s(at_period(kP0, 1));
    s.app.fh_mode = FhMode::Fox;  // the queue plans while the selected message is blank
    s.app.tx_index = 0;
    s.app.tx_msgs[0] = "";
    s.app.hounds.push_back(Hound{"Q2BBB", "FN42", "", "", kT0, -5, HoundState::Waiting, 0});
    s.app.tx_enabled = true;
    s.app.update();
    EXPECT_FALSE(s.app.tx_slot);
    // Two boundaries on, back in an even period. The blank message blocked the late start at 1 s,
    // but at a boundary the planner is asked anyway and fills tx_plan from the waiting Hound.
    s.frame_at(at_period(kP0 + 2, 0.1));
    EXPECT_EQ(s.app.tx_slot, kP0 + 2);
    EXPECT_FALSE(s.app.tx_plan.empty());
}

TEST(Frame, EveryWayAFrequencyComesInKeepsItsRange) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    // These helpers return closures that run later, from the case table, so they capture their
    // arguments by value; a reference to a parameter would dangle by then.
    auto reply = [](std::uint32_t df) {
        return [df](Station& s) {
            s.app.udp_request(udp::Request{udp::Request::Reply{1000, -5, 0.2, df, "~", "CQ K1ABC FN42"}});
        };
    };
    auto click = [](float hz) {
        return [hz](Station& s) { s.app.dbl_click = Decode{"000000", "CQ K1ABC FN42", kP0, -7, 0.1f, hz, false}; };
    };
    auto configure = [](std::uint32_t df) {
        return [df](Station& s) { s.app.udp_request(udp::Request{udp::Request::Configure{"FT8", df, "", "", false}}); };
    };
    auto settings = [](std::string keys) {
        return [keys](Station& s) {
            testsupport::write_text(s.home / ".config/KOV-QUP/settings.ini", "settings_ver=2\nudp_enabled=false\n" + keys);
            s.app.load_settings();
        };
    };
    struct Case {
        const char* what;
        FhMode mode;
        bool hold_tx;
        std::function<void(Station&)> in;
        float rx, tx;
    };
    // RX is kept within 100 to 2950 Hz, and TX has a floor of 1000 Hz as a Hound. So 20 Hz as a
    // Hound becomes RX 100 and TX 1000. Infinity is clamped like any other number, but NaN has no
    // nearest limit and leaves both at 1500. With TX held, or on a Configure, only RX moves.
    const Case cases[] = {
        {"a Reply's offset of 3 MHz", FhMode::Off, false, reply(3'000'000), 2950, 2950},
        {"a Reply's offset of 20 Hz as a Hound", FhMode::Hound, false, reply(20), 100, 1000},
        {"a Reply with TX held", FhMode::Off, true, reply(4'000'000'000u), 2950, 1500},
        {"a double click at 2990 Hz", FhMode::Off, false, click(2990), 2950, 2950},
        {"a double click that is not a number", FhMode::Off, false, click(kNan), 1500, 1500},
        {"a double click at an infinite offset", FhMode::Off, false, click(-kInf), 100, 100},
        {"a Configure's RX offset", FhMode::Off, false, configure(0xFFFFFFFE), 2950, 1500},
        {"the settings file as a Hound", FhMode::Off, false,
         settings("rx_freq=50\ntx_freq=700\nfh_mode=hound\n"), 100, 1000},
        {"the Hound's floor on TX alone", FhMode::Hound, false,
         [](Station& s) { s.app.set_freqs(700, 700); }, 700, 1000},
    };
    for (const Case& c : cases) {
        Station s(at_period(kP0, 0.2));
        // The mode and the hold are set before the input arrives, since both decide what it may do
        // to TX. The settings file case starts with the mode off and gets it from the file.
        s.app.fh_mode = c.mode;
        s.app.hold_tx = c.hold_tx;
        c.in(s);
        s.app.update();  // a Reply or a double click is acted on after drawing
        EXPECT_EQ(s.app.rx_freq(), c.rx) << c.what;
        EXPECT_EQ(s.app.tx_freq(), c.tx) << c.what;
        // What the rig would be told with split: never a shift past the audio range.
        EXPECT_LE(txrules::shift(s.app.tx_freq(), true), 1000.0f) << c.what;
    }
    // And what goes on the air is the frequency as kept.
    Station s(at_period(kP0, 0.2));
    s.app.hold_tx = false;
    reply(3'000'000)(s);  // a call heard in an even period: answered in the odd one
    s.app.update();
    // The answer is keyed in kP0 + 1, and its row is written only when the frame in kP0 + 2 closes
    // that period.
    s.frame_at(at_period(kP0 + 1, 0.2));
    ASSERT_EQ(s.app.tx_slot, kP0 + 1);
    s.frame_at(at_period(kP0 + 2, 0.1));
    ASSERT_EQ(s.own_rows().size(), 1u);
    EXPECT_EQ(s.own_rows()[0].freq, 2950.0f);
}

TEST(Frame, DoubleClickActsAfterDrawing) {
    Station s(at_period(kP0, 3));
    // The two halves of a frame are called separately so the test can stand where the drawing
    // would be. The time returned by the first half is handed to the second, so both work on the
    // same instant.
    const double t = s.app.frame_before();
    Decode d{"000000", "CQ Q2BBB FN42", kP0, -7, 0.1f, 1234, false};
    s.app.dbl_click = d;  // recorded by a list while it is drawn
    EXPECT_EQ(s.app.rx_freq(), 1500.0f);
    s.app.frame_after(t);
    // The click must be used up here, or each later frame would act on it again. The call was
    // heard in an even period, so the answer goes out in odd ones, hence parity 1 below.
    EXPECT_FALSE(s.app.dbl_click);
    EXPECT_EQ(s.app.rx_freq(), 1234.0f);
    EXPECT_EQ(s.app.dx_call, "Q2BBB");
    EXPECT_TRUE(s.app.tx_enabled);
    EXPECT_EQ(s.app.tx_parity, 1u);
}

// A QSO whose next message is the RR73 that logs it, transmitting in odd
// periods; a stalled frame must neither plan a period that is over nor start
// late, and the next own period transmits as usual.
TEST(PeriodClock, StalledFramesNeverSendOrLogAPeriodThatIsOver) {
    struct Case {
        const char* what;
        double stalled_s;  // the frame after the stall, seconds after kP0's start
    };
    // At 34 s the clock is 4 s into kP0 + 2: the own period kP0 + 1 has passed entirely, and the
    // current one has the wrong parity. At 22 s it is in kP0 + 1 itself, but 7 s late, over the 6
    // s limit.
    const Case cases[] = {{"20 s stall", 34}, {"boundary 7 s late", 22}};
    for (const Case& c : cases) {
        Station s(at_period(kP0, 14));
        s.app.load_log();
        s.app.prompt_log = false;
        s.app.dx_call = "Q2BBB";
        s.app.dx_grid = "FN42";
        s.app.qso_start = kT0;
        // The messages are built from dx_call and dx_grid, so those must be set first. Entry 3 is
        // then the RR73 that is expected on the air further down.
        s.app.gen_msgs();
        s.app.tx_index = 3;
        s.app.tx_parity = 1;
        s.app.tx_enabled = true;
        s.app.update();
        s.frame_at(kT0 + c.stalled_s);
        // A second frame 3 s later checks that the refused period is not picked up afterwards by
        // the late start rule.
        s.frame_at(kT0 + c.stalled_s + 3);
        EXPECT_FALSE(s.app.tx_slot) << c.what;
        EXPECT_FALSE(s.app.tx_played_slot) << c.what;
        EXPECT_FALSE(s.app.ptt_on) << c.what;
        EXPECT_FALSE(s.played->playing()) << c.what;
        EXPECT_TRUE(s.own_rows().empty()) << c.what;
        EXPECT_TRUE(s.app.log.empty() && s.app.log_drafts.empty()) << c.what;

        s.frame_at(at_period(kP0 + 3, 0.1));
        EXPECT_EQ(s.app.tx_slot, kP0 + 3) << c.what;
        EXPECT_TRUE(s.app.ptt_on) << c.what;
        EXPECT_TRUE(s.played->playing()) << c.what;
        // Closing kP0 + 3 is what writes the row and logs the contact; while the message is still
        // being sent, neither exists.
        s.frame_at(at_period(kP0 + 4, 0.1));
        ASSERT_EQ(s.own_rows().size(), 1u) << c.what;
        EXPECT_EQ(s.own_rows()[0].text, "Q2BBB Q1KOV RR73") << c.what;
        ASSERT_EQ(s.app.log.size(), 1u) << c.what;
        EXPECT_EQ(s.app.log[0].call, "Q2BBB") << c.what;
    }
}

// What the end of an own period does with what was sent.
TEST(PeriodClock, EndOfOwnPeriodRowsAndMessageStep) {
    using Plan = std::vector<std::pair<std::string, float>>;
    struct Case {
        const char* what;
        Plan plan;
        std::string text;
        bool played;
        std::size_t rows;
        bool logged, tx_on_after;
    };
    // What happens depends on what was sent. A sent RR73 logs and leaves transmission on, while 73
    // logs, turns it off and goes back to message 5. A queue plan gives one row per entry, each
    // with its own frequency, and must not log the stale dx_call even though its joined text
    // contains RR73. A slot that was planned but not played leaves no trace.
    const Case cases[] = {
        {"RR73 logs, transmitting stays on", {}, "Q2OLD Q1KOV RR73", true, 1, true, true},
        {"73 logs and stops", {}, "Q2OLD Q1KOV 73", true, 1, true, false},
        {"report: nothing logged", {}, "Q2OLD Q1KOV -10", true, 1, false, true},
        {"queue plan: no message step",
         {{"K1ABC Q1KOV RR73", 1500}, {"G4ABC Q1KOV -10", 1560}, {"Q3CCC Q1KOV -03", 1620}},
         "K1ABC Q1KOV RR73  |  G4ABC Q1KOV -10  |  Q3CCC Q1KOV -03", true, 3, false, true},
        {"never played", {}, "Q2OLD Q1KOV RR73", false, 0, false, true},
    };
    for (const Case& c : cases) {
        Station s(at_period(kP0, 14));
        s.app.load_log();
        s.app.prompt_log = false;
        s.app.dx_call = "Q2OLD";  // a stale partner for the queue case
        s.app.tx_enabled = true;
        s.app.tx_parity = 0;  // nothing planned at the boundary
        // The state of a finished transmission is written by hand, with no frame run before it, so
        // the single frame below has only the boundary from kP0 to kP0 + 1 to deal with.
        s.app.tx_slot = kP0;
        if (c.played) s.app.tx_played_slot = kP0;
        s.app.tx_plan = c.plan;
        s.app.tx_text = c.text;
        s.frame_at(at_period(kP0 + 1, 0.1));
        const auto rows = s.own_rows();
        ASSERT_EQ(rows.size(), c.rows) << c.what;
        for (std::size_t i = 0; i < c.plan.size(); ++i) {
            EXPECT_EQ(rows[i].text, c.plan[i].first) << c.what;
            EXPECT_EQ(rows[i].freq, c.plan[i].second) << c.what;
        }
        ASSERT_EQ(s.app.log.size(), c.logged ? 1u : 0u) << c.what;
        if (c.logged) {
            EXPECT_EQ(s.app.log[0].call, "Q2OLD") << c.what;
        }
        EXPECT_EQ(s.app.tx_enabled, c.tx_on_after) << c.what;
        if (!c.tx_on_after) {
            EXPECT_EQ(s.app.tx_index, 5u) << c.what;
        }
        EXPECT_FALSE(s.app.tx_slot) << c.what;
    }
}

// ---- Whole contacts on the simulated band

// Frames through the periods until `done` holds (at most `periods`).
template <class F>
bool run_until(Station& s, int periods, F done) {
    for (int i = 0; i < periods; ++i) {
        // Counted from the app's own period, so a second call carries on where the first stopped.
        // Periods are entered one at a time, which keeps these runs clear of catching up and
        // resynchronising.
        const std::int64_t p = s.app.period + 1;
        for (double into : {0.1, 4.0, 9.0, 14.5}) {
            s.frame_at(at_period(p, into));
            if (done()) return true;
        }
    }
    return false;
}

bool addressed_to_me(const Decode& d) {
    const auto to = util::addressee(d.text);
    return to && *to == "Q1KOV" && !d.is_tx;
}

TEST(SimBand, CqIsAnsweredAndTheContactLogged) {
    Station s(at_period(kP0, 0.2));
    s.app.load_log();
    s.app.prompt_log = false;
    s.app.tx_enabled = true;
    s.app.update();
    ASSERT_TRUE(run_until(s, 40, [&] { return !s.app.log.empty(); }));
    const auto rows = s.own_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().text, "CQ Q1KOV JN35");
    // The logged station is one that answered the CQ.
    const bool answered = std::any_of(s.app.act_rows.begin(), s.app.act_rows.end(), [&](const ActRow& r) {
        // An activity row is a variant that need not hold a decode; get_if gives null for the
        // others, and they are passed over.
        const auto* d = std::get_if<DecodeRow>(&r.v);
        return d && addressed_to_me(d->decode()) && util::sender(d->decode().text) == s.app.log[0].call;
    });
    EXPECT_TRUE(answered) << s.app.log[0].call;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const Decode& d) { return d.text.ends_with(" RR73"); }));
}

TEST(SimBand, DoubleClickedCqSequencesTo73AndTheFileHoldsTheRecord) {
    Station s(at_period(kP0, 0.2));
    s.app.load_log();
    s.app.prompt_log = false;
    const auto cq_row = [&]() -> std::optional<Decode> {
        for (const ActRow& r : s.app.act_rows)
            if (const auto* row = std::get_if<DecodeRow>(&r.v)) {
                const Decode& d = row->decode();
                // Only a CQ from the period just ended will do: the current period then has the
                // opposite parity, the one an answer goes out in. An older CQ could be from a
                // station that has since moved on.
                if (d.text.starts_with("CQ ") && d.period == s.app.period - 1) return d;
            }
        return std::nullopt;
    };
    ASSERT_TRUE(run_until(s, 10, [&] { return cq_row().has_value(); }));
    // Copied before the next frame, which may change the rows it came from. No frame runs between
    // the search above and this second call, so it finds the same row.
    const Decode cq = *cq_row();
    s.app.dbl_click = cq;
    s.app.update();
    const std::string partner = s.app.dx_call;
    EXPECT_EQ(partner, util::sender(cq.text).value_or("?"));
    // Transmission switching itself off is the sign that the 73 has gone out and its period was
    // closed, so its row must be the last one.
    ASSERT_TRUE(run_until(s, 40, [&] { return !s.app.tx_enabled; }));
    const auto rows = s.own_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().text, partner + " Q1KOV 73");
    // Read back from the file and not from app.log, to show that the record reached the disk
    // exactly once.
    const auto records = logbook::parse_adif(testsupport::read_text(*logbook::path()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("CALL"), partner);
    EXPECT_EQ(records[0].at("MODE"), "FT8");
    EXPECT_EQ(s.app.tx_index, 5u);
}

// ---- Toast

TEST(Toast, FadesOutAndExpiresAfterFiveSeconds) {
    struct Case {
        double age;
        std::optional<float> alpha;
    };
    // The values fit a straight fade over the last 0.6 s: at 4.7 s, 0.3 / 0.6 gives 0.5. At
    // exactly 5.0 s the toast still exists with alpha 0, and only after that is there no value. A
    // negative age, from a clock set back, shows it in full.
    const Case cases[] = {{0, 1.0f}, {4.4, 1.0f}, {4.7, 0.5f}, {5.0, 0.0f}, {5.01, std::nullopt}, {-3, 1.0f}};
    for (const Case& c : cases) {
        const auto a = frame::toast_alpha(c.age);
        ASSERT_EQ(a.has_value(), c.alpha.has_value()) << c.age;
        if (a) {
            EXPECT_NEAR(*a, *c.alpha, 1e-5) << c.age;
        }
    }
    Station s(kT0);
    s.app.toast("Prova", theme::GREEN);
    EXPECT_NEAR(s.app.toast_alpha(kT0 + 4.7).value_or(-1), 0.5f, 1e-5);
    EXPECT_EQ(s.app.toast_alpha(kT0 + 5.0), 0.0f);
    EXPECT_TRUE(s.app.current_toast);
    // Asking for the alpha after the end is also what removes the toast, so the check that it is
    // still there has to come before this call.
    EXPECT_FALSE(s.app.toast_alpha(kT0 + 5.01));
    EXPECT_FALSE(s.app.current_toast);
}

// ---- Screenshot mode

TEST(Screenshot, CapturesAskedFrom120Every90UntilFrame1200) {
    testsupport::ScratchHome home;
    double t = kT0;
    KovApp app([&] { return t; }, home / "shot.png");
    std::vector<std::uint64_t> asked;
    for (int i = 0; i < 1201; ++i) {
        t += 1.0 / 60;
        app.update();
        if (app.capture_wanted()) asked.push_back(app.frame_count);
        if (app.frame_count <= 1200) {
            // shot_exit is an optional exit code, so this demands that there is none yet; a code
            // of 0 would fail here too.
            ASSERT_FALSE(app.shot_exit()) << app.frame_count;
        }
    }
    // Frame 120, then the multiples of 90 from 180 to 1170: 1 + 12 = 13. With no picture delivered
    // by frame 1200, the next frame gives up with code 1.
    ASSERT_EQ(asked.size(), 13u);
    EXPECT_EQ(asked[0], 120u);
    EXPECT_EQ(asked[1], 180u);
    EXPECT_EQ(asked[2], 270u);
    EXPECT_EQ(asked.back(), 1170u);
    EXPECT_EQ(app.shot_exit(), 1);
    EXPECT_EQ(app.deliver_capture(std::vector<std::uint8_t>(16, 255), 2, 2), 1);  // too late
    EXPECT_FALSE(std::filesystem::exists(home / "shot.png"));
}

TEST(Screenshot, DeliveredCaptureIsSavedAsPng) {
    testsupport::ScratchHome home;
    std::vector<std::uint8_t> rgba(3 * 2 * 4);
    // The largest value is 23 * 11 = 253, so all 24 bytes differ and none wraps. Swapped rows or
    // channels, or a lost alpha, would show in the comparison.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 11);
    testsupport::write_text(home / "file", "x");
    struct Case {
        std::filesystem::path path;
        std::uint32_t width;
        int code;
    };
    // The last case claims 4 x 2 pixels, which need 32 bytes where only 24 are given; it must be
    // refused before anything is written.
    const Case cases[] = {
        {home / "nuova" / "cartella" / "shot.png", 3, 0},  // folders made first
        {home / "file" / "shot.png", 3, 1},                // a file stands where the folder should be
        {home / "piccola.png", 4, 1},                      // fewer bytes than the size asks
    };
    for (const Case& c : cases) {
        double t = kT0;
        KovApp app([&] { return t; }, c.path);
        // Runs past frame 120, where the first capture is asked for, so the delivery comes when
        // the app expects one.
        for (int i = 0; i < 121; ++i) app.update();
        EXPECT_EQ(app.deliver_capture(rgba, c.width, 2), c.code) << c.path;
        EXPECT_EQ(app.shot_exit(), c.code) << c.path;
        if (c.code != 0) {
            EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
            continue;
        }
        const std::string png = testsupport::read_text(c.path);
        int w = 0, h = 0, n = 0;
        // The final 4 asks for RGBA whatever the file holds, so the pixels compare byte for byte
        // with the input. The buffer belongs to stb_image and is freed with its own function.
        unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                  static_cast<int>(png.size()), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), px));
        stbi_image_free(px);
    }
}

// ---- Shutdown and a failing frame, against a real rigctld

struct RigStation {
    // Members are destroyed in reverse order, so the station and its rig connection go before the
    // daemon they talk to.
    std::optional<testsupport::RealRigctld> daemon;
    std::unique_ptr<Station> s;
    // Returns false at the first step that fails, including when no rigctld is installed. On
    // success the rig is connected with its dial at 14074000 Hz, the value the shutdown test
    // expects to find again.
    bool start() {
        const auto rigctld = testsupport::find_peer("rigctld");
        if (!rigctld) return false;
        daemon = testsupport::RealRigctld::start(*rigctld, {"-P", "RIG"});
        if (!daemon) return false;
        s = std::make_unique<Station>(at_period(kP0, 0.2));
        s->app.cat_config = testsupport::rigctld_config(daemon->port());
        s->app.cat_connect();
        if (!eventually([&] { return s->app.cat && s->app.cat->snapshot().connected; })) return false;
        s->app.cat_tune_band(s->t);  // the dummy rig starts on 2 m
        return eventually([&] { return s->app.cat->snapshot().freq == std::uint64_t{14074000}; });
    }
    // Frames every 0.1 s (the clock stays inside the period) until `pred` holds.
    template <class F>
    bool frames_until(F pred) {
        return eventually([&] {
            // The polling lasts as long as the real daemon needs, but the scripted clock stops at
            // 13 s, so no boundary can end the transmission while a test waits for it.
            s->t = std::min(s->t + 0.1, at_period(kP0, 13));
            s->app.update();
            return pred();
        });
    }
};

TEST(Shutdown, UnkeysRestoresTheDialAndSavesTheSettings) {
    struct Case {
        const char* what;
        cat::Split split;
        float tx_hz;
    };
    // With Fake It, 2600 Hz of audio is sent by moving the dial up 1000 Hz, to 14075000, so the
    // exit has a dial to put back. Without split the dial stays put and only the keying has to be
    // undone.
    const Case cases[] = {{"keyed", cat::Split::None, 1500}, {"Fake It", cat::Split::Fake, 2600}};
    for (const Case& c : cases) {
        RigStation r;
        ASSERT_TRUE(r.start()) << c.what;
        r.s->app.cat_config.split = c.split;
        r.s->app.set_freqs(r.s->app.rx_freq(), c.tx_hz);
        r.s->app.tx_enabled = true;
        ASSERT_TRUE(r.frames_until([&] { return r.daemon->ask("t") == "1"; })) << c.what;
        if (c.split == cat::Split::Fake) {
            ASSERT_TRUE(r.frames_until([&] { return r.daemon->ask("f") == "14075000"; })) << c.what;
        }
        EXPECT_TRUE(r.s->played->playing()) << c.what;
        r.s->app.on_exit();
        EXPECT_FALSE(r.s->app.cat) << c.what;
        EXPECT_FALSE(r.s->played->playing()) << c.what;
        // Asked once, without waiting: on_exit must not return until the rig is unkeyed and the
        // dial restored, as the connection is gone afterwards.
        EXPECT_EQ(r.daemon->ask("t"), "0") << c.what;
        EXPECT_EQ(r.daemon->ask("f"), "14074000") << c.what;
        EXPECT_TRUE(std::filesystem::exists(*paths::settings_dir() / "settings.ini")) << c.what;
    }
}

TEST(Shutdown, ScreenshotModeLeavesTheSettingsFileAlone) {
    testsupport::ScratchHome home;
    double t = kT0;
    KovApp app([&] { return t; }, home / "shot.png");
    app.update();
    app.on_exit();
    EXPECT_FALSE(std::filesystem::exists(*paths::settings_dir() / "settings.ini"));
}

TEST(FailSafe, AFrameThatThrowsUnkeysAndTheNextRunsNormally) {
    RigStation r;
    ASSERT_TRUE(r.start());
    r.s->app.tx_enabled = true;
    ASSERT_TRUE(r.frames_until([&] { return r.daemon->ask("t") == "1"; }));
    // Makes the next reading of the clock throw. It is not reset here, yet the frame further down
    // reads the time normally, so it acts once.
    r.s->fail_clock = true;
    r.s->app.update();
    // Unlike at shutdown, the connection lives on and the rig is unkeyed a little after the frame
    // returns, so this has to wait. The exception itself must not leave update().
    EXPECT_TRUE(eventually([&] { return r.daemon->ask("t") == "0"; }));
    EXPECT_FALSE(r.s->played->playing());
    EXPECT_FALSE(r.s->app.tx_slot);
    // Stopping the current period is not enough: with transmission left on, a later frame could
    // key the rig again.
    EXPECT_FALSE(r.s->app.tx_enabled);
    ASSERT_TRUE(r.s->app.current_toast);
    EXPECT_EQ(r.s->app.current_toast->text, "Errore interno (inizio del frame: orologio guasto): trasmissione fermata");
    // The next frame runs: the clock moves on, nothing keys again.
    r.s->t = at_period(kP0 + 1, 0.1);
    r.s->app.update();
    EXPECT_EQ(r.s->app.period, kP0 + 1);
    EXPECT_EQ(r.daemon->ask("t"), "0");
}

}  // namespace
