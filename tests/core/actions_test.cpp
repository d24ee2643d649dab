// What the window's cards ask the station for: the transmit buttons, the
// working mode, the partner, own station and report edits, the waterfall's
// look and the worked-before questions' switch, on a scripted clock.
#include <gtest/gtest.h>

#include <optional>

#include "core/app.h"

namespace {

constexpr double kStart = 1735689600.0;  // start of an even FT8 period

struct Card : ::testing::Test {
    double t = kStart + 1;
    KovApp app{[this] { return t; }};
};

TEST_F(Card, TransmitButtons) {
    using Act = void (KovApp::*)();
    struct State {
        bool enabled, tune;
        std::optional<std::int64_t> slot;
        bool operator==(const State&) const = default;
    };
    struct Case {
        const char* what;
        Act act;
        State before, after;
        bool toast;
    };
    const std::int64_t p = app.period;
    const Case cases[] = {
        {"switch on", &KovApp::tx_switch, {false, false, std::nullopt}, {true, false, std::nullopt}, false},
        {"switch off in the own period", &KovApp::tx_switch, {true, false, p}, {false, false, std::nullopt}, false},
        // A plan of an earlier period stays when switching off; "Ferma TX" clears it.
        {"switch off, older plan", &KovApp::tx_switch, {true, false, p - 1}, {false, false, p - 1}, false},
        {"stop, older plan", &KovApp::tx_stop, {true, true, p - 1}, {false, false, std::nullopt}, true},
        {"stop", &KovApp::tx_stop, {true, false, p}, {false, false, std::nullopt}, true},
        // Nothing on the air: still the toast.
        {"stop, idle", &KovApp::tx_stop, {false, false, std::nullopt}, {false, false, std::nullopt}, true},
        // Tune on drops the plan; off does not bring it back.
        {"tune on", &KovApp::tune_toggle, {true, false, p}, {true, true, std::nullopt}, false},
        {"tune off", &KovApp::tune_toggle, {true, true, std::nullopt}, {true, false, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        app.tx_enabled = c.before.enabled;
        app.tune = c.before.tune;
        app.tx_slot = c.before.slot;
        app.current_toast.reset();
        (app.*c.act)();
        EXPECT_EQ((State{app.tx_enabled, app.tune, app.tx_slot}), c.after) << c.what;
        EXPECT_EQ(app.current_toast.has_value(), c.toast) << c.what;
        if (c.toast) {
            EXPECT_EQ(*app.current_toast, (Toast{"Trasmissione fermata", t, theme::AMBER})) << c.what;
        }
    }
    // "Ferma TX" ends the PTT test too; the test's own button only inverts it.
    app.ptt_test_toggle();
    EXPECT_TRUE(app.ptt_test && app.on_air());
    app.tx_stop();
    EXPECT_FALSE(app.ptt_test || app.on_air());
}

TEST_F(Card, OnAirIsTuneTheOwnPeriodOrThePttTest) {
    EXPECT_FALSE(app.on_air());
    app.tx_slot = app.period - 1;  // planned for an earlier period: not on the air now
    EXPECT_FALSE(app.on_air());
    app.tx_slot = app.period;
    EXPECT_TRUE(app.on_air());
    app.tx_slot.reset();
    app.tune_toggle();
    EXPECT_TRUE(app.on_air());
}

TEST_F(Card, WorkingModeEmptiesTheQueueAndKeepsTheHoundFloor) {
    app.set_freqs(1500, 950);
    app.hounds.push_back(Hound{"DL1AAA", "JO40", "", "", 0, 0, Waiting, 0});
    app.callers.push_back(Caller{"F5BBB", "JN03", app.period, -5});
    app.set_fh_mode(FhMode::Hound);
    EXPECT_EQ(app.fh_mode, FhMode::Hound);
    EXPECT_EQ(app.tx_freq(), 1200);
    EXPECT_EQ(app.rx_freq(), 1500);
    EXPECT_TRUE(app.hounds.empty());
    EXPECT_EQ(app.callers.size(), 1u);
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(app.current_toast->color, theme::ACCENT);
    // As a Hound TX stays at 1000 Hz or above, whoever sets it.
    app.set_freqs(1500, 500);
    EXPECT_EQ(app.tx_freq(), 1000);

    // The mode already set: nothing, the queue kept.
    app.hounds.push_back(Hound{"DL1AAA", "JO40", "", "", 0, 0, Waiting, 0});
    app.current_toast.reset();
    app.set_fh_mode(FhMode::Hound);
    EXPECT_EQ(app.hounds.size(), 1u);
    EXPECT_FALSE(app.current_toast);

    app.set_fh_mode(FhMode::Fox);
    EXPECT_EQ(app.tx_freq(), 300);
    EXPECT_TRUE(app.hounds.empty());
    app.hounds.push_back(Hound{"DL1AAA", "JO40", "", "", 0, 0, Waiting, 0});
    app.clear_queue();
    EXPECT_TRUE(app.hounds.empty());
}

TEST_F(Card, PartnerStationAndReportRebuildTheMessages) {
    app.set_partner("ik2abc", "jn45");
    EXPECT_EQ(app.dx_call, "IK2ABC");
    EXPECT_EQ(app.dx_grid, "JN45");
    EXPECT_EQ(app.tx_msgs[0], "IK2ABC Q1KOV JN35");

    // The report is kept in what a message can carry.
    app.set_report(-35);
    EXPECT_EQ(app.rpt_sent, -30);
    EXPECT_EQ(app.tx_msgs[1], "IK2ABC Q1KOV -30");
    app.set_report(31);
    EXPECT_EQ(app.rpt_sent, 30);
    app.set_report(-7);
    EXPECT_EQ(app.tx_msgs[1], "IK2ABC Q1KOV -07");

    // Both of the own pair are upper-cased whichever changed; blanks stay.
    app.my_grid = "jn45ab";
    app.set_station("q1abc ", app.my_grid);
    EXPECT_EQ(app.my_call, "Q1ABC ");
    EXPECT_EQ(app.my_grid, "JN45AB");
    EXPECT_EQ(app.tx_msgs[0], "IK2ABC Q1ABC JN45");

    app.rst_rcvd = "-12";
    app.tx_index = 2;
    app.clear_partner();
    EXPECT_TRUE(app.dx_call.empty() && app.dx_grid.empty() && app.rst_rcvd.empty());
    EXPECT_EQ(app.tx_index, 5u);
    EXPECT_TRUE(app.tx_msgs[0].empty());
    EXPECT_EQ(app.tx_msgs[5], "CQ Q1ABC JN45");
}

TEST_F(Card, WaterfallLookRebuildsTheImageOnlyOnAChange) {
    app.wf_dirty = false;
    app.set_palette(app.palette);
    EXPECT_FALSE(app.wf_dirty);
    const dsp::Palette other = app.palette == dsp::PALETTES[0] ? dsp::PALETTES[1] : dsp::PALETTES[0];
    app.set_palette(other);
    EXPECT_EQ(app.palette, other);
    EXPECT_EQ(app.palette_lut, dsp::lut(other));
    EXPECT_TRUE(app.wf_dirty);

    app.wf_dirty = false;
    app.set_wf_levels(3, 1.5f);
    EXPECT_EQ(app.wf_brightness, 3);
    EXPECT_EQ(app.wf_contrast, 1.5f);
    EXPECT_TRUE(app.wf_dirty);
}

TEST_F(Card, CloudlogQuestionsSwitchEndsTheBackOff) {
    app.next_lookup = t + 120;  // after a failure
    app.set_b4_cloudlog(app.b4_cloudlog);
    EXPECT_EQ(app.next_lookup, t + 120);
    app.set_b4_cloudlog(!app.b4_cloudlog);
    EXPECT_EQ(app.next_lookup, 0);
}

}  // namespace
