/*
 * Wraps ImGui widgets in the tabs' fonts, colours and sizes, drawing at the cursor and restoring
 * each pushed font, id and wrap position before returning. Notes, checkboxes and port drags
 * register the item just drawn through ui::note_item(), so that call must directly follow the item
 * it names. Both buttons only fill in a style and leave the disabled look to styled().
 */
#include "ui/settings/net_widgets.h"

#include <imgui.h>

#include <algorithm>

#include "ui/context.h"
#include "ui/widgets.h"

namespace netui {

void note(std::string_view s, float px, Rgba colour) {
    ImGui::PushTextWrapPos(0);
    ui::text(s, px, colour);
    ImGui::PopTextWrapPos();
    ui::note_item(s);  // the tests read status lines and warnings by their text
}

void line(const netview::Line& l, float px) { note(l.text, px, l.colour); }

bool checkbox(const char* label, bool& value) {
    // ImGui's own label does not wrap: the box, then the label as wrapped
    // text that toggles the box as well.
    ImGui::PushFont(fonts::get(13.5f));
    // Each box has the same "##box" id, so the label is what keeps checkboxes apart; two with the
    // same label in one window would clash.
    ImGui::PushID(label);
    ImGui::BeginGroup();
    bool clicked = ImGui::Checkbox("##box", &value);
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(label);
    ImGui::PopTextWrapPos();
    // Refers to the label text, the last item drawn, so a click on the box itself does not toggle
    // twice.
    if (ImGui::IsItemClicked()) {
        value = !value;
        clicked = true;
    }
    ImGui::EndGroup();
    ImGui::PopID();
    ImGui::PopFont();
    ui::note_item(label);
    return clicked;
}

float column_top() { return ImGui::GetCursorScreenPos().y; }

void next_column(float top, float gap) {
    // Measures from the last item, so the column before must just have been closed as a group: a
    // right edge at 300 with a gap of 12 starts the next at 312.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + gap, top));
}

bool port_drag(const char* id, std::uint16_t& port, float width) {
    static constexpr std::uint16_t kMin = 1, kMax = 65535;
    // AlwaysClamp limits only what the user enters, so a stored 0 has to be raised to 1 here.
    port = std::clamp(port, kMin, kMax);
    ImGui::PushID(id);
    ImGui::PushFont(fonts::get(14));
    ImGui::SetNextItemWidth(width);
    ImGui::DragScalar("##port", ImGuiDataType_U16, &port, 0.25f, &kMin, &kMax, "%u", ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopFont();
    const bool active = ImGui::IsItemActive();
    ImGui::PopID();
    ui::note_item(id);
    return active;
}

namespace {

bool styled(std::string_view label, bool enabled, ui::ButtonStyle st) {
    // `st` is a copy, so greying it leaves the caller's style alone.
    if (!enabled) {
        st.fill = theme::CARD;
        st.stroke = theme::BORDER;
        st.text = theme::MUTED;
    }
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ui::button(label, st);
    ImGui::EndDisabled();
    return clicked && enabled;
}

}  // namespace

bool small_button(std::string_view label, bool enabled) {
    ui::ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = theme::BORDER;
    st.radius = 7;
    st.px = 12;
    st.min_size = {0, 24};
    st.pad = {8, 8, 3, 3};
    return styled(label, enabled, st);
}

bool action_button(std::string_view label, bool enabled) {
    ui::ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = theme::ACCENT;
    st.text = theme::TEXT;
    st.radius = 8;
    st.px = 13;
    st.bold = true;
    st.min_size = {0, 28};
    return styled(label, enabled, st);
}

void caption(std::string_view s) { app::small_caps(s); }

}  // namespace netui
