// KovApp and settings.ini: the list of keys the station writes, applying the
// file at start with the actions that depend on it, and the one save path
// of the autosave and the exit.
#include <fmt/format.h>

#include "core/app.h"
#include "core/keys.h"
#include "core/settings.h"

namespace {

keys::Values gather(const KovApp& a) {
    keys::Values v;
    v.my_call = a.my_call;
    v.my_grid = a.my_grid;
    v.band = a.band;
    v.ft4 = a.ft4;
    v.rx_freq = a.rx_freq();
    v.tx_freq = a.tx_freq();
    v.palette = a.palette;
    v.audio_source = a.audio_source;
    v.audio_device = a.audio_device;
    v.tx_device = a.tx_device;
    v.tx_level_db = a.tx_level_db;
    v.rx_gain_db = a.rx_gain_db;
    v.tx_power_w = a.tx_power_w;
    v.prompt_log = a.prompt_log;
    v.psk_enabled = a.psk_enabled;
    v.psk_antenna = a.psk_antenna;
    v.fh_mode = a.fh_mode;
    v.fox_streams = a.fox_streams;
    v.double_reply = a.double_reply;
    v.fwd_enabled = a.fwd_enabled;
    v.b4_adif_path = a.b4_adif_path;
    v.b4_cloudlog = a.b4_cloudlog;
    v.b4_slug = a.b4_slug;
    v.b4_hide = a.b4_hide;
    v.fwd_host = a.fwd_host;
    v.fwd_port = a.fwd_port;
    v.jt9_path = a.jt9_path;
    v.decode_depth = a.decode_depth;
    v.udp = a.udp_config;
    v.cloudlog = a.cloudlog;
    v.cat = a.cat_config;
    return v;
}

// Keys 11 to 40 but the devices and jt9, which load_settings applies itself.
void apply_operating(KovApp& a, const keys::Values& v) {
    a.tx_level_db = v.tx_level_db;
    a.rx_gain_db = v.rx_gain_db;
    a.tx_power_w = v.tx_power_w;
    a.decode_depth = v.decode_depth;
    a.prompt_log = v.prompt_log;
    a.psk_enabled = v.psk_enabled;
    a.psk_antenna = v.psk_antenna;
    a.fh_mode = v.fh_mode;
    a.fox_streams = v.fox_streams;
    a.double_reply = v.double_reply;
    a.fwd_enabled = v.fwd_enabled;
    a.b4_adif_path = v.b4_adif_path;
    a.b4_cloudlog = v.b4_cloudlog;
    a.b4_slug = v.b4_slug;
    a.b4_hide = v.b4_hide;
    a.fwd_host = v.fwd_host;
    a.fwd_port = v.fwd_port;
    a.udp_config = v.udp;
    a.udp_applied = v.udp;  // as the start leaves the link: opened below when enabled, else none
    a.cloudlog = v.cloudlog;
}

}  // namespace

keys::Values KovApp::settings_record() const { return gather(*this); }

std::vector<settings::Pair> KovApp::settings_values() const { return keys::write(gather(*this)); }

void KovApp::load_settings() {
    settings::Loaded file = settings::load();
    // Defaults written over a file the station could not read would lose
    // what the operator saved there.
    if (file.state == settings::FileState::Unreadable || file.state == settings::FileState::Repaired)
        settings_notice = fmt::format(
            "{}. Il file resta com'è: le modifiche di questa sessione non verranno salvate", file.notice);
    const keys::Values v = keys::read(file.values, gather(*this));

    my_call = v.my_call;
    my_grid = v.my_grid;
    band = v.band;
    if (v.ft4) {
        ft4 = true;
        sim.reset(true);
    }
    palette = v.palette;
    palette_lut = dsp::lut(palette);
    cat_config = v.cat;
    settings_snapshot = keys::canonical(settings_values());

    audio_device = v.audio_device;  // capture starts with the start's audio step
    audio_pending = true;
    tx_device = v.tx_device;
    jt9_path = v.jt9_path;
    jt9 = decoder::find_jt9(jt9_path);
    apply_operating(*this, v);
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
    auto saved = settings::save(list);
    if (!saved) {
        toast(saved.error(), theme::RED);
        return false;
    }
    return true;
}
