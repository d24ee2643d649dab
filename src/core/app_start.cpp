// KovApp: the station's start-up and the settings window's opening.
#include "core/app.h"
#include "core/startup.h"
#include "platform/paths.h"

std::unique_ptr<KovApp> KovApp::start(std::optional<std::filesystem::path> shot, WallClock clock) {
    return start(std::move(shot), std::move(clock), std::filesystem::path());
}

std::unique_ptr<KovApp> KovApp::start(std::optional<std::filesystem::path> shot, WallClock clock,
                                      std::filesystem::path jtalert_program) {
    return start_with(std::move(shot), std::move(clock), std::move(jtalert_program), std::nullopt);
}

std::unique_ptr<KovApp> KovApp::start(std::optional<std::filesystem::path> shot, audio::Startup audio,
                                      WallClock clock) {
    return start_with(std::move(shot), std::move(clock), std::filesystem::path(), std::move(audio));
}

std::unique_ptr<KovApp> KovApp::start_with(std::optional<std::filesystem::path> shot, WallClock clock,
                                           std::filesystem::path jtalert_program, std::optional<audio::Startup> audio) {
    auto app = std::make_unique<KovApp>(std::move(clock), std::move(shot));
    KovApp& a = *app;
    a.jtalert_program = std::move(jtalert_program);
    a.audio_startup = std::move(audio);
    // A picture shows the sound card as it is: in screenshot mode (no rig,
    // no PTT) the start may wait for the library, within a bound.
    if (a.screenshot && a.audio_startup) a.audio_startup->ready(std::chrono::seconds(10));
    a.audio_pending = true;
    if (!a.screenshot) {
        a.load_settings();
        a.load_log();
        a.load_import();
    }
    a.gen_msgs();

    const double t = a.now();
    if (paths::env_text("KOV_DEMO_BAND")) {
        a.audio_source = RxSource::Sim;
        a.backfill(t);
    } else {
        a.period = a.period_of(t);
        a.sim.build_schedule(a.period, a.my_call);
        a.sim_time = t;
    }
    // With the library starting beside the window, the frames open the
    // capture, from the second one on (frame_before): opening it waits for
    // the sound server's answers, which the first frame on screen need not.
    if (!a.audio_startup || a.screenshot) a.audio_start_step();

    if (paths::env_text("KOV_SHOW_ABOUT")) a.about_open = true;
    if (paths::env_text("KOV_SHOW_LOG")) {
        a.dx_call = std::string(startup::kSampleCall);
        a.dx_grid = "JO62";
        a.rst_rcvd = "-08";
        if (a.log_drafts.empty()) a.log_drafts.push_back(a.draft_entry());
    }
    if (auto tab = paths::env_text("KOV_SETTINGS_TAB")) a.open_settings(startup::settings_tab_of(*tab));
    if (a.screenshot) {
        if (auto key = paths::env_text("KOV_DEMO_CAT")) startup::demo_cat(a.cat_config, *key);
    }
    return app;
}

void KovApp::open_settings(std::uint8_t tab) {
    settings_open = true;
    settings_tab = tab <= 5 ? tab : 0;
    if (settings_tab == 1) {
        read_input_names();
        read_output_names();
    }
}
