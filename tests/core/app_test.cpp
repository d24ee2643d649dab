// The application state as built, its clock and the derived dial.
#include <gtest/gtest.h>

#include "core/app.h"

namespace {

// The clock handed to the app is a lambda over t, and t stays put here, so sim_time can be
// compared for exact equality.
TEST(KovAppRecord, FreshStateHoldsTheStartValues) {
    double t = 1735689607.5;  // 2025-01-01 00:00:07.5
    KovApp app([&] { return t; });
    EXPECT_EQ(app.band_name(), "20 m");
    EXPECT_FALSE(app.ft4);
    EXPECT_EQ(app.rx_freq(), 1500);
    EXPECT_EQ(app.tx_freq(), 1500);
    EXPECT_EQ(app.tx_index, 5u);
    EXPECT_EQ(app.tx_msgs[5], "CQ " + app.my_call + " JN35");
    EXPECT_TRUE(app.tx_msgs[0].empty());
    EXPECT_FALSE(app.tx_enabled);
    EXPECT_TRUE(app.auto_seq);
    EXPECT_TRUE(app.hold_tx);
    EXPECT_TRUE(app.prompt_log);
    EXPECT_TRUE(app.b4_cloudlog);
    EXPECT_TRUE(app.udp_config.enabled && app.udp_config.accept);
#ifdef _WIN32
    EXPECT_TRUE(app.udp_config.jtalert);
#else
    EXPECT_FALSE(app.udp_config.jtalert);  // JTAlert is a Windows program
#endif
    EXPECT_EQ(app.udp_config.port, 2237);
    EXPECT_EQ(app.audio_source, RxSource::NoInput);
    EXPECT_FALSE(app.cloud_status || app.lookup_status);
    EXPECT_FALSE(app.saved_dial);
    // An FT8 period lasts 15 s: 1735689607.5 / 15 = 115712640.5, and the floor is the period
    // index. The start instant lies 7.5 s into that period.
    EXPECT_EQ(app.period, 115712640);
    EXPECT_EQ(app.sim_time, t);
    EXPECT_EQ(app.my_call.size(), 5u);
    EXPECT_EQ(app.palette_lut, dsp::lut(dsp::Palette::Soft));
}

TEST(KovAppRecord, ClockAndToastReadTheInjectedTime) {
    double t = 100;
    KovApp app([&] { return t; });
    t = 250.25;
    EXPECT_EQ(app.now(), 250.25);
    app.toast("uno", theme::RED);
    t = 251;
    // There is a single toast slot. The second call replaces the first and is stamped with the
    // clock at the time of the call, 251.
    app.toast("due", theme::GREEN);
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(*app.current_toast, (Toast{"due", 251, theme::GREEN}));
    // A clock reading before the epoch comes out as 0, not as a negative time.
    t = -5;
    EXPECT_EQ(app.now(), 0);
}

TEST(KovAppRecord, DialFollowsTheConnectedRigElseTheBandTable) {
    KovApp app([] { return 1000.0; });
    EXPECT_DOUBLE_EQ(app.dial_mhz(), 14.074);
    app.ft4 = true;
    // Index 3 is 40 m. The table is looked up by band and mode together, so FT4 gives 7.0475.
    app.band = 3;
    EXPECT_DOUBLE_EQ(app.dial_mhz(), 7.0475);
    EXPECT_EQ(app.dial_hz(), 7047500u);
    // A status claiming a dial counts only with a rig worker present.
    app.cat_status.connected = true;
    app.cat_status.freq = 7074000;
    EXPECT_DOUBLE_EQ(app.dial_mhz(), 7.0475);
}

}  // namespace
