/*
 * Lays out and draws one frame of the main window. The functions in layout and strip compute
 * rectangles, colours and texts from their arguments alone, and those in ui pass them the display
 * size and the state of KovApp and draw the result. draw_frame cuts the display into panels, fills
 * them one after the other and then calls the windows that lie over them. Nothing is stored here
 * between frames, so a resize or a change of state shows in the next frame drawn.
 */
#include "ui/main_window.h"

#include <fmt/core.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/decode_rows.h"
#include "ui/widgets.h"

namespace layout {

// At 1280 × 800 the status bar starts at 770, the body is 652 px high, and the side panel takes x
// from 908, leaving 908 px to the central area. The clamps keep sizes from going negative: on a
// display under 148 px high the status bar stays at 118 and the body height is 0; under 372 px
// wide the side panel takes the full width and the central area gets none.
Panels panels(float w, float h) {
    Panels p;
    p.header = {0, 0, w, 78};
    p.strip = {0, 78, w, 40};
    p.status = {0, std::max(118.0f, h - 30), w, 30};
    const float body_h = std::max(0.0f, p.status.y - 118);
    p.side = {std::max(0.0f, w - 372), 118, std::min(w, 372.0f), body_h};
    p.central = {0, 118, std::max(0.0f, w - 372), body_h};
    return p;
}

// A height of 800 gives 416; the lower bound applies up to about 577 px, the upper one from about
// 1077 px.
float waterfall_height(float h) { return std::clamp(0.52f * h, 300.0f, 560.0f); }

// With w = 1010 there are 1000 px to share: right_min = 0 gives 600 and 400, right_min = 450 gives
// 550 and 450. With w = 610 the same 450 is capped at half of 600, so both cards get 300.
Split list_split(float w, float right_min) {
    const float both = std::max(w - 10, 0.0f);
    const float right = std::max(both - both * 0.6f, std::min(right_min, both / 2));
    return {both - right, right};
}

}  // namespace layout

namespace strip {

// The period starts at period × p seconds on the clock of `now`: period 2 of 15 s starts at 30, so
// now = 37.3 gives 7.3 s elapsed and a fraction of about 0.49. Only the fraction is clamped; the
// text shows the elapsed time as computed.
View view(double now, std::int64_t period, double p, bool tune, bool own, bool tx_enabled, const std::string& tx_text,
          std::uint64_t tx_parity, Keyed keyed) {
    View v;
    const double elapsed = now - static_cast<double>(period) * p;
    v.fraction = static_cast<float>(std::clamp(elapsed / p, 0.0, 1.0));
    v.transmitting = tune || own || keyed != Keyed::No;
    v.accent = v.transmitting ? theme::RED : theme::GREEN;
    v.text_colour = v.transmitting ? ui::hex(0xffaab9) : ui::hex(0xaaf0d2);
    // The first match names the state, so tune hides an own period, and that hides the PTT test or
    // a keyed rig. The transmitting branches must cover the same cases as v.transmitting above, or
    // text and colour would disagree.
    if (tune)
        v.state = "TUNE  ·  portante in uscita";
    else if (own)
        v.state = fmt::format("TRASMISSIONE  ·  {}", tx_text);
    else if (keyed == Keyed::PttTest)
        v.state = "TRASMISSIONE  ·  prova PTT";
    else if (keyed == Keyed::Rig)
        v.state = "TRASMISSIONE  ·  radio in trasmissione";
    else if (tx_enabled)
        v.state = "RICEZIONE  ·  TX abilitata, in attesa del tuo turno";
    else
        v.state = "RICEZIONE";
    // The period's parity, also for negative periods (a clock before 1970 reads 0).
    const bool odd = (period % 2) != 0;
    // The elapsed time is padded to four characters, 7.3 as "07.3", so the text keeps its length
    // as the seconds pass 10.
    v.period = fmt::format("periodo {}  ·  {:04.1f} / {:.1f} s   ·   tu trasmetti nei periodi {}", odd ? "dispari" : "pari",
                           elapsed, p, tx_parity == 0 ? "pari" : "dispari");
    // Counts the whole seconds strictly inside the period: 14 for 15 s, 7 for 7.5 s.
    v.ticks = static_cast<int>(std::ceil(p)) - 1;
    return v;
}

}  // namespace strip

namespace ui {
namespace {

void draw_strip(KovApp& app, double now) {
    // The test is asked first, so it gives the text even when the rig reports itself keyed as
    // well.
    const strip::Keyed keyed = app.ptt_test      ? strip::Keyed::PttTest
                               : app.rig_keyed() ? strip::Keyed::Rig
                                                 : strip::Keyed::No;
    const strip::View v = strip::view(now, app.period, app.period_len(), app.tune, app.transmitting(), app.tx_enabled,
                                      app.tx_text, app.tx_parity, keyed);
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 26));
    const ImVec2 b(a.x + width, a.y + 26);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x = a.x + v.fraction * width, mid = a.y + 13;
    dl->AddRectFilled(a, b, col(DEEP), 8);
    // Later shapes cover earlier ones: fill, position marker, ticks, border, then the texts. At
    // the very start of a period the fill has no width and is skipped.
    if (x > a.x) dl->AddRectFilled(a, ImVec2(x, b.y), col_pct(v.accent, 28), 8);
    dl->AddRectFilled(ImVec2(x - 2, a.y), ImVec2(x + 1, b.y), col(v.accent), 1);
    const auto p = static_cast<float>(app.period_len());
    for (int i = 1; i <= v.ticks; ++i) {
        // Divided by the period's real length rather than the tick count, so in 7.5 s the seventh
        // tick sits at 93% of the width. The half pixel centres the 1 px line on a pixel column.
        const float tx = std::floor(a.x + (static_cast<float>(i) / p) * width) + 0.5f;
        dl->AddLine(ImVec2(tx, b.y - 5), ImVec2(tx, b.y), col(theme::BORDER), 1);
    }
    dl->AddRect(a, b, col(theme::BORDER), 8, 0, 1);
    dl->AddCircleFilled(ImVec2(a.x + 16, mid), 4.5f, col(v.accent), 20);
    text_anchored(dl, ImVec2(a.x + 28, mid), 0, 0.5f, v.state, 13, col(v.text_colour));
    text_anchored(dl, ImVec2(b.x - 12, mid), 1, 0.5f, v.period, 12.5f, col(theme::MUTED), false, fonts::Family::Mono);
}

void draw_central(KovApp& app, double now) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float wf = layout::waterfall_height(avail.y);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    waterfall_card(app, now, wf);
    // The lists start 8 px below the waterfall card's frame: the card's inner
    // child ends inside its margin, so the cursor it leaves is not the frame's bottom.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + wf + 8));
    // Read after the cursor was moved, so it is the space left below the waterfall card.
    const ImVec2 rest = ImGui::GetContentRegionAvail();
    // The right card keeps room for its list's narrowest rows (and a scroll bar) inside its 12 px margins.
    const layout::Split split = layout::list_split(rest.x, list_min_width() + ImGui::GetStyle().ScrollbarSize + 24);
    // Kept because drawing the left card moves the cursor; the right card is placed from here, at
    // the same height and 10 px beyond the left one.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    fixed_card_begin("left_card", ImVec2(split.left, rest.y));
    activity_card(app, now);
    fixed_card_end();
    ImGui::SetCursorScreenPos(ImVec2(at.x + split.left + 10, at.y));
    fixed_card_begin("right_card", ImVec2(split.right, rest.y));
    rx_card(app, now);
    fixed_card_end();
}

ImVec2 pos(const layout::Rect& r) { return {r.x, r.y}; }
ImVec2 size(const layout::Rect& r) { return {r.w, r.h}; }

}  // namespace

// Each begin_panel is closed by its end_panel before the next one starts. The calls after the
// panels come every frame and decide for themselves what to show, as log_window does by returning
// when no draft waits; only the about window is tested here.
void draw_frame(KovApp& app, double now) {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    const layout::Panels p = layout::panels(d.x, d.y);

    begin_panel("##header", pos(p.header), size(p.header), BAR, {18, 18, 8, 8}, true);
    header(app, now);
    end_panel();

    begin_panel("##strip", pos(p.strip), size(p.strip), theme::BG, {14, 14, 8, 6}, false);
    draw_strip(app, now);
    end_panel();

    begin_panel("##status", pos(p.status), size(p.status), BAR, {14, 14, 4, 4}, true);
    status_bar(app);
    end_panel();

    begin_panel("##side", pos(p.side), size(p.side), theme::BG, {0, 14, 4, 10}, false);
    side_panel(app, now);
    end_panel();

    begin_panel("##central", pos(p.central), size(p.central), theme::BG, {14, 12, 4, 10}, false);
    draw_central(app, now);
    end_panel();

    toast_area(app, now);
    settings_window(app, now);
    log_window(app, now);
    if (app.about_open) about_window(app);
}

}  // namespace ui
