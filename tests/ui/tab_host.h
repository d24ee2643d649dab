// A settings tab drawn alone in a window of the test's own, where the
// settings window would put its body: the tab tests drive a tab through the
// harness without the rest of the frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/shot.h"
#include "harness.h"
#include "ui/shell.h"

namespace uitest {

using TabFn = void (*)(KovApp&, double);

/// Draws `tab` in a 470 px wide body at the settings window's place.
inline shell::Draw tab_host(TabFn tab) {
    return [tab](KovApp& app, double now) {
        ImGui::SetNextWindowPos(ImVec2(1440 - 20 - 498, 84));
        ImGui::SetNextWindowSize(ImVec2(498, 780));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
        ImGui::Begin("Impostazioni", nullptr,
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        tab(app, now);
        ImGui::End();
    };
}

/// Draws `tab` from now on, from a clean start: an edit a previous test
/// left active in the shared window is dropped (it would write its old
/// text into this station), and two frames lay the tab out.
inline void start_tab(Harness& h, TabFn tab) {
    h.set_draw(tab_host(tab));
    ImGui::ClearActiveID();
    h.frames(2);
}

/// Whether `label` is drawn once the station's current state is: two more
/// frames, since the locator answers for the last frame but one.
inline bool shows(Harness& h, std::string_view label) {
    h.frames(2);
    return h.find(label).has_value();
}

/// With KOV_TAB_SHOTS set to a folder: the picture of the next frame, cut
/// to the tab's window, saved there as "<name>.png" for a person to look at.
inline void save_tab_picture(Harness& h, const std::string& name) {
    const char* dir = std::getenv("KOV_TAB_SHOTS");
    if (!dir || !*dir) return;
    int w = 0, hh = 0;
    auto px = h.pixels(w, hh);
    const int x0 = 1440 - 20 - 498, y0 = 84, cw = 498, ch = 780;
    if (w < x0 + cw || hh < y0 + ch) return;
    std::vector<std::uint8_t> cut(static_cast<std::size_t>(cw) * ch * 4);
    for (int y = 0; y < ch; ++y)
        std::copy_n(&px[(static_cast<std::size_t>(y0 + y) * w + x0) * 4], cw * 4, &cut[static_cast<std::size_t>(y) * cw * 4]);
    (void)shot::save_png(std::filesystem::path(dir) / (name + ".png"), cut, cw, ch);
}

}  // namespace uitest
