// The notices about the user's files in the left card: one line each, in its
// colour, wrapped to the card's width, above both tabs, until the operator
// closes it or the station no longer needs it. A toast would be gone before
// the operator looked.
#include <imgui.h>

#include <string>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/widgets.h"

namespace ui {
namespace {

constexpr float kPx = 12.5f;
constexpr float kClose = 22;  // the close button's side

const char* close_id(NoticeLine::Which w) {
    return w == NoticeLine::Which::Log ? "notice_close_log" : "notice_close_settings";
}

}  // namespace

void notice_lines(KovApp& app) {
    const std::vector<NoticeLine> lines = app.notice_lines();
    for (const NoticeLine& l : lines) {
        const ImVec2 a = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x;
        const float text_w = w - 12 - (l.dismissable ? kClose + 6 : 0);
        ImGui::SetCursorScreenPos(ImVec2(a.x + 10, a.y + 2));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + text_w);
        text(l.text, kPx, l.color);
        ImGui::PopTextWrapPos();
        note_item(l.text);
        const float bottom = std::max(ImGui::GetItemRectMax().y + 2, a.y + kClose);
        ImGui::GetWindowDrawList()->AddRectFilled(a, ImVec2(a.x + 3, bottom), col(l.color), 1.5f);
        if (l.dismissable) {
            ImGui::SetCursorScreenPos(ImVec2(a.x + w - kClose, a.y));
            ButtonStyle st;
            st.min_size = ImVec2(kClose, kClose);
            st.pad = Margins{0, 0, 0, 0};
            st.radius = 6;
            st.text = theme::MUTED;
            if (button("×", st, close_id(l.which))) app.dismiss_notice(l.which);
            note_item(close_id(l.which));
            tooltip("Nascondi questo avviso");
        }
        ImGui::SetCursorScreenPos(ImVec2(a.x, bottom + 4));
        ImGui::Dummy(ImVec2(w, 0));
    }
}

}  // namespace ui
