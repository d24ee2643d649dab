// The station's start-up: from a seeded settings folder, in screenshot mode,
// and with each demonstration variable.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>
#include <fstream>
#include <map>

#include <fmt/format.h>

#include "core/app.h"
#include "core/jtalert.h"
#include "core/logbook.h"
#include "core/startup.h"
#include "fakes/sound.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "platform/sock.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::EnvVar;
using testsupport::write_text;

constexpr double kStart = 1735689607.5;  // 2025-01-01 00:00:07.5

fs::path config_dir(const testsupport::ScratchHome& home) { return home / ".config/KOV-QUP"; }

// Every file under `dir` with its bytes; the sound library's own client
// files (".config/pulse") are not the station's.
std::map<fs::path, std::string> snapshot(const fs::path& dir) {
    std::map<fs::path, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.path().string().find("/.config/pulse") != std::string::npos) continue;
        out[e.path()] = e.is_regular_file() ? testsupport::read_text(e.path()) : std::string("<dir>");
    }
    return out;
}

// A settings folder with settings, a log of two contacts and an import file.
void seed(const testsupport::ScratchHome& home) {
    const fs::path import = home / "altro.adi";
    write_text(config_dir(home) / "settings.ini",
               "settings_ver=2\nudp_enabled=false\nudp_jtalert=false\nmy_call=QA1KOV\nmy_grid=JN45\nband=3\n"
               "audio_device=Scheda USB spenta\nb4_adif_path=" + import.string() + "\n");
    write_text(config_dir(home) / "kov-qup-log.adi",
               std::string(logbook::kFileHeader) +
                   "<CALL:5>K1ABC <MODE:3>FT8 <BAND:3>40m <QSO_DATE:8>20241231 <TIME_ON:4>2300 <EOR>\n"
                   "<CALL:5>W9XYZ <MODE:4>MFSK <SUBMODE:3>FT4 <BAND:3>20m <QSO_DATE:8>20241231 "
                   "<TIME_ON:6>231000 <EOR>\n");
    write_text(import, "<CALL:5>G4ABC<BAND:3>15m<EOR>");
}

TEST(Start, FromASeededFolderLoadsSettingsLogAndImportAndOpensCapture) {
    KOV_REQUIRE_SOUND(sink);
    testsupport::ScratchHome home;
    seed(home);
    auto app = KovApp::start(std::nullopt, [] { return kStart; });
    EXPECT_EQ(app->my_call, "QA1KOV");
    EXPECT_EQ(app->band_name(), "40 m");
    EXPECT_EQ(app->tx_msgs[5], "CQ QA1KOV JN45");
    // The log is read beside the window's thread, which says so meanwhile.
    EXPECT_TRUE(app->log.empty());
    ASSERT_FALSE(app->notice_lines().empty());
    EXPECT_EQ(app->notice_lines()[0].text, "caricamento del registro…");
    ASSERT_TRUE(app->log_settle());
    for (const NoticeLine& l : app->notice_lines()) EXPECT_NE(l.which, NoticeLine::Which::Loading);
    ASSERT_EQ(app->log.size(), 2u);
    EXPECT_EQ(app->log[1].mode, "FT4");
    EXPECT_EQ(app->worked_status("K1ABC"), cloudlog::Worked::ThisBand);
    EXPECT_EQ(app->worked_status("W9XYZ"), cloudlog::Worked::OtherBand);
    EXPECT_TRUE(app->imported.contains("G4ABC"));
    EXPECT_EQ(app->period, app->period_of(kStart));
    EXPECT_EQ(app->sim.period, app->period);
    // The configured card is missing: capture runs on the default one and
    // the settings keep the card the operator chose.
    EXPECT_EQ(app->audio_source, RxSource::SoundCard);
    EXPECT_TRUE(app->audio_in);
    EXPECT_EQ(app->audio_device, "Scheda USB spenta");
    EXPECT_FALSE(app->udp);
    EXPECT_FALSE(app->settings_open || app->about_open);
}

TEST(Start, TickedJtalertStartsTheCompanionAfterTheHeartbeat) {
    testsupport::ScratchHome home;
    auto rx = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(rx) << rx.error();
    const fs::path runs = home / "runs";
    const fs::path program =
        testsupport::write_script(home / "station", "echo \"$0\" >> '" + runs.string() + "'\nexec sleep 60\n");
    write_text(config_dir(home) / "settings.ini",
               fmt::format("settings_ver=2\nudp_port={}\nudp_jtalert=true\n", rx->local_port()));
    auto started = [&] {
        std::ifstream in(runs);
        std::size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    };
    int pid = 0;
    {
        auto app = KovApp::start(std::nullopt, [] { return kStart; }, program);
        ASSERT_TRUE(app->udp);
        auto first = rx->receive(30000ms);
        ASSERT_TRUE(first && *first && (*first)->data.size() >= 12);
        EXPECT_EQ((*first)->data[11], 0);  // Heartbeat
        // The configuration file's answer and the companion's copy come from the file worker.
        EXPECT_TRUE(testsupport::eventually([&] {
            app->take_files();
            return app->jtalert_ok && app->companion;
        })) << app->jtalert_status;
        ASSERT_TRUE(app->companion) << app->jtalert_status;
        pid = app->companion->pid();
        EXPECT_TRUE(testsupport::eventually([&] { return started() == 1; }));
    }
    EXPECT_NE(::kill(pid, 0), 0);  // the companion ends with the station
    EXPECT_EQ(started(), 1u);
}

TEST(Start, ScreenshotModeLeavesTheFolderAsItWasAndStillOpensCapture) {
    KOV_REQUIRE_SOUND(sink);
    testsupport::ScratchHome home;
    seed(home);
    const auto before = snapshot(home.path());
    auto app = KovApp::start(home / "shot.png", [] { return kStart; });
    EXPECT_EQ(app->my_call, KovApp([] { return kStart; }).my_call);  // settings not applied
    EXPECT_TRUE(app->log.empty());
    EXPECT_EQ(app->audio_source, RxSource::SoundCard);
    app->save_settings(true);
    app->dx_call = "K1ABC";
    app->commit_log(app->draft_entry());
    app.reset();
    EXPECT_EQ(snapshot(home.path()), before);
}

TEST(Start, DemonstrationVariables) {
    testsupport::ScratchHome home;
    write_text(config_dir(home) / "settings.ini", "settings_ver=2\nudp_enabled=false\nudp_jtalert=false\n");
    const fs::path shot = home / "shot.png";
    {
        EnvVar about("KOV_SHOW_ABOUT", ""), log("KOV_SHOW_LOG", "1"), tab("KOV_SETTINGS_TAB", "Audio");
        auto app = KovApp::start(shot, [] { return kStart; });
        EXPECT_TRUE(app->about_open);
        ASSERT_EQ(app->log_drafts.size(), 1u);
        EXPECT_EQ(app->log_drafts.front().call, startup::kSampleCall);
        EXPECT_EQ(app->log_drafts.front().rst_rcvd, "-08");
        EXPECT_EQ(app->dx_grid, "JO62");
        EXPECT_TRUE(app->settings_open);
        EXPECT_EQ(app->settings_tab, 0);  // compared exactly
    }
    {
        EnvVar about("KOV_SHOW_ABOUT", "\xff"), cat("KOV_DEMO_CAT", "flrig");  // not Unicode: not set
        auto app = KovApp::start(std::nullopt, [] { return kStart; });
        EXPECT_FALSE(app->about_open);
        EXPECT_EQ(app->cat_config.backend, cat::CatConfig{}.backend);  // only in screenshot mode
        auto shot_app = KovApp::start(shot, [] { return kStart; });
        EXPECT_EQ(shot_app->cat_config.backend, cat::Backend::Flrig);
        EXPECT_EQ(shot_app->cat_config.split, cat::Split::Fake);
        EXPECT_EQ(shot_app->cat_config.ptt_method, cat::PttMethod::Dtr);
        EXPECT_FALSE(shot_app->cat);
    }
    {
        EnvVar band("KOV_DEMO_BAND", "1");
        auto app = KovApp::start(shot, [] { return kStart; });
        EXPECT_EQ(app->audio_source, RxSource::Sim);
        EXPECT_FALSE(app->act_rows.empty());
        EXPECT_EQ(app->period, app->period_of(kStart));
    }
}

TEST(Start, SettingsTabNamesAndTheRigPreset) {
    const std::pair<const char*, int> tabs[] = {{"audio", 1}, {"radio", 2}, {"udp", 3}, {"cloudlog", 4},
                                                {"log", 5},   {"Audio", 0}, {"", 0},    {"stazione", 0}};
    for (auto [name, tab] : tabs) EXPECT_EQ(startup::settings_tab_of(name), tab) << name;
    cat::CatConfig cfg;
    startup::demo_cat(cfg, "nessuno");
    EXPECT_EQ(cfg.backend, cat::CatConfig{}.backend);
    EXPECT_EQ(cfg.split, cat::Split::None);
}

// The audio library starting beside the window (held back here until the
// test lets it go): the start and the frames go on without it, a tune asked
// for meanwhile waits instead of switching itself off, and the capture, the
// lists and the output follow once it is ready.
TEST(Start, AudioLibraryStartingBesideTheWindowHoldsNothingBack) {
    KOV_REQUIRE_SOUND(sink);
    testsupport::ScratchHome home;
    write_text(config_dir(home) / "settings.ini", "settings_ver=2\nudp_enabled=false\nudp_jtalert=false\n");
    std::promise<void> go, done;
    std::atomic<bool> let_go{false};
    auto audio = audio::Startup::begin([held = go.get_future().share()] { held.wait(); });
    // Should the start wait for the library after all, the test fails
    // instead of hanging.
    std::thread watchdog([&, finished = done.get_future()] {
        if (finished.wait_for(60s) == std::future_status::timeout && !let_go.exchange(true)) go.set_value();
    });
    double t = kStart;
    auto app = KovApp::start(std::nullopt, std::move(audio), [&] { return t; });
    const bool returned_first = !let_go.exchange(true);
    EXPECT_TRUE(returned_first) << "the start waited for the audio library";
    EXPECT_FALSE(app->audio_in);
    EXPECT_EQ(app->audio_source, RxSource::NoInput);
    app->tune = true;
    for (int i = 0; i < 5; ++i) {
        app->update();
        t += 0.033;
    }
    EXPECT_TRUE(app->tune) << (app->current_toast ? app->current_toast->text : "");
    EXPECT_FALSE(app->audio_out);
    if (returned_first) go.set_value();
    done.set_value();
    watchdog.join();

    EXPECT_TRUE(testsupport::eventually([&] {
        app->update();
        t += 0.033;
        return app->audio_in && app->audio_out;
    }));
    EXPECT_EQ(app->audio_source, RxSource::SoundCard);
    EXPECT_FALSE(app->input_names.empty());
    EXPECT_FALSE(app->output_names.empty());
    EXPECT_TRUE(app->tune);
    EXPECT_FALSE(app->audio_startup);  // the capture holds the library now
}

TEST(Start, AudioTabReadsTheDeviceLists) {
    KOV_REQUIRE_SOUND(sink);
    KovApp app([] { return kStart; });
    app.open_settings(1);
    EXPECT_TRUE(app.settings_open);
    EXPECT_FALSE(app.input_names.empty());
    EXPECT_FALSE(app.output_names.empty());
    app.open_settings(9);
    EXPECT_EQ(app.settings_tab, 0);
}

}  // namespace
