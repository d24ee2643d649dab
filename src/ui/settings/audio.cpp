// The settings tab "Audio": the two sound cards, the receive gain and the
// real decoder (where jt9 is, how deep it decodes).
#include "ui/settings/audio.h"

#include <fmt/core.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/app.h"
#include "core/format.h"
#include "engine/audio.h"
#include "engine/decoder.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/audio_select.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {

Status jt9_status(const std::optional<std::filesystem::path>& jt9) {
    if (jt9) return {fmt::format("Trovato: {}", text::repair_utf8(jt9->string())), Tone::Ok};
    return {fmt::format("jt9 non trovato: installa WSJT-X o indica dove si trova {}", paths::program_file("jt9")),
            Tone::Error};
}

std::string_view jt9_hint() {
#ifdef _WIN32
    return "C:\\WSJT\\wsjtx\\bin\\jt9.exe (vuoto = cerca da solo)";
#else
    return "/usr/bin/jt9 (vuoto = cerca da solo)";
#endif
}

namespace {

// A slider in steps of 0.5 dB over [lo, hi], found by the tests as `key`;
// a value from outside (the settings file) is pulled in and stored back.
void half_step_slider(std::string_view key, float& value, float lo, float hi) {
    value = std::clamp(value, lo, hi);
    ImGui::SetNextItemWidth(220);
    const std::string id = fmt::format("##{}", key);
    if (ImGui::SliderFloat(id.c_str(), &value, lo, hi, "%.1f dB", ImGuiSliderFlags_AlwaysClamp))
        value = std::clamp(std::round(value * 2.0f) / 2.0f, lo, hi);
    note_item(key);
}

}  // namespace

namespace {

void audio_controls(KovApp& app) {
    ui::small_caps("SCHEDA AUDIO RX  (ingresso dalla radio)");
    rx_source_combo(app, 420);
    help("È la scheda che riceve l'audio della radio: alimenta il waterfall.", 11);
    row_label("Guadagno RX");
    ImGui::SameLine();
    half_step_slider("rx_gain_db", app.rx_gain_db, -30, 30);
    gap(10);
    tx_audio_controls(app);
    gap(10);
}

void decoder_controls(KovApp& app) {
    ui::small_caps("DECODIFICA REALE  (motore WSJT-X jt9)");
    status_text(jt9_status(app.jt9), 12);
    // Searched only when the field is left or on "Cerca": a path half typed
    // never replaces the decoder in use.
    FieldOptions field;
    field.width = 330;
    field.hint = jt9_hint();
    text_field("jt9_path", app.jt9_path, field);
    const bool left = ImGui::IsItemDeactivated();
    ImGui::SameLine();
    const bool search = ImGui::Button("Cerca");
    note_item("Cerca");
    if (left || search) app.find_jt9();

    row_label("Profondità");
    for (const ui::Choice& d : kDepths) {
        ImGui::SameLine(0, 4);
        if (choice_item(d.text, app.decode_depth == d.value)) app.decode_depth = d.value;
    }
    help("Con la scheda audio le decodifiche sono reali; con la \"Banda simulata\" restano di prova.", 11);
}

}  // namespace

void audio_tab(KovApp& app, double now) {
    (void)now;
    audio_controls(app);
    decoder_controls(app);
}

}  // namespace ui::settings
