// KovApp: what the window's cards ask for. Each card action that changes more
// than the one field it shows, or that follows a rule, is one method here, so
// the window holds no station rule of its own.
#include <algorithm>
#include <string>
#include <utility>

#include "core/app.h"
#include "core/txrules.h"
#include "platform/text.h"

void KovApp::tx_switch() {
    tx_enabled = !tx_enabled;
    if (!tx_enabled && transmitting()) tx_slot.reset();
}

void KovApp::tx_stop() {
    halt_tx();
    toast("Trasmissione fermata", theme::AMBER);
}

void KovApp::tune_toggle() {
    tune = !tune;
    if (tune) tx_slot.reset();  // a transmission in progress gives way to the carrier
}

void KovApp::ptt_test_toggle() { ptt_test = !ptt_test; }

bool KovApp::on_air() const { return tune || transmitting() || ptt_test || rig_keyed(); }

void KovApp::set_fh_mode(FhMode mode) {
    const txrules::ModeChange c = txrules::mode_change(fh_mode, mode, tx_freq());
    fh_mode = mode;
    set_freqs(rx_freq(), c.tx_hz);  // in the new mode: a Hound's floor holds
    if (c.clear_queue) hounds.clear();
    if (c.toast) toast(std::string(*c.toast), theme::ACCENT);
}

void KovApp::clear_queue() { hounds.clear(); }

void KovApp::select_msg(std::size_t index, double t) {
    tx_index = index;
    refresh_tx_now(t);
}

void KovApp::set_station(std::string call, std::string grid) {
    my_call = text::upper(call);
    my_grid = text::upper(grid);
    gen_msgs();
}

void KovApp::set_partner(std::string call, std::string grid) {
    dx_call = text::upper(call);
    dx_grid = text::upper(grid);
    gen_msgs();
}

void KovApp::set_report(std::int32_t db) {
    rpt_sent = std::clamp(db, -30, 30);
    gen_msgs();
}

void KovApp::clear_partner() {
    dx_call.clear();
    dx_grid.clear();
    rst_rcvd.clear();
    tx_index = 5;
    gen_msgs();
}

void KovApp::set_palette(dsp::Palette p) {
    if (p == palette) return;
    palette = p;
    palette_lut = dsp::lut(p);
    wf_dirty = true;
}

void KovApp::set_wf_levels(float brightness_db, float contrast) {
    wf_brightness = brightness_db;
    wf_contrast = contrast;
    wf_dirty = true;
}

void KovApp::clear_activity() { act_rows.clear(); }

void KovApp::clear_rx() { rx_rows.clear(); }

void KovApp::set_b4_cloudlog(bool on) {
    if (on == b4_cloudlog) return;
    b4_cloudlog = on;
    next_lookup = 0;
}

void KovApp::find_jt9() { jt9 = decoder::find_jt9(jt9_path); }
