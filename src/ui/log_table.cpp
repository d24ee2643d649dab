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
#include "ui/fit.h"
#include "ui/list_cards.h"
#include "ui/list_table.h"
#include "ui/widgets.h"

namespace logtable {

// The order of the cells has to match kColumns, since log_table pairs the two by index. The
// Cloudlog cell has three states: while e.cloudlog equals neither true nor false, the muted dash
// stays.
std::array<Cell, 9> cells(const LogEntry& e) {
    Cell cloud{"-", theme::MUTED};
    if (e.cloudlog == true) cloud = {"inviato", theme::GREEN};
    if (e.cloudlog == false) cloud = {"errore", theme::RED};
    return {{{e.time_text, theme::MUTED},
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

// The table is as wide as its last column's text: narrower cards scroll it.
float table_width() {
    // No next column bounds the last one, so its texts are measured with the size and font they
    // are drawn in. A longer state text in cells() needs an entry in the list below, or the table
    // comes out too narrow for it.
    float last = text_size(logtable::kColumns.back().heading, 11.5f).x;
    for (std::string_view s : {"inviato", "errore"})
        last = std::max(last, text_size(s, 13, false, fonts::Family::Mono).x);
    return logtable::kColumns.back().x + last + 10;
}

// Has to run before table.rows(), which ends the header's clipping. header_at() already carries
// the sideways scroll, so the headings move with the cells.
void header_line(const ListTable& t) {
    const ImVec2 a = t.header_at();
    for (const logtable::Column& c : logtable::kColumns)
        text_anchored(t.header(), ImVec2(a.x + c.x, a.y + 10), 0, 0.5f, c.heading, 11.5f, col(theme::MUTED));
}

// A cell's text within its column: up to 4 px before the next one begins
// (the last column runs to the end), cut with "…" beyond it.
std::string cell_text(const std::string& s, std::size_t column) {
    // Returning here also keeps the index column + 1 below inside kColumns.
    if (column + 1 >= logtable::kColumns.size()) return s;
    // For "Locatore" this gives 310 - 240 - 4 = 66 px.
    const float room = logtable::kColumns[column + 1].x - logtable::kColumns[column].x - 4;
    return fitted(s, room, 13, false, fonts::Family::Mono);
}

// Called after table.rows(), which sets the vertical item spacing to 0, so the second line starts
// right under the first.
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
    // The table calls this from its constructor and again from its destructor with the row count
    // it was given, so the log must not shrink in between. Entries equal in time, call and band
    // share a key.
    auto key = [&app](std::size_t i) {
        const LogEntry& e = app.log[i];
        return std::hash<std::string>{}(e.time_text + e.call + e.band);
    };
    // Its destructor ends the scroll area and stores the scroll state, so the early return below
    // needs no closing call.
    ListTable table("log_table", table_width(), app.log.size(), kLine, key);
    header_line(table);
    table.rows();
    if (app.log.empty()) {
        empty_state();
        return;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Every line has the same height, so only the visible ones are laid out; the screen is the same.
    ImGuiListClipper clip;
    // The clipper counts in int, hence the cap. The height given must equal that of the Dummy
    // below, which holds because rows() removed the spacing between lines.
    clip.Begin(static_cast<int>(std::min<std::size_t>(app.log.size(), INT_MAX)), kLine);
    while (clip.Step()) {
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            const LogEntry& e = app.log[static_cast<std::size_t>(i)];
            // Draw-list text creates no item; this one reserves the line and supplies the
            // rectangle and the hover state read below.
            ImGui::Dummy(ImVec2(table.width(), kLine));
            note_item(e.call);
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            // Drawn before the texts so that it lies under them.
            if (ImGui::IsItemHovered()) dl->AddRectFilled(a, b, IM_COL32(255, 255, 255, 12), 4);
            const std::array<logtable::Cell, 9> cells = logtable::cells(e);
            for (std::size_t c = 0; c < cells.size(); ++c)
                text_anchored(dl, ImVec2(a.x + logtable::kColumns[c].x, (a.y + b.y) / 2), 0, 0.5f,
                              cell_text(cells[c].text, c), 13, col(cells[c].colour), false, fonts::Family::Mono);
        }
    }
    // The cursor is left below the last line, as if all had been laid out; the table's destructor
    // scrolls to that spot when it follows the bottom.
    clip.End();
}

}  // namespace ui
