// The rig worker owns the rig's PTT, seen from the station: a refused
// PTT-off sent again, a rig keyed from elsewhere reported, the transmitter
// unkeyed while the window's thread stands still, a release that never waits,
// every stop ending the PTT test, a dial restore kept across a lost link, and
// no retune while keyed. Real rigctld (dummy rig, PTT read back) where it
// shows the fault; stand-ins that refuse or record where it cannot.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ptt_station.h"

namespace {

using namespace pttstation;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Lines = std::optional<std::vector<std::string>>;

// A stand-in rig that keeps its PTT ("t" reads it back) and answers "T 0"
// with a CAT time-out (RPRT -5) while `refuse_off` is set, as a rig with RF
// in its USB cable does.
struct StubbornRig {
    std::atomic<bool> keyed{false}, refuse_off{false};
    testsupport::FakeRigctld fake{[this](const std::string& l) { return reply(l); }};
    Lines reply(const std::string& l) {
        if (l == "T 0") {
            if (refuse_off) return Lines{{"RPRT -5"}};
            keyed = false;
            return Lines{{"RPRT 0"}};
        }
        if (l.starts_with("T ")) {
            keyed = true;
            return Lines{{"RPRT 0"}};
        }
        if (l == "t") return Lines{{keyed ? "1" : "0"}};
        return testsupport::dummy_reply(l);
    }
};

std::size_t count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

TEST(PttOwner, ARefusedPttOffIsSentAgainAndTheKeyedRigIsReported) {
    StubbornRig rig;
    Station s(kStart + 0.1);
    s.connect(rig.fake.port());
    s.transmit();
    s.at(1.0);
    ASSERT_TRUE(eventually([&] { return rig.keyed.load(); }));
    rig.refuse_off = true;
    s.at(13.5);  // past the PTT-off moment: the rig refuses it
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return count(commands(rig.fake), "T 0") >= 2;
    })) << "sent again";
    // Still keyed: the station says so, to the window and to the companions.
    EXPECT_TRUE(rig.keyed);
    EXPECT_TRUE(s.app.cat_status.ptt);
    EXPECT_TRUE(s.app.udp_status(s.t).transmitting);
    rig.refuse_off = false;
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return !rig.keyed && !s.app.cat_status.ptt;
    }));
    EXPECT_FALSE(s.app.udp_status(s.t).transmitting);
}

TEST(PttOwner, ARigKeyedFromElsewhereIsReported) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    Station s(kStart + 0.1);
    s.connect(daemon->port(), cat::PttMethod::Vox);  // the rig keys itself on the audio
    s.at(3.0);
    ASSERT_EQ(daemon->ask("T 1"), "RPRT 0");
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return s.app.rig_keyed();
    }));
    EXPECT_TRUE(s.app.udp_status(s.t).transmitting);
    EXPECT_EQ(daemon->ask("t"), "1") << "a VOX station leaves the rig's PTT alone";
    ASSERT_EQ(daemon->ask("T 0"), "RPRT 0");
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return !s.app.rig_keyed();
    }));
    EXPECT_FALSE(s.app.udp_status(s.t).transmitting);
}

// The window's thread stops drawing frames while keyed (a frame that waits
// on something for seconds): the worker unkeys at the transmission's own
// PTT-off moment, or about a second after the last frame for what has no
// end of its own (tune). Measured at the real rigctld.
TEST(PttOwner, TheWorkerUnkeysWhileTheWindowStandsStill) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    struct Case {
        const char* what;
        bool tune;
        double last_frame;  // s into the period
        double off_after;   // s of standstill until the latest PTT-off
    };
    const Case cases[] = {
        {"own period, \"Registra\" at 12.8 s", false, 12.8, 13.34 - 12.8},
        {"tune", true, 3.0, 1.0},
    };
    for (const auto& c : cases) {
        Station s(kStart + 0.1);
        s.connect(daemon->port());
        if (c.tune) s.app.tune = true;
        else s.transmit();
        s.at(1.0);
        ASSERT_TRUE(ptt_reads(*daemon, s, "1")) << c.what;
        s.at(c.last_frame);
        const auto stalled = Steady::now();
        ASSERT_EQ(daemon->ask("t"), "1") << c.what;
        // No frame from here on.
        ASSERT_TRUE(eventually([&] { return daemon->ask("t") == "0"; }, 20s)) << c.what;
        const double late = std::chrono::duration<double>(Steady::now() - stalled).count() - c.off_after;
        std::printf("%s: PTT 0 at the rig %.3f s after the PTT-off moment\n", c.what, late);
        EXPECT_GT(late, -0.05) << c.what << ": not before its time";
        EXPECT_LT(late, 1.0) << c.what;
        EXPECT_TRUE(s.app.cat_ptt) << c.what << ": the window's thread did nothing";
    }
}

TEST(PttOwner, ReleasingAWorkerThatHangsNeverWaits) {
    testsupport::FakeRigctld silent([](const std::string&) { return Lines{}; });  // accepts, never answers
    testsupport::FakeRigctld good(testsupport::dummy_reply);
    Station s(kStart + 0.1);
    s.app.cat_config.backend = cat::Backend::HamlibNet;
    s.app.cat_config.port = silent.port();
    s.app.cat_config.ptt_method = cat::PttMethod::Cat;
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] { return !silent.lines().empty(); }));  // the worker waits for its dial
    // The worker reads with a 3 s time-out: a release that waited would take that long.
    auto took = [](const std::function<void()>& f) {
        const auto t0 = Steady::now();
        f();
        return Steady::now() - t0;
    };
    EXPECT_LT(took([&] { s.app.cat_disconnect(); }), 2s);
    s.app.cat_config.port = good.port();
    EXPECT_LT(took([&] { s.app.cat_connect(); }), 2s);
    const auto old = s.app.cat_reaper.ends();
    ASSERT_EQ(old.size(), 1u);
    // The new worker reaches the rig only once the old one has ended.
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        const int reached = good.connections();
        const bool ended = old.front().ended();
        EXPECT_TRUE(ended || reached == 0) << "the new worker reached the rig first";
        return ended;
    }));
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return s.app.cat_status.connected;
    }));
    EXPECT_EQ(s.app.cat_reaper.size(), 0u) << "reaped by the frame";
}

TEST(PttOwner, EveryStopEndsThePttTest) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    testsupport::ScratchHome home;  // the exit saves the settings
    struct Case {
        const char* what;
        std::function<void(KovApp&)> stop;
    };
    const Case cases[] = {
        {"Halt Tx", [](KovApp& a) { a.udp_request(udp::Request{udp::Request::HaltTx{false}}); }},
        {"fail-safe", [](KovApp& a) { a.fail_safe("prova"); }},
        {"Scollega", [](KovApp& a) { a.cat_disconnect(); }},
        {"uscita", [](KovApp& a) { a.on_exit(); }},
    };
    for (const auto& c : cases) {
        Station s(kStart + 0.1);
        s.connect(daemon->port());
        s.app.ptt_test = true;
        ASSERT_TRUE(ptt_reads(*daemon, s, "1")) << c.what;
        EXPECT_TRUE(s.app.udp_status(s.t).transmitting) << c.what << ": the PTT test transmits";
        c.stop(s.app);
        EXPECT_FALSE(s.app.ptt_test) << c.what;
        EXPECT_TRUE(ptt_reads(*daemon, s, "0")) << c.what;
        EXPECT_TRUE(never_keyed(*daemon, s, 5)) << c.what;
    }
}

TEST(PttOwner, AFakeItRestoreWaitsForTheRigToComeBack) {
    std::atomic<bool> away{false};  // the rig hangs up on every line
    testsupport::FakeRigctld fake([&](const std::string& l) {
        return away ? Lines{{"<close>"}} : testsupport::dummy_reply(l);  // dial 14074000
    });
    Station s(kStart + 0.1);
    s.app.cat_config.split = cat::Split::Fake;
    s.app.set_freqs(s.app.rx_freq(), 2600);
    s.connect(fake.port());
    s.transmit();
    s.at(0.2);
    ASSERT_TRUE(eventually([&] { return !commands(fake).empty() && commands(fake).back() == "T 1"; }));
    away = true;
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return !s.app.cat_status.connected;
    }));
    s.at(13.5);  // unkeyed and restored while the rig is away
    EXPECT_FALSE(s.app.saved_dial);
    const auto before = commands(fake).size();
    away = false;
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return count(since(commands(fake), before), "F 14074000") == 1;
    }));
    const auto after = since(commands(fake), before);
    EXPECT_EQ(after.front(), "T 0") << "unkeyed first";
    EXPECT_EQ(count(after, "T 1"), 0u);
}

TEST(PttOwner, RigCommandsWhileKeyedWaitForThePttOff) {
    struct Case {
        const char* what;
        cat::Split split;
        std::function<void(Station&)> change;
        std::vector<std::string> after_on;  // from the PTT-on on
    };
    const Case cases[] = {
        {"band change", cat::Split::None,
         [](Station& s) {
             s.app.change_band_or_mode(3, false);  // what the band buttons do
             s.app.cat_tune_band(s.t);
         },
         {"T 1", "T 0", "F 7074000", "M USB 0"}},
        {"split off", cat::Split::Rig, [](Station& s) { s.app.set_split(cat::Split::None); },
         {"T 1", "T 0", "S 0 VFOA"}},
    };
    for (const auto& c : cases) {
        testsupport::FakeRigctld fake(testsupport::dummy_reply);
        Station s(kStart + 0.1);
        s.app.cat_config.split = c.split;
        s.connect(fake.port());
        s.transmit();
        s.at(1.0);
        ASSERT_TRUE(eventually([&] { return count(commands(fake), "T 1") == 1; })) << c.what;
        const auto on = commands(fake).size() - 1;
        c.change(s);
        s.at(2.0);
        s.at(13.5);
        ASSERT_TRUE(eventually([&] {
            s.app.update();
            return since(commands(fake), on).size() >= c.after_on.size();
        })) << c.what;
        EXPECT_EQ(since(commands(fake), on), c.after_on) << c.what;
    }
}

}  // namespace
