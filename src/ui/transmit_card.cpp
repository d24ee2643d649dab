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

namespace ui {

Look switch_look(bool on) {
    return on ? Look{"TX abilitata", theme::RED, Rgba{0xff, 0xff, 0xff}} : Look{"Abilita TX", theme::CARD2, theme::TEXT};
}

Look tune_look(bool on) {
    return on ? Look{"♪  Tune", theme::AMBER, theme::BG} : Look{"♪  Tune", theme::CARD2, theme::TEXT};
}

namespace {

void buttons(KovApp& app, float w) {
    // Two rows of two; the theme's 8 px spacing stands between them.
    ButtonStyle sw = action_style(ui::switch_look(app.tx_enabled).fill, ui::switch_look(app.tx_enabled).text);
    sw.min_size = ImVec2(w, 40);
    // One id for both texts: the button stays the same control when it flips.
    if (button(ui::switch_look(app.tx_enabled).label, sw, "tx_switch")) app.tx_switch();
    ImGui::SameLine();
    ButtonStyle stop = action_style(hex(0x461e2e), hex(0xffb4c3));
    stop.min_size = ImVec2(w, 40);
    if (button("■  Ferma TX", stop)) app.tx_stop();

    const ui::Look tl = ui::tune_look(app.tune);
    ButtonStyle tune = action_style(tl.fill, tl.text);
    tune.min_size = ImVec2(w, 34);
    if (button(tl.label, tune)) app.tune_toggle();
    ImGui::SameLine();
    ButtonStyle log = action_style(hex(0x16463c), hex(0xaaf5d7));
    log.min_size = ImVec2(w, 34);
    if (button("Registra QSO", log, "transmit_log")) app.open_log_dialog();
}

// Edits a copy: the station takes a new value through KovApp::set_freqs.
void freq_field(const char* caption, const char* id, float& hz, float width) {
    ImGui::BeginGroup();
    ui::small_caps(caption);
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
    ui::card_title(theme::VIOLET, "Trasmissione", "");
    gap(4);
    const float w = (card_inner_width() - 8) * 0.5f;
    buttons(app, w);
    gap(6);
    freq_row(app);
    check_box("Tieni ferma la frequenza TX", app.hold_tx);
    note_item("Tieni ferma la frequenza TX");
    gap(6);
    ui::small_caps("MODO DI LAVORO");
    fh_controls(app, now);
    gap(6);
    tx_audio_controls(app);
}

}  // namespace ui
