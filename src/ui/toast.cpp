// The toast: the station's one short message, at the bottom centre for 5 s,
// fading over its last 0.6 s.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/widgets.h"

namespace ui {

void toast_area(KovApp& app, double now) {
    const std::optional<float> alpha = app.toast_alpha(now);
    if (!alpha || !app.current_toast) return;
    const Toast& t = *app.current_toast;
    const float a = *alpha;
    const ImVec2 text = text_size(t.text, 14);
    const ImVec2 size(text.x + 36, text.y + 18);
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    const ImVec2 min((d.x - size.x) / 2, d.y - 46 - size.y);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    // An overlay window of its own: above the panels drawn before it, below
    // the windows that follow; it takes no input.
    ImGui::SetNextWindowPos(min);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##toast", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, col_alpha(hex(0x121a30), a), 20);
    dl->AddRect(min, max, col_alpha(t.color, a), 20, 0, 1);
    text_at(dl, ImVec2(min.x + 18, min.y + 9), t.text, 14, col_alpha(theme::TEXT, a));
    ImGui::End();
}

}  // namespace ui
