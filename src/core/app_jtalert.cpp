// JTAlert upkeep: the WSJT-X style configuration file and the companion
// process, kept up to date while the UDP link runs with JTAlert compatibility.
#include "core/app.h"
#include "core/jtalert.h"
#include "platform/text.h"

void KovApp::jtalert_check(bool force) {
    bool active = udp_config.enabled && udp_config.jtalert && udp && !screenshot;
    if (!active) {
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
    auto written = jtalert::write_ini(f);

    if (!jtalert::running_as_wsjtx()) {
        if (companion && !companion->alive()) companion.reset();
        if (!companion) {
            auto started = jtalert::Companion::start(jtalert_program);
            if (!started) {
                jtalert_status = started.error();
                jtalert_ok = false;
                return;
            }
            companion = std::make_unique<jtalert::Companion>(std::move(*started));
        }
    }
    jtalert_ok = written.has_value();
    jtalert_status = written ? std::string("JTAlert può trovare KOV-QUP come configurazione WSJT-X \"KOV-QUP\"")
                             : "File di configurazione per JTAlert non scritto: " + written.error();
}
