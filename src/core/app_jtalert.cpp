// JTAlert upkeep: the WSJT-X style configuration file and the companion
// process, kept up to date while the UDP link runs with JTAlert compatibility.
// The file is written on the station's file worker.
#include "core/app.h"
#include "core/jtalert.h"
#include "platform/text.h"

void KovApp::jtalert_check(bool force) {
    bool active = udp_config.enabled && udp_config.jtalert && udp && !screenshot;
    if (!active) {
        ++jtalert_gen;  // a file answer still on its way no longer counts
        companion.reset();
        jtalert_status.clear();
        jtalert_ok = false;
        return;
    }
    double t = now();
    if (!force && t - jtalert_time < 5) return;
    jtalert_time = t;

    jtalert::IniFields f;
    f.call = text::upper(text::trim(my_call));
    f.grid = text::upper(text::trim(my_grid));
    f.host = std::string(text::trim(udp_config.host));
    f.port = udp_config.port;
    f.accept = udp_config.accept;
    f.mode = ft4 ? "FT4" : "FT8";
    f.dial = dial_hz();
    // Read, compared and flushed off the window's thread; told when it answers (take_ini).
    const std::uint64_t gen = ++jtalert_gen;
    if (!file_jobs.post([f, gen] { return filework::Event{filework::IniWritten{gen, jtalert::write_ini(f)}}; })) {
        jtalert_ok = false;
        jtalert_status = "File di configurazione per JTAlert non scritto: troppe scritture in attesa";
    }

    if (!jtalert::running_as_wsjtx()) {
        if (companion && !companion->alive()) companion.reset();
        if (!companion) {
            auto started = jtalert::Companion::start(jtalert_program);
            if (!started) {
                ++jtalert_gen;  // the companion's error replaces the file's outcome
                jtalert_status = started.error();
                jtalert_ok = false;
                return;
            }
            companion = std::make_unique<jtalert::Companion>(std::move(*started));
        }
    }
}

void KovApp::take_ini(const filework::IniWritten& w) {
    if (w.gen != jtalert_gen) return;
    jtalert_ok = w.done.has_value();
    jtalert_status = w.done ? std::string("JTAlert può trovare KOV-QUP come configurazione WSJT-X \"KOV-QUP\"")
                            : "File di configurazione per JTAlert non scritto: " + w.done.error();
}
