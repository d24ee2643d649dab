// Decode intake: its rules as tables, then batches filed on a station with a
// scripted clock: separators, lists and trims, historic batches, locators,
// worked-before questions, the routing to the sequencer or the queue, spots
// seen at a PSK Reporter stand-in and Decode messages at udp_daemon.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <tuple>

#include "core/app.h"
#include "core/intake.h"
#include "fakes/psk_collector.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/proc.h"

namespace {

using namespace std::chrono_literals;

constexpr double kT0 = 1735689600;           // 2025-01-01 00:00:00 UTC
// 115712640 is the number of 15 s periods up to the midnight named above, and 3011 more of them
// make 45165 s, which is 12 h 32 min 45 s. The FT4 checks need 7.5 s periods, so there the same
// instant is 2 * kSlot.
constexpr std::int64_t kSlot = 115712640 + 3011;  // 12:32:45 UTC, floor(t / 15)

util::Message msg(std::string_view text) { return util::parse_message(text); }

// Builds a received decode, never an own transmission; tests that need one set is_tx afterwards.
// The time text and the 0.3 s offset are fixed, so anything that depends on the slot has to come
// through period.
Decode dec(std::string text, float freq = 1000, std::int32_t snr = -10, std::int64_t period = kSlot) {
    return Decode{"123245", std::move(text), period, snr, 0.3f, freq, false};
}

TEST(IntakeRules, SeparatorAndLabels) {
    EXPECT_EQ(intake::separator_text(kSlot, 15, "20 m", false), "12:32:45  ·  20 m  ·  FT8");
    // Period 2 * kSlot + 1 starts 7.5 s after 12:32:45, at 12:32:52.5, and the label drops the
    // half second instead of rounding to :53.
    EXPECT_EQ(intake::separator_text(2 * kSlot + 1, 7.5, "40 m", true), "12:32:52  ·  40 m  ·  FT4");

    struct Row {
        const char* text;
        bool to_me;
        Rgba color;
    };
    // Being addressed to the operator outranks the CQ colour, as the first two rows show. Green
    // needs the prefix "CQ " with its space: a bare "CQ" and "CQDX" both stay plain.
    const Row rows[] = {
        {"Q1AAA Q2BBB JN45", true, theme::RED},
        {"CQ Q2BBB JN45", true, theme::RED},
        {"CQ Q2BBB JN45", false, theme::GREEN},
        {"CQ ", false, theme::GREEN},
        {"CQ", false, intake::kPlain},
        {"CQDX Q2BBB", false, intake::kPlain},
        {"Q3CCC Q2BBB -10", false, intake::kPlain},
    };
    for (const Row& r : rows) EXPECT_EQ(intake::tag_of(dec(r.text), "Q2BBB", kSlot, false, r.to_me).color, r.color) << r.text;
    const Tag ft8 = intake::tag_of(dec("CQ Q2BBB JN45", 1200), "Q2BBB", kSlot, false, false);
    EXPECT_EQ(ft8.text, "Q2BBB");
    EXPECT_EQ(ft8.freq, 1200);
    EXPECT_EQ(ft8.slot, kSlot);  // the period its labels share a line in
    // The tag's time is the end of the signal: period start, plus the 0.5 s nominal start delay,
    // plus the decode's 0.3 s offset, plus the 12.64 s an FT8 transmission lasts. The tolerance
    // absorbs the offset being a float.
    EXPECT_NEAR(ft8.time, kSlot * 15.0 + 0.5 + 0.3 + 12.64, 1e-5);
    // FT4 uses its own period and length: period 10 starts at 10 * 7.5 = 75 s and the signal lasts
    // 5.04 s.
    EXPECT_NEAR(intake::tag_of(dec("x"), "", 10, true, false).time, 75 + 0.5 + 0.3 + 5.04, 1e-5);
}

TEST(IntakeRules, LocatorsSpotsAndLookups) {
    using P = std::pair<std::string, std::string>;
    // The locator is credited to the sender, never to the station addressed, and angle brackets
    // around a hashed call are dropped from the key.
    EXPECT_EQ(intake::learnt_locator(msg("CQ Q2BBB JN45")), (P{"Q2BBB", "JN45"}));
    EXPECT_EQ(intake::learnt_locator(msg("Q1AAA <Q2BBB> JN45")), (P{"Q2BBB", "JN45"}));
    EXPECT_EQ(intake::learnt_locator(msg("CQ DX Q2BBB JN45")), (P{"Q2BBB", "JN45"}));
    // RR73 has the shape of a locator, two letters and two digits, but is a sign-off. Learning it
    // would put the sender in a bogus square.
    EXPECT_FALSE(intake::learnt_locator(msg("Q1AAA Q2BBB RR73")));
    EXPECT_FALSE(intake::learnt_locator(msg("CQ Q2BBB")));
    EXPECT_FALSE(intake::learnt_locator(msg("CQ DX Q2BBB RR73")));  // a CQ's fourth word is not always a locator
    // A fourth word is accepted only in a directed CQ such as "CQ DX Q2BBB JN45"; here the
    // trailing X disqualifies the message although its third word is a locator.
    EXPECT_FALSE(intake::learnt_locator(msg("Q1AAA Q2BBB JN45 X")));

    struct Row {
        const char* text;
        bool want;
    };
    // The sender must look like a real call: letters and a digit, with a slash allowed but no
    // hyphen. A bracketed call is refused here even though learnt_locator accepts it, so the two
    // rules must not be merged.
    const Row rows[] = {
        {"CQ Q2BBB JN45", true},       {"Q3CCC Q2/P1 -10", true},   {"Q1AAA <Q2BBB> JN45", false},
        {"TNX FOR QSO", false},        {"Q1AAA QB -10", false},     {"Q1AAA QRZ -10", false},
        {"Q1AAA 123 -10", false},      {"Q1AAA Q2-BB -10", false},  {"Q1AAA", false},
    };
    for (const Row& r : rows) EXPECT_EQ(intake::spot_worthy(r.text, msg(r.text)), r.want) << r.text;

    // The dial is in MHz and the audio offset in Hz: 14074000 + 1500.5 = 14075500.5, which rounds
    // up to 14075501.
    EXPECT_EQ(intake::spot_freq(1500.5f, 14.074), 14075501u);  // halves away from zero
    // The result is an unsigned 32-bit number of Hz, so out-of-range sums are clamped instead of
    // wrapping: 1000 - 20000 gives 0, and 5000 MHz gives the maximum. NaN passes no ordinary range
    // comparison and has to end as 0 too.
    EXPECT_EQ(intake::spot_freq(-20000, 0.001), 0u);
    EXPECT_EQ(intake::spot_freq(0, 5e3), 4294967295u);
    EXPECT_EQ(intake::spot_freq(std::numeric_limits<float>::quiet_NaN(), 14.074), 0u);
    EXPECT_EQ(intake::spot_time(kSlot, 15), static_cast<std::uint32_t>(kSlot * 15));
    // Period -4 would be 60 s before the epoch, which an unsigned time cannot hold, so it becomes
    // 0.
    EXPECT_EQ(intake::spot_time(-4, 15), 0u);

    EXPECT_EQ(intake::udp_time_ms(kSlot, 15), (12 * 3600 + 32 * 60 + 45) * 1000u);
    // Time of day in milliseconds wraps backwards over midnight: period -1 starts 15 s before it,
    // and 86400 - 15 = 86385 s. A plain remainder would be negative here.
    EXPECT_EQ(intake::udp_time_ms(-1, 15), 86385000u);
    EXPECT_EQ(intake::udp_time_ms(3, 7.5), 22500u);
    EXPECT_EQ(intake::udp_df(-3), 0u);
    // The fraction is cut off, unlike in spot_freq, which rounds: 1234.9 becomes 1234.
    EXPECT_EQ(intake::udp_df(1234.9f), 1234u);

    // Three characters with a letter and a digit are enough, and slashes are allowed. The refused
    // ones are too short, lack a digit or contain dots.
    for (const char* ok : {"Q2BBB", "AB1", "Q3/Q2BBB"}) EXPECT_TRUE(intake::lookup_worthy(ok)) << ok;
    for (const char* no : {"A1", "QRZ", "Q2.BB", "..."}) EXPECT_FALSE(intake::lookup_worthy(no)) << no;
}

TEST(IntakeRules, DxpeditionReplies) {
    // Dereferences the parse result unchecked, so each text passed in must be a valid DXpedition
    // message.
    const auto dx = [](const char* text) { return *util::parse_dxped(text); };
    // One such message serves two stations. The reply rewrites it as the ordinary message for
    // whichever call is the operator's: RR73 for the first, the report for the second.
    EXPECT_EQ(intake::dxped_reply(dx("Q1AAA RR73; Q2BBB <Q9FOX> -05"), "Q1AAA", ""), "Q1AAA Q9FOX RR73");
    EXPECT_EQ(intake::dxped_reply(dx("Q1AAA RR73; Q2BBB <Q9FOX> -05"), "Q2BBB", ""), "Q2BBB Q9FOX -05");
    // An unresolved hash, <...>, is replaced by the third argument, put in upper case. With that
    // argument empty the sender stays unknown and there is no reply, as checked further down.
    EXPECT_EQ(intake::dxped_reply(dx("Q1AAA RR73; Q2BBB <...> -05"), "Q2BBB", "q9fox"), "Q2BBB Q9FOX -05");
    // Reports are capped at +30 and always written with a sign and two digits, so +35 becomes +30
    // and 0 becomes +00.
    EXPECT_EQ(intake::dxped_reply(dx("Q1AAA RR73; Q2BBB <Q9FOX> +35"), "Q2BBB", ""), "Q2BBB Q9FOX +30");
    EXPECT_EQ(intake::dxped_reply(dx("Q1AAA RR73; Q2BBB <Q9FOX> 0"), "Q2BBB", ""), "Q2BBB Q9FOX +00");
    EXPECT_FALSE(intake::dxped_reply(dx("Q1AAA RR73; Q2BBB <...> -05"), "Q2BBB", ""));
    EXPECT_FALSE(intake::dxped_reply(dx("Q1AAA RR73; Q2BBB <Q9FOX> -05"), "Q3CCC", ""));
}

TEST(IntakeRules, QueueEntries) {
    std::vector<Hound> q;
    intake::file_in_queue(q, msg("Q1AAA Q2BBB"), -7, 100);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (Hound{"Q2BBB", "", "", "", 100, -7, HoundState::Waiting, 0}));
    // Calls are matched without regard to case. The repeat keeps the first call's time, 100 and
    // not 130, so a station does not lose its place by calling again.
    intake::file_in_queue(q, msg("Q1AAA q2bbb JN45"), -3, 130);  // a repeat fills the locator and the SNR
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (Hound{"Q2BBB", "JN45", "", "", 100, -3, HoundState::Waiting, 0}));
    intake::file_in_queue(q, msg("Q1AAA Q2BBB FN42"), -1, 160);  // a known locator stays
    EXPECT_EQ(q[0].grid, "JN45");

    q[0].state = HoundState::Done;
    intake::file_in_queue(q, msg("Q1AAA Q2BBB R-12"), 0, 170);  // a done entry is left alone
    EXPECT_EQ(q[0].state, HoundState::Done);
    // A station may have a finished entry and a live one at once. The R-12 has to skip the done
    // entry at index 0 and advance this one, storing the report without its R.
    q.push_back(Hound{"Q2BBB", "", "-05", "", 150, 0, HoundState::ReportSent, 1});
    intake::file_in_queue(q, msg("Q1AAA Q2BBB R-12"), 0, 170);
    EXPECT_EQ(q[1].state, HoundState::RReceived);
    EXPECT_EQ(q[1].rpt_rcvd, "-12");
    // A report without R, a 73, an empty sender and a CQ open no entry, so the size stays at 2.
    for (const char* ignored : {"Q1AAA Q2BBB -12", "Q1AAA Q2BBB 73", "Q1AAA <> JN45", "CQ Q2BBB"})
        intake::file_in_queue(q, msg(ignored), 0, 180);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_TRUE(intake::queued(q, "q2bbb"));
    EXPECT_FALSE(intake::queued(q, "Q3CCC"));
}

// A station Q1AAA in a scratch home with a scripted clock, 12:32:50 UTC.
struct Station : testsupport::Station {
    // The clock stands five seconds into period kSlot, so batches filed for that slot are current.
    Station() : testsupport::Station(kSlot * 15.0 + 5) { app.my_call = "Q1AAA"; }
    std::size_t separators() const {
        std::size_t n = 0;
        for (const ActRow& r : app.act_rows) n += std::holds_alternative<ActRow::Separator>(r.v);
        return n;
    }
};

TEST(Intake, OneSeparatorAndCountPerSlot) {
    Station s;
    // An empty batch must leave no trace. If it claimed the slot, a silent period would show up as
    // a bare separator.
    s.app.add_decodes({}, kSlot, false);
    EXPECT_TRUE(s.app.act_rows.empty());
    EXPECT_FALSE(s.app.separator_slot);
    s.app.add_decodes({dec("CQ Q2BBB JN45"), dec("CQ Q3CCC JN46")}, kSlot, false);
    // A second batch for the same slot adds to the count, 2 + 1 = 3, and reuses the separator. The
    // empty batch for the next slot does not reset that count; only the first real decode there
    // does.
    s.app.add_decodes({dec("CQ Q4DDD JN47")}, kSlot, false);
    s.app.add_decodes({}, kSlot + 1, false);
    EXPECT_EQ(s.separators(), 1u);
    EXPECT_EQ(s.app.last_period_decodes, 3u);
    ASSERT_EQ(s.app.act_rows.size(), 4u);
    EXPECT_EQ(std::get<ActRow::Separator>(s.app.act_rows[0].v).text, "12:32:45  ·  20 m  ·  FT8");
    EXPECT_EQ(std::get<DecodeRow>(s.app.act_rows[3].v).decode().text, "CQ Q4DDD JN47");
    EXPECT_EQ(s.app.tags.size(), 3u);
    s.app.add_decodes({dec("CQ Q5EEE JN48", 1000, -10, kSlot + 1)}, kSlot + 1, false);
    EXPECT_EQ(s.separators(), 2u);
    EXPECT_EQ(s.app.last_period_decodes, 1u);
}

TEST(Intake, RxListWindowAndExceptions) {
    Station s;
    s.app.set_freqs(1500, s.app.tx_freq());
    s.app.dx_call = "q5eee";
    s.app.auto_seq = false;  // the message for the operator is only announced
    // The window is 60 Hz either side of 1500 with both edges included: 1440 and 1560 enter,
    // 1439.5 and 1560.5 do not. Messages to the operator, and those from the current DX call in
    // any case, enter at any frequency.
    s.app.add_decodes({dec("CQ Q2BBB JN45", 1560), dec("CQ Q3CCC JN45", 1439.5f), dec("CQ Q4DDD JN45", 1440),
                       dec("Q1AAA Q6FFF -10", 400), dec("Q9ZZZ Q5EEE -10", 2900), dec("CQ Q7GGG", 1560.5f)},
                      kSlot, false);
    std::vector<std::string> texts;
    for (const DecodeRow& r : s.app.rx_rows) texts.push_back(r.decode().text);
    EXPECT_EQ(texts, (std::vector<std::string>{"CQ Q2BBB JN45", "CQ Q4DDD JN45", "Q1AAA Q6FFF -10", "Q9ZZZ Q5EEE -10"}));
}

TEST(Intake, ListsAreTrimmedOnceAtTheEnd) {
    Station s;
    // Marking the slot as already separated keeps a separator from being added, so the row counts
    // below are exact.
    s.app.separator_slot = kSlot;
    s.app.act_rows.assign(2999, ActRow{ActRow::Separator{"old"}});
    s.app.rx_rows.assign(1000, dec("old"));
    s.app.add_decodes({dec("CQ Q2BBB JN45", 1500)}, kSlot, false);
    // The limit itself is allowed: 2999 + 1 = 3000 stays. The next row makes 3001 and the oldest
    // 500 go, leaving 2501. The receive list passes its limit at 1001 and loses 200.
    EXPECT_EQ(s.app.act_rows.size(), 3000u);
    EXPECT_EQ(s.app.rx_rows.size(), 1001u - 200u);
    s.app.add_decodes({dec("CQ Q3CCC JN45")}, kSlot, false);
    EXPECT_EQ(s.app.act_rows.size(), 2501u);
    EXPECT_EQ(std::get<DecodeRow>(s.app.act_rows.back().v).decode().text, "CQ Q3CCC JN45");
}

TEST(Intake, HistoricBatchOnlyFillsTheLists) {
    Station s;
    s.app.audio_source = RxSource::SoundCard;
    s.app.cloudlog.enabled = true;
    s.app.cloudlog.url = "http://127.0.0.1:9";
    s.app.cloudlog.key = "k";
    // The sound card source and the enabled lookup would let a live batch learn locators and queue
    // questions, so the empty results below come from the historic flag alone. The message to the
    // operator still gets its red tag but starts no QSO and no toast.
    s.app.add_decodes({dec("CQ Q2BBB JN45"), dec("Q1AAA Q3CCC JN46", 1500)}, kSlot, true);
    EXPECT_EQ(s.app.act_rows.size(), 3u);
    EXPECT_EQ(s.app.rx_rows.size(), 1u);
    EXPECT_EQ(s.app.tags.size(), 2u);
    EXPECT_EQ(s.app.tags[1].color, theme::RED);
    EXPECT_TRUE(s.app.grid_cache.empty());
    EXPECT_TRUE(s.app.lookup_queue.empty());
    EXPECT_EQ(s.app.dx_call, "");
    EXPECT_FALSE(s.app.current_toast);

    // The same batch live asks each call once, skipping answered ones.
    s.app.cloud_worked[{"Q3CCC", "20m"}] = cloudlog::Worked::New;
    // Four decodes leave one question: q2bbb repeats Q2BBB, Q3CCC already has an answer for this
    // band, and QRZ is not a call.
    s.app.add_decodes({dec("CQ Q2BBB JN45"), dec("CQ q2bbb JN45"), dec("Q1AAA Q3CCC JN46"), dec("CQ QRZ")}, kSlot,
                      false);
    EXPECT_EQ(s.app.lookup_queue, (std::deque<CallBand>{{"Q2BBB", "20m"}}));
    EXPECT_TRUE(s.app.cloud_pending.contains({"Q2BBB", "20m"}));
    // A call still pending is not queued again in a later slot, so repeated CQs do not pile up
    // requests.
    s.app.add_decodes({dec("CQ Q2BBB JN45")}, kSlot + 1, false);
    EXPECT_EQ(s.app.lookup_queue.size(), 1u);
    s.app.b4_cloudlog = false;
    s.app.add_decodes({dec("CQ Q4DDD JN45")}, kSlot + 1, false);
    EXPECT_EQ(s.app.lookup_queue.size(), 1u);
}

TEST(Intake, LocatorsLearntFromTheSoundCardOnly) {
    Station s;
    s.app.audio_source = RxSource::Sim;
    s.app.add_decodes({dec("CQ Q2BBB JN45")}, kSlot, false);
    EXPECT_TRUE(s.app.grid_cache.empty());

    s.app.audio_source = RxSource::SoundCard;
    Decode own = dec("CQ Q1AAA JN35");
    own.is_tx = true;
    s.app.add_decodes({dec("CQ Q2BBB JN45"), dec("Q1AAA <Q3CCC> JN46"), dec("Q1AAA Q4DDD RR73"), own}, kSlot, false);
    // Q3CCC is stored without its brackets, Q4DDD's RR73 is not taken for a locator, and the own
    // transmission teaches nothing.
    EXPECT_EQ(s.app.grid_cache, (std::unordered_map<std::string, std::string>{{"Q2BBB", "JN45"}, {"Q3CCC", "JN46"}}));
    s.app.add_decodes({dec("Q5EEE Q2BBB JO22")}, kSlot, false);  // a newer locator wins
    EXPECT_EQ(s.app.grid_cache["Q2BBB"], "JO22");

    // Fills the cache to 5000 entries. The next locator learnt empties it whole, and that locator
    // is not kept either.
    for (int i = 0; s.app.grid_cache.size() < 5000; ++i) s.app.grid_cache["X" + std::to_string(i)] = "AA00";
    s.app.add_decodes({dec("CQ Q6FFF JN45")}, kSlot, false);
    EXPECT_TRUE(s.app.grid_cache.empty());
}

TEST(Intake, DoubleReplyRouting) {
    struct Row {
        const char* name;
        const char* dx_call;
        std::size_t tx_index;
        double logged_ago_s;  // Q2BBB's log entry; < 0: none
        std::size_t later_entries;
        const char* text;
        bool queued;  // a queue entry for Q2BBB after
        const char* want_dx;
        const char* toast;  // "" none
    };
    // With double reply on, a first call is queued, silently when idle and with a toast during a
    // QSO. A 73 is swallowed if that station was logged recently: 120 s ago counts, 200 s does
    // not. Only the newest ten log entries are searched, so ten later ones hide Q2BBB. Other
    // messages go to the sequencer.
    const Row rows[] = {
        {"idle first call", "", 5, -1, 0, "Q1AAA Q2BBB JN45", true, "", ""},
        {"busy first call", "Q3CCC", 2, -1, 0, "Q1AAA Q2BBB JN45", false, "Q3CCC",
         "Q2BBB ti chiama (sei in QSO con Q3CCC) · in coda per la risposta doppia"},
        {"73 moments after logging", "", 5, 120, 0, "Q1AAA Q2BBB 73", false, "", ""},
        {"73 long after logging", "", 5, 200, 0, "Q1AAA Q2BBB 73", false, "Q2BBB", "QSO con Q2BBB completato"},
        {"73 past the newest ten", "", 5, 120, 10, "Q1AAA Q2BBB 73", false, "Q2BBB", "QSO con Q2BBB completato"},
        {"report while idle", "", 5, -1, 0, "Q1AAA Q2BBB -05", false, "Q2BBB", "Q2BBB ti risponde:  Q2BBB Q1AAA R-10"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh station for each row, since the log, queue and toast would otherwise carry over.
        Station s;
        s.app.double_reply = true;
        s.app.dx_call = r.dx_call;
        s.app.tx_index = r.tx_index;
        if (r.logged_ago_s >= 0) {
            LogEntry e;
            e.call = "Q2BBB";
            e.time_off = s.t - r.logged_ago_s;
            s.app.log.push_back(e);
            e.call = "Q7OTH";
            // The later entries are newer than Q2BBB's and pushed after it, so they fill the
            // newest ten places.
            e.time_off = s.t - 100;
            for (std::size_t i = 0; i < r.later_entries; ++i) s.app.log.push_back(e);
        }
        s.app.add_decodes({dec(r.text)}, kSlot, false);
        EXPECT_EQ(intake::queued(s.app.hounds, "Q2BBB"), r.queued);
        EXPECT_EQ(s.app.dx_call, r.want_dx);
        if (*r.toast) {
            ASSERT_TRUE(s.app.current_toast);
            EXPECT_EQ(s.app.current_toast->text, r.toast);
        } else {
            EXPECT_FALSE(s.app.current_toast);
        }
    }

    // A queued station's later report goes to the queue even in a QSO.
    Station s;
    s.app.double_reply = true;
    s.app.add_decodes({dec("Q1AAA Q2BBB JN45")}, kSlot, false);
    // Filling in the QSO only after Q2BBB has been queued separates this case from a first call
    // during a QSO, which raises a toast.
    s.app.dx_call = "Q3CCC";
    s.app.tx_index = 2;
    s.app.add_decodes({dec("Q1AAA Q2BBB R-03")}, kSlot + 1, false);
    ASSERT_EQ(s.app.hounds.size(), 1u);
    EXPECT_EQ(s.app.hounds[0].state, HoundState::RReceived);
    EXPECT_FALSE(s.app.current_toast);
}

TEST(Intake, FoxQueueAndHoundDxpeditionMessages) {
    Station fox;
    fox.app.fh_mode = FhMode::Fox;
    fox.app.dx_call = "Q3CCC";
    fox.app.tx_index = 2;
    fox.app.add_decodes({dec("Q1AAA Q2BBB JN45", 1000, -9), dec("Q1AAA Q4DDD")}, kSlot, false);
    fox.app.hounds[1].state = HoundState::Done;
    // Q2BBB's R-12 advances its entry, Q4DDD's R-01 leaves the done entry alone, and the 73
    // neither changes the queue nor reaches the sequencer.
    fox.app.add_decodes({dec("Q1AAA Q2BBB R-12"), dec("Q1AAA Q4DDD R-01"), dec("Q1AAA Q2BBB 73")}, kSlot + 1, false);
    ASSERT_EQ(fox.app.hounds.size(), 2u);
    // The SNR stays at -9 from the first call although the R-12 was decoded at -10.
    EXPECT_EQ(fox.app.hounds[0], (Hound{"Q2BBB", "JN45", "", "-12", fox.t, -9, HoundState::RReceived, 0}));
    EXPECT_EQ(fox.app.hounds[1].state, HoundState::Done);
    EXPECT_EQ(fox.app.dx_call, "Q3CCC");
    EXPECT_FALSE(fox.app.current_toast);

    struct Row {
        const char* own;
        const char* dx_call;
        const char* text;
        std::size_t want_index;
        const char* want_rcvd;
        const char* toast;
    };
    // The first row is the operator as the station being signed off, the others as the one
    // receiving a report. The unresolved <...> is filled in from the current DX call, and +35 is
    // stored as +30. The R-10 in the toasts is the decode's own SNR.
    const Row rows[] = {
        {"Q1AAA", "Q9FOX", "Q1AAA RR73; Q2BBB <Q9FOX> -05", 0, "", "QSO con Q9FOX completato"},
        {"Q2BBB", "Q9FOX", "Q1AAA RR73; Q2BBB <Q9FOX> -05", 2, "-05", "Q9FOX ti risponde:  Q9FOX Q2BBB R-10"},
        {"Q2BBB", "Q9FOX", "Q1AAA RR73; Q2BBB <...> -05", 2, "-05", "Q9FOX ti risponde:  Q9FOX Q2BBB R-10"},
        {"Q2BBB", "Q9FOX", "Q1AAA RR73; Q2BBB <Q9FOX> +35", 2, "+30", "Q9FOX ti risponde:  Q9FOX Q2BBB R-10"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Station s;
        s.app.my_call = r.own;
        s.app.fh_mode = FhMode::Hound;
        s.app.dx_call = r.dx_call;
        s.app.tx_index = 0;
        s.app.add_decodes({dec(r.text)}, kSlot, false);
        EXPECT_EQ(s.app.dx_call, "Q9FOX");
        EXPECT_EQ(s.app.tx_index, r.want_index);
        EXPECT_EQ(s.app.rst_rcvd, r.want_rcvd);
        EXPECT_TRUE(s.app.hounds.empty());
        ASSERT_TRUE(s.app.current_toast);
        EXPECT_EQ(s.app.current_toast->text, r.toast);
    }
}

TEST(Intake, SpotsReachTheCollector) {
    testsupport::Receiver rx;
    pskreporter::Options opts;
    opts.host = "127.0.0.1";
    opts.port = rx.port();
    // Both clocks are frozen, so no interval measured on them can elapse during the test.
    opts.mono_now = [] { return pskreporter::MonoTime{} + 1000h; };
    opts.wall_now = [] { return pskreporter::WallTime{} + std::chrono::seconds(1'735'700'000); };
    Station s;
    s.app.reporter = pskreporter::Reporter::start({"Q1AAA", "JN35", "KOV-QUP 0.1.0", ""}, opts);

    // Neither a historic batch nor the simulated band spots anything.
    s.app.audio_source = RxSource::Sim;
    s.app.add_decodes({dec("CQ Q7GGG JN45")}, kSlot, false);
    s.app.audio_source = RxSource::SoundCard;
    s.app.add_decodes({dec("CQ Q8HHH JN45")}, kSlot, true);

    Decode own = dec("CQ Q1AAA JN35");
    own.is_tx = true;
    // Only two of these five may be spotted: the bracketed call, the free text and the own
    // transmission drop out. Q7GGG or Q8HHH leaking from the batches above would also break the
    // count of two.
    s.app.add_decodes({dec("CQ Q2BBB JN45", 1500.5f, -7), dec("Q1AAA <Q3CCC> JN46"), dec("TNX 73 GL"),
                       dec("Q9ZZZ Q4DDD -10", 812, 3), own},
                      kSlot, false);
    // Asks for the pending spots explicitly, since the frozen clock will not bring a later sending
    // time closer.
    s.app.reporter->send(pskreporter::Cmd{pskreporter::Cmd::Flush{}});
    auto got = rx.next(10s);
    ASSERT_TRUE(got) << "no datagram at the collector";
    const auto p = testsupport::parse(*got);
    const std::uint32_t start = static_cast<std::uint32_t>(kSlot * 15);
    ASSERT_EQ(p.spots.size(), 2u);
    // Ties only the fields under test. The tuple holds references, so the spots must outlive the
    // comparison.
    const auto fields = [](const pskreporter::Spot& x) { return std::tie(x.call, x.locator, x.mode, x.freq, x.snr, x.time); };
    // The frequencies are 14074000 + 1500.5, rounded up, and 14074000 + 812. Q4DDD sent a report,
    // not a locator, so its locator is empty; both times are the start of the period.
    const pskreporter::Spot want[] = {{"Q2BBB", "JN45", "FT8", 14075501, -7, start}, {"Q4DDD", "", "FT8", 14074812, 3, start}};
    EXPECT_TRUE(fields(p.spots[0]) == fields(want[0])) << p.spots[0].call << " " << p.spots[0].freq;
    EXPECT_TRUE(fields(p.spots[1]) == fields(want[1])) << p.spots[1].call << " " << p.spots[1].freq;
}

TEST(Intake, DecodeMessagesReachUdpDaemon) {
    KOV_REQUIRE_PEER(daemon, "udp_daemon");
    const unsigned short port = testsupport::free_port(true);
    auto child = proc::Child::spawn({daemon.string(), "-p", std::to_string(port)});
    ASSERT_TRUE(child.has_value()) << child.error();
    udp::UdpConfig cfg;
    cfg.port = port;
    cfg.jtalert = false;
    auto link = udp::UdpLink::open(cfg);
    ASSERT_TRUE(link) << link.error();
    // The daemon may not be listening yet and UDP does not resend, so the heartbeat is repeated
    // until an answer arrives.
    ASSERT_TRUE(testsupport::eventually([&] {
        link->heartbeat();
        return !link->poll().empty();
    })) << "udp_daemon did not answer";

    Station s;
    s.app.udp = std::move(*link);
    s.app.audio_source = RxSource::Sim;  // Decode messages go out whatever the source
    Decode own = dec("CQ Q1AAA JN35");
    own.is_tx = true;
    // The decode's own period sets the time, not the batch's slot.
    s.app.add_decodes({dec("CQ Q8HHH JN45")}, kSlot, true);
    // Covers three things at once: a period one before the batch's slot, an own transmission that
    // must be held back, and a negative audio frequency.
    s.app.add_decodes({dec("CQ Q2BBB JN45", 1234.7f, -12, kSlot - 1), own, dec("Q3CCC Q4DDD -03", -5, 4)}, kSlot,
                      false);
    // Closing the link makes the daemon report the instance as removed. That line marks the end of
    // the output, so the checks for absent texts see everything that was sent.
    s.app.udp.reset();
    const std::string out = testsupport::read_until(*child, "Removed WSJT-X instance");
    const std::string err = child->take_error_output();
    EXPECT_NE(out.find("Decoded CQ Q2BBB JN45\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Decoded Q3CCC Q4DDD -03\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Q1AAA"), std::string::npos) << "an own transmission went out";
    EXPECT_EQ(out.find("Q8HHH"), std::string::npos) << "a historic decode went out";
    // Period kSlot - 1 gives 12:32:30 although the batch was filed for 12:32:45. 1234.7 Hz is cut
    // to 1234 and -5 Hz becomes 0.
    for (std::string_view want : {"new: true t: QTime(\"12:32:30.000\") snr: -12 Dt: 0.3 Df: 1234 mode: \"~\"",
                                  "new: true t: QTime(\"12:32:45.000\") snr: 4 Dt: 0.3 Df: 0 mode: \"~\""})
        EXPECT_NE(err.find(want), std::string::npos) << "missing: " << want << "\nin:\n" << err;
}

}  // namespace
