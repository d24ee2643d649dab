// The QSO log table of the left card's log tab.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <climits>

#include "core/app.h"
#include "engine/util.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/list_cards.h"
#include "ui/widgets.h"

namespace logtable {

std::array<Cell, 9> cells(const LogEntry& e) {
    Cell cloud{"-", theme::MUTED};
    if (e.cloudlog == true) cloud = {"inviato", theme::GREEN};
    if (e.cloudlog == false) cloud = {"errore", theme::RED};
    return {{{logbook::time_text(e), theme::MUTED},
             {e.call, theme::ACCENT},
             {e.grid, theme::TEXT},
             {e.band, theme::TEXT},
             {e.mode, theme::TEXT},
             {e.rst_sent, theme::TEXT},
             {e.rst_rcvd, theme::TEXT},
             {util::country_of(e.call), theme::MUTED},
             std::move(cloud)}};
}

std::string send_label(std::size_t sendable) { return fmt::format("Invia a Cloudlog ({})", sendable); }

}  // namespace logtable

namespace ui {
namespace {

constexpr float kLine = 22;

void header_line() {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(std::max(w, 1.0f), 20));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, ImVec2(a.x + w, a.y + 20), col(theme::CARD2), 6);
    for (const logtable::Column& c : logtable::kColumns)
        text_anchored(dl, ImVec2(a.x + c.x, a.y + 10), 0, 0.5f, c.heading, 11.5f, col(theme::MUTED));
}

void empty_state() {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const char* first = "Nessun QSO ancora.";
    const char* second = "Fai doppio clic su un CQ verde nell'attività della banda per iniziare.";
    const float y = a.y + 30;
    const float h1 = text_size(first, 15).y;
    text_anchored(dl, ImVec2(a.x + w / 2, y), 0.5f, 0, first, 15, col(theme::TEXT));
    text_anchored(dl, ImVec2(a.x + w / 2, y + h1 + ImGui::GetStyle().ItemSpacing.y), 0.5f, 0, second, 14,
                  col(theme::MUTED));
}

}  // namespace

void log_table(KovApp& app, double now) {
    (void)now;
    header_line();
    if (app.log.empty()) {
        empty_state();
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("log_table", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    // At the end in the last frame: a QSO logged since comes into view.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Every line has the same height, so only the visible ones are laid out; the screen is the same.
    ImGuiListClipper clip;
    clip.Begin(static_cast<int>(std::min<std::size_t>(app.log.size(), INT_MAX)), kLine);
    while (clip.Step()) {
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            const LogEntry& e = app.log[static_cast<std::size_t>(i)];
            ImGui::Dummy(ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), kLine));
            note_item(e.call);
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            if (ImGui::IsItemHovered()) dl->AddRectFilled(a, b, IM_COL32(255, 255, 255, 12), 4);
            const std::array<logtable::Cell, 9> cells = logtable::cells(e);
            for (std::size_t c = 0; c < cells.size(); ++c)
                text_anchored(dl, ImVec2(a.x + logtable::kColumns[c].x, (a.y + b.y) / 2), 0, 0.5f, cells[c].text, 13,
                              col(cells[c].colour), false, fonts::Family::Mono);
        }
    }
    clip.End();
    if (at_end) ImGui::SetScrollHereY(1.0f);
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

}  // namespace ui
