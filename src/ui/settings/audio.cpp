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
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {

std::string rx_face(RxSource source, const std::optional<std::string>& device) {
    switch (source) {
        case RxSource::Sim: return "Banda simulata (prova)";
        case RxSource::SoundCard:
            if (device && !device->empty()) return app::short_text(*device, 26);
            return "Scheda audio predefinita";
        case RxSource::NoInput: break;
    }
    return "Scegli la scheda audio";
}

std::string tx_face(const std::optional<std::string>& device) {
    if (device && !device->empty()) return app::short_text(*device, 34);
    return std::string(kDefaultDevice);
}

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

bool no_name(const std::optional<std::string>& device) { return !device || device->empty(); }

// A combo whose face may be outside text (a device name): ImGui would read
// "##" in a preview as the end of the text, so end_device_combo() draws the
// face over the frame itself, clipped before the arrow, and notes `id` for
// the tests. begin_device_combo() is true while the popup is open (then its
// entries follow).
struct Combo {
    ImVec2 at;
    float width = 0;
    bool opened_now = false;  ///< the click that opened it came this frame
};

bool begin_device_combo(std::string_view id, float width, Combo& c) {
    c.at = ImGui::GetCursorScreenPos();
    c.width = width;
    const std::string imgui_id = fmt::format("##{}", id);
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID was_open_key = ImGui::GetID(fmt::format("{}/was_open", id).c_str());
    ImGui::SetNextItemWidth(width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(320, 0), ImVec2(FLT_MAX, 400));
    const bool open = ImGui::BeginCombo(imgui_id.c_str(), "");
    c.opened_now = open && !store->GetBool(was_open_key, false);
    store->SetBool(was_open_key, open);
    return open;
}

void end_device_combo(std::string_view id, const Combo& c, std::string_view face, std::string_view tip, bool open) {
    if (open) ImGui::EndCombo();
    const float h = ImGui::GetFrameHeight();
    const ImVec2 max(c.at.x + c.width, c.at.y + h);
    if (!open) tooltip(tip);
    const ImGuiStyle& st = ImGui::GetStyle();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(c.at, ImVec2(std::max(c.at.x, max.x - h), max.y), true);
    text_at(dl, ImVec2(c.at.x + st.FramePadding.x, c.at.y + st.FramePadding.y), face, ImGui::GetFontSize(),
            col(theme::TEXT));
    dl->PopClipRect();
    context().locator.note(id, c.at, max);
}

// One device of a popup: PushID(index), the name drawn as text (two
// devices of one name stay two entries; a name is never an id or format).
bool device_entry(int index, const std::string& name, bool selected) {
    ImGui::PushID(index);
    // Where ImGui puts a Selectable's own label (its rectangle reaches half
    // the item spacing beyond it).
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = ImGui::CalcTextSize(name.data(), name.data() + name.size()).x;
    const bool clicked = ImGui::Selectable("##device", selected, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(w, 0));
    ImGui::PopID();
    text_at(ImGui::GetWindowDrawList(), at, name, ImGui::GetFontSize(), col(theme::TEXT));
    note_item(name);
    return clicked;
}

bool plain_entry(std::string_view label, bool selected) {
    const std::string l(label);
    const bool clicked = ImGui::Selectable(l.c_str(), selected);
    note_item(label);
    return clicked;
}

// Below a separator, the button that reads the list again.
bool refresh_button() {
    ImGui::Separator();
    const bool clicked = ImGui::Button("Aggiorna elenco");
    note_item("Aggiorna elenco");
    return clicked;
}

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

void rx_source_combo(KovApp& app, float width) {
    const std::string id = fmt::format("source{}", text::sat_cast<int>(width));
    Combo c;
    std::optional<std::pair<RxSource, std::optional<std::string>>> choice;
    const bool open = begin_device_combo(id, width, c);
    if (open) {
        if (c.opened_now) app.input_names = audio::input_devices();
        if (plain_entry("Banda simulata (solo prova: decodifiche finte)", app.audio_source == RxSource::Sim))
            choice.emplace(RxSource::Sim, std::nullopt);
        ImGui::Separator();
        text("Schede audio (ingresso dalla radio)", 11.5f, theme::MUTED);
        const bool card = app.audio_source == RxSource::SoundCard;
        if (plain_entry(kDefaultDevice, card && no_name(app.audio_device)))
            choice.emplace(RxSource::SoundCard, std::nullopt);
        for (std::size_t i = 0; i < app.input_names.size(); ++i) {
            const std::string& name = app.input_names[i];
            if (device_entry(static_cast<int>(i), name, card && app.audio_device == name))
                choice.emplace(RxSource::SoundCard, name);
        }
        if (app.input_names.empty()) text("Nessun ingresso audio trovato", 14, theme::MUTED);
        if (refresh_button()) app.input_names = audio::input_devices();
    }
    end_device_combo(id, c, rx_face(app.audio_source, app.audio_device),
                     "Scegli la scheda audio collegata all'uscita della radio", open);
    if (choice) app.set_source(choice->first, std::move(choice->second));
}

void tx_audio_controls(KovApp& app) {
    app::small_caps("SCHEDA AUDIO TX  (uscita verso la radio)");
    Combo c;
    std::optional<std::optional<std::string>> choice;
    const bool open = begin_device_combo("tx_device", ImGui::GetContentRegionAvail().x - 8, c);
    if (open) {
        if (c.opened_now) app.output_names = audio::output_devices();
        if (plain_entry(kDefaultDevice, no_name(app.tx_device))) choice.emplace(std::nullopt);
        for (std::size_t i = 0; i < app.output_names.size(); ++i) {
            const std::string& name = app.output_names[i];
            if (device_entry(static_cast<int>(i), name, app.tx_device == name)) choice.emplace(name);
        }
        if (app.output_names.empty()) text("Nessuna uscita audio trovata", 14, theme::MUTED);
        if (refresh_button()) app.output_names = audio::output_devices();
    }
    end_device_combo("tx_device", c, tx_face(app.tx_device),
                     "Scegli la scheda audio collegata all'ingresso audio della radio (es. \"USB Audio CODEC\")", open);
    if (choice) app.set_output(std::move(*choice));

    row_label("Livello TX");
    ImGui::SameLine();
    half_step_slider("tx_level_db", app.tx_level_db, -40, 0);
    help("Nei tuoi periodi di trasmissione il messaggio FT8/FT4 esce da questa scheda. Premi Tune per un tono fisso "
         "e regola il livello: potenza piena senza ALC.",
         11);
}

namespace {

void audio_controls(KovApp& app) {
    app::small_caps("SCHEDA AUDIO RX  (ingresso dalla radio)");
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
    app::small_caps("DECODIFICA REALE  (motore WSJT-X jt9)");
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
    if (left || search) app.jt9 = decoder::find_jt9(app.jt9_path);

    row_label("Profondità");
    for (const app::Choice& d : kDepths) {
        ImGui::SameLine();
        const std::string label(d.text);
        if (ImGui::Selectable(label.c_str(), app.decode_depth == d.value, 0, ImGui::CalcTextSize(label.c_str())))
            app.decode_depth = d.value;
        note_item(d.text);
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
