// The station and settings.ini: loading a seeded file with what it starts
// (capture on a private null sink, the UDP link seen by the real udp_daemon,
// the rig worker on a real rigctld), reading back a file the station wrote,
// the autosave's single write per change, and files that the station could
// not read, which stay exactly as they are.
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/rigctld_peers.h"
#include "fakes/sound.h"
#include "fakes/support.h"
#include "platform/proc.h"
#include "platform/sock.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double kStart = 1'700'000'000.0;

fs::path settings_file(const testsupport::ScratchHome& home) { return home / ".config/KOV-QUP/settings.ini"; }

using testsupport::write_text;
using testsupport::read_text;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// udp_daemon prints nothing when it is ready: its port is taken then.
bool udp_port_taken(std::uint16_t port) { return !sock::UdpSocket::bind("127.0.0.1", port); }

using testsupport::read_until;

TEST(LoadSettings, AppliesTheFileThenOpensTheUdpLinkAndTheRig) {
    KOV_REQUIRE_SOUND(sink);
    KOV_REQUIRE_PEER(daemon_program, "udp_daemon");
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    testsupport::ScratchHome home;
    auto rig = testsupport::RealRigctld::start(rigctld);
    ASSERT_TRUE(rig);
    const std::uint16_t udp_port = testsupport::free_port(true);
    auto daemon = proc::Child::spawn({daemon_program.string(), "-p", std::to_string(udp_port)});
    ASSERT_TRUE(daemon) << daemon.error();
    ASSERT_TRUE(testsupport::eventually([&] { return udp_port_taken(udp_port); }));

    write_text(settings_file(home), fmt::format("settings_ver=2\nudp_enabled=true\nudp_jtalert=false\nudp_port={}\n"
                                         "cat_enabled=true\ncat_backend=hamlib_net\ncat_launch=true\ncat_port={}\n"
                                         "my_call=IK1ZZZ\nband=3\nmode=FT4\nrx_freq=50\npalette=Grigio\n"
                                         "audio_device=Scheda USB spenta\naudio_source=sim\nCAT_POLL=7\n",
                                         udp_port, rig->port()));
    double t = kStart;
    KovApp app([&] { return t; });
    app.load_settings();

    EXPECT_EQ(app.my_call, "IK1ZZZ");
    EXPECT_EQ(app.band, 3u);
    EXPECT_TRUE(app.ft4);
    EXPECT_EQ(app.rx_freq(), 100);
    EXPECT_EQ(app.palette_lut, dsp::lut(dsp::Palette::Grigio));
    EXPECT_EQ(app.cat_config.poll, 1u);
    EXPECT_TRUE(app.settings_notice.empty());

    // The link is opened with every UDP key applied: its Heartbeat already
    // carries the plain id of udp_jtalert=false.
    ASSERT_TRUE(app.udp);
    EXPECT_EQ(app.heartbeat_time, kStart);
    const std::string seen = read_until(*daemon, "Discovered WSJT-X instance");
    EXPECT_NE(seen.find("Discovered WSJT-X instance: KOV-QUP("), std::string::npos) << seen;
    // Then the worker, on the file's rig settings, reaches rigctld.
    ASSERT_TRUE(app.cat);
    EXPECT_TRUE(testsupport::eventually([&] { return app.cat->snapshot().connected; }));

    // The card named in the file stays chosen though it is not there.
    EXPECT_EQ(app.audio_device, "Scheda USB spenta");
    ASSERT_TRUE(app.save_settings(false));
    const auto lines = lines_of(read_text(settings_file(home)));
    EXPECT_EQ(lines.size(), 65u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "audio_device=Scheda USB spenta"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "cat_launch=true"), lines.end());
}

TEST(LoadSettings, AFileTheStationWroteReadsBackToTheSameList) {
    KOV_REQUIRE_SOUND(sink);
    testsupport::ScratchHome home;
    double t = kStart;
    KovApp first([&] { return t; });
    first.my_call = "IK1ZZZ";
    first.my_grid = "JN45";
    first.band = 11;
    first.ft4 = true;
    first.set_freqs(1234.9f, 2950);
    first.palette = dsp::Palette::Classico;
    first.audio_source = RxSource::SoundCard;
    first.tx_device = "Uscita USB";
    first.tx_level_db = -12.25f;
    first.rx_gain_db = 7.5f;
    first.tx_power_w = 0;
    first.prompt_log = false;
    first.psk_enabled = true;
    first.psk_antenna = "dipolo\nverticale";
    first.fh_mode = FhMode::Hound;
    first.fox_streams = 5;
    first.double_reply = true;
    first.fwd_enabled = true;
    first.b4_adif_path = " /dati/vecchio log.adi ";
    first.b4_cloudlog = false;
    first.b4_slug = "ik1zzz";
    first.b4_hide = true;
    first.fwd_host = "log.lan";
    first.fwd_port = 0;
    first.jt9_path = "/opt/wsjtx/bin/jt9";
    first.decode_depth = 1;
    first.udp_config = {"239.255.0.1", 65535, false, false, true};
    first.cloudlog = {"https://log.example/", "chiave=segreta", "7", "IK1ZZZ", true, false};
    first.cat_config.backend = cat::Backend::OmniRig2;
    first.cat_config.model = 3073;
    first.cat_config.serial = "/dev/ttyACM1";
    first.cat_config.data_bits = 8;
    first.cat_config.host = "radio.lan";
    first.cat_config.flrig_port = 1;
    first.cat_config.ptt_method = cat::PttMethod::Rts;
    first.cat_config.tx_source = 2;
    first.cat_config.mode_ctl = cat::ModeCtl::Data;
    first.cat_config.split = cat::Split::Fake;
    first.cat_config.poll = 99;
    ASSERT_TRUE(first.save_settings(true));

    const auto written = first.settings_values();
    const auto lines = lines_of(read_text(settings_file(home)));
    ASSERT_EQ(lines.size(), written.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(written[i].first + "=")) << lines[i];

    KovApp second([&] { return t; });
    second.load_settings();
    second.audio_start_step();
    ASSERT_TRUE(second.audio_in) << (second.current_toast ? second.current_toast->text : "");  // the default card
    auto want = written;
    for (auto& [k, v] : want) {
        if (k == "psk_antenna") v = "dipolo verticale";
        if (k == "b4_adif_path") v = "/dati/vecchio log.adi";
    }
    EXPECT_EQ(second.settings_values(), want);
    EXPECT_EQ(second.rx_freq(), 1234);
    EXPECT_FALSE(second.udp);
    EXPECT_FALSE(second.cat);
}

TEST(SaveSettings, WritesOnceForEachChangeAndReportsAFailure) {
    testsupport::ScratchHome home;
    double t = kStart;
    KovApp app([&] { return t; });
    app.settings_snapshot = keys::canonical(app.settings_values());
    EXPECT_FALSE(app.save_settings(false));
    EXPECT_FALSE(fs::exists(settings_file(home)));
    app.set_freqs(900, app.tx_freq());
    EXPECT_TRUE(app.save_settings(false));
    EXPECT_FALSE(app.save_settings(false));
    EXPECT_TRUE(app.save_settings(true));
    EXPECT_FALSE(app.current_toast);

    // A file where the settings folder should be: the write fails, is
    // reported once, and is tried again only after the next change.
    fs::remove_all(settings_file(home).parent_path());
    write_text(settings_file(home).parent_path(), "non una cartella");
    app.set_freqs(1000, app.tx_freq());
    EXPECT_FALSE(app.save_settings(false));
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(app.current_toast->color, theme::RED);
    EXPECT_TRUE(app.current_toast->text.starts_with("Impostazioni non salvate in ")) << app.current_toast->text;
    app.current_toast.reset();
    EXPECT_FALSE(app.save_settings(false));
    EXPECT_FALSE(app.current_toast);

    KovApp shot([&] { return t; }, home / "shot.png");
    fs::remove(settings_file(home).parent_path());
    EXPECT_FALSE(shot.save_settings(true));
    EXPECT_FALSE(fs::exists(settings_file(home)));
}

void expect_refused_and_untouched(KovApp& app, const fs::path& file, const std::string& bytes) {
    ASSERT_FALSE(app.settings_notice.empty());
    EXPECT_NE(app.settings_notice.find("resta com'è"), std::string::npos) << app.settings_notice;
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(app.current_toast->text, app.settings_notice);
    EXPECT_EQ(app.current_toast->color, theme::RED);
    app.set_freqs(2000, app.tx_freq());
    app.my_call = "IK1AAA";
    EXPECT_FALSE(app.save_settings(false));
    EXPECT_FALSE(app.save_settings(true));
    EXPECT_EQ(read_text(file), bytes);
}

TEST(LoadSettings, AFileThatIsNotUtf8IsReadButNeverWritten) {
    KOV_REQUIRE_SOUND(sink);
    testsupport::ScratchHome home;
    const fs::path file = settings_file(home);
    const std::string bytes = "settings_ver=2\nudp_enabled=false\nband=4\npsk_antenna=verticale \xE9 bella\n";
    write_text(file, bytes);
    double t = kStart;
    KovApp app([&] { return t; });
    app.load_settings();
    EXPECT_EQ(app.band, 4u);
    EXPECT_EQ(app.psk_antenna, "verticale \xEF\xBF\xBD bella");
    EXPECT_NE(app.settings_notice.find(file.string()), std::string::npos);
    expect_refused_and_untouched(app, file, bytes);
}

TEST(LoadSettings, AnUnreadableFileIsNeverWritten) {
    KOV_REQUIRE_SOUND(sink);
    testsupport::ScratchHome home;
    // Root reads every file: a folder in the file's place cannot be read.
    const fs::path file = settings_file(home);
    fs::create_directories(file);
    write_text(file / "dentro", "x");
    double t = kStart;
    // The defaults would open the UDP link on port 2237; screenshot mode
    // keeps it closed while loading and is left before saving.
    KovApp app([&] { return t; }, home / "shot.png");
    app.load_settings();
    EXPECT_FALSE(app.udp);
    app.screenshot.reset();
    ASSERT_FALSE(app.settings_notice.empty());
    EXPECT_TRUE(app.settings_notice.starts_with("Impossibile leggere " + file.string())) << app.settings_notice;
    expect_refused_and_untouched(app, file / "dentro", "x");
    EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace

namespace {

TEST(UdpApply, ReopensWithAHeartbeatAndClosesWhenDisabled) {
    testsupport::ScratchHome home;
    auto rx = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(rx) << rx.error();
    auto next_type = [&]() -> std::optional<std::uint32_t> {
        auto d = rx->receive(30000ms);
        if (!d || !*d || (*d)->data.size() < 12) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 8; i < 12; ++i) v = v << 8 | static_cast<unsigned char>((*d)->data[i]);
        return v;
    };
    double t = kStart;
    KovApp app([&] { return t; });
    app.udp_config.port = rx->local_port();
    app.udp_config.jtalert = false;
    app.udp_status_key = "vecchia";
    app.udp_apply();
    ASSERT_TRUE(app.udp);
    EXPECT_EQ(next_type(), 0u);  // Heartbeat
    EXPECT_EQ(app.heartbeat_time, kStart);
    EXPECT_EQ(app.udp_status_key, "");

    t += 1;
    app.udp_apply();
    EXPECT_EQ(next_type(), 6u);  // the old link's Close first
    EXPECT_EQ(next_type(), 0u);
    EXPECT_EQ(app.heartbeat_time, kStart + 1);

    app.udp_config.enabled = false;
    app.udp_apply();
    EXPECT_FALSE(app.udp);
    EXPECT_EQ(next_type(), 6u);
    EXPECT_FALSE(app.current_toast);

    KovApp shot([&] { return t; }, home / "shot.png");
    shot.udp_config = app.udp_config;
    shot.udp_config.enabled = true;
    shot.udp_apply();
    EXPECT_FALSE(shot.udp);
    auto none = rx->receive(200ms);
    EXPECT_TRUE(none && !*none);
}

}  // namespace
