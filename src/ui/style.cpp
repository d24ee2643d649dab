/*
 * Fills an ImGui style in two passes: ImGui's own dark palette first, then the station's colours
 * over it, followed by the paddings, roundings and border widths. Shell::open calls it on the
 * current context's style, so every later widget picks these values up unless code pushes its own,
 * as the toast does for its window padding and border.
 */
#include "ui/style.h"

#include "ui/colors.h"

namespace ui {

void setup_style(ImGuiStyle& s) {
    // Has to come first: it writes the whole colour table, and entries not set below keep its
    // values.
    ImGui::StyleColorsDark(&s);
    // Shared by frames, buttons, headers, tabs and scrollbar grabs, so the same state looks alike
    // on each.
    const Rgba hover = hex(0x263458), pressed = hex(0x1e5a82), selection = hex(0x1c6082);
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = vec(theme::TEXT);
    c[ImGuiCol_TextDisabled] = vec(theme::MUTED);
    c[ImGuiCol_WindowBg] = vec(theme::CARD);
    // Fully transparent, so a child region shows the window behind it.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = vec(theme::CARD);
    c[ImGuiCol_Border] = vec(theme::BORDER);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = vec(DEEP);
    c[ImGuiCol_FrameBgHovered] = vec(hover);
    c[ImGuiCol_FrameBgActive] = vec(pressed);
    c[ImGuiCol_TitleBg] = vec(theme::CARD);
    c[ImGuiCol_TitleBgActive] = vec(theme::CARD2);
    c[ImGuiCol_TitleBgCollapsed] = vec(theme::CARD);
    c[ImGuiCol_MenuBarBg] = vec(theme::CARD);
    c[ImGuiCol_ScrollbarBg] = vec(DEEP);
    c[ImGuiCol_ScrollbarGrab] = vec(theme::BORDER);
    c[ImGuiCol_ScrollbarGrabHovered] = vec(hover);
    c[ImGuiCol_ScrollbarGrabActive] = vec(pressed);
    c[ImGuiCol_CheckMark] = vec(theme::ACCENT);
    c[ImGuiCol_SliderGrab] = vec(theme::MUTED);
    c[ImGuiCol_SliderGrabActive] = vec(theme::ACCENT);
    c[ImGuiCol_Button] = vec(theme::CARD2);
    c[ImGuiCol_ButtonHovered] = vec(hover);
    c[ImGuiCol_ButtonActive] = vec(pressed);
    c[ImGuiCol_Header] = vec(selection);
    c[ImGuiCol_HeaderHovered] = vec(hover);
    c[ImGuiCol_HeaderActive] = vec(pressed);
    c[ImGuiCol_Separator] = vec(theme::BORDER);
    c[ImGuiCol_SeparatorHovered] = vec(theme::ACCENT);
    c[ImGuiCol_SeparatorActive] = vec(theme::ACCENT);
    // Zero alpha in all three states hides the corner grip even under the pointer.
    c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ResizeGripHovered] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ResizeGripActive] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_Tab] = vec(theme::CARD2);
    c[ImGuiCol_TabHovered] = vec(hover);
    c[ImGuiCol_TabActive] = vec(pressed);
    c[ImGuiCol_TabUnfocused] = vec(theme::CARD2);
    // Same as TabActive, so the selected tab keeps its colour when its window loses focus.
    c[ImGuiCol_TabUnfocusedActive] = vec(pressed);
    c[ImGuiCol_TableHeaderBg] = vec(theme::CARD2);
    c[ImGuiCol_TableBorderStrong] = vec(theme::BORDER);
    c[ImGuiCol_TableBorderLight] = vec(theme::BORDER);
    // Plain rows let the background through; only the alternate ones are tinted, in tables that
    // ask for row backgrounds.
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = vec(theme::CARD2);
    c[ImGuiCol_TextSelectedBg] = vec(selection);
    c[ImGuiCol_NavHighlight] = vec(theme::ACCENT);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.45f);

    // The transmit card subtracts this 8 as a literal when it halves its width: 308 px inside
    // gives two 150 px buttons and the gap. Change both together.
    s.ItemSpacing = ImVec2(8, 6);
    s.ItemInnerSpacing = ImVec2(6, 6);
    // Buttons are padded 10 × 4 around 14 px text and stand at least 26 px
    // high; ImGui sizes every frame from one padding, so the vertical padding
    // is what brings a 14 px line to 26 px.
    s.FramePadding = ImVec2(10, 6);
    s.FrameRounding = 8;
    s.GrabRounding = 8;
    s.PopupRounding = 8;
    s.ScrollbarRounding = 8;
    s.TabRounding = 8;
    s.ChildRounding = 0;
    s.WindowRounding = 12;
    s.FrameBorderSize = 1;
    s.WindowBorderSize = 1;
    s.PopupBorderSize = 1;
    s.ChildBorderSize = 0;
    s.WindowPadding = ImVec2(12, 12);
    s.ScrollbarSize = 12;
    s.GrabMinSize = 12;
    s.WindowTitleAlign = ImVec2(0, 0.5f);
}

}  // namespace ui
