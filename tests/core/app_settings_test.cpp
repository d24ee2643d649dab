// The station and settings.ini: loading a seeded file with what it starts
// (capture on a private null sink, the UDP link seen by the real udp_daemon,
// the rig worker on a real rigctld), reading back a file the station wrote,
// the autosave's single write per change, and files that the station could
// not read, which stay exactly as they are.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <functional>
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
    // Written off the window's thread: the file is whole once renamed into place.
    ASSERT_TRUE(testsupport::eventually([&] { return lines_of(read_text(settings_file(home))).size() != 16; }));
    const auto lines = lines_of(read_text(settings_file(home)));
    EXPECT_EQ(lines.size(), 65u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "audio_device=Scheda USB spenta"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "cat_launch=true"), lines.end());
}

// Every key of the file in its order, each given a value other than a fresh
// station's as the station's own record, with the line settings.ini must
// then hold. Written apart from the key list: a key that is not written, or
// not read back, fails the round trip below.
struct KeyCase {
    std::string_view line;                // as the file holds it
    std::function<void(KovApp&)> set;     // none: the key has no field
    std::string_view back = {};           // the value read back, where reading changes it
};

const std::vector<KeyCase>& key_cases() {
    static const std::vector<KeyCase> cases = {
        {"my_call=IK1ZZZ", [](KovApp& a) { a.my_call = "IK1ZZZ"; }},
        {"my_grid=JN45", [](KovApp& a) { a.my_grid = "JN45"; }},
        {"band=11", [](KovApp& a) { a.band = 11; }},
        {"mode=FT4", [](KovApp& a) { a.ft4 = true; }},
        {"rx_freq=1234", [](KovApp& a) { a.set_freqs(1234.9f, a.tx_freq()); }},
        {"tx_freq=2950", [](KovApp& a) { a.set_freqs(a.rx_freq(), 2950); }},
        {"palette=Classico", [](KovApp& a) { a.palette = dsp::Palette::Classico; }},
        {"audio_source=soundcard", [](KovApp& a) { a.audio_source = RxSource::SoundCard; }},
        {"audio_device=Scheda USB spenta", [](KovApp& a) { a.audio_device = "Scheda USB spenta"; }},
        {"tx_device=Uscita USB", [](KovApp& a) { a.tx_device = "Uscita USB"; }},
        {"tx_level_db=-12.2", [](KovApp& a) { a.tx_level_db = -12.25f; }},
        {"rx_gain_db=7.5", [](KovApp& a) { a.rx_gain_db = 7.5f; }},
        {"tx_power_w=0", [](KovApp& a) { a.tx_power_w = 0; }},
        {"prompt_log=false", [](KovApp& a) { a.prompt_log = false; }},
        {"psk_enabled=true", [](KovApp& a) { a.psk_enabled = true; }},
        {"psk_antenna=dipolo verticale", [](KovApp& a) { a.psk_antenna = "dipolo\nverticale"; }},
        {"fh_mode=hound", [](KovApp& a) { a.fh_mode = FhMode::Hound; }},
        {"fox_streams=5", [](KovApp& a) { a.fox_streams = 5; }},
        {"double_reply=true", [](KovApp& a) { a.double_reply = true; }},
        {"fwd_enabled=true", [](KovApp& a) { a.fwd_enabled = true; }},
        {"b4_adif_path= /dati/vecchio log.adi ", [](KovApp& a) { a.b4_adif_path = " /dati/vecchio log.adi "; },
         "/dati/vecchio log.adi"},
        {"b4_cloudlog=false", [](KovApp& a) { a.b4_cloudlog = false; }},
        {"b4_slug=ik1zzz", [](KovApp& a) { a.b4_slug = "ik1zzz"; }},
        {"b4_hide=true", [](KovApp& a) { a.b4_hide = true; }},
        {"fwd_host=log.lan", [](KovApp& a) { a.fwd_host = "log.lan"; }},
        {"fwd_port=0", [](KovApp& a) { a.fwd_port = 0; }},
        {"jt9_path=/opt/wsjtx/bin/jt9", [](KovApp& a) { a.jt9_path = "/opt/wsjtx/bin/jt9"; }},
        {"decode_depth=1", [](KovApp& a) { a.decode_depth = 1; }},
        {"settings_ver=2", nullptr},
        {"udp_enabled=false", [](KovApp& a) { a.udp_config.enabled = false; }},
        {"udp_host=239.255.0.1", [](KovApp& a) { a.udp_config.host = "239.255.0.1"; }},
        {"udp_port=65535", [](KovApp& a) { a.udp_config.port = 65535; }},
        {"udp_accept=false", [](KovApp& a) { a.udp_config.accept = false; }},
        {"udp_jtalert=true", [](KovApp& a) { a.udp_config.jtalert = true; }},
        {"cloudlog_enabled=true", [](KovApp& a) { a.cloudlog.enabled = true; }},
        {"cloudlog_url=https://log.example/", [](KovApp& a) { a.cloudlog.url = "https://log.example/"; }},
        {"cloudlog_key=chiave=segreta", [](KovApp& a) { a.cloudlog.key = "chiave=segreta"; }},
        {"cloudlog_station=7", [](KovApp& a) { a.cloudlog.station_id = "7"; }},
        {"cloudlog_station_call=IK1ZZZ", [](KovApp& a) { a.cloudlog.station_call = "IK1ZZZ"; }},
        {"cloudlog_auto=false", [](KovApp& a) { a.cloudlog.auto_upload = false; }},
        // OmniRig needs Windows: enabled here, the worker starts and only reports that.
        {"cat_enabled=true", [](KovApp& a) { a.cat_config.enabled = true; }},
        {"cat_backend=omnirig2", [](KovApp& a) { a.cat_config.backend = cat::Backend::OmniRig2; }},
        {"cat_model=3073", [](KovApp& a) { a.cat_config.model = 3073; }},
        {"cat_model_name=IC-7300", [](KovApp& a) { a.cat_config.model_name = "IC-7300"; }},
        {"cat_serial=/dev/ttyACM1", [](KovApp& a) { a.cat_config.serial = "/dev/ttyACM1"; }},
        {"cat_baud=19200", [](KovApp& a) { a.cat_config.baud = 19200; }},
        {"cat_data_bits=8", [](KovApp& a) { a.cat_config.data_bits = 8; }},
        {"cat_stop_bits=2", [](KovApp& a) { a.cat_config.stop_bits = 2; }},
        {"cat_handshake=3", [](KovApp& a) { a.cat_config.handshake = 3; }},
        {"cat_dtr=1", [](KovApp& a) { a.cat_config.dtr = 1; }},
        {"cat_rts=2", [](KovApp& a) { a.cat_config.rts = 2; }},
        {"cat_host=radio.lan", [](KovApp& a) { a.cat_config.host = "radio.lan"; }},
        {"cat_port=4533", [](KovApp& a) { a.cat_config.port = 4533; }},
        {"cat_hrd_host=hrd.lan", [](KovApp& a) { a.cat_config.hrd_host = "hrd.lan"; }},
        {"cat_hrd_port=7810", [](KovApp& a) { a.cat_config.hrd_port = 7810; }},
        {"cat_dx_host=dx.lan", [](KovApp& a) { a.cat_config.dx_host = "dx.lan"; }},
        {"cat_dx_port=52003", [](KovApp& a) { a.cat_config.dx_port = 52003; }},
        {"cat_flrig_host=flrig.lan", [](KovApp& a) { a.cat_config.flrig_host = "flrig.lan"; }},
        {"cat_flrig_port=1", [](KovApp& a) { a.cat_config.flrig_port = 1; }},
        {"cat_ptt_method=rts", [](KovApp& a) { a.cat_config.ptt_method = cat::PttMethod::Rts; }},
        {"cat_ptt_port=/dev/ttyUSB3", [](KovApp& a) { a.cat_config.ptt_port = "/dev/ttyUSB3"; }},
        {"cat_tx_source=2", [](KovApp& a) { a.cat_config.tx_source = 2; }},
        {"cat_mode_ctl=data", [](KovApp& a) { a.cat_config.mode_ctl = cat::ModeCtl::Data; }},
        {"cat_split=fake", [](KovApp& a) { a.cat_config.split = cat::Split::Fake; }},
        {"cat_poll=99", [](KovApp& a) { a.cat_config.poll = 99; }},
    };
    return cases;
}

TEST(LoadSettings, EveryKeyTheStationWroteReadsBack) {
    KOV_REQUIRE_SOUND(sink);
    testsupport::ScratchHome home;
    double t = kStart;
    const auto fresh = KovApp([&] { return t; }).settings_values();
    KovApp first([&] { return t; });
    for (const KeyCase& c : key_cases())
        if (c.set) c.set(first);
    ASSERT_TRUE(first.save_settings(true));

    const auto lines = lines_of(read_text(settings_file(home)));
    ASSERT_EQ(lines.size(), key_cases().size());
    ASSERT_EQ(fresh.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const KeyCase& c = key_cases()[i];
        EXPECT_EQ(lines[i], c.line);
        if (c.set) {
            EXPECT_NE(fresh[i].first + "=" + fresh[i].second, c.line) << "not a change from a fresh station";
        }
    }

    KovApp second([&] { return t; });
    second.load_settings();
    second.audio_start_step();
    ASSERT_TRUE(second.audio_in) << (second.current_toast ? second.current_toast->text : "");  // the default card
    const auto back = second.settings_values();
    ASSERT_EQ(back.size(), key_cases().size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const KeyCase& c = key_cases()[i];
        const std::string_view line = c.line;
        const std::string_view want = c.back.empty() ? line.substr(line.find('=') + 1) : c.back;
        EXPECT_EQ(back[i].first, line.substr(0, line.find('=')));
        EXPECT_EQ(back[i].second, want) << back[i].first;
    }
    EXPECT_EQ(second.rx_freq(), 1234);
    EXPECT_FALSE(second.udp);
    // The rig worker starts on the file's rig record.
    ASSERT_TRUE(second.cat);
    ASSERT_TRUE(second.cat_started);
    EXPECT_EQ(second.cat_started->backend, cat::Backend::OmniRig2);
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
    EXPECT_NE(read_text(settings_file(home)).find("rx_freq=900\n"), std::string::npos);
    EXPECT_FALSE(app.current_toast);

    // A file where the settings folder should be: the write fails, is
    // reported once, and is tried again only after the next change.
    fs::remove_all(settings_file(home).parent_path());
    write_text(settings_file(home).parent_path(), "non una cartella");
    app.set_freqs(1000, app.tx_freq());
    EXPECT_TRUE(app.save_settings(false));  // handed over; its failure comes back as an answer
    ASSERT_TRUE(testsupport::eventually([&] {
        app.take_files();
        return app.current_toast.has_value();
    }));
    EXPECT_EQ(app.current_toast->color, theme::RED);
    EXPECT_TRUE(app.current_toast->text.starts_with("Impostazioni non salvate in ")) << app.current_toast->text;
    app.current_toast.reset();
    EXPECT_FALSE(app.save_settings(false));
    app.take_files();
    EXPECT_FALSE(app.current_toast);
    EXPECT_FALSE(app.save_settings(true));  // the exit's own write fails the same way, at once
    ASSERT_TRUE(app.current_toast);
    EXPECT_TRUE(app.current_toast->text.starts_with("Impostazioni non salvate in ")) << app.current_toast->text;

    KovApp shot([&] { return t; }, home / "shot.png");
    fs::remove(settings_file(home).parent_path());
    EXPECT_FALSE(shot.save_settings(true));
    EXPECT_FALSE(fs::exists(settings_file(home)));
}

// A settings write that waits until the test lets it go (at most a minute),
// then writes as the station does; it keeps the order of the texts it got.
struct HeldWriter {
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        int entered = 0, finished = 0;
        std::vector<std::string> texts;  // rx_freq of each write, in order
    };
    std::shared_ptr<Shared> sh = std::make_shared<Shared>();

    filework::SettingsWrite write() const {
        return [sh = sh](std::span<const settings::Pair> pairs) {
            std::unique_lock lock(sh->mutex);
            ++sh->entered;
            for (const auto& [k, v] : pairs)
                if (k == "rx_freq") sh->texts.push_back(v);
            sh->cv.notify_all();
            sh->cv.wait_for(lock, std::chrono::minutes(1), [&] { return sh->open; });
            lock.unlock();
            auto done = settings::save(pairs);
            lock.lock();
            ++sh->finished;
            sh->cv.notify_all();
            return done;
        };
    }
    void open() {
        std::lock_guard lock(sh->mutex);
        sh->open = true;
        sh->cv.notify_all();
    }
    template <class Pred>
    bool wait(Pred pred) {
        std::unique_lock lock(sh->mutex);
        return sh->cv.wait_for(lock, std::chrono::seconds(30), [&] { return pred(*sh); });
    }
};

TEST(SaveSettings, TheAutosaveNeverWaitsAndTheNewestTextWins) {
    testsupport::ScratchHome home;
    double t = kStart;
    KovApp app([&] { return t; });
    app.settings_snapshot = keys::canonical(app.settings_values());
    HeldWriter held;
    app.settings_write = held.write();

    app.set_freqs(700, app.tx_freq());
    t += 2;
    app.autosave(t);  // returns while the write is held: the frame goes on
    ASSERT_TRUE(held.wait([](auto& s) { return s.entered == 1; }));
    EXPECT_EQ(held.sh->finished, 0);
    // More changes while the disk is slow: each replaces the one waiting.
    for (int f : {800, 900, 1000}) {
        app.set_freqs(f, app.tx_freq());
        t += 2;
        app.autosave(t);
    }
    held.open();
    ASSERT_TRUE(held.wait([](auto& s) { return s.finished == 2; }));
    EXPECT_EQ(held.sh->texts, (std::vector<std::string>{"700", "1000"}));
    EXPECT_NE(read_text(settings_file(home)).find("rx_freq=1000\n"), std::string::npos);
    app.take_files();
    EXPECT_FALSE(app.current_toast);
}

TEST(SaveSettings, TheExitWritesTheFinalTextEvenWhenTheWriterIsStuck) {
    testsupport::ScratchHome home;
    double t = kStart;
    HeldWriter held;
    {
        KovApp app([&] { return t; });
        app.settings_snapshot = keys::canonical(app.settings_values());
        app.settings_write = held.write();
        app.settings_drain = std::chrono::milliseconds(200);  // the bound that runs out here
        app.set_freqs(700, app.tx_freq());
        ASSERT_TRUE(app.save_settings(false));
        ASSERT_TRUE(held.wait([](auto& s) { return s.entered == 1; }));
        app.set_freqs(800, app.tx_freq());
        ASSERT_TRUE(app.save_settings(false));  // waits behind the stuck one
        app.set_freqs(900, app.tx_freq());
        app.settings_write = settings::save;    // the exit's own write, on this thread
        EXPECT_TRUE(app.save_settings(true));
        EXPECT_NE(read_text(settings_file(home)).find("rx_freq=900\n"), std::string::npos);
        EXPECT_EQ(held.sh->finished, 0) << "written while the writer was still stuck";
        // The stuck write lands after the final one: the final text is put back on top.
        held.open();
        ASSERT_TRUE(held.wait([](auto& s) { return s.finished == 1; }));
        EXPECT_TRUE(testsupport::eventually(
            [&] { return read_text(settings_file(home)).find("rx_freq=900\n") != std::string::npos; }));

        // A station that goes on after such a save writes its next text and keeps it.
        app.set_freqs(1100, app.tx_freq());
        ASSERT_TRUE(app.save_settings(false));
        std::size_t answers = 0;  // the stuck write's and this one's
        ASSERT_TRUE(testsupport::eventually([&] { return (answers += app.settings_writer.take().size()) == 2; }));
        EXPECT_NE(read_text(settings_file(home)).find("rx_freq=1100\n"), std::string::npos);
    }
    // The text waiting behind the stuck one was taken back: never written after the final one.
    EXPECT_EQ(held.sh->texts, (std::vector<std::string>{"700"}));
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
