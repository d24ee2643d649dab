// KovApp: the rig worker's connection, band and mode changes, and tuning the
// rig to the band.
#include "core/app.h"

#include <chrono>

#include "core/audio_rig.h"

void KovApp::cat_release() {
    ptt_test = false;  // the PTT test belongs to the connection it keyed
    if (cat) {
        // Unkey before the dial goes back; both run before the worker's Stop.
        // The worker ends beside the window's thread, which a worker stuck on
        // a rig that does not answer must never hold.
        cat->send(cat::CatCmd{cat::CatCmd::Ptt{false}});
        if (saved_dial) cat->send(cat::CatCmd{cat::CatCmd::SetFreq{*saved_dial}});
        cat_reaper.take(std::move(*cat));
    }
    saved_dial.reset();
    cat.reset();
    cat_started.reset();
}

void KovApp::cat_disconnect() {
    cat_release();
    cat_config.enabled = false;
    cat_status = {};
    cat_status.text = "Radio scollegata";
    cat_ptt = false;
}

void KovApp::load_rig_models() {
    if (rig_models) return;
    // rigctl can take seconds (or hang until it is killed): the window's
    // thread only looks whether the answer is there.
    if (!rig_models_job.valid()) {
        rig_models_job = std::async(std::launch::async, [] { return cat::list_models(); });
        return;
    }
    if (rig_models_job.wait_for(std::chrono::seconds(0)) == std::future_status::ready) rig_models = rig_models_job.get();
}

void KovApp::cat_connect() {
    cat_release();
    cat_status = {};
    cat_config.enabled = true;
    cat_ptt = false;
    auto worker = cat::Cat::start(cat_config, {}, cat_reaper.ends());
    if (worker) {
        cat.emplace(std::move(*worker));
        cat_started = cat_config;  // what the PTT routing follows until the next connection
    } else {
        cat_status.error = true;
        cat_status.text = worker.error();
    }
}

void KovApp::change_band_or_mode(std::size_t new_band, bool new_ft4) {
    if (new_band >= BANDS.size() || (new_band == band && new_ft4 == ft4)) return;
    band = new_band;
    ft4 = new_ft4;
    ++band_gen;  // a decode pass still running belongs to the old band
    tx_enabled = false;
    tune = false;
    tx_slot.reset();
    sim.reset(ft4);
    waterfall.clear();
    tags.clear();
    if (udp) udp->clear();
    act_rows.push_back(ActRow{ActRow::Separator{audio_rig::band_separator(dial_mhz(), band_name(), ft4)}});
    const double t = now();
    if (audio_source == RxSource::Sim) {
        backfill(t);
        return;
    }
    period = period_of(t);
    sim.build_schedule(period, my_call);
    sim_time = t;
}

void KovApp::cat_tune_band(double now_s) {
    if (!cat) return;
    cat->send(cat::CatCmd{cat::CatCmd::SetFreq{mhz_to_hz(band_mhz(band, ft4))}});
    if (auto mode = audio_rig::rig_mode(cat_config.mode_ctl))
        cat->send(cat::CatCmd{cat::CatCmd::SetMode{std::string(*mode)}});
    // The dial is set anew: a "Fake It" restore would take the rig back to
    // the old band at the next PTT release.
    saved_dial.reset();
    cat_holdoff = now_s + 2.5;
}
