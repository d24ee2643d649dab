// KovApp and settings.ini: the station's settings record written as the list
// of keys, replaced whole by the file at start with the actions that depend
// on it, and the one save path of the autosave and the exit.
#include <fmt/format.h>

#include "core/app.h"
#include "core/keys.h"
#include "core/settings.h"

namespace {

// The snapshot of the start holds what the file says for the station, band,
// mode, palette and rig, and every other key at its start value: a file
// that holds other values, or is not in canonical form, is rewritten at the
// first autosave comparison.
keys::Values start_snapshot(keys::Values fresh, const keys::Values& file) {
    fresh.my_call = file.my_call;
    fresh.my_grid = file.my_grid;
    fresh.band = file.band;
    fresh.ft4 = file.ft4;
    fresh.palette = file.palette;
    fresh.cat_config = file.cat_config;
    return fresh;
}

}  // namespace

std::vector<settings::Pair> KovApp::settings_values() const { return keys::write(settings_record()); }

void KovApp::load_settings() {
    settings::Loaded file = settings::load();
    // Defaults written over a file the station could not read would lose
    // what the operator saved there.
    if (file.state == settings::FileState::Unreadable || file.state == settings::FileState::Repaired)
        settings_notice = fmt::format(
            "{}. Il file resta com'è: le modifiche di questa sessione non verranno salvate", file.notice);
    keys::Values& rec = *this;
    const keys::Values v = keys::read(file.values, rec);
    settings_snapshot = keys::canonical(keys::write(start_snapshot(rec, v)));
    rec = v;

    // What the record's values start besides.
    if (ft4) sim.reset(true);
    palette_lut = dsp::lut(palette);
    audio_pending = true;  // capture starts on audio_device with the start's audio step
    jt9 = decoder::find_jt9(jt9_path);
    udp_applied = udp_config;  // as the start leaves the link: opened below when enabled, else none
    set_freqs(v.rx_freq, v.tx_freq);  // after the working mode: a Hound's TX floor applies

    if (udp_config.enabled) udp_apply();
    if (cat_config.enabled) cat_connect();
    // The capture's toast, later, never hides it (audio_start_step).
    if (!settings_notice.empty()) toast(settings_notice, theme::RED);
}

bool KovApp::save_settings(bool force) {
    if (screenshot) return false;
    auto list = settings_values();
    std::string text = keys::canonical(list);
    if (!force && text == settings_snapshot) return false;
    settings_snapshot = std::move(text);
    if (!settings_notice.empty()) return false;
    if (!force) {
        settings_writer.save(std::move(list), settings_write);
        return true;
    }
    auto saved = settings_writer.save_final(std::move(list), settings_write, settings_drain);
    take_files();  // an earlier write's failure is told before this one's
    if (!saved) {
        toast(saved.error(), theme::RED);
        return false;
    }
    return true;
}
