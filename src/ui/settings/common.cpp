/*
 * Draws the small controls and texts that settings pages are built from, in ImGui's immediate
 * style: a call draws the control, handles this frame's input, writes straight into the caller's
 * variable and reports what happened. Status lines and hints share one wrapped-text routine, the
 * two button looks share one disabled style, and the choice box builds its rows from the general
 * list entry. note_item follows the item or group it names, before another item is submitted.
 */
#include "ui/settings/common.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/app.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/settings/net_view.h"

namespace ui {

std::string_view choice_text(std::uint8_t value, std::span<const Choice> choices) {
    for (const Choice& c : choices)
        if (c.value == value) return c.text;
    // With the codes 1, 2 and 3 a stored 7 shows the text of 1; the stored value itself stays 7.
    return choices.empty() ? std::string_view{} : choices.front().text;
}

// The value changes only when an entry is picked, and picking the current one again also returns
// true. For an unknown code the closed box shows the first text while no entry in the open list is
// marked.
bool choice_u8(std::string_view id, std::string_view caption, std::uint8_t& value,
               std::span<const Choice> choices) {
    // The group makes caption and box one item, so a caller can place something beside both.
    ImGui::BeginGroup();
    small_caps(caption);
    bool picked = false;
    if (ui::combo_begin(id, choice_text(value, choices), 110, ImGuiComboFlags_HeightLarge)) {
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (ui::settings::list_entry(static_cast<int>(i), choices[i].text, choices[i].value == value)) {
                value = choices[i].value;
                picked = true;
            }
        ImGui::EndCombo();
    }
    ImGui::EndGroup();
    return picked;
}

}  // namespace ui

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

// The caller decides what a line that is not ok means, for example Pending or Error.
Status status_of(const StatusLine& line, Tone otherwise) { return {line.text, line.ok ? Tone::Ok : otherwise}; }

void status_text(const Status& status, float px) { help(status.text, px, tone_colour(status.tone)); }

void status_dot(std::string_view s, Rgba colour) {
    const ImVec2 size = text_size(s, 13);
    Row row(std::max(16.0f, size.y));
    const ImVec2 slot = row.left(ImVec2(10, 16));
    // The circle is only painted and takes no space, so a dummy fills its slot. Its 9 px diameter
    // fits the 10 px width.
    ImGui::Dummy(ImVec2(10, 16));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(slot.x + 5, slot.y + 8), 4.5f, col(colour), 16);
    row.left(size);
    text(s, 13, colour);
    note_item(s);
}

ButtonStyle action(Rgba text, Rgba fill, ImVec2 least) {
    ButtonStyle st = action_style(fill, text);
    st.min_size = least;
    return st;
}

void help(std::string_view s, float px, Rgba colour) {
    // 0 wraps at the right edge of the window's content.
    ImGui::PushTextWrapPos(0);
    text(s, px, colour);
    ImGui::PopTextWrapPos();
    note_item(s);
}

bool checkbox(const char* label, bool& value) {
    ImGui::PushFont(fonts::get(13.5f));
    // The boxes all carry the id "##box"; the label pushed here tells them apart.
    ImGui::PushID(label);
    ImGui::BeginGroup();
    bool clicked = ui::check_box("##box", value);
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(label);
    ImGui::PopTextWrapPos();
    // The label is drawn apart from the box so that it can wrap, hence its click is handled here.
    // The test must stay before EndGroup, which makes the whole group the last item.
    if (ImGui::IsItemClicked()) {
        value = !value;
        clicked = true;
    }
    ImGui::EndGroup();
    ImGui::PopID();
    ImGui::PopFont();
    note_item(label);
    return clicked;
}

bool port_drag(const char* id, std::uint16_t& port, float width) {
    static constexpr std::uint16_t kMin = 1, kMax = 65535;
    // Only 0 lies outside the range: it becomes 1 in the caller's variable as soon as the field is
    // drawn.
    port = std::clamp(port, kMin, kMax);
    ImGui::PushID(id);
    ImGui::PushFont(fonts::get(14));
    ImGui::SetNextItemWidth(width);
    ImGui::DragScalar("##port", ImGuiDataType_U16, &port, 0.25f, &kMin, &kMax, "%u", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopFont();
    // Refers to the drag field, so no other item may come in between. The result is true while the
    // field is held or typed in, whether or not the port changed.
    const bool active = ImGui::IsItemActive();
    ImGui::PopID();
    note_item(id);
    return active;
}

namespace {

// The style is a copy, so greying it leaves the caller's own untouched.
bool styled(std::string_view label, bool enabled, ButtonStyle st) {
    if (!enabled) {
        st.fill = theme::CARD;
        st.stroke = theme::BORDER;
        st.text = theme::MUTED;
    }
    return button_if(label, st, enabled);
}

}  // namespace

bool small_button(std::string_view label, bool enabled) {
    ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = theme::BORDER;
    st.radius = 7;
    st.px = 12;
    st.min_size = {0, 24};
    st.pad = {8, 8, 3, 3};
    return styled(label, enabled, st);
}

void preset_row(std::span<const netview::Preset> presets, std::string& host, std::uint16_t& port) {
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 6);
        if (small_button(presets[i].label)) {
            host = std::string(presets[i].host);
            port = presets[i].port;
        }
    }
}

bool action_button(std::string_view label, bool enabled) {
    ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = theme::ACCENT;
    st.text = theme::TEXT;
    st.radius = 8;
    st.px = 13;
    st.bold = true;
    st.min_size = {0, 28};
    return styled(label, enabled, st);
}

bool list_entry(int index, std::string_view label, bool selected, float px, fonts::Family family) {
    ImGui::PushID(index);
    const ImVec2 t = text_size(label, px, false, family);
    const ImVec2 at = ImGui::GetCursorScreenPos();  // a selectable's rectangle reaches into the spacing
    const float w = std::max(t.x, ImGui::GetContentRegionAvail().x);
    // The selectable has a hidden label and spans at least the free width, so a click beside a
    // short text counts too. The text is painted over it afterwards, above the highlight.
    const bool chosen = ImGui::Selectable("##e", selected, 0, ImVec2(w, t.y));
    ImGui::PopID();
    note_item(label);
    // A list of fixed width (the rig models) cuts a long entry: whole on hover.
    if (at.x + t.x > ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x) tooltip(label);
    text_at(ImGui::GetWindowDrawList(), at, label, px, col(theme::TEXT), false, family);
    // Only as the list opens; doing it in each frame would pull the operator's scrolling back.
    if (selected && ImGui::IsWindowAppearing()) ImGui::SetScrollHereY();
    return chosen;
}

void captioned_field(std::string_view caption, float px, std::string_view id, std::string& value,
                     const FieldOptions& o) {
    Row row(ImGui::GetFrameHeight());
    row.left(text_size(caption, px));
    text(caption, px, theme::MUTED);
    row.left(ImVec2(o.width, ImGui::GetFrameHeight()), 4);
    text_field(id, value, o);
}

void row_label(std::string_view s, float px) {
    // Lowers the text to the baseline of a framed control that follows on the same line.
    ImGui::AlignTextToFramePadding();
    text(s, px, theme::MUTED);
    note_item(s);
}

}  // namespace ui::settings
