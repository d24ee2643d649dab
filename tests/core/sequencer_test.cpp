// The QSO sequencer: its rules as tables, then whole answers, double clicks
// and the early message refresh on a station with a scripted clock.
#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "core/sequencer.h"
#include "fakes/station.h"
#include "fakes/support.h"

namespace {

using seq::Reaction;

constexpr double kT0 = 1735689600;  // 2025-01-01 00:00:00 UTC, an even FT8 and FT4 period start
// FT4 periods last 7.5 s, so the same instant has the number 2 * kPeriod there. This number is
// even, which makes kPeriod - 1 an odd period.
constexpr std::int64_t kPeriod = 115712640;  // floor(kT0 / 15)

util::Message msg(std::string_view text) { return util::parse_message(text); }

// Blanks and angle brackets go from the ends, even doubled brackets, while the slash of a compound
// call stays. A message with two halves counts as addressed to the operator when the second half
// names the call. An empty own call matches nothing, although "<>" also cleans up to an empty
// call.
TEST(SeqRules, CallsCompareTrimmedCleanAndUpperCased) {
    EXPECT_EQ(seq::norm_call(" <k1abc> "), "K1ABC");
    EXPECT_EQ(seq::norm_call("<<Q3/q1aaa>>"), "Q3/Q1AAA");
    EXPECT_EQ(seq::norm_call("\t"), "");
    EXPECT_TRUE(seq::same_call("k1abc", "K1ABC"));
    EXPECT_FALSE(seq::same_call("K1ABC", "K1ABD"));
    EXPECT_TRUE(seq::to_me(msg("q1aaa Q2BBB JN45"), "Q1AAA"));
    EXPECT_TRUE(seq::to_me(msg("Q3CCC RR73; q1aaa <Q9FOX> -05"), "Q1AAA"));
    EXPECT_FALSE(seq::to_me(msg("CQ Q1AAA JN35"), "Q1AAA"));
    EXPECT_FALSE(seq::to_me(msg("<> Q2BBB"), ""));
}

TEST(SeqRules, ReactionTable) {
    // The fields before want are the arguments of seq::react, in its order.
    struct Row {
        std::optional<util::Step> step;
        bool manual;
        const char* sender;
        const char* dx_call;
        std::size_t tx_index;
        bool auto_seq;
        Reaction want;
    };
    // A missing step or sender is ignored, even on a double click. Otherwise a double click
    // answers whatever the partner or auto_seq. Without one, a different partner gives Busy unless
    // the CQ (index 5) is selected, and this holds with auto_seq off as well. What remains is
    // answered with auto_seq on and announced with it off.
    const Row rows[] = {
        {std::nullopt, true, "Q2BBB", "", 5, true, Reaction::Ignore},
        {1, false, "", "", 5, true, Reaction::Ignore},             // nobody to answer
        {1, false, "Q2BBB", "", 5, true, Reaction::Answer},
        {1, false, "Q2BBB", "Q3CCC", 2, true, Reaction::Busy},
        {1, false, "Q2BBB", "Q3CCC", 5, true, Reaction::Answer},   // on the CQ: idle
        {2, false, "K1ABC", "k1abc ", 2, true, Reaction::Answer},  // partner typed in lower case
        {1, true, "Q2BBB", "Q3CCC", 2, true, Reaction::Answer},    // a double click answers anyway
        {2, false, "Q2BBB", "Q2BBB", 1, false, Reaction::Announce},
        {1, false, "Q2BBB", "", 5, false, Reaction::Announce},
        {1, false, "Q2BBB", "Q3CCC", 2, false, Reaction::Busy},
        {1, true, "Q2BBB", "", 5, false, Reaction::Answer},
    };
    for (const Row& r : rows)
        EXPECT_EQ(seq::react(r.step, r.manual, r.sender, r.dx_call, r.tx_index, r.auto_seq), r.want)
            << r.sender << " / " << r.dx_call << " / " << r.tx_index;
}

// An Advance holds the next message index, whether the QSO is to be logged, and whether it is
// over. Step 4 logs in both modes, but a Hound is then finished and back at index 0, while a
// normal station still has its 73 to send at index 4.
TEST(SeqRules, AdvanceParityAndRefreshWindow) {
    EXPECT_EQ(seq::advance(0, false), seq::Advance{});
    EXPECT_EQ(seq::advance(1, true), (seq::Advance{1, false, false}));
    EXPECT_EQ(seq::advance(3, false), (seq::Advance{3, false, false}));
    EXPECT_EQ(seq::advance(4, false), (seq::Advance{4, true, false}));
    EXPECT_EQ(seq::advance(4, true), (seq::Advance{0, true, true}));
    EXPECT_EQ(seq::advance(5, true), (seq::Advance{5, true, true}));
    // The answer goes out in the opposite parity to the period heard. Negative periods are checked
    // because -3 % 2 is -1 in C++, so a plain remainder would not give 0 or 1.
    EXPECT_EQ(seq::answer_parity(10), 1u);
    EXPECT_EQ(seq::answer_parity(11), 0u);
    EXPECT_EQ(seq::answer_parity(-3), 0u);
    EXPECT_EQ(seq::answer_parity(-2), 1u);
    // The R is dropped from a report, so "R-07" is kept as "-07". A message with neither report
    // nor grid gives an empty Taken.
    EXPECT_EQ(seq::taken(msg("Q1AAA Q2BBB R-07")), (seq::Taken{"-07", std::nullopt}));
    EXPECT_EQ(seq::taken(msg("Q1AAA Q2BBB")), seq::Taken{});

    struct Row {
        std::optional<std::int64_t> slot;
        double into_s;
        bool ft4;
        FhMode mode;
        bool want;
    };
    // The window closes at exactly 6 s in FT8 and 2 s in FT4: 5.9 is still open, 6.0 is not. The
    // slot must be the current period, and a Fox gets no refresh at all.
    const Row rows[] = {
        {kPeriod, 5.9, false, FhMode::Off, true},
        {kPeriod, 6.0, false, FhMode::Off, false},
        {kPeriod, 5.9, false, FhMode::Hound, true},
        {kPeriod, 1.0, false, FhMode::Fox, false},
        {kPeriod + 1, 1.0, false, FhMode::Off, false},
        {std::nullopt, 1.0, false, FhMode::Off, false},
        {2 * kPeriod, 1.9, true, FhMode::Off, true},
        {2 * kPeriod, 2.0, true, FhMode::Off, false},
    };
    for (const Row& r : rows) {
        // The same instant kT0 has twice the period number in FT4, so the slot and the period must
        // be counted in the same mode.
        const std::int64_t period = r.ft4 ? 2 * kPeriod : kPeriod;
        EXPECT_EQ(seq::refresh_open(r.slot, period, kT0 + r.into_s, r.ft4, r.mode), r.want) << r.into_s;
    }
}

// The partner is the station that sent the row, not the one it addresses.
TEST(SeqRules, DoubleClickPartner) {
    struct Row {
        const char* text;
        std::optional<util::CqCall> want;
    };
    // The word after CQ may be a modifier such as DX, which is passed over. A report is not taken
    // as a grid, and neither is RR73, although it has the shape of a locator. The operator's own
    // call, in upper or lower case, gives no partner, nor does an empty pair of brackets.
    const Row rows[] = {
        {"CQ Q2BBB JN45", util::CqCall{"Q2BBB", "JN45"}},
        {"CQ DX Q2BBB", util::CqCall{"Q2BBB", ""}},
        {"Q3CCC Q2BBB -10", util::CqCall{"Q2BBB", ""}},
        {"Q3CCC q2bbb JN45", util::CqCall{"Q2BBB", "JN45"}},
        {"Q3CCC <Q2BBB> RR73", util::CqCall{"Q2BBB", ""}},
        {"CQ Q1AAA JN35", std::nullopt},  // the own CQ
        {"Q3CCC q1aaa -10", std::nullopt},
        {"HELLO", std::nullopt},
        {"Q3CCC <>", std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(seq::partner_of(msg(r.text), "Q1AAA"), r.want) << r.text;
}

// A station Q1AAA at the start of an even FT8 period, with a scripted clock.
struct Station : testsupport::Station {
    // Three seconds into the period lies inside the FT8 refresh window of six seconds, so an
    // answer handled at this time can still replace the text on the air.
    Station() : testsupport::Station(kT0 + 3) { app.my_call = "Q1AAA"; }
    // The default period is the odd one just before kT0, so an answer belongs in the even period
    // now running. The time text stays "235945" even when a test passes another period.
    Decode decode(std::string text, std::int32_t snr = -12, std::int64_t period = kPeriod - 1) const {
        return Decode{"235945", std::move(text), period, snr, 0.2f, 1234, false};
    }
    // Puts the station into a QSO without going through the sequencer. The messages are generated
    // last because they contain the partner's call.
    void partner(std::string call, std::size_t tx_index) {
        app.dx_call = std::move(call);
        app.tx_index = tx_index;
        app.gen_msgs();
    }
};

void expect_toast(const KovApp& app, std::string_view text, Rgba color) {
    // A failed ASSERT leaves just this helper and the calling test goes on; it is here so that an
    // empty toast is not dereferenced below.
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(app.current_toast->text, text);
    EXPECT_EQ(app.current_toast->color, color);
}

TEST(Sequencer, TransitionTableWithItsToasts) {
    // The first five fields set up the station and the message it hears; the rest is the state
    // expected after one call of handle_to_me.
    struct Row {
        const char* dx_call;  // partner before ("" none)
        std::size_t tx_index;
        FhMode mode;
        const char* text;
        bool manual;
        // after
        const char* want_dx;
        const char* want_grid;
        const char* want_rcvd;
        std::size_t want_index;
        // An automatic answer leaves transmission as it was, while a double click switches it on;
        // the first two rows differ in nothing else.
        bool want_tx;
        std::size_t want_drafts;
        const char* toast;
        Rgba color;
    };
    // Example: the partner Q2BBB at index 3 sends RR73. The index moves to 4, one log draft
    // appears, and the received report stays "-09" because RR73 carries none. In Hound mode the
    // same RR73 ends the QSO, so the toast says completed instead of naming a next message.
    const Row rows[] = {
        {"", 5, FhMode::Off, "Q1AAA Q2BBB JN45", false, "Q2BBB", "JN45", "", 1, false, 0,
         "Q2BBB ti risponde:  Q2BBB Q1AAA -12", theme::RED},
        {"", 5, FhMode::Off, "Q1AAA Q2BBB JN45", true, "Q2BBB", "JN45", "", 1, true, 0,
         "Q2BBB ti risponde:  Q2BBB Q1AAA -12", theme::RED},
        {"Q2BBB", 1, FhMode::Off, "Q1AAA Q2BBB -05", false, "Q2BBB", "FN42", "-05", 2, false, 0,
         "Q2BBB ti risponde:  Q2BBB Q1AAA R-12", theme::RED},
        {"Q2BBB", 2, FhMode::Off, "Q1AAA Q2BBB R-07", false, "Q2BBB", "FN42", "-07", 3, false, 0,
         "Q2BBB ti risponde:  Q2BBB Q1AAA RR73", theme::RED},
        {"Q2BBB", 3, FhMode::Off, "Q1AAA Q2BBB RR73", false, "Q2BBB", "FN42", "-09", 4, false, 1,
         "Q2BBB ti risponde:  Q2BBB Q1AAA 73", theme::RED},
        {"Q2BBB", 0, FhMode::Hound, "Q1AAA Q2BBB RR73", false, "Q2BBB", "FN42", "-09", 0, false, 1,
         "QSO con Q2BBB completato", theme::GREEN},
        {"Q2BBB", 4, FhMode::Off, "Q1AAA Q2BBB 73", false, "Q2BBB", "FN42", "-09", 5, false, 1,
         "QSO con Q2BBB completato", theme::GREEN},
        // A partner typed in lower case is the same QSO: its data stays.
        {"k2bbb", 2, FhMode::Off, "Q1AAA K2BBB R-07", false, "K2BBB", "FN42", "-07", 3, false, 0,
         "K2BBB ti risponde:  K2BBB Q1AAA RR73", theme::RED},
        // On the CQ another station's call is answered as a new QSO.
        {"Q3CCC", 5, FhMode::Off, "Q1AAA Q2BBB", false, "Q2BBB", "", "", 1, false, 0,
         "Q2BBB ti risponde:  Q2BBB Q1AAA -12", theme::RED},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Station s;
        s.partner(r.dx_call, r.tx_index);
        // Planted old values show whether the QSO went on or began anew. The same partner keeps
        // the grid, the report and the start time unless the message brings a new value; another
        // partner must not inherit them.
        s.app.dx_grid = "FN42";
        s.app.rst_rcvd = "-09";
        s.app.qso_start = kT0 - 100;
        s.app.fh_mode = r.mode;
        // A Hound starts with transmission on, so its row also shows that completing the QSO
        // switches it off.
        s.app.tx_enabled = r.mode == FhMode::Hound;
        s.app.handle_to_me(s.decode(r.text), r.manual);
        EXPECT_EQ(s.app.dx_call, r.want_dx);
        EXPECT_EQ(s.app.dx_grid, r.want_grid);
        EXPECT_EQ(s.app.rst_rcvd, r.want_rcvd);
        EXPECT_EQ(s.app.tx_index, r.want_index);
        EXPECT_EQ(s.app.tx_enabled, r.want_tx);
        EXPECT_EQ(s.app.tx_parity, 0u);  // the decode's period is odd
        EXPECT_EQ(s.app.rpt_sent, -12);
        // A new partner starts the QSO at the present clock. The call is compared as the sequencer
        // does it, so "k2bbb" and "K2BBB" count as the same partner.
        EXPECT_EQ(s.app.qso_start, seq::same_call(r.dx_call, r.want_dx) ? kT0 - 100 : s.t);
        EXPECT_TRUE(s.app.callers.empty());
        // Asserted because the first draft is read below when one is expected.
        ASSERT_EQ(s.app.log_drafts.size(), r.want_drafts);
        if (r.want_drafts) {
            // The entry carries the report of the message just answered.
            EXPECT_EQ(s.app.log_drafts[0].call, r.want_dx);
            EXPECT_EQ(s.app.log_drafts[0].rst_sent, "-12");
        }
        expect_toast(s.app, r.toast, r.color);
    }
}

TEST(Sequencer, BusyKeepsOneCallerAndOnlyToasts) {
    Station s;
    s.partner("Q3CCC", 2);
    s.app.rst_rcvd = "-03";
    // This is a copy, taken so that the messages can be compared after both callers have been
    // handled.
    const auto before = s.app.tx_msgs;
    s.app.handle_to_me(s.decode("Q1AAA Q2BBB JN45", -7, kPeriod - 1), false);
    // The same station calls again two periods later and louder. The list keeps the first entry,
    // with period kPeriod - 1 and -7, instead of adding or updating one.
    s.app.handle_to_me(s.decode("Q1AAA Q2BBB JN45", -4, kPeriod + 1), false);
    ASSERT_EQ(s.app.callers.size(), 1u);
    EXPECT_EQ(s.app.callers[0], (Caller{"Q2BBB", "JN45", kPeriod - 1, -7}));
    expect_toast(s.app, "Q2BBB ti chiama (sei in QSO con Q3CCC)", theme::AMBER);

    // With double_reply on, the toast adds that the caller is queued for the double answer.
    s.app.double_reply = true;
    s.app.handle_to_me(s.decode("Q1AAA Q4DDD -05"), false);  // a report: no caller kept
    EXPECT_EQ(s.app.callers.size(), 1u);
    expect_toast(s.app, "Q4DDD ti chiama (sei in QSO con Q3CCC) · in coda per la risposta doppia", theme::AMBER);
    // The running QSO must come through untouched: partner, message index, received report and
    // message texts.
    EXPECT_EQ(s.app.dx_call, "Q3CCC");
    EXPECT_EQ(s.app.tx_index, 2u);
    EXPECT_EQ(s.app.rst_rcvd, "-03");
    EXPECT_EQ(s.app.tx_msgs, before);
}

TEST(Sequencer, AutomaticSequencingOffOnlyAnnouncesUntilDoubleClicked) {
    Station s;
    s.app.auto_seq = false;
    const Decode call = s.decode("Q1AAA Q2BBB JN45");
    // This goes in through add_decodes, so it also checks that a new decode reaches the sequencer
    // without a direct call of handle_to_me.
    s.app.add_decodes({call}, kPeriod - 1, false);
    EXPECT_EQ(s.app.dx_call, "");
    EXPECT_EQ(s.app.tx_index, 5u);
    expect_toast(s.app, "Q2BBB ti chiama", theme::RED);

    // The same row, now clicked, is answered in spite of auto_seq being off. A call with a grid is
    // answered with the report, hence index 1.
    s.app.on_double_click(call);
    EXPECT_EQ(s.app.dx_call, "Q2BBB");
    EXPECT_EQ(s.app.tx_index, 1u);
    EXPECT_TRUE(s.app.tx_enabled);
    EXPECT_EQ(s.app.rx_freq(), 1234);
    EXPECT_EQ(s.app.tx_freq(), 1500);  // "Tieni ferma la frequenza TX"

    // The partner's next message is announced too, nothing moves.
    s.app.handle_to_me(s.decode("Q1AAA Q2BBB R-07"), false);
    EXPECT_EQ(s.app.tx_index, 1u);
    // The "-07" just heard is not stored either, since announcing takes nothing from the message.
    EXPECT_EQ(s.app.rst_rcvd, "");
    expect_toast(s.app, "Q2BBB ti chiama", theme::RED);
}

TEST(Sequencer, WorkedStationNeedsASecondClickWithinEightSeconds) {
    Station s;
    // The log holds the compact band key "20m", while the warning shows the label "20 m".
    s.app.log_worked["Q2BBB"] = {"20m"};
    const Decode cq = s.decode("CQ Q2BBB JN45");
    const std::string warn = "Q2BBB è già collegata su 20 m: doppio clic di nuovo per chiamarla comunque";

    // The first click on a worked station just warns; it sets no partner and leaves transmission
    // off.
    s.app.on_double_click(cq);
    EXPECT_EQ(s.app.dx_call, "");
    EXPECT_FALSE(s.app.tx_enabled);
    expect_toast(s.app, warn, theme::AMBER);

    s.t += 9;  // too late: warned again, the window starts anew
    s.app.on_double_click(cq);
    EXPECT_EQ(s.app.dx_call, "");
    ASSERT_TRUE(s.app.b4_confirm);
    // The second warning stores its own time, so the eight seconds count from here and not from
    // the first click.
    EXPECT_EQ(s.app.b4_confirm->second, s.t);
    expect_toast(s.app, warn, theme::AMBER);

    // This is 14 s after the first click but 5 s after the renewed warning, so the click counts as
    // the confirmation.
    s.t += 5;
    s.app.on_double_click(cq);
    // The confirmation is cleared once it has been used.
    EXPECT_FALSE(s.app.b4_confirm);
    EXPECT_EQ(s.app.dx_call, "Q2BBB");
    EXPECT_EQ(s.app.dx_grid, "JN45");
    // A CQ is answered with the first message, call and grid, hence index 0.
    EXPECT_EQ(s.app.tx_index, 0u);
    EXPECT_TRUE(s.app.tx_enabled);
    EXPECT_EQ(s.app.qso_start, s.t);
    expect_toast(s.app, "Chiamo Q2BBB:  Q2BBB Q1AAA JN35", theme::ACCENT);
}

TEST(Sequencer, DoubleClickCallsTheRowStationOrOnlyMovesTheFrequency) {
    Station s;
    // With hold_tx off the transmit frequency follows the clicked row to 1234. In the test above,
    // where it is not touched, it stays at 1500.
    s.app.hold_tx = false;
    s.app.rst_rcvd = "-01";
    // The row is between two other stations. Its "-10" is meant for Q3CCC, so it becomes neither
    // the grid nor the received report, and the old "-01" is cleared. The report to send is the
    // row's own -15, and the even period heard gives the odd parity for the call.
    s.app.on_double_click(s.decode("Q3CCC Q2BBB -10", -15, kPeriod));
    EXPECT_EQ(s.app.dx_call, "Q2BBB");
    EXPECT_EQ(s.app.dx_grid, "");
    EXPECT_EQ(s.app.rst_rcvd, "");
    EXPECT_EQ(s.app.rpt_sent, -15);
    EXPECT_EQ(s.app.tx_index, 0u);
    EXPECT_EQ(s.app.tx_parity, 1u);
    EXPECT_TRUE(s.app.tx_enabled);
    EXPECT_EQ(s.app.tx_freq(), 1234);
    expect_toast(s.app, "Chiamo Q2BBB:  Q2BBB Q1AAA JN35", theme::ACCENT);

    // The own CQ and an own transmission call nobody.
    Station o;
    o.app.hold_tx = false;
    Decode own_cq = o.decode("CQ Q1AAA JN35");
    own_cq.freq = 900;
    // The own CQ names no partner, but the click still moves both frequencies to 900.
    o.app.on_double_click(own_cq);
    EXPECT_EQ(o.app.rx_freq(), 900);
    EXPECT_EQ(o.app.tx_freq(), 900);
    Decode sent = o.decode("Q2BBB Q1AAA -10");
    sent.is_tx = true;
    sent.freq = 700;
    // A row of the operator's own transmission is ignored altogether: the frequency stays at 900
    // and does not go to 700.
    o.app.on_double_click(sent);
    EXPECT_EQ(o.app.rx_freq(), 900);
    EXPECT_EQ(o.app.dx_call, "");
    EXPECT_FALSE(o.app.current_toast);

    // A row for an own call typed in lower case is answered as for the operator.
    Station l;
    // The lower case and the trailing blank must not hide that the row is addressed to the
    // operator. If they did, it would be called with index 0 instead of answered with the report
    // at index 1.
    l.app.my_call = "q1aaa ";
    l.app.on_double_click(l.decode("Q1AAA Q2BBB JN45"));
    EXPECT_EQ(l.app.dx_call, "Q2BBB");
    EXPECT_EQ(l.app.tx_index, 1u);
    EXPECT_TRUE(l.app.tx_enabled);
}

TEST(Sequencer, RefreshPutsTheDueMessageOnAirEarlyInTheOwnPeriod) {
    struct Row {
        double into_s;
        FhMode mode;
        bool replaced;
    };
    // Each row gives the seconds into the period, the mode, and whether the text on the air is
    // exchanged.
    for (const Row& r : {Row{5.9, FhMode::Off, true}, Row{6.0, FhMode::Off, false}, Row{1.0, FhMode::Fox, false}}) {
        Station s;
        // Index 2 makes the R report the due message, while the text set below is still the plain
        // report.
        s.partner("Q2BBB", 2);
        s.app.fh_mode = r.mode;
        s.app.period = kPeriod;
        s.app.tx_slot = kPeriod;
        s.app.tx_audio_slot = kPeriod;
        s.app.tx_text = "Q2BBB Q1AAA -10";
        // The time is handed in, so the station's own clock does not decide whether the window is
        // open.
        s.app.refresh_tx_now(kT0 + r.into_s);
        EXPECT_EQ(s.app.tx_text, r.replaced ? "Q2BBB Q1AAA R-10" : "Q2BBB Q1AAA -10") << r.into_s;
        // When the text is exchanged, tx_audio_slot is emptied as well, so the slot no longer
        // counts as having its audio. A text that stays keeps its audio slot.
        EXPECT_EQ(s.app.tx_audio_slot.has_value(), !r.replaced) << r.into_s;
    }

    // An answer early in the own period goes out at once.
    Station s;
    s.partner("Q2BBB", 1);
    s.app.period = kPeriod;
    s.app.tx_slot = kPeriod;
    s.app.tx_audio_slot = kPeriod;
    s.app.tx_text = s.app.tx_msgs[1];
    // No refresh is called here: handle_to_me moves to index 2 and exchanges the text itself, with
    // the clock 3 s into the period. The -8 of this decode becomes the R-08 sent.
    s.app.handle_to_me(s.decode("Q1AAA Q2BBB -05", -8), false);
    EXPECT_EQ(s.app.tx_text, "Q2BBB Q1AAA R-08");
    EXPECT_FALSE(s.app.tx_audio_slot);

    // A merged or queue plan on the air stays whole: what it closes was
    // logged when it went out.
    for (const auto kind : {txplan::PlanKind::Merged, txplan::PlanKind::Queue}) {
        Station q;
        q.partner("Q2BBB", 1);
        q.app.period = kPeriod;
        q.app.tx_slot = kPeriod;
        q.app.tx_audio_slot = kPeriod;
        // Apart from the kind and the text on the air, the setup matches the block above, so the
        // kind is what holds the refresh back.
        q.app.tx_kind = kind;
        q.app.tx_text = "Q3CCC RR73; Q2BBB <Q1AAA> -10";
        q.app.handle_to_me(q.decode("Q1AAA Q2BBB -05", -8), false);
        EXPECT_EQ(q.app.tx_text, "Q3CCC RR73; Q2BBB <Q1AAA> -10");
        EXPECT_EQ(q.app.tx_audio_slot, kPeriod);
    }
}

}  // namespace
