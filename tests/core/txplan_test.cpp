// The transmit planner: its rules and the queue planning as tables, then
// whole plannings on a station with a scripted clock (Fox streams, the
// double-reply queue, the double answer that closes one QSO and opens the
// next, the single message of normal and Hound operation).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/logbook.h"
#include "core/txplan.h"
#include "engine/audio.h"
#include "engine/encode.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// Divides by 15 without remainder, and the quotient 115712640 is even, so period numbers with an
// even offset from kPeriod are the station's own in these tests and odd offsets are the other
// side's.
constexpr double kT0 = 1735689600;           // 2025-01-01 00:00:00 UTC, an even FT8 period start
constexpr std::int64_t kPeriod = 115712640;  // floor(kT0 / 15)

// Builds a queue entry whose contact began 120 s before kT0, which the log tests read back as
// time_on. With the defaults it is a station nobody has answered yet: no tries and no report in
// either direction.
Hound hound(std::string call, std::uint8_t state, std::int32_t snr, std::uint8_t tries = 0,
            std::string rpt_sent = "", std::string rpt_rcvd = "") {
    Hound h;
    h.call = std::move(call);
    h.state = state;
    h.snr = snr;
    h.tries = tries;
    h.rpt_sent = std::move(rpt_sent);
    h.rpt_rcvd = std::move(rpt_rcvd);
    h.time_on = kT0 - 120;
    return h;
}

// What a queue entry is after a planning, as the tables compare it.
struct Left {
    // The fields a planning changes, plus the call to tell the entries apart. Signal, received
    // report and start time are left out, so a mismatch in the table points at the planner's own
    // bookkeeping.
    std::string call;
    std::uint8_t state;
    std::uint8_t tries;
    std::string rpt_sent;
    bool operator==(const Left&) const = default;
};

// Keeps the queue's order, so comparing the result also proves that planning does not reorder the
// stations that stay.
std::vector<Left> left_of(const std::vector<Hound>& hounds) {
    std::vector<Left> out;
    for (const Hound& h : hounds) out.push_back({h.call, h.state, h.tries, h.rpt_sent});
    return out;
}

// Reduces the completed stations to their calls, in the order the planner finished them; the
// reports they carry are checked where the log entry is built.
std::vector<std::string> calls_of(const std::vector<Hound>& hounds) {
    std::vector<std::string> out;
    for (const Hound& h : hounds) out.push_back(h.call);
    return out;
}

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The casts
// matter: a std::uint8_t streamed as it is would come out as a character instead of a number.
void PrintTo(const Left& l, std::ostream* os) {
    *os << l.call << "/" << int(l.state) << "/" << int(l.tries) << "/" << l.rpt_sent;
}

// Three limits that the plannings below rely on: the report's range and step, the number of
// streams, and how long a caller stays answerable.
TEST(TxPlanRules, ReportsStreamsAndCallerLifetime) {
    struct Row {
        std::int32_t snr;
        const char* text;
    };
    // Reports go down to the next even number and stay within -30 to +30. So 3 gives +02, -27
    // gives -28 (down, not towards zero), 40 stops at +30 and -45 at -30.
    const Row rows[] = {
        {40, "+30"}, {3, "+02"}, {0, "+00"}, {-8, "-08"}, {-24, "-24"},
        {-27, "-28"}, {-29, "-30"}, {-30, "-30"}, {-45, "-30"},
    };
    for (const Row& r : rows) EXPECT_EQ(txplan::dxped_report_text(r.snr), r.text) << r.snr;
    // The setting is held between one and five streams: 0 still sends one message, and 9 is cut to
    // five.
    EXPECT_EQ(txplan::fox_streams(0), 1u);
    EXPECT_EQ(txplan::fox_streams(3), 3u);
    EXPECT_EQ(txplan::fox_streams(9), 5u);

    // The third field is the period in which the call was heard. Planning kPeriod drops K1ABC at
    // nine periods old and keeps W9XYZ at exactly eight; DL2XX, one period ahead, is not taken for
    // stale either.
    std::vector<Caller> callers{{"K1ABC", "", kPeriod - 9, 0},
                                {"W9XYZ", "", kPeriod - 8, 0},
                                {"G4ABC", "", kPeriod, 0},
                                {"DL2XX", "", kPeriod + 1, 0}};
    txplan::drop_stale_callers(callers, kPeriod);
    ASSERT_EQ(callers.size(), 3u);
    EXPECT_EQ(callers.front().call, "W9XYZ") << "a caller of p is still there when p + 8 is planned";
}

// The merged message closes with one station and reports to another, so it needs a standard call
// for the partner, for the next station and for the own station. If one of them is missing,
// nothing is picked.
TEST(TxPlanRules, DoubleAnswerPicksTheFirstOtherStandardCaller) {
    const std::vector<Caller> callers{{"K1ABC", "", 0, 0}, {"Q3/W9XYZ", "", 0, 0}, {"G4ABC", "", 0, 0},
                                      {"DL2XX", "", 0, 0}};
    struct Row {
        std::vector<Caller> callers;
        const char* dx;
        const char* me;
        std::optional<std::size_t> want;
    };
    // The result is an index into the list as given, with skipped entries counted. With partner
    // K1ABC, entry 0 is the partner and entry 1 has a prefix, so the pick is 2. With partner G4ABC
    // the first entry already fits and the pick is 0.
    const Row rows[] = {
        {callers, "K1ABC", "Q1KOV", 2},  // the partner itself and a non-standard call passed over
        {callers, "G4ABC", "Q1KOV", 0},
        {callers, "Q3/K1ABC", "Q1KOV", std::nullopt},
        {callers, "K1ABC", "Q3/Q1KOV", std::nullopt},
        {{{"K1ABC", "", 0, 0}, {"Q3/W9XYZ", "", 0, 0}}, "K1ABC", "Q1KOV", std::nullopt},
        {{}, "K1ABC", "Q1KOV", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(txplan::merge_pick(r.callers, r.dx, r.me), r.want) << r.dx << " " << r.me;
}

// Each row is one call of the planner: the queue before, the messages with their audio
// frequencies, the queue after, and the stations whose contact is finished and which therefore
// leave the queue.
TEST(TxPlanQueue, OnePlanningTable) {
    using enum HoundState;
    struct Case {
        const char* what;
        std::vector<Hound> queue;
        std::size_t streams;
        const char* cq;
        // Text and audio frequency in Hz. The first message sits at the base of 1500 passed below,
        // and each further one 60 Hz higher.
        std::vector<txplan::Planned> messages;
        std::vector<Left> left;
        std::vector<std::string> completed;
    };
    // Finished contacts get their RR73 first, then come repeated reports, then new stations by
    // strength. In the second row K1ABC at +2 is sent before W9XYZ at -5, yet the queue left
    // behind still has W9XYZ in front. A station that finds no free stream keeps its state and
    // tries, as W9XYZ does in the "no room" row, so waiting does not use up its attempts.
    const Case cases[] = {
        {"RR73 and the next station's report in one message",
         {hound("K1ABC", RReceived, -3, 1, "-04", "-10"), hound("W9XYZ", Waiting, -24)},
         1, "CQ Q1KOV JN35",
         {{"K1ABC RR73; W9XYZ <Q1KOV> -24", 1500}},
         {{"W9XYZ", ReportSent, 1, "-24"}},
         {"K1ABC"}},
        {"strongest first, 60 Hz apart",
         {hound("W9XYZ", Waiting, -5), hound("K1ABC", Waiting, 2)},
         3, "CQ Q1KOV JN35",
         {{"K1ABC Q1KOV +02", 1500}, {"W9XYZ Q1KOV -06", 1560}},
         {{"W9XYZ", ReportSent, 1, "-06"}, {"K1ABC", ReportSent, 1, "+02"}},
         {}},
        {"equal reports keep queue order",
         {hound("W9XYZ", Waiting, 0), hound("K1ABC", Waiting, 0)},
         1, "CQ Q1KOV JN35",
         {{"W9XYZ Q1KOV +00", 1500}},
         {{"W9XYZ", ReportSent, 1, "+00"}, {"K1ABC", Waiting, 0, ""}},
         {}},
        {"the next station of a combined message is not addressed again",
         {hound("K1ABC", RReceived, 0, 1, "+00", "+01"), hound("W9XYZ", Waiting, 9)},
         3, "CQ Q1KOV JN35",
         {{"K1ABC RR73; W9XYZ <Q1KOV> +08", 1500}},
         {{"W9XYZ", ReportSent, 1, "+08"}},
         {"K1ABC"}},
        // Written plainly ("Q3/K1ABC Q1KOV RR73") they are too long for any
        // message type; in brackets they travel as the standard messages do.
        {"non-standard calls get their own messages, in brackets",
         {hound("Q3/K1ABC", RReceived, 0, 1, "+00", "-02"), hound("Q3/W9XYZ", Waiting, -1),
          hound("G4ABC", Waiting, -20)},
         3, "CQ Q1KOV JN35",
         {{"<Q3/K1ABC> Q1KOV RR73", 1500}, {"<Q3/W9XYZ> Q1KOV -02", 1560}, {"G4ABC Q1KOV -20", 1620}},
         {{"Q3/W9XYZ", ReportSent, 1, "-02"}, {"G4ABC", ReportSent, 1, "-20"}},
         {"Q3/K1ABC"}},
        {"a non-standard waiting station is passed over as the next station",
         {hound("K1ABC", RReceived, 0, 1, "+00", "-02"), hound("Q3/W9XYZ", Waiting, 10),
          hound("G4ABC", Waiting, -20)},
         1, "CQ Q1KOV JN35",
         {{"K1ABC RR73; G4ABC <Q1KOV> -20", 1500}},
         {{"Q3/W9XYZ", Waiting, 0, ""}, {"G4ABC", ReportSent, 1, "-20"}},
         {"K1ABC"}},
        {"no room: the RR73 goes first, the rest wait",
         {hound("W9XYZ", ReportSent, 0, 1, "+00"), hound("K1ABC", RReceived, 0, 2, "+00", "-07"),
          hound("G4ABC", Waiting, 5)},
         1, "CQ Q1KOV JN35",
         {{"K1ABC RR73; G4ABC <Q1KOV> +04", 1500}},
         {{"W9XYZ", ReportSent, 1, "+00"}, {"G4ABC", ReportSent, 1, "+04"}},
         {"K1ABC"}},
        {"repeats before new stations; done and given-up stations leave",
         {hound("DL2XX", Done, 0), hound("W9XYZ", ReportSent, 0, 3, "+00"),
          hound("K1ABC", ReportSent, 0, 2, "-12"), hound("G4ABC", Waiting, 5)},
         5, "CQ Q1KOV JN35",
         {{"K1ABC Q1KOV -12", 1500}, {"G4ABC Q1KOV +04", 1560}},
         {{"K1ABC", ReportSent, 3, "-12"}, {"G4ABC", ReportSent, 1, "+04"}},
         {}},
        {"nothing to answer: the CQ as it stands", {hound("DL2XX", Done, 0)}, 2, " CQ Q1KOV JN35",
         {{" CQ Q1KOV JN35", 1500}}, {}, {}},
        {"nothing to answer, blank CQ", {}, 2, " \t", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // The planner edits the queue it is given, moving states on and removing stations, so it
        // works on a copy and the const table stays intact.
        std::vector<Hound> queue = c.queue;
        const txplan::QueuePlan plan = txplan::plan_queue(queue, "Q1KOV", c.streams, c.cq, 1500);
        EXPECT_EQ(plan.messages, c.messages) << c.what;
        // Matching text is not enough: a message the encoder refuses could not go on the air.
        // Blank text is left out because there is nothing to encode.
        for (const auto& [text, hz] : plan.messages) {
            if (!text::trim_space(text).empty()) {
                EXPECT_TRUE(encode::tones(text, false)) << c.what << ": " << text;
            }
        }
        EXPECT_EQ(left_of(queue), c.left) << c.what;
        EXPECT_EQ(calls_of(plan.completed), c.completed) << c.what;
    }
}

// Runs one queue through successive plannings without any answer from the station. The tries
// counter goes 0, 1, 2, 3 with the same report each time; the fourth planning finds it at 3,
// removes the station and falls back to the CQ.
TEST(TxPlanQueue, ThreeReportsThenGivenUp) {
    std::vector<Hound> queue{hound("K1ABC", HoundState::Waiting, -7)};
    const std::vector<std::string> want{"K1ABC Q1KOV -08", "K1ABC Q1KOV -08", "K1ABC Q1KOV -08",
                                        "CQ Q1KOV JN35"};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto plan = txplan::plan_queue(queue, "Q1KOV", 2, "CQ Q1KOV JN35", 1000);
        ASSERT_EQ(plan.messages.size(), 1u) << i;
        EXPECT_EQ(plan.messages[0].first, want[i]) << "planning " << i + 1;
        // Only the first three plannings leave the station queued, so the entry may be looked at
        // only then; after the fourth there is no element 0.
        if (i < 3) {
            ASSERT_EQ(queue.size(), 1u);
            EXPECT_EQ(queue[0].tries, i + 1);
        }
    }
    EXPECT_TRUE(queue.empty()) << "given up at the fourth planning";
}

TEST(TxPlanQueue, JoinedTextAndLogEntry) {
    // The joined form is what tx_text shows for several streams; a single message must come
    // through unchanged, with no separator.
    EXPECT_EQ(txplan::joined({{"K1ABC Q1KOV RR73", 1500}, {"W9XYZ Q1KOV -10", 1560}}),
              "K1ABC Q1KOV RR73  |  W9XYZ Q1KOV -10");
    EXPECT_EQ(txplan::joined({{"CQ Q1KOV JN35", 1500}}), "CQ Q1KOV JN35");

    // The signal is -3 but the report already sent is "-04". The log entry has to carry the report
    // as sent, not one worked out again from the signal.
    Hound h = hound("K1ABC", HoundState::RReceived, -3, 1, "-04", "-10");
    h.grid = "FN42";
    // With both flags set the entry gets mode FT4 and the comment "Fox"; with both clear, further
    // down, it gets FT8 and no comment. The last argument is the end of the contact and keeps its
    // fraction of a second, while the start comes from the queue entry.
    const LogEntry fox = txplan::queue_entry(h, {"20 m", true, 100, 14.0815, true}, kT0 + 7.25);
    EXPECT_EQ(fox.call, "K1ABC");
    EXPECT_EQ(fox.grid, "FN42");
    EXPECT_EQ(fox.band, "20 m");
    EXPECT_EQ(fox.rst_sent, "-04");
    EXPECT_EQ(fox.rst_rcvd, "-10");
    EXPECT_EQ(fox.tx_pwr, "100");
    EXPECT_EQ(fox.comment, "Fox");
    EXPECT_EQ(fox.mode, "FT4");
    EXPECT_EQ(fox.time_off, kT0 + 7.25);
    EXPECT_EQ(fox.time_on, kT0 - 120);
    EXPECT_EQ(fox.freq_mhz, 14.0815);
    EXPECT_FALSE(fox.cloudlog);
    const LogEntry dbl = txplan::queue_entry(h, {"20 m", false, 5, 14.0755, false}, kT0);
    EXPECT_EQ(dbl.comment, "");
    EXPECT_EQ(dbl.mode, "FT8");
}

// A station in its own scratch home with a scripted clock, at the start of period kPeriod.
struct Station : testsupport::Station {
    // The clock stands 0.2 s into the period, early enough for a whole message. The messages are
    // generated here for a station without a partner; a test that sets dx_call must call gen_msgs
    // again, or the texts still belong to the old state.
    Station() : testsupport::Station(kT0 + 0.2) {
        app.load_log();
        app.period = kPeriod;
        app.gen_msgs();
    }
    // Reads the log back from disk, so a test can tell an entry in memory from one really written.
    // The log is settled first, since its file work runs beside the caller. A file that cannot be
    // read counts as no entries.
    std::vector<LogEntry> file_entries() {
        EXPECT_TRUE(app.log_settle());
        auto bytes = paths::read_file(*logbook::path());
        return bytes ? logbook::read_log(*bytes).entries : std::vector<LogEntry>{};
    }
    // The planned period's audio handed to playback, as the frame does right
    // after planning: only then does a queue or merged plan act.
    void on_air() {
        // A playback record without a device, made on the first call and kept for later ones, so
        // the test needs no sound card.
        if (!app.audio_out) app.audio_out = audio::AudioOut::over(std::make_shared<audio::Playback>(), 48000);
        app.tx_slot = app.period;
        // A period's audio is built once, and tx_audio_slot remembers for which period. Clearing
        // it makes the step below build the wave even if this period was already marked.
        app.tx_audio_slot.reset();
        app.tx_audio_step(t);
        // A failed ASSERT leaves only this helper, not the test that called it; the checks after
        // on_air() still run and may fail as a consequence.
        ASSERT_EQ(app.tx_played_slot, app.period);
    }
};

// Planning and taking effect are two steps: plan_tx() only fills tx_plan and tx_text, and the
// queue and the log change when the audio is handed over. The test looks at the state after each
// of them.
TEST(TxPlanStation, FoxThreeStreamsLogsEachStationOnceAndNeverThePartner) {
    Station s;
    s.app.fh_mode = FhMode::Fox;
    s.app.fox_streams = 3;
    s.app.set_freqs(s.app.rx_freq(), 1200);
    // A normal QSO left standing when Fox mode was switched on.
    s.app.dx_call = "K9OLD";
    // Index 3 is the RR73, the message that would normally close the contact with the partner. It
    // makes K9OLD the station most likely to be logged by mistake.
    s.app.tx_index = 3;
    s.app.gen_msgs();
    const std::vector<Hound> queue{hound("K1ABC", HoundState::RReceived, -3, 1, "-04", "-10"),
                                   hound("Q3/DL2XX", HoundState::RReceived, 1, 1, "+00", "+03"),
                                   hound("W9XYZ", HoundState::Waiting, -15), hound("G4ABC", HoundState::Waiting, -1)};
    s.app.hounds = queue;
    ASSERT_TRUE(s.app.plan_tx());
    // The RR73 to K1ABC also carries the report for W9XYZ, the first one waiting, although G4ABC
    // is stronger. Q3/DL2XX cannot share a message because of its prefix, so it takes a stream of
    // its own and G4ABC gets the third, at 1200 + 2 * 60 = 1320 Hz.
    const std::vector<txplan::Planned> want{
        {"K1ABC RR73; W9XYZ <Q1KOV> -16", 1200}, {"<Q3/DL2XX> Q1KOV RR73", 1260}, {"G4ABC Q1KOV -02", 1320}};
    EXPECT_EQ(s.app.tx_plan, want);
    EXPECT_EQ(s.app.tx_text, "K1ABC RR73; W9XYZ <Q1KOV> -16  |  <Q3/DL2XX> Q1KOV RR73  |  G4ABC Q1KOV -02");
    EXPECT_TRUE(s.app.log.empty()) << "planned, not yet on the air";
    // The queue must be untouched here. Had planning already removed K1ABC, a failure of the sound
    // card would lose the station without its RR73.
    EXPECT_EQ(s.app.hounds, queue);
    s.on_air();

    // Both finished stations are in the log once on the air, each its own
    // entry, never waiting for "Registra QSO" and never the normal partner.
    EXPECT_TRUE(s.app.log_drafts.empty());
    ASSERT_EQ(s.app.log.size(), 2u);
    const LogEntry &a = s.app.log[0], &b = s.app.log[1];
    EXPECT_EQ(a.call, "K1ABC");
    EXPECT_EQ(b.call, "Q3/DL2XX");
    // Both contacts end at the same moment, so time alone cannot tell the entries apart; the ids
    // have to differ.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.time_off, b.time_off);
    EXPECT_EQ(a.comment, "Fox");
    EXPECT_EQ(a.rst_sent, "-04");
    EXPECT_EQ(b.rst_rcvd, "+03");
    // The logged frequency is the dial's 14.074 MHz plus the 1200 Hz of the transmit audio, which
    // is 0.0012 MHz.
    EXPECT_DOUBLE_EQ(a.freq_mhz, 14.074 + 0.0012);
    EXPECT_EQ(s.file_entries().size(), 2u);
    EXPECT_EQ(s.app.dx_call, "K9OLD") << "the queue leaves the normal QSO alone";

    // Next own period: the two reports go again, nobody is logged twice.
    s.app.period += 2;
    s.t += 30;
    ASSERT_TRUE(s.app.plan_tx());
    EXPECT_EQ(s.app.tx_text, "W9XYZ Q1KOV -16  |  G4ABC Q1KOV -02");
    s.on_air();
    EXPECT_EQ(s.app.log.size(), 2u);
    EXPECT_EQ(s.file_entries().size(), 2u);
}

// Six stations wait, one more than the largest number of streams, so the number of messages shows
// the limit itself and not the length of the queue.
TEST(TxPlanStation, FoxStreamCountAndEmptyQueue) {
    struct Case {
        std::size_t setting, messages;
    };
    for (const Case c : {Case{0, 1}, Case{2, 2}, Case{9, 5}}) {
        Station s;
        s.app.fh_mode = FhMode::Fox;
        s.app.fox_streams = c.setting;
        for (const char* call : {"K1ABC", "W9XYZ", "G4ABC", "DL2XX", "F5AAA", "I2BBB"})
            s.app.hounds.push_back(hound(call, HoundState::Waiting, 0));
        ASSERT_TRUE(s.app.plan_tx());
        EXPECT_EQ(s.app.tx_plan.size(), c.messages) << c.setting;
    }
    Station s;
    s.app.fh_mode = FhMode::Fox;
    ASSERT_TRUE(s.app.plan_tx());
    // In Fox operation even a lone CQ goes through tx_plan. The single-message cases further down
    // leave tx_plan empty and use tx_text alone.
    EXPECT_EQ(s.app.tx_plan, (std::vector<txplan::Planned>{{"CQ Q1KOV JN35", 1500}}));
    EXPECT_EQ(s.app.tx_text, "CQ Q1KOV JN35");
    // Message 5 is the CQ. When it is blank and nobody is queued, plan_tx() reports that there is
    // nothing to send: the plan is emptied, but the last text stays as it was.
    s.app.tx_msgs[5] = " ";
    s.app.tx_text = "before";
    EXPECT_FALSE(s.app.plan_tx()) << "blank CQ, nobody queued";
    EXPECT_TRUE(s.app.tx_plan.empty());
    EXPECT_EQ(s.app.tx_text, "before");
}

// Outside Fox operation the queue is served only while no partner is set. It uses two streams, and
// its contacts are logged without the "Fox" comment.
TEST(TxPlanStation, DoubleReplyQueueOnlyWhileIdle) {
    Station s;
    s.app.double_reply = true;
    s.app.hounds = {hound("K1ABC", HoundState::RReceived, -3, 1, "-04", "-10"),
                    hound("W9XYZ", HoundState::Waiting, -15), hound("G4ABC", HoundState::Waiting, -1)};
    ASSERT_TRUE(s.app.plan_tx());
    EXPECT_EQ(s.app.tx_text, "K1ABC RR73; W9XYZ <Q1KOV> -16  |  G4ABC Q1KOV -02") << "two streams";
    s.on_air();
    ASSERT_EQ(s.app.log.size(), 1u);
    EXPECT_EQ(s.app.log[0].comment, "");
    EXPECT_TRUE(s.app.log_drafts.empty());

    // An own QSO running: the selected message alone, the queue waits.
    s.app.dx_call = "K9OLD";
    s.app.tx_index = 1;
    s.app.gen_msgs();
    // A copy taken after the first transmission, so the comparison below shows that the partner's
    // message costs the queued stations no try.
    const auto before = s.app.hounds;
    ASSERT_TRUE(s.app.plan_tx());
    EXPECT_EQ(s.app.tx_text, "K9OLD Q1KOV -10");
    EXPECT_TRUE(s.app.tx_plan.empty());
    EXPECT_EQ(s.app.hounds, before);
}

// With double reply on and the RR73 selected, the message to the partner also answers the first
// suitable caller. Once on the air, the old contact is closed and the caller becomes the partner,
// with the report as the next step.
TEST(TxPlanStation, DoubleAnswerClosesOneQsoAndOpensTheNext) {
    Station s;
    s.app.double_reply = true;
    s.app.dx_call = "K1ABC";
    s.app.dx_grid = "FN42";
    s.app.rst_rcvd = "-07";
    s.app.qso_start = s.t - 45;
    s.app.tx_index = 3;
    s.app.gen_msgs();
    // The partner's own call first: never taken.
    s.app.callers = {{"K1ABC", "FN42", kPeriod - 2, 5}, {"W9XYZ", "EN52", kPeriod - 8, 40},
                     {"G4ABC", "", kPeriod - 1, -24}};
    LogEntry waiting;  // an earlier contact still waiting for "Registra QSO"
    waiting.call = "DL2XX";
    waiting.band = "20 m";
    waiting.mode = "FT8";
    s.app.log_drafts.push_back(waiting);

    ASSERT_TRUE(s.app.plan_tx());
    EXPECT_EQ(s.app.tx_text, "K1ABC RR73; W9XYZ <Q1KOV> +30");
    EXPECT_TRUE(s.app.tx_plan.empty());
    EXPECT_EQ(s.app.dx_call, "K1ABC") << "planned, not yet on the air";
    s.on_air();
    ASSERT_EQ(s.app.log_drafts.size(), 2u) << "the closed QSO waits beside the earlier one";
    EXPECT_EQ(s.app.log_drafts[0].call, "DL2XX");
    EXPECT_EQ(s.app.log_drafts[1].call, "K1ABC");
    EXPECT_EQ(s.app.log_drafts[1].rst_rcvd, "-07");
    EXPECT_EQ(s.app.log_drafts[1].grid, "FN42");
    // The switch has to replace what belonged to the old contact: the grid comes from the caller's
    // entry, the received report is emptied and the start time is now. A leftover "-07" would end
    // up in the log entry of W9XYZ.
    EXPECT_EQ(s.app.dx_call, "W9XYZ");
    EXPECT_EQ(s.app.dx_grid, "EN52");
    EXPECT_EQ(s.app.rst_rcvd, "");
    EXPECT_EQ(s.app.qso_start, s.t);
    // The caller's signal of 40 is kept as 32 in rpt_sent, while the merged text and message 1
    // both say +30.
    EXPECT_EQ(s.app.rpt_sent, 32) << "capped only on the air";
    EXPECT_EQ(s.app.tx_index, 1u);
    EXPECT_EQ(s.app.tx_msgs[1], "W9XYZ Q1KOV +30");
    ASSERT_TRUE(s.app.current_toast);
    EXPECT_EQ(s.app.current_toast->text, "Risposta doppia: chiudo con K1ABC e rispondo a W9XYZ");
    EXPECT_EQ(s.app.current_toast->color, theme::ACCENT);
    // Only the station just answered leaves the list; the partner's own call and the one not
    // chosen remain.
    ASSERT_EQ(s.app.callers.size(), 2u);
    EXPECT_EQ(s.app.callers[0].call, "K1ABC");
    EXPECT_EQ(s.app.callers[1].call, "G4ABC");
}

// Eight periods is the last age that is merged; at nine the RR73 goes out alone. The list ends up
// empty both times, at 8 because the caller was answered and at 9 because it was too old.
TEST(TxPlanStation, CallersLastEightPeriods) {
    for (const std::int64_t age : {8, 9}) {
        Station s;
        s.app.double_reply = true;
        s.app.dx_call = "K1ABC";
        s.app.tx_index = 3;
        s.app.gen_msgs();
        s.app.callers = {{"W9XYZ", "", kPeriod - age, -10}};
        ASSERT_TRUE(s.app.plan_tx());
        EXPECT_EQ(s.app.tx_text, age == 8 ? "K1ABC RR73; W9XYZ <Q1KOV> -10" : "K1ABC Q1KOV RR73") << age;
        s.on_air();
        EXPECT_TRUE(s.app.callers.empty()) << age;
    }
}

// Cases in which neither the queue nor a merge applies, so the selected message goes out alone or
// nothing does.
TEST(TxPlanStation, SingleMessageCases) {
    struct Case {
        const char* what;
        FhMode mode;
        bool double_reply;
        const char* dx;
        std::size_t tx_index;
        std::vector<Hound> queue;
        std::optional<std::string> sent;  // none: nothing planned
    };
    const Case cases[] = {
        {"CQ with double reply, queue empty", FhMode::Off, true, "", 5, {}, "CQ Q1KOV JN35"},
        {"CQ with double reply, queue only done", FhMode::Off, true, "", 5,
         {hound("W9XYZ", HoundState::Done, 0)}, "CQ Q1KOV JN35"},
        {"no partner, Tx1 empty", FhMode::Off, true, "", 0, {}, std::nullopt},
        {"Hound: no queue, no merge", FhMode::Hound, true, "K1ABC", 3,
         {hound("W9XYZ", HoundState::Waiting, 0)}, "K1ABC Q1KOV RR73"},
        {"Hound: the selected call", FhMode::Hound, false, "K1ABC", 0, {}, "K1ABC Q1KOV JN35"},
        {"non-standard partner: Tx4 alone", FhMode::Off, true, "Q3/K1ABC", 3, {}, "<Q3/K1ABC> Q1KOV RR73"},
        {"double reply off: Tx4 alone", FhMode::Off, false, "K1ABC", 3, {}, "K1ABC Q1KOV RR73"},
    };
    for (const Case& c : cases) {
        Station s;
        s.app.fh_mode = c.mode;
        s.app.double_reply = c.double_reply;
        s.app.dx_call = c.dx;
        s.app.tx_index = c.tx_index;
        s.app.gen_msgs();
        s.app.hounds = c.queue;
        // A fresh caller with a standard call stands ready in every case, so a missing merge is
        // due to the row's own condition: the mode, the setting, the partner's call or the
        // selected message.
        s.app.callers = {{"W9XYZ", "", kPeriod, -10}};
        // Marker values from an earlier planning. The old plan must go in every case, or its text
        // would be sent beside the new message; tx_text changes only if something was planned.
        s.app.tx_text = "before";
        s.app.tx_plan = {{"stale", 1500}};
        EXPECT_EQ(s.app.plan_tx(), c.sent.has_value()) << c.what;
        EXPECT_EQ(s.app.tx_text, c.sent.value_or("before")) << c.what;
        EXPECT_TRUE(s.app.tx_plan.empty()) << c.what;
        EXPECT_EQ(s.app.callers.size(), 1u) << c.what;
        EXPECT_EQ(s.app.hounds, c.queue) << c.what;
        EXPECT_TRUE(s.app.log.empty() && s.app.log_drafts.empty()) << c.what;
    }
}

}  // namespace

// ---- Through the frame: the clock plans, playback takes the audio, the
// period's end enters the own rows.

// A station on a scripted clock with a playback that has no device and no
// receive source, so nothing but the plan reaches the lists.
struct FrameStation : testsupport::Station {
    // With prompt_log off, a finished contact goes straight into the log instead of waiting in
    // log_drafts, so these tests can count contacts in one place.
    FrameStation() : testsupport::Station(kT0 + 0.2) {
        app.audio_out = audio::AudioOut::over(std::make_shared<audio::Playback>(), 48000);
        app.audio_source = RxSource::NoInput;
        app.load_log();
        app.prompt_log = false;
    }
    // Sets the clock into period p and runs a single frame: frame_at(kPeriod + 1, 0.1) stands at
    // kT0 + 15.1 s. The first frame after a period's end is the one that enters its messages in
    // the rows, so a test must step into the next period to see them.
    void frame_at(std::int64_t p, double into_s) {
        t = static_cast<double>(p) * 15 + into_s;
        app.update();
    }
    // The station's own transmissions from the receive list, in the planner's form of text and
    // frequency, so they compare directly with what was planned.
    std::vector<txplan::Planned> own_rows() const {
        std::vector<txplan::Planned> out;
        for (const DecodeRow& r : app.rx_rows)
            if (r.decode().is_tx) out.emplace_back(r.decode().text, r.decode().freq);
        return out;
    }
};

// The same stale partner as in the station test, but driven by the clock alone: update() plans,
// hands over the audio and closes the period, and nothing here calls plan_tx() directly.
TEST(TxPlanFrame, FoxPeriodsLogTheQueueOnlyAndNeverTheStalePartner) {
    FrameStation s;
    ASSERT_EQ(s.app.period, kPeriod);
    s.app.fh_mode = FhMode::Fox;
    s.app.fox_streams = 3;
    s.app.dx_call = "K9OLD";  // a normal QSO left standing at its RR73
    s.app.tx_index = 3;
    s.app.gen_msgs();
    s.app.hounds = {hound("K1ABC", HoundState::RReceived, -3, 1, "-04", "-10"),
                    hound("W9XYZ", HoundState::ReportSent, -15, 1, "-16"),
                    hound("G4ABC", HoundState::ReportSent, -1, 1, "-02")};
    s.app.tx_enabled = true;
    s.app.update();
    ASSERT_EQ(s.app.tx_slot, kPeriod);
    s.frame_at(kPeriod, 9);
    s.frame_at(kPeriod + 1, 0.1);
    // The joined text starts like an RR73 to the partner: only the queue logs.
    const std::vector<txplan::Planned> sent{
        {"K1ABC Q1KOV RR73", 1500}, {"W9XYZ Q1KOV -16", 1560}, {"G4ABC Q1KOV -02", 1620}};
    EXPECT_EQ(s.own_rows(), sent);
    ASSERT_EQ(s.app.log.size(), 1u);
    EXPECT_EQ(s.app.log[0].call, "K1ABC");
    EXPECT_TRUE(s.app.log_drafts.empty());
    EXPECT_TRUE(s.app.tx_enabled);

    // Own periods +2, +4 and +6, each followed by a frame in the period after it, so the last
    // transmission has its row too.
    for (std::int64_t p = kPeriod + 2; p <= kPeriod + 6; p += 2) {
        s.frame_at(p, 0.1);
        s.frame_at(p + 1, 0.1);
    }
    const auto rows = s.own_rows();
    // Both had their first report before: two repeats, then given up.
    ASSERT_EQ(rows.size(), 3u + 2 + 1 + 1);
    // G4ABC moves from 1620 to 1560 Hz: streams are numbered anew at each planning, and K1ABC no
    // longer takes the first.
    EXPECT_EQ(rows[4], (txplan::Planned{"G4ABC Q1KOV -02", 1560}));
    EXPECT_EQ(rows[5], (txplan::Planned{"CQ Q1KOV JN35", 1500}));
    EXPECT_EQ(s.app.log.size(), 1u);
    EXPECT_TRUE(s.app.hounds.empty());
}

// Follows the merged message past its end. The contact with K1ABC is logged when the audio is
// handed over, so the end of the period must not log it again, nor log W9XYZ, who has only had a
// report.
TEST(TxPlanFrame, DoubleAnswerLogsTheClosedQsoOnceAndCallsTheNextStation) {
    FrameStation s;
    s.app.double_reply = true;
    s.app.dx_call = "K1ABC";
    s.app.rst_rcvd = "-07";
    s.app.qso_start = s.t - 45;
    s.app.tx_index = 3;
    s.app.gen_msgs();
    s.app.callers = {{"W9XYZ", "EN52", kPeriod - 1, -10}};
    s.app.tx_enabled = true;
    s.app.update();
    ASSERT_EQ(s.app.tx_slot, kPeriod);
    s.frame_at(kPeriod + 1, 0.1);
    s.frame_at(kPeriod + 2, 0.1);
    s.frame_at(kPeriod + 3, 0.1);
    // Both lie at 1500 Hz: the merged message is one signal on the transmit frequency, not two
    // streams.
    const std::vector<txplan::Planned> sent{{"K1ABC RR73; W9XYZ <Q1KOV> -10", 1500}, {"W9XYZ Q1KOV -10", 1500}};
    EXPECT_EQ(s.own_rows(), sent);
    ASSERT_EQ(s.app.log.size(), 1u) << "the merged message logs nobody at its end";
    EXPECT_EQ(s.app.log[0].call, "K1ABC");
    EXPECT_EQ(s.app.log[0].rst_rcvd, "-07");
    EXPECT_EQ(s.app.dx_call, "W9XYZ");
}

// If the audio does not reach playback, the period counts as not sent: no log entry, no own row,
// and the queue as it was, so the stations can still be served later.
TEST(TxPlanFrame, NothingHandedOverLogsNobodyAndKeepsTheQueue) {
    struct Case {
        const char* what;
        bool device;
        // In the refused case the first station's message is good, but one bad message holds back
        // the whole period; K1ABC must then not be logged either.
        const char* second;  // the second station's call
        const char* toast;
    };
    const Case cases[] = {
        {"no playback device", false, "W9XYZ", "Scheda audio TX non disponibile: "},
        {"a message the encoder refuses", true, "Q3ABCDEFGHIJKLM", "Messaggio non trasmissibile: "},
    };
    for (const Case& c : cases) {
        FrameStation s;
        if (!c.device) {
            s.app.audio_out.reset();
            // An empty audio_out is opened again when there is something to send. A device name
            // that does not exist makes that fail on a machine with a sound card as well.
            s.app.tx_device = "nessuna scheda di prova";
        }
        s.app.fh_mode = FhMode::Fox;
        s.app.fox_streams = 3;
        const std::vector<Hound> queue{hound("K1ABC", HoundState::RReceived, -3, 1, "-04", "-10"),
                                       hound(c.second, HoundState::RReceived, 1, 1, "+00", "+03")};
        s.app.hounds = queue;
        s.app.tx_enabled = true;
        s.app.update();
        EXPECT_FALSE(s.app.tx_played_slot) << c.what;
        EXPECT_TRUE(s.app.log.empty()) << c.what;
        EXPECT_EQ(s.app.hounds, queue) << c.what;
        ASSERT_TRUE(s.app.current_toast) << c.what;
        EXPECT_TRUE(s.app.current_toast->text.starts_with(c.toast)) << s.app.current_toast->text;
        s.frame_at(kPeriod + 1, 0.1);
        EXPECT_TRUE(s.own_rows().empty()) << c.what;
        EXPECT_TRUE(s.app.log.empty()) << c.what;
    }

    // Once the sound card is back, the same stations get their RR73 and are
    // logged then, once.
    FrameStation s;
    s.app.fh_mode = FhMode::Fox;
    s.app.audio_out.reset();
    s.app.tx_device = "nessuna scheda di prova";
    s.app.hounds = {hound("K1ABC", HoundState::RReceived, -3, 1, "-04", "-10")};
    s.app.tx_enabled = true;
    s.app.update();
    ASSERT_TRUE(s.app.log.empty());
    s.app.audio_out = audio::AudioOut::over(std::make_shared<audio::Playback>(), 48000);
    // The failed attempt switched transmitting off, so it has to be switched on again; a working
    // output alone does not resume it.
    s.app.tx_enabled = true;
    s.frame_at(kPeriod + 2, 0.1);
    EXPECT_EQ(s.app.tx_played_slot, kPeriod + 2);
    ASSERT_EQ(s.app.log.size(), 1u);
    EXPECT_EQ(s.app.log[0].call, "K1ABC");
    EXPECT_TRUE(s.app.hounds.empty());
    // One more own period, to show that the station logged at kPeriod + 2 has really left the
    // queue and is not logged a second time.
    s.frame_at(kPeriod + 4, 0.1);
    EXPECT_EQ(s.app.log.size(), 1u);
}

TEST(TxPlanFrame, MergedMessageLogsOnlyOnTheAirAndIsNeverReplaced) {
    // The same setup for both halves: partner K1ABC at the RR73 and one caller from the period
    // before. gen_msgs() has to follow dx_call and tx_index, because the texts are made from them.
    auto merging = [](FrameStation& s) {
        s.app.double_reply = true;
        s.app.dx_call = "K1ABC";
        s.app.rst_rcvd = "-07";
        s.app.tx_index = 3;
        s.app.gen_msgs();
        s.app.callers = {{"W9XYZ", "EN52", kPeriod - 1, -12}};
        s.app.tx_enabled = true;
    };
    {
        FrameStation s;  // no playback device: nothing goes out
        s.app.audio_out.reset();
        s.app.tx_device = "nessuna scheda di prova";
        merging(s);
        s.app.update();
        EXPECT_FALSE(s.app.tx_played_slot);
        EXPECT_TRUE(s.app.log.empty());
        // Partner, selected message and caller are all still in place, so the same merge can be
        // planned again in a later period.
        EXPECT_EQ(s.app.dx_call, "K1ABC");
        EXPECT_EQ(s.app.tx_index, 3u);
        EXPECT_EQ(s.app.callers.size(), 1u);
    }
    FrameStation s;
    merging(s);
    s.app.update();
    ASSERT_EQ(s.app.tx_played_slot, kPeriod);
    const std::string merged = "K1ABC RR73; W9XYZ <Q1KOV> -12";
    EXPECT_EQ(s.app.tx_text, merged);
    ASSERT_EQ(s.app.log.size(), 1u);
    EXPECT_EQ(s.app.log[0].call, "K1ABC");
    // The partner has changed already while the merged message is still being sent. From here on,
    // something that plans again for W9XYZ would replace the text that carries the RR73 to K1ABC.
    EXPECT_EQ(s.app.dx_call, "W9XYZ");

    // W9XYZ's call from the previous period arrives late from the deep pass:
    // the merged message stays on the air, so K1ABC still gets its RR73.
    DecodeResult late;
    late.period = kPeriod - 1;
    late.decodes.push_back(Decode{"235945", "Q1KOV W9XYZ EN52", kPeriod - 1, -12, 0.1f, 1800, false});
    // Pushed into the queue the frame reads its decodes from, so the next update() takes it as it
    // would a result from the decoder.
    s.app.decode_tx->push(std::move(late));
    s.frame_at(kPeriod, 1.5);
    EXPECT_EQ(s.app.tx_text, merged);
    EXPECT_EQ(s.app.tx_audio_slot, kPeriod) << "the audio is not rebuilt";
    s.frame_at(kPeriod + 1, 0.1);
    // One row with the merged text and still one log entry: the late decode neither added a second
    // message nor closed another contact.
    EXPECT_EQ(s.own_rows(), (std::vector<txplan::Planned>{{merged, 1500}}));
    EXPECT_EQ(s.app.log.size(), 1u);
}
