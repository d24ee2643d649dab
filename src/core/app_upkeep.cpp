// KovApp's background upkeep: the Cloudlog worked-before lookups, the watch
// on the worked-before file, the JTAlert check and the PSK Reporter worker
// before drawing; the settings autosave; and, after drawing, the answers of
// the Cloudlog requests. Nothing here waits on the network: the requests run
// on the Cloudlog client's threads, the reporter on its own worker and the
// lookups of the UDP link and the forwarding on the station's workers. The
// pacing rules are in core/upkeep.h.
#include <system_error>

#include "core/app.h"
#include "core/upkeep.h"
#include "platform/text.h"

void KovApp::upkeep(double now) {
    take_background();
    take_files();
    start_lookups(now);
    watch_import(now);
    jtalert_check(false);
    psk_step();
}

void KovApp::start_lookups(double now) {
    while (lookups_in_flight < upkeep::kMaxLookups && upkeep::lookups_open(now, next_lookup) &&
           !lookup_queue.empty()) {
        CallBand q = std::move(lookup_queue.front());
        lookup_queue.pop_front();
        ++lookups_in_flight;
        // The pair stays in cloud_pending until its answer, so it is not asked twice.
        cloudlog::lookup(cloudlog, b4_slug, std::move(q.first), std::move(q.second), ft4 ? "FT4" : "FT8",
                         lookup_method, cloud_tx);
    }
}

void KovApp::watch_import(double now) {
    const std::string path(text::trim_space(b4_adif_path));
    if (path.empty() || upkeep::since(now, import_check) <= upkeep::kImportCheck_s) return;
    import_check = now;
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(path, ec);
    if (ec) return;  // gone or out of reach: the calls read last stay
    if (!import_mtime || *import_mtime != mtime) load_import();
}

void KovApp::psk_step() {
    if (!psk_enabled || screenshot) {
        reporter.reset();  // its release sends what is queued; the last status copy stays
        return;
    }
    pskreporter::Station st = upkeep::psk_station(my_call, my_grid, psk_antenna);
    std::string key = upkeep::psk_key(st);
    if (!reporter) {
        reporter = pskreporter::Reporter::start(std::move(st), psk_options);
        psk_key = std::move(key);
        return;
    }
    if (key != psk_key) {
        reporter->send(pskreporter::Cmd{pskreporter::Cmd::Station{std::move(st)}});
        psk_key = std::move(key);
    }
    psk_status = reporter->snapshot();
}

void KovApp::autosave(double now) {
    if (screenshot || upkeep::since(now, autosave_time) < upkeep::kAutosave_s) return;
    autosave_time = now;
    save_settings(false);
}

void KovApp::cloud_answers(double now) {
    while (auto ev = cloud_rx->try_pop()) {
        if (ev->lookup) {
            take_lookup(*ev->lookup, now);
        } else if (ev->entry) {
            cloudlog_answer(*ev);
        } else {
            take_profiles(std::move(*ev));
        }
    }
}

void KovApp::take_lookup(const cloudlog::LookupAnswer& a, double now) {
    if (lookups_in_flight > 0) --lookups_in_flight;
    cloud_pending.erase(CallBand{a.call, a.band});
    if (a.worked) {
        cloud_worked[CallBand{a.call, a.band}] = *a.worked;
        lookup_method = a.answered ? std::optional(a.method) : std::nullopt;
        lookup_status = StatusLine{true, std::string(upkeep::kLookupOk)};
        return;
    }
    lookup_status = StatusLine{false, a.error.value_or("")};
    // Paused: the waiting questions are asked afresh when their calls are heard again.
    next_lookup = now + upkeep::kLookupPause_s;
    for (const CallBand& q : lookup_queue) cloud_pending.erase(q);
    lookup_queue.clear();
}

void KovApp::take_profiles(cloudlog::CloudEvent ev) {
    if (ev.profiles) {
        if (auto i = upkeep::choose_profile(*ev.profiles, cloudlog.station_id)) {
            cloudlog.station_id = (*ev.profiles)[*i].id;
            cloudlog.station_call = (*ev.profiles)[*i].callsign;
        }
        profiles = std::move(*ev.profiles);
    } else if (upkeep::wants_profiles(ev.ok, ev.text, !profiles.empty())) {
        cloudlog::load_profiles(cloudlog, cloud_tx);
    }
    cloud_status = StatusLine{ev.ok, std::move(ev.text)};
}
