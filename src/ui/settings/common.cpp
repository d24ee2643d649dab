#include "ui/settings/common.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/app.h"
#include "ui/colors.h"
#include "ui/context.h"

namespace app {

std::string_view choice_text(std::uint8_t value, std::span<const Choice> choices) {
    for (const Choice& c : choices)
        if (c.value == value) return c.text;
    return choices.empty() ? std::string_view{} : choices.front().text;
}

bool choice_u8(std::string_view id, std::string_view caption, std::uint8_t& value,
               std::span<const Choice> choices) {
    ImGui::BeginGroup();
    small_caps(caption);
    const std::string combo_id = "##" + std::string(id);
    const std::string face(choice_text(value, choices));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = 110;
    ImGui::SetNextItemWidth(width);
    bool picked = false;
    if (ImGui::BeginCombo(combo_id.c_str(), face.c_str())) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            const std::string text(choices[i].text);
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(text.c_str(), choices[i].value == value)) {
                value = choices[i].value;
                picked = true;
            }
            ui::note_item(text);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ui::context().locator.note(id, at, ImVec2(at.x + width, at.y + ImGui::GetFrameHeight()));
    ImGui::EndGroup();
    return picked;
}

}  // namespace app

namespace ui::settings {

Rgba tone_colour(Tone tone) {
    switch (tone) {
        case Tone::Ok: return theme::GREEN;
        case Tone::Pending: return theme::AMBER;
        case Tone::Error: return theme::RED;
        case Tone::Neutral: break;
    }
    return theme::MUTED;
}

Status status_of(const StatusLine& line, Tone otherwise) { return {line.text, line.ok ? Tone::Ok : otherwise}; }

void status_text(const Status& status, float px) {
    ImGui::PushTextWrapPos(0);
    text(status.text, px, tone_colour(status.tone));
    ImGui::PopTextWrapPos();
    note_item(status.text);
}

void status_dot(const Status& status) {
    const Rgba colour = tone_colour(status.tone);
    const ImVec2 size = text_size(status.text, 13);
    Row row(std::max(16.0f, size.y));
    const ImVec2 slot = row.left(ImVec2(10, 16));
    ImGui::Dummy(ImVec2(10, 16));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(slot.x + 5, slot.y + 8), 4.5f, col(colour), 16);
    row.left(size);
    text(status.text, 13, colour);
    note_item(status.text);
}

ButtonStyle action(Rgba text, Rgba fill, ImVec2 least) {
    ButtonStyle st = action_style(fill, text);
    st.min_size = least;
    return st;
}

void help(std::string_view s, float px) {
    ImGui::PushTextWrapPos(0);
    text(s, px, theme::MUTED);
    ImGui::PopTextWrapPos();
}

void row_label(std::string_view s, float px) {
    ImGui::AlignTextToFramePadding();
    text(s, px, theme::MUTED);
    note_item(s);
}

}  // namespace ui::settings
