// PTT, split and band follow driven by the frame: a real rigctld (dummy rig,
// PTT read back), a scripted rigctld that records the command lines, a relay
// that cuts the link, and a serial line over recorded modem lines.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app.h"
#include "core/ptt_station.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"

namespace {

using testsupport::eventually;
using namespace pttstation;

TEST(Ptt, KeysForTheTransmitWindowThroughARealRigctld) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    for (bool ft4 : {false, true}) {
        Station s(kStart + 0.1);
        if (ft4) s.app.change_band_or_mode(s.app.band, true);
        s.connect(daemon->port());
        s.transmit();
        s.at(0.2);
        ASSERT_TRUE(ptt_reads(*daemon, s, "1")) << ft4;
        s.at(ft4 ? 5.73 : 13.33);
        EXPECT_EQ(daemon->ask("t"), "1") << ft4;
        s.at(ft4 ? 5.7401 : 13.3401);  // just past the limit: a Unix time carries it to 0.24 µs
        EXPECT_TRUE(ptt_reads(*daemon, s, "0")) << ft4;
        EXPECT_FALSE(s.app.cat_ptt);
    }
}

TEST(Ptt, EveryEndOfATransmissionUnkeys) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    struct Case {
        const char* what;
        bool tune;
        void (*end)(Station&);
    };
    const Case cases[] = {
        // The boundary after a sent "73": next period, transmitting switched off.
        {"73 inviato", false, [](Station& s) { s.app.tx_enabled = false; s.app.period += 1; s.t += 15; }},
        {"Ferma TX", false, [](Station& s) { s.app.tx_enabled = false; s.app.tx_slot.reset(); }},
        {"cambio banda", false, [](Station& s) { s.app.change_band_or_mode(3, false); }},
        {"fine tune", true, [](Station& s) { s.app.tune = false; }},
        {"fine prova PTT", true, [](Station& s) { s.app.ptt_test = false; s.app.tune = false; }},
    };
    for (const auto& c : cases) {
        Station s(kStart + 0.1);
        s.connect(daemon->port());
        if (c.tune) s.app.tune = true;
        else s.transmit();
        if (std::string(c.what) == "fine prova PTT") s.app.ptt_test = true;
        s.at(1.0);
        ASSERT_TRUE(ptt_reads(*daemon, s, "1")) << c.what;
        c.end(s);
        s.app.update();
        EXPECT_TRUE(ptt_reads(*daemon, s, "0")) << c.what;
        EXPECT_TRUE(never_keyed(*daemon, s, 5)) << c.what;
    }
}

TEST(Ptt, LinkCutMidTransmissionNeverKeysAgain) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    testsupport::Relay relay(daemon->port());
    Station s(kStart + 0.1);
    s.connect(relay.port());
    s.transmit();
    s.at(1.0);
    ASSERT_TRUE(ptt_reads(*daemon, s, "1"));
    relay.cut();  // the daemon stays keyed
    // The period ends while the link is down or being restored.
    s.at(14.0);
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return relay.connections() >= 2 && s.app.cat_status.connected;
    }));
    EXPECT_TRUE(ptt_reads(*daemon, s, "0"));
    EXPECT_TRUE(never_keyed(*daemon, s, 20));
}

TEST(Ptt, DaemonKilledMidTransmissionComesBackUnkeyed) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    const auto port = daemon->port();
    Station s(kStart + 0.1);
    s.connect(port);
    s.transmit();
    s.at(1.0);
    ASSERT_TRUE(ptt_reads(*daemon, s, "1"));
    daemon->kill();
    daemon.reset();
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return !s.app.cat_status.connected;
    }));
    s.at(14.0);  // unkeyed while the rig is away
    EXPECT_FALSE(s.app.cat_ptt);
    s.t += 15;
    s.app.period += 1;
    daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"}, port);
    ASSERT_TRUE(daemon);
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return s.app.cat_status.connected;
    }));
    EXPECT_EQ(daemon->ask("t"), "0");
    EXPECT_TRUE(never_keyed(*daemon, s, 20));
}

TEST(Ptt, RigSplitAndFakeItOrder) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);  // dial 14074000
    struct Case {
        cat::Split split;
        float tx_freq;
        std::vector<std::string> on, off;
    };
    const std::vector<Case> cases = {
        {cat::Split::Rig, 2600, {"S 1 VFOB", "I 14075000", "T 1"}, {"T 0"}},
        {cat::Split::Rig, 500, {"S 1 VFOB", "I 14073000", "T 1"}, {"T 0"}},
        // The dial goes back only once the rig is unkeyed.
        {cat::Split::Fake, 2600, {"F 14075000", "T 1"}, {"T 0", "F 14074000"}},
        {cat::Split::Fake, 1750, {"T 1"}, {"T 0"}},
        {cat::Split::None, 2600, {"T 1"}, {"T 0"}},
    };
    for (const auto& c : cases) {
        Station s(kStart + 0.1);
        s.app.cat_config.split = c.split;
        s.app.set_freqs(s.app.rx_freq(), c.tx_freq);
        s.connect(fake.port());
        auto before = commands(fake).size();
        s.transmit();
        s.at(0.2);
        ASSERT_TRUE(eventually([&] { return commands(fake).size() >= before + c.on.size(); }));
        EXPECT_EQ(since(commands(fake), before), c.on) << c.tx_freq;
        EXPECT_DOUBLE_EQ(s.app.cat_holdoff, c.split == cat::Split::None ? 0.0 : s.t + 2.5);
        EXPECT_EQ(s.app.saved_dial.has_value(), c.on.front().starts_with("F "));
        before = commands(fake).size();
        s.at(13.5);
        ASSERT_TRUE(eventually([&] { return commands(fake).size() >= before + c.off.size(); }));
        EXPECT_EQ(since(commands(fake), before), c.off) << c.tx_freq;
        EXPECT_FALSE(s.app.saved_dial);
        s.app.cat_release();
    }
}

TEST(Ptt, RigAwayGetsNoSplitButEveryPttChange) {
    Station s(kStart + 0.1);
    s.app.cat_config.backend = cat::Backend::HamlibNet;
    s.app.cat_config.port = testsupport::free_port();  // nothing listens
    s.app.cat_config.ptt_method = cat::PttMethod::Cat;
    s.app.cat_config.split = cat::Split::Fake;
    s.app.set_freqs(s.app.rx_freq(), 2600);
    s.app.cat_connect();
    s.transmit();
    s.at(0.2);
    ASSERT_FALSE(s.app.cat_status.connected);
    EXPECT_FALSE(s.app.saved_dial);
    EXPECT_EQ(s.app.cat_holdoff, 0.0);
    EXPECT_EQ(s.app.tx_shift(), 0.0f);
    // The worker has the wish even now, so that an unkey given while the rig
    // is away is what it applies when the rig returns.
    EXPECT_TRUE(s.app.cat_ptt);
    s.at(13.5);
    EXPECT_FALSE(s.app.cat_ptt);
}

TEST(Ptt, BandFollowsTheDialAfterTheHoldOff) {
    std::atomic<std::uint64_t> dial{14074000};
    testsupport::FakeRigctld fake([&](const std::string& l) -> std::optional<std::vector<std::string>> {
        if (l == "f") return std::vector<std::string>{std::to_string(dial.load())};
        return testsupport::dummy_reply(l);
    });
    Station s(kStart + 0.1);
    s.app.cat_config.split = cat::Split::Fake;
    s.app.set_freqs(s.app.rx_freq(), 2600);
    s.connect(fake.port());
    auto reports = [&](std::uint64_t hz) {
        dial = hz;
        return eventually([&] {
            s.app.update();
            return s.app.cat_status.freq == hz;
        });
    };
    // During a "Fake It" transmission a dial on another band is not followed.
    s.transmit();
    s.at(0.2);
    ASSERT_TRUE(s.app.saved_dial);
    ASSERT_TRUE(reports(7074000));
    s.at(10.0);
    EXPECT_EQ(s.app.band, 5u);
    EXPECT_GE(s.app.cat_holdoff, s.t + 1.0);
    s.at(13.5);  // restore sent: 2.5 s more
    EXPECT_EQ(s.app.band, 5u);
    s.at(14.5);
    EXPECT_EQ(s.app.band, 5u);
    s.t = s.app.cat_holdoff + 0.1;
    s.app.update();
    EXPECT_EQ(s.app.band, 3u);  // 40 m
    EXPECT_FALSE(s.app.tx_enabled);

    const std::pair<std::uint64_t, std::size_t> dials[] = {{14500000, 3}, {146500000, 11}, {14074000, 5}};
    for (const auto& [hz, band] : dials) {
        ASSERT_TRUE(reports(hz));
        s.t += 1;
        s.app.update();
        EXPECT_EQ(s.app.band, band) << hz;
    }
}

// The split-offs ("S 0 VFOA") a fake rigctld got.
std::size_t split_offs(const testsupport::FakeRigctld& fake) {
    const auto c = commands(fake);
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), "S 0 VFOA"));
}

TEST(Ptt, LeavingRigSplitSendsOneSplitOffNowOrOnceConnected) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    Station s(kStart + 0.1);
    s.app.cat_config.split = cat::Split::Rig;
    s.connect(fake.port());
    struct Step {
        cat::Split to;
        std::size_t offs;  // split-offs sent so far
    };
    const Step connected[] = {
        {cat::Split::Fake, 1}, {cat::Split::Fake, 1}, {cat::Split::Rig, 1},
        {cat::Split::None, 2}, {cat::Split::Rig, 2},  {cat::Split::None, 3},
        {cat::Split::Fake, 3}, {cat::Split::None, 4},
    };
    for (const auto& step : connected) {
        s.app.set_split(step.to);
        s.app.update();
        ASSERT_TRUE(eventually([&] { return split_offs(fake) >= step.offs; }));
        EXPECT_EQ(split_offs(fake), step.offs) << int(step.to);
        EXPECT_FALSE(s.app.split_off_due);
    }

    // Away: due, and sent at the connection; dropped when split is "Radio" again.
    s.app.cat_disconnect();
    s.app.cat_config.split = cat::Split::Rig;
    s.app.set_split(cat::Split::None);
    EXPECT_TRUE(s.app.split_off_due);
    s.app.update();
    EXPECT_TRUE(s.app.split_off_due);
    s.connect(fake.port());
    ASSERT_TRUE(eventually([&] { return split_offs(fake) == 5; }));
    EXPECT_FALSE(s.app.split_off_due);

    s.app.cat_disconnect();
    s.app.set_split(cat::Split::Rig);
    s.app.set_split(cat::Split::Fake);
    s.app.set_split(cat::Split::Rig);
    s.app.update();
    EXPECT_FALSE(s.app.split_off_due);
    s.connect(fake.port());
    for (int i = 0; i < 5; ++i) s.app.update();
    s.app.cat_release();
    ASSERT_TRUE(s.app.cat_reaper.wait(std::chrono::seconds(30)));  // all it was sent has arrived
    EXPECT_EQ(split_offs(fake), 5u);
}

TEST(Ptt, DisconnectReleasesThroughTheOneHelper) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);  // dial 14074000
    Station s(kStart + 0.1);
    s.app.cat_config.split = cat::Split::Fake;
    s.app.set_freqs(s.app.rx_freq(), 2600);
    s.connect(fake.port());
    s.app.ptt_test = true;
    s.app.update();
    ASSERT_TRUE(s.app.saved_dial);
    ASSERT_TRUE(eventually([&] { return !commands(fake).empty() && commands(fake).back() == "T 1"; }));
    const auto before = commands(fake).size();
    s.app.cat_disconnect();
    EXPECT_FALSE(s.app.cat || s.app.saved_dial || s.app.cat_started || s.app.cat_ptt);
    EXPECT_FALSE(s.app.ptt_test) << "leaving the connection ends the PTT test";
    EXPECT_FALSE(s.app.cat_config.enabled);
    cat::CatStatus want;
    want.text = "Radio scollegata";
    EXPECT_EQ(s.app.cat_status, want);
    // Unkeyed, the dial restored, and the link's own PTT-off as it closes.
    ASSERT_TRUE(s.app.cat_reaper.wait(std::chrono::seconds(30)));
    EXPECT_EQ(since(commands(fake), before), (std::vector<std::string>{"T 0", "F 14074000", "T 0"}));
    // The next worker starts unkeyed, on the dial.
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] {
        s.app.update();
        return s.app.cat_status.connected;
    }));
    for (int i = 0; i < 5; ++i) s.app.update();
    s.app.cat_release();
    ASSERT_TRUE(s.app.cat_reaper.wait(std::chrono::seconds(30)));
    auto sent = since(commands(fake), before + 3);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "T 1"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "F 14075000"), 0);
}

// Modem-line calls of a serial port, recorded; `ok` false refuses them.
struct Lines {
    std::vector<std::pair<serial::Line, bool>> calls;
    bool ok = true;
};
class Recorder final : public cat::PttLines {
public:
    explicit Recorder(std::shared_ptr<Lines> l) : l_(std::move(l)) {}
    bool set(serial::Line line, bool on) override {
        l_->calls.emplace_back(line, on);
        return l_->ok;
    }

private:
    std::shared_ptr<Lines> l_;
};

TEST(Ptt, SerialLineToastsAndPortLife) {
    Station s(kStart + 0.1);
    s.app.cat_config.ptt_method = cat::PttMethod::Dtr;
    s.app.cat_config.ptt_port = "/dev/kov-nessuna-porta";
    s.app.ptt_test = true;
    s.app.update();
    ASSERT_TRUE(s.app.current_toast);
    EXPECT_TRUE(s.app.current_toast->text.starts_with("PTT: impossibile aprire /dev/kov-nessuna-porta"))
        << s.app.current_toast->text;
    EXPECT_EQ(s.app.current_toast->color, theme::RED);
    EXPECT_FALSE(s.app.serial_ptt);
    s.app.current_toast.reset();
    s.app.update();  // not retried before the next PTT-on edge
    EXPECT_FALSE(s.app.current_toast);

    // A port held under the configured name and line is kept and keyed.
    auto lines = std::make_shared<Lines>();
    s.app.ptt_test = false;
    s.app.update();
    s.app.cat_config.ptt_port = " /dev/ttyKOV0 ";
    s.app.serial_ptt.emplace(cat::SerialPtt::with_lines("/dev/ttyKOV0", false, std::make_unique<Recorder>(lines)));
    lines->calls.clear();
    s.app.ptt_test = true;
    s.app.update();
    s.app.update();
    EXPECT_EQ(lines->calls, (std::vector<std::pair<serial::Line, bool>>{{serial::Line::Dtr, true}}));
    s.app.ptt_test = false;
    s.app.update();
    EXPECT_EQ(lines->calls.back(), (std::pair{serial::Line::Dtr, false}));
    EXPECT_TRUE(s.app.serial_ptt) << "the port stays open for the next transmission";

    // A line that cannot be raised.
    lines->ok = false;
    s.app.ptt_test = true;
    s.app.update();
    ASSERT_TRUE(s.app.current_toast);
    EXPECT_EQ(s.app.current_toast->text, "PTT: /dev/ttyKOV0 non risponde");
    s.app.ptt_test = false;
    s.app.update();
    lines->ok = true;

    // Another method releases the port, dropping the line first.
    s.app.ptt_test = true;
    s.app.update();
    lines->calls.clear();
    s.app.cat_config.ptt_method = cat::PttMethod::Cat;
    s.app.update();
    EXPECT_FALSE(s.app.serial_ptt);
    EXPECT_FALSE(s.app.serial_ptt_on);
    EXPECT_EQ(lines->calls, (std::vector<std::pair<serial::Line, bool>>{{serial::Line::Dtr, false}}));

    // Stopped at once, keyed or not.
    s.app.cat_config.ptt_method = cat::PttMethod::Dtr;
    s.app.serial_ptt.emplace(cat::SerialPtt::with_lines("/dev/ttyKOV0", false, std::make_unique<Recorder>(lines)));
    s.app.update();
    lines->calls.clear();
    s.app.tx_stop_now();
    EXPECT_FALSE(s.app.serial_ptt || s.app.serial_ptt_on);
    EXPECT_EQ(lines->calls, (std::vector<std::pair<serial::Line, bool>>{{serial::Line::Dtr, false}}));
}

// The station's own DTR line keyed for a transmission, and the window's
// thread then standing still (no frame): the line's keeper drops it within
// the wish's freshness, long before the period's PTT-off; the next frame
// keys it again for the rest of the transmission.
TEST(Ptt, AStalledWindowLetsTheSerialLineLapse) {
    // Counted where the keeper thread calls too; counts only grow, so a
    // slow test thread cannot make them read wrong.
    struct Counts {
        std::atomic<int> raises{0}, drops{0};
    };
    class Counter final : public cat::PttLines {
    public:
        explicit Counter(std::shared_ptr<Counts> c) : c_(std::move(c)) {}
        bool set(serial::Line line, bool on) override {
            if (line == serial::Line::Dtr) ++(on ? c_->raises : c_->drops);
            return true;
        }

    private:
        std::shared_ptr<Counts> c_;
    };
    auto n = std::make_shared<Counts>();
    Station s(kStart + 0.1);
    s.app.cat_config.ptt_method = cat::PttMethod::Dtr;
    s.app.cat_config.ptt_port = "/dev/ttyKOV0";
    s.app.serial_ptt.emplace(cat::SerialPtt::with_lines("/dev/ttyKOV0", false, std::make_unique<Counter>(n)));
    const int rest = n->drops;  // the line put to rest on opening
    s.transmit();
    s.at(0.5);
    ASSERT_TRUE(s.app.serial_ptt_on);
    ASSERT_EQ(n->raises, 1);
    EXPECT_TRUE(eventually([&] { return n->drops == rest + 1; })) << "still keyed with no frame";
    EXPECT_FALSE(s.app.serial_ptt->raised());
    s.at(0.6);
    EXPECT_EQ(n->raises, 2);
    s.at(13.5);
    EXPECT_GE(n->drops, rest + 2);
    EXPECT_FALSE(s.app.serial_ptt->raised());
}

TEST(Ptt, KeyingFollowsTheSettingsTheWorkerWasStartedWith) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    auto lines = std::make_shared<Lines>();
    Station s(kStart + 0.1);
    s.app.cat_config.ptt_port = "/dev/ttyKOV0";
    s.connect(fake.port(), cat::PttMethod::Dtr);  // a running rigctld: the station keys the line
    s.app.serial_ptt.emplace(cat::SerialPtt::with_lines("/dev/ttyKOV0", false, std::make_unique<Recorder>(lines)));
    // Edits made since the connection change nothing until the next one.
    s.app.cat_config.backend = cat::Backend::Hamlib;
    s.app.cat_config.ptt_method = cat::PttMethod::Cat;
    const auto before = commands(fake).size();
    s.transmit();
    s.at(0.5);
    EXPECT_TRUE(s.app.serial_ptt_on);
    EXPECT_EQ(lines->calls.back(), (std::pair{serial::Line::Dtr, true}));
    s.at(13.5);
    EXPECT_EQ(lines->calls.back(), (std::pair{serial::Line::Dtr, false}));
    s.app.update();
    EXPECT_EQ(since(commands(fake), before), std::vector<std::string>{}) << "no CAT keying";
}

// Shutdown drops the station's own PTT line before it waits for the rig
// worker to unkey and stop: a slow or hung rig link cannot hold the line.
TEST(Ptt, ShutdownDropsTheSerialLineBeforeTheRigRelease) {
    testsupport::ScratchHome home;  // the exit saves the settings
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> ptt_off_seen{false}, line_was_down{false};
    testsupport::FakeRigctld fake([&](const std::string& line) {
        if (line.starts_with("T 0") && !ptt_off_seen.exchange(true)) line_was_down = dropped->load();
        return testsupport::dummy_reply(line);
    });
    class FlagLines final : public cat::PttLines {
    public:
        explicit FlagLines(std::shared_ptr<std::atomic<bool>> d) : d_(std::move(d)) {}
        bool set(serial::Line, bool on) override {
            if (!on) *d_ = true;
            return true;
        }

    private:
        std::shared_ptr<std::atomic<bool>> d_;
    };
    Station s(kStart + 0.1);
    s.app.cat_config.ptt_port = "/dev/ttyKOV0";
    s.connect(fake.port(), cat::PttMethod::Dtr);
    s.app.serial_ptt.emplace(cat::SerialPtt::with_lines("/dev/ttyKOV0", false, std::make_unique<FlagLines>(dropped)));
    s.app.ptt_test = true;
    s.app.update();
    ASSERT_TRUE(s.app.serial_ptt_on);
    *dropped = false;
    s.app.on_exit();
    EXPECT_TRUE(ptt_off_seen) << "the worker unkeys on release";
    EXPECT_TRUE(line_was_down) << "the serial line went down first";
    EXPECT_FALSE(s.app.serial_ptt || s.app.cat);
}

}  // namespace
