// The side panel and its first card, the QSO partner: call and locator,
// the compass towards it, country, distance and azimut, the reports, and
// the buttons that clear the partner and open "Registra QSO".
#include "ui/partner_card.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/app.h"
#include "engine/util.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/widgets.h"

namespace partner {

std::string_view subtitle(std::string_view dx_call) { return dx_call.empty() ? "nessuno" : "in QSO"; }

std::string info_line(std::string_view dx_call, std::string_view my_grid, std::string_view dx_grid) {
    if (dx_call.empty()) return "Doppio clic su una stazione per compilare";
    std::string line = util::country_of(dx_call);
    if (const auto db = util::distance_bearing(my_grid, dx_grid))
        line += fmt::format("  ·  {:.0f} km  ·  azimut {:.0f}°", db->km, db->bearing_deg);
    return line;
}

std::optional<Point> needle_tip(Point c, std::string_view my_grid, std::string_view dx_grid) {
    const auto db = util::distance_bearing(my_grid, dx_grid);
    if (!db) return std::nullopt;
    const double b = db->bearing_deg * std::numbers::pi / 180.0;
    return Point{c.x + static_cast<float>(18.0 * std::sin(b)), c.y - static_cast<float>(18.0 * std::cos(b))};
}


}  // namespace partner

namespace side {

ui::ButtonStyle plain_style() {
    ui::ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = theme::BORDER;
    st.radius = 8;
    return st;
}

}  // namespace side

namespace ui {
namespace {

constexpr float kCardGap = 8;
constexpr float kPanelRightMargin = 14;  // the side panel's right margin, where the scroll bar stands

void compass(const KovApp& app) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(56, 56));  // hover only: it takes no clicks
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c(p.x + 28, p.y + 28 + 4);
    dl->AddCircleFilled(c, 24, col(DEEP), 48);
    dl->AddCircle(c, 24, col(theme::BORDER), 48, 1);
    text_anchored(dl, ImVec2(c.x, c.y - 18), 0.5f, 0.5f, "N", 9, col(theme::MUTED));
    if (const auto tip = partner::needle_tip({c.x, c.y}, app.my_grid, app.dx_grid)) {
        dl->AddLine(c, ImVec2(tip->x, tip->y), col(theme::AMBER), 2.5f);
        dl->AddCircleFilled(ImVec2(tip->x, tip->y), 3, col(theme::AMBER), 16);
    }
    dl->AddCircleFilled(c, 2.5f, col(theme::TEXT), 16);
}

bool caption_field(const char* caption, std::string_view id, std::string& value, float width) {
    ImGui::BeginGroup();
    ui::small_caps(caption);
    FieldOptions o;
    o.width = width;
    o.upper = true;
    o.hint = "—";
    o.px = 20;
    o.mono = true;
    const bool changed = text_field(id, value, o);
    ImGui::EndGroup();
    return changed;
}

void report_line(KovApp& app) {
    const float h = ImGui::GetFrameHeight();
    Row row(h, card_inner_width());
    row.left(text_size("Rapporto", 12.5f));
    text("Rapporto", 12.5f, theme::MUTED);
    row.left(ImVec2(100, h));
    ImGui::SetNextItemWidth(100);
    // Shown in the field's range; a report set from outside it is pulled in
    // by the station and counts as a change.
    int v = std::clamp<std::int32_t>(app.rpt_sent, -30, 30);
    const bool dragged = ImGui::DragInt("##rpt_sent", &v, 0.25f, -30, 30, "%d dB", ImGuiSliderFlags_AlwaysClamp);
    note_item("Rapporto");
    if (dragged || v != app.rpt_sent) app.set_report(v);
    if (!app.rst_rcvd.empty()) {
        const std::string got = fmt::format("ricevuto {}", app.rst_rcvd);
        row.left(text_size(got, 12.5f));
        text(got, 12.5f, theme::GREEN);
    }
    const ButtonStyle plain = side::plain_style();
    row.right(button_size("Pulisci", plain));
    if (button("Pulisci", plain, "partner_clear")) app.clear_partner();
}

}  // namespace

void side_panel(KovApp& app, double now) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The cards keep the panel's content width; the scroll area reaches into
    // the right margin, so its scroll bar stands there and never narrows them.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild("##side_scroll", ImVec2(avail.x + kPanelRightMargin, avail.y), false,
                      ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    const float w = avail.x;
    card_begin("partner", w);
    partner_card(app, now);
    card_end();
    gap(kCardGap - ImGui::GetStyle().ItemSpacing.y);  // 8 px apart, spacing included
    card_begin("messages", w);
    messages_card(app, now);
    card_end();
    gap(kCardGap - ImGui::GetStyle().ItemSpacing.y);  // 8 px apart, spacing included
    card_begin("transmit", w);
    transmit_card(app, now);
    card_end();
    ImGui::EndChild();
}

void partner_card(KovApp& app, double now) {
    (void)now;
    ui::card_title(theme::AMBER, "Corrispondente", partner::subtitle(app.dx_call));
    gap(4);

    // Edits a copy: the station takes the pair through KovApp::set_partner.
    std::string call = app.dx_call, grid = app.dx_grid;
    bool changed = false;
    {
        Columns line;
        line.next();
        changed |= caption_field("NOMINATIVO", "partner_call", call, 150);
        line.next();
        changed |= caption_field("LOCATORE", "partner_grid", grid, 80);
        line.next();
        compass(app);
    }
    if (changed) app.set_partner(std::move(call), std::move(grid));

    text(partner::info_line(app.dx_call, app.my_grid, app.dx_grid), 12.5f, theme::MUTED);
    report_line(app);
    gap(4);

    ButtonStyle log = action_style(hex(0x165a46), WHITE);
    log.min_size = ImVec2(card_inner_width(), 34);
    if (button("Registra QSO", log, "partner_log")) app.open_log_dialog();
    tooltip("Apre la finestra per controllare e salvare il QSO nel registro");
}

}  // namespace ui
