// JTAlert upkeep: the WSJT-X style configuration file and the companion
// process, kept up to date while the UDP link runs with JTAlert compatibility.
// The file and the companion's copy of the program are made on the
// station's file worker, never on the window's thread.
#include "core/app.h"
#include "core/jtalert.h"
#include "platform/text.h"

void KovApp::jtalert_check(bool force) {
    bool active = udp_config.enabled && udp_config.jtalert && udp && !screenshot;
    if (!active) {
        ++jtalert_gen;    // a file answer still on its way no longer counts
        ++companion_gen;  // nor a copy still being made
        companion_copying = false;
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
        if (!companion && !companion_copying) {
            // The copy of the program is made on the same worker, after the
            // file: the companion starts when it is ready (take_companion_copy).
            const std::uint64_t cg = ++companion_gen;
            if (file_jobs.post([program = jtalert_program, cg] {
                    return filework::Event{filework::CompanionCopied{cg, jtalert::stub_exe(program)}};
                }))
                companion_copying = true;
        }
    }
}

void KovApp::take_companion_copy(filework::CompanionCopied c) {
    if (c.gen != companion_gen) return;
    companion_copying = false;
    std::expected<jtalert::Companion, std::string> started =
        c.copy ? jtalert::Companion::run(*c.copy) : std::unexpected(std::move(c.copy.error()));
    if (!started) {
        // Told after the file's outcome, which came first on the same
        // worker: the file may be fine, but nothing answers as WSJT-X.
        jtalert_status = std::move(started.error());
        jtalert_ok = false;
        return;
    }
    companion = std::make_unique<jtalert::Companion>(std::move(*started));
}

void KovApp::take_ini(const filework::IniWritten& w) {
    if (w.gen != jtalert_gen) return;

    jtalert_ok = w.done.has_value();
    jtalert_status = w.done ? std::string("JTAlert può trovare KOV-QUP come configurazione WSJT-X \"KOV-QUP\"")
                            : "File di configurazione per JTAlert non scritto: " + w.done.error();
}
