// The settings window: frame, tab bar, scroll area and footer.
#include "ui/settings/window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/settings/common.h"
#include "ui/settings/tabs.h"

namespace ui::settings {
namespace {

// Anchored, so never moved; sized by its content, which fixes its own width.
constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                    ImGuiWindowFlags_NoSavedSettings;

void tab_bar(KovApp& app) {
    const std::uint8_t shown = app.settings_tab;
    for (std::size_t i = 0; i < kTabLabels.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 4);
        // A click on the tab already shown opens it again: for "Audio" that
        // is how the operator re-reads the device lists.
        if (button(kTabLabels[i], tab_style(i == shown))) app.open_settings(static_cast<std::uint8_t>(i));
    }
}

// A full-width rule in the middle of a 6 px high strip.
void separator() {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kContentWidth, 6));
    const float y = std::floor(p.y + 3) + 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, y), ImVec2(p.x + kContentWidth, y), col(theme::BORDER), 1);
}

// ImGui 1.86 has no child window that takes its content's height, so the
// scroll area is sized from the body's height in the previous frame, kept
// in the window's state storage. A new tab's first frame uses the old
// tab's height; the next frame is right.
void scroll_area(KovApp& app, double now, const Body& body) {
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##body_px");
    ImGui::BeginChild("##body", ImVec2(kContentWidth, body_height(store->GetFloat(key, 0))), false);
    ImGui::BeginGroup();
    body(app, now);
    ImGui::EndGroup();
    const float measured = ImGui::GetItemRectSize().y;
    ImGui::EndChild();
    store->SetFloat(key, measured);
}

}  // namespace

ButtonStyle tab_style(bool selected) {
    ButtonStyle st = choice_style(selected);
    st.radius = 8;
    st.min_size = ImVec2(0, 28);
    // DejaVu Sans Bold runs wider than the design's face: 9 px at the sides
    // keeps the six tabs inside the 470 px content.
    st.pad.left = st.pad.right = 9;
    st.px = 13;
    return st;
}

float body_height(float body_px) {
    if (!(body_px > 1)) return 1;  // also NaN
    return std::min(std::ceil(body_px), kMaxBodyHeight);
}

void tab_body(KovApp& app, double now) {
    switch (app.settings_tab) {
        case 0: station_tab(app, now); break;
        case 1: audio_tab(app, now); break;
        case 2: rig_tab(app, now); break;
        case 3: udp_tab(app, now); break;
        case 4: cloudlog_tab(app, now); break;
        case 5: log_tab(app, now); break;
        default: break;
    }
}

void window(KovApp& app, double now, const Body& body) {
    if (!app.settings_open) return;
    bool open = true;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // 20 px in from the right edge, just below the 78 px header.
    ImGui::SetNextWindowPos(ImVec2(display.x - 20, 84), ImGuiCond_Always, ImVec2(1, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(theme::CARD));
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(col_pct(theme::ACCENT, 50)));
    const bool shown = ImGui::Begin("Impostazioni", &open, kFlags);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    if (shown) {
        tab_bar(app);
        gap(6);
        separator();
        gap(4);
        scroll_area(app, now, body);
        gap(4);
        const std::string_view footer = "Le impostazioni si salvano da sole.";
        text(footer, 11, theme::MUTED);
        note_item(footer);
    }
    ImGui::End();
    app.settings_open = open;
}

}  // namespace ui::settings

namespace ui {

void settings_window(KovApp& app, double now) { settings::window(app, now, settings::tab_body); }

}  // namespace ui
