// The receive and transmit sound-card selectors.
#include "ui/audio_select.h"

#include <fmt/core.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/format.h"
#include "platform/text.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/widgets.h"

#include <imgui_internal.h>

namespace audiosel {

std::string_view default_device_label() {
#ifdef _WIN32
    return "Predefinita di Windows";
#else
    return "Predefinita di sistema";
#endif
}

std::string rx_closed_text(RxSource source, const std::optional<std::string>& device) {
    switch (source) {
        case RxSource::Sim: return "Banda simulata (prova)";
        case RxSource::SoundCard:
            return device && !device->empty() ? app::short_text(*device, 26) : "Scheda audio predefinita";
        case RxSource::NoInput: break;
    }
    return "Scegli la scheda audio";
}

std::string tx_closed_text(const std::optional<std::string>& device) {
    return device && !device->empty() ? app::short_text(*device, 34) : std::string(default_device_label());
}

std::string rx_combo_id(float width) { return fmt::format("source{}", text::sat_cast<int>(width)); }

}  // namespace audiosel

namespace ui {
namespace {

constexpr float kPopupMinW = 320;

// The device combos: a popup at least kPopupMinW wide, the face as text;
// the tip on hover, under the whole device name when the face cuts it.
bool begin_device_combo(const std::string& id, const std::string& face, const std::optional<std::string>& device,
                        float width, std::string_view tip) {
    ImGui::SetNextWindowSizeConstraints(ImVec2(kPopupMinW, 0), ImVec2(FLT_MAX, FLT_MAX));
    const bool open = combo_begin(id, face, width);
    if (!open) combo_tip(face, device && !device->empty() ? std::string_view(*device) : std::string_view(face), width, tip);
    return open;
}

// One device entry: an empty selectable as wide as the name, the name drawn
// over it as text. Its id is its place in the list, so two devices of one
// name stay two entries.
bool device_entry(int index, const std::string& name, bool selected) {
    ImGui::PushID(index);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 s = ImGui::CalcTextSize(name.data(), name.data() + name.size());
    const bool clicked =
        ImGui::Selectable("##device", selected, ImGuiSelectableFlags_SpanAvailWidth, ImVec2(s.x, ImGui::GetTextLineHeight()));
    note_item(name);
    ImGui::GetWindowDrawList()->AddText(at, col(theme::TEXT), name.data(), name.data() + name.size());
    ImGui::PopID();
    return clicked;
}

bool fixed_entry(const char* label, bool selected) {
    const bool clicked = ImGui::Selectable(label, selected);
    note_item(label);
    return clicked;
}

bool refresh_button() {
    const bool clicked = ImGui::Button("Aggiorna elenco");
    note_item("Aggiorna elenco");
    return clicked;
}

}  // namespace

void rx_source_combo(KovApp& app, float width) {
    using Choice = std::pair<RxSource, std::optional<std::string>>;
    std::optional<Choice> choice;
    const std::string id = audiosel::rx_combo_id(width);
    const std::string face = audiosel::rx_closed_text(app.audio_source, app.audio_device);
    const std::optional<std::string> shown =
        app.audio_source == RxSource::SoundCard ? app.audio_device : std::optional<std::string>();
    if (begin_device_combo(id, face, shown, width, "Scegli la scheda audio collegata all'uscita della radio")) {
        // The click that opened the popup reads the list afresh.
        if (ImGui::IsWindowAppearing()) app.read_input_names();
        const bool card = app.audio_source == RxSource::SoundCard;
        if (fixed_entry("Banda simulata (solo prova: decodifiche finte)", app.audio_source == RxSource::Sim))
            choice = Choice{RxSource::Sim, std::nullopt};
        ImGui::Separator();
        text("Schede audio (ingresso dalla radio)", 11.5f, theme::MUTED);
        const std::string def(audiosel::default_device_label());
        if (fixed_entry(def.c_str(), card && !app.audio_device)) choice = Choice{RxSource::SoundCard, std::nullopt};
        for (std::size_t i = 0; i < app.input_names.size(); ++i) {
            const std::string& name = app.input_names[i];
            if (device_entry(static_cast<int>(i), name, card && app.audio_device == name))
                choice = Choice{RxSource::SoundCard, name};
        }
        if (app.input_names.empty()) text("Nessun ingresso audio trovato", 14, theme::MUTED);
        ImGui::Separator();
        if (refresh_button()) app.read_input_names();
        ImGui::EndCombo();
    }
    if (choice) app.set_source(choice->first, std::move(choice->second));
}

void tx_audio_controls(KovApp& app) {
    ui::small_caps("SCHEDA AUDIO TX  (uscita verso la radio)");
    std::optional<std::optional<std::string>> choice;
    // Inside a card the width is the card's content, not the window's.
    const float full = card_inner_width();
    const float width = full - 8;
    const std::string face = audiosel::tx_closed_text(app.tx_device);
    if (begin_device_combo("tx_device", face, app.tx_device, width,
                           "Scegli la scheda audio collegata all'ingresso audio della radio (es. \"USB Audio CODEC\")")) {
        if (ImGui::IsWindowAppearing()) app.read_output_names();
        const std::string def(audiosel::default_device_label());
        if (fixed_entry(def.c_str(), !app.tx_device)) choice.emplace(std::nullopt);
        for (std::size_t i = 0; i < app.output_names.size(); ++i) {
            const std::string& name = app.output_names[i];
            if (device_entry(static_cast<int>(i), name, app.tx_device == name)) choice.emplace(name);
        }
        if (app.output_names.empty()) text("Nessuna uscita audio trovata", 14, theme::MUTED);
        ImGui::Separator();
        if (refresh_button()) app.read_output_names();
        ImGui::EndCombo();
    }
    // Every choice reopens playback, also on the device in use.
    if (choice) app.set_output(std::move(*choice));

    {
        Row row(ImGui::GetFrameHeight(), full);
        row.left(text_size("Livello TX", 12.5f));
        text("Livello TX", 12.5f, theme::MUTED);
        const ImVec2 at = row.left(ImVec2(0, ImGui::GetFrameHeight()));
        ImGui::SetNextItemWidth(std::max(40.0f, row.right_x() - at.x - 8));
        // A level from outside the range (the settings file) is pulled in and
        // stored back; one that is not a number takes the quietest level.
        app.tx_level_db = std::isnan(app.tx_level_db) ? -40.0f : std::clamp(app.tx_level_db, -40.0f, 0.0f);
        if (ImGui::SliderFloat("##tx_level", &app.tx_level_db, -40, 0, "%.1f dB", ImGuiSliderFlags_AlwaysClamp))
            app.tx_level_db = std::clamp(std::round(app.tx_level_db * 2) / 2, -40.0f, 0.0f);
        note_item("Livello TX");
    }
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + full);
    text("Nei tuoi periodi di trasmissione il messaggio FT8/FT4 esce da questa scheda. Premi Tune per un tono fisso "
         "e regola il livello: potenza piena senza ALC.",
         11, theme::MUTED);
    ImGui::PopTextWrapPos();
}

}  // namespace ui
