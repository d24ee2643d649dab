// The transmit card: transmitting on and off, stop, tune, "Registra QSO",
// the RX and TX audio frequencies, "Tieni ferma", then the working mode.
#include "ui/transmit_card.h"

#include <imgui.h>

#include <algorithm>

#include "core/app.h"
#include "ui/audio_select.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/partner_card.h"
#include "ui/widgets.h"

namespace txcard {

Outcome apply(Action a, TxState s, std::int64_t period) {
    Outcome out{s, false};
    switch (a) {
        case Action::Switch:
            out.state.tx_enabled = !s.tx_enabled;
            if (!out.state.tx_enabled && s.tx_slot == period) out.state.tx_slot.reset();
            break;
        case Action::Stop:
            out.state = TxState{};
            out.toast = true;
            break;
        case Action::Tune:
            out.state.tune = !s.tune;
            if (out.state.tune) out.state.tx_slot.reset();
            break;
    }
    return out;
}

Look switch_look(bool on) {
    return on ? Look{"TX abilitata", theme::RED, Rgba{0xff, 0xff, 0xff}} : Look{"Abilita TX", theme::CARD2, theme::TEXT};
}

Look tune_look(bool on) {
    return on ? Look{"♪  Tune", theme::AMBER, theme::BG} : Look{"♪  Tune", theme::CARD2, theme::TEXT};
}

}  // namespace txcard

namespace ui {
namespace {

void act(KovApp& app, txcard::Action a) {
    if (a == txcard::Action::Stop) {
        app.halt_tx();  // the PTT test too
        app.toast(std::string(txcard::kStopToast), theme::AMBER);
        return;
    }
    const txcard::Outcome o = txcard::apply(a, {app.tx_enabled, app.tune, app.tx_slot}, app.period);
    app.tx_enabled = o.state.tx_enabled;
    app.tune = o.state.tune;
    app.tx_slot = o.state.tx_slot;
    if (o.toast) app.toast(std::string(txcard::kStopToast), theme::AMBER);
}

void buttons(KovApp& app, float w) {
    // Two rows of two; the theme's 8 px spacing stands between them.
    ButtonStyle sw = action_style(txcard::switch_look(app.tx_enabled).fill, txcard::switch_look(app.tx_enabled).text);
    sw.min_size = ImVec2(w, 40);
    // One id for both texts: the button stays the same control when it flips.
    if (button(txcard::switch_look(app.tx_enabled).label, sw, "tx_switch")) act(app, txcard::Action::Switch);
    ImGui::SameLine();
    ButtonStyle stop = action_style(hex(0x461e2e), hex(0xffb4c3));
    stop.min_size = ImVec2(w, 40);
    if (button("■  Ferma TX", stop)) act(app, txcard::Action::Stop);

    const txcard::Look tl = txcard::tune_look(app.tune);
    ButtonStyle tune = action_style(tl.fill, tl.text);
    tune.min_size = ImVec2(w, 34);
    if (button(tl.label, tune)) act(app, txcard::Action::Tune);
    ImGui::SameLine();
    ButtonStyle log = action_style(hex(0x16463c), hex(0xaaf5d7));
    log.min_size = ImVec2(w, 34);
    if (button("Registra QSO", log, "transmit_log")) app.open_log_dialog();
}

// Edits a copy: the station takes a new value through KovApp::set_freqs.
void freq_field(const char* caption, const char* id, float& hz, float width) {
    ImGui::BeginGroup();
    app::small_caps(caption);
    ImGui::SetNextItemWidth(width);
    ImGui::DragFloat(id, &hz, 1.0f, 100.0f, 2950.0f, "%.0f Hz", ImGuiSliderFlags_AlwaysClamp);
    note_item(caption);
    ImGui::EndGroup();
}

void freq_row(KovApp& app) {
    const ButtonStyle plain = side::plain_style();
    const ImVec2 b1 = button_size("TX = RX", plain), b2 = button_size("RX = TX", plain);
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    const float copy_w = b1.x + sp + b2.x;
    const float field_w = std::max(60.0f, (card_inner_width() - copy_w - 2 * sp) / 2);
    float rx = app.rx_freq(), tx = app.tx_freq();
    Columns line;
    line.next();
    freq_field("RX AUDIO", "##rx_freq", rx, field_w);
    line.next();
    freq_field("TX AUDIO", "##tx_freq", tx, field_w);
    line.next();
    ImGui::BeginGroup();
    // Dropped to stand level with the two fields rather than their captions.
    gap(14);
    if (button("TX = RX", plain)) tx = rx;
    ImGui::SameLine();
    if (button("RX = TX", plain)) rx = tx;
    ImGui::EndGroup();
    if (rx != app.rx_freq() || tx != app.tx_freq()) app.set_freqs(rx, tx);
}

}  // namespace

void transmit_card(KovApp& app, double now) {
    app::card_title(theme::VIOLET, "Trasmissione", "");
    gap(4);
    const float w = (card_inner_width() - 8) * 0.5f;
    buttons(app, w);
    gap(6);
    freq_row(app);
    check_box("Tieni ferma la frequenza TX", app.hold_tx);
    note_item("Tieni ferma la frequenza TX");
    gap(6);
    app::small_caps("MODO DI LAVORO");
    fh_controls(app, now);
    gap(6);
    tx_audio_controls(app);
}

}  // namespace ui
