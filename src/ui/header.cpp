// The header bar: logo, title, dial and band row, clock, station, rig pill, settings and manual.
#include "ui/header.h"

#include <fmt/core.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/format.h"
#include "ui/art.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fit.h"
#include "ui/widgets.h"

namespace header {

// An index past the end of BANDS is clamped to the last band, here and in band_button(). The mode
// falls back to "USB" both without a link and when the link reports an empty mode.
std::string badge_text(const Link& link, std::size_t band) {
    const std::string_view mode = link.present && !link.status.mode.empty() ? std::string_view(link.status.mode) : "USB";
    return fmt::format("{} m  ·  {}", BANDS[std::min(band, BANDS.size() - 1)].label, mode);
}

std::string rig_name(const cat::CatConfig& config, const cat::CatStatus& status) {
    // Tested first, so with Hamlib the configured model wins even when the status carries a rig
    // name of its own.
    if (config.backend == cat::Backend::Hamlib) return config.model_name;
    if (!status.rig.empty()) return status.rig;
    return std::string(cat::short_name(config.backend));
}

// The order of the tests decides: no link at all, then connected, then error. A connected link
// therefore shows green even if its error is also set, and the amber text is what remains: a link
// that is neither connected nor in error.
Pill pill(const Link& link, const cat::CatConfig& config) {
    if (!link.present) return {"Radio", theme::MUTED};
    if (link.status.connected)
        return {fmt::format("Radio: {}{}", app::short_text(rig_name(config, link.status), 14),
                            link.status.ptt ? "  ·  PTT" : ""),
                theme::GREEN};
    if (link.status.error) return {"Radio: errore", theme::RED};
    return {"Radio…", theme::AMBER};
}

std::string band_button(std::size_t index) { return fmt::format("{}m", BANDS[std::min(index, BANDS.size() - 1)].label); }

std::string station_text(const std::string& call, const std::string& grid) { return fmt::format("{}  ·  {}", call, grid); }

std::string clock_time(double now) { return app::fmt_time(now, "%H:%M:%S"); }

std::string clock_date(double now) { return fmt::format("UTC  ·  {}", app::italian_date(now)); }

namespace {

constexpr float kPad = 20;  // a bar button's text margins, left and right together

// A left-out text has width 0, without even its margins, so emptying a text in the plan really
// frees its room. The text is measured in regular weight, as bar_style() draws it by default.
float button_w(std::string_view text, float px, bool mono, const Measure& m) {
    return text.empty() ? 0 : m(text, px, false, mono) + kPad;
}

float station_width(const RightPlan& p, const Measure& m) { return button_w(p.station, p.station_px, true, m); }
float pill_width(const RightPlan& p, const Measure& m) { return button_w(p.pill, p.button_px, false, m); }
float settings_width(const RightPlan& p, const Measure& m) { return button_w("Impostazioni", p.button_px, false, m); }

float clock_line(const RightPlan& p, const RightTexts& t, float sp, const Measure& m) {
    if (p.time_px <= 0) return 0;
    // On one line the time is regular: the bar's 30 px clock alone is bold.
    return m(t.time, p.time_px, false, true) + (p.date ? sp + m(t.date, p.date_px, false, false) : 0);
}

// The buttons' row: station, 8, pill, 6, "Impostazioni", 6, "?" (plus the spacing between items).
float buttons(const RightPlan& p, float sp, const Measure& m) {
    float w = 0;
    // Spacing and gap are counted only between items, never before the first. With a spacing of 8,
    // a station of 120 and a pill of 90 give 120 + (8 + 8) + 90 = 226; without the station the
    // pill's 8 px gap goes too.
    auto add = [&](float item, float gap) { w += (w > 0 ? sp + gap : 0) + item; };
    if (!p.station.empty()) add(station_width(p, m), 0);
    if (!p.pill.empty()) add(pill_width(p, m), 8);
    if (p.settings) {
        add(settings_width(p, m), 6);
        add(kManual, 6);
    }
    return w;
}

// `text` cut to the room the rest of the buttons leaves it; "" when not a letter of it fits.
std::string cut_into(const std::string& text, float px, bool mono, float room, const Measure& m) {
    // The margins come off the room first, because the button adds them back around the cut text:
    // a room of 100 leaves 80 for the letters.
    return fit::cut(text, room - kPad, [&](std::string_view s) { return m(s, px, false, mono); });
}

// Tries the layouts from roomiest to tightest and returns at the first whose buttons fit. The
// clock is settled against the band row and the buttons against the dial row, so in two tiers
// neither takes room from the other. The order of the steps is the order in which things are given
// up.
RightPlan plan_in(const RightTexts& t, Rooms r, float sp, const Measure& m) {
    RightPlan p;
    p.station = t.station;
    p.pill = t.pill;
    // The 20 is the gap right_block() passes to buttons() between the clock and the first button;
    // the two must stay equal or the row would be wider than planned.
    if (kClock + sp + 20 + buttons(p, sp, m) <= r.beside_bands) return p;
    p.tiers = true;
    p.time_px = 20;
    // Each of these three lines measures again with what the one before it changed, so the date
    // goes only when the smaller sizes are still too wide, and the time only when it does not fit
    // even alone.
    if (clock_line(p, t, sp, m) > r.beside_bands) p.time_px = 18, p.date_px = 11;
    if (clock_line(p, t, sp, m) > r.beside_bands) p.date = false;
    if (clock_line(p, t, sp, m) > r.beside_bands) p.time_px = 0;
    if (buttons(p, sp, m) <= r.beside_dial) return p;
    p.station_px = 13;
    p.button_px = 12;
    if (buttons(p, sp, m) <= r.beside_dial) return p;
    // What is left for the station once everything else on the row, gaps included, is taken off.
    // With 400 px beside the dial, a row of 450 and a station of 150, the rest takes 300 and the
    // station gets 100.
    const float station_room = r.beside_dial - (buttons(p, sp, m) - station_width(p, m));
    p.station = cut_into(t.station, p.station_px, true, station_room, m);
    if (buttons(p, sp, m) <= r.beside_dial) return p;
    // The row is measured anew because the station may now be empty, which also removes the gap
    // between it and the pill.
    const float pill_room = r.beside_dial - (buttons(p, sp, m) - pill_width(p, m));
    p.pill = cut_into(t.pill, p.button_px, false, pill_room, m);
    if (buttons(p, sp, m) > r.beside_dial) p.settings = false;
    return p;
}

// How many of the right block's parts are shown (a cut text counts as
// shown): station, pill, the settings buttons, the clock and its date.
constexpr int kParts = 5;
// The date counts only while the time is shown, since p.date can still be true when the clock
// itself is gone.
int shown(const RightPlan& p) {
    return (p.station.empty() ? 0 : 1) + (p.pill.empty() ? 0 : 1) + (p.settings ? 1 : 0) + (p.time_px > 0 ? 1 : 0) +
           (p.date && p.time_px > 0 ? 1 : 0);
}

}  // namespace

// Plans with the product name in place and tries again without it only if some part was left out.
// The second plan must show strictly more parts to win: at 4 against 4 the first is returned and
// the name stays.
RightPlan plan_right(const RightTexts& t, const Rooms& r, float sp, const Measure& m) {
    RightPlan p = plan_in(t, r, sp, m);
    if (shown(p) == kParts) return p;
    // Something had to go (below the window's minimum size): the product
    // name makes way before the operator's own controls do.
    Rooms wider = r;
    // The name stands left of both the dial row and the band row, so dropping it moves both by the
    // same amount and widens both rooms equally.
    wider.beside_bands += r.title;
    wider.beside_dial += r.title;
    RightPlan q = plan_in(t, wider, sp, m);
    q.title = false;
    return shown(q) > shown(p) ? q : p;
}

}  // namespace header

namespace ui {
namespace {

constexpr float kRowHeight = 62;  // the 78 px bar less its 8 px margins

/// The colour at `percent` % as a stored colour (ImGui's straight alpha).
Rgba at_pct(Rgba c, float percent) {
    // Replaces the colour's alpha rather than scaling it, so a colour that was already translucent
    // loses its old value. 70 % is 178.5, rounded to 179; percentages outside 0 to 100 are clamped
    // before the cast to a byte.
    c.a = static_cast<std::uint8_t>(std::clamp(std::round(255.0f * percent / 100.0f), 0.0f, 255.0f));
    return c;
}

header::Link link_of(const KovApp& app) { return {app.cat.has_value(), app.cat_status}; }

ButtonStyle mode_style(bool current) {
    ButtonStyle st;
    if (current) st.fill = theme::GREEN;
    st.text = current ? theme::BG : theme::MUTED;
    st.radius = 8;
    st.min_size = {48, 22};
    st.px = 13;
    st.bold = true;
    return st;
}

ButtonStyle band_style(bool current) {
    ButtonStyle st = choice_style(current);
    st.radius = 11;
    st.min_size = {36, 22};
    st.px = 12;
    return st;
}

ButtonStyle bar_style(Rgba stroke, float radius, float px, Rgba text, bool bold = false,
                      fonts::Family family = fonts::Family::Sans) {
    ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = stroke;
    st.radius = radius;
    st.min_size = {0, 34};
    st.px = px;
    st.text = text;
    st.bold = bold;
    st.family = family;
    return st;
}

constexpr float kBandGap = 4;
constexpr float kRightGap = 8;  // between the dial block and the right block, at the least

static constexpr std::string_view kTitle = "KOV-QUP", kSub = "stazione digitale  ·  FT8 · FT4";

// The wider of the two lines. header() reckons the room with it and left_block() reserves it, so
// the plan matches what is drawn.
float title_width() { return std::max(text_size(kTitle, 22, true).x, text_size(kSub, 12).x); }

// Logo and, when there is room, the title, from the left edge.
void left_block(KovApp& app, Row& row, bool title) {
    row.left(ImVec2(50, 50));
    const std::uint32_t logo = logo_texture(app);
    if (ImGui::InvisibleButton("##logo", ImVec2(50, 50))) app.about_open = !app.about_open;
    note_item("logo");
    ImGui::GetWindowDrawList()->AddImage(tex_id(logo), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Informazioni su KOV-QUP");

    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (title) {
        const ImVec2 t1 = text_size(kTitle, 22, true), t2 = text_size(kSub, 12);
        const float gap = ImGui::GetStyle().ItemSpacing.y;
        const ImVec2 at = row.left(ImVec2(title_width(), 6 + t1.y + gap + t2.y));
        text_at(dl, ImVec2(at.x, at.y + 6), kTitle, 22, col(WHITE), true);
        text_at(dl, ImVec2(at.x, at.y + 6 + t1.y + gap), kSub, 12, col(theme::MUTED));
    }
    // The divider's 26 px gap, its 1 px width and the spacing before it are part of dial_x in
    // header(); a change here has to be made there as well.
    const ImVec2 d = row.left(ImVec2(1, 52), 26);
    dl->AddRectFilled(d, ImVec2(d.x + 1, d.y + 52), col(theme::BORDER));
}

// The FT8 / FT4 switch at the cursor; true when `ft4` holds the button clicked.
bool mode_switch(bool current_ft4, bool& ft4) {
    const ButtonStyle a = mode_style(!current_ft4), b = mode_style(current_ft4);
    const ImVec2 s8 = button_size("FT8", a), s4 = button_size("FT4", b);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // A 2 px rim around the buttons and 2 px between them: two buttons at their minimum of 48 by
    // 22 give 102 by 26. mode_switch_size() repeats this sum for measuring ahead of drawing and
    // must agree with it.
    const ImVec2 size(2 + s8.x + 2 + s4.x + 2, 2 + std::max(s8.y, s4.y) + 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), col(DEEP), 10);
    dl->AddRect(p, ImVec2(p.x + size.x, p.y + size.y), col(theme::BORDER), 10, 0, 1);
    bool clicked = false;
    ImGui::SetCursorScreenPos(ImVec2(p.x + 2, p.y + 2));
    // `ft4` is written only on a click, so the caller's value is otherwise untouched. Clicking the
    // mode already in use also counts as a click.
    if (button("FT8", a, "mode_ft8")) clicked = true, ft4 = false;
    ImGui::SetCursorScreenPos(ImVec2(p.x + 2 + s8.x + 2, p.y + 2));
    if (button("FT4", b, "mode_ft4")) clicked = true, ft4 = true;
    // The buttons were placed by hand; going back to the corner and submitting one Dummy makes the
    // layout see the whole switch, rim included, as its last item.
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(size);
    return clicked;
}

ImVec2 mode_switch_size(bool current_ft4) {
    const ImVec2 s8 = button_size("FT8", mode_style(!current_ft4)), s4 = button_size("FT4", mode_style(current_ft4));
    return {2 + s8.x + 2 + s4.x + 2, 2 + std::max(s8.y, s4.y) + 2};
}

// What the dial block takes: its dial row over its band row.
struct DialBlock {
    std::string dial, badge;
    ImVec2 dial_s, mhz_s, badge_s, switch_s;
    float dial_w = 0, dial_h = 0, bands_w = 0, bands_h = 0;
};

DialBlock dial_measure(const KovApp& app) {
    DialBlock d;
    const header::Link link = link_of(app);
    d.dial = app::fmt_mhz(app.dial_mhz());
    d.badge = header::badge_text(link, app.band);
    d.dial_s = text_size(d.dial, 28, true, fonts::Family::Mono);
    d.mhz_s = text_size("MHz", 14);
    d.badge_s = ui::badge_size(d.badge);
    d.switch_s = mode_switch_size(app.ft4);
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    d.dial_h = std::max({d.dial_s.y, d.mhz_s.y, d.badge_s.y, d.switch_s.y});
    // The same gaps dial_block() passes to its row: 6 before the badge and 10 before the switch,
    // each on top of the item spacing. The planning of the right block relies on this width.
    d.dial_w = d.dial_s.x + sp + d.mhz_s.x + sp + 6 + d.badge_s.x + sp + 10 + d.switch_s.x;
    for (std::size_t i = 0; i < BANDS.size(); ++i) {
        const ImVec2 s = button_size(header::band_button(i), band_style(i == app.band));
        d.bands_w += s.x + (i > 0 ? kBandGap : 0);
        d.bands_h = std::max(d.bands_h, s.y);
    }
    return d;
}

// Dial row over band row, from the left after the divider; returns the band
// row's top, which the right block's upper tier keeps above.
float dial_block(KovApp& app, Row& row, double now, const DialBlock& d) {
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 at = row.left(ImVec2(std::max(d.dial_w, d.bands_w), 2 + d.dial_h + gap + d.bands_h), 18);

    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 2));
    // Clicks are only remembered while drawing and acted on after both rows are done, so band and
    // mode stay the same for the whole frame and still match the sizes measured in `d`.
    bool mode_clicked = false, ft4 = app.ft4;
    {
        Row dr(d.dial_h, d.dial_w);
        dr.left(d.dial_s);
        text(d.dial, 28, theme::ACCENT, true, fonts::Family::Mono);
        dr.left(d.mhz_s);
        text("MHz", 14, theme::MUTED);
        dr.left(d.badge_s, 6);
        ui::badge(d.badge, theme::VIOLET);
        dr.left(d.switch_s, 10);
        mode_clicked = mode_switch(app.ft4, ft4);
    }
    const float bands_top = at.y + 2 + d.dial_h + gap;
    ImGui::SetCursorScreenPos(ImVec2(at.x, bands_top));
    std::optional<std::size_t> band_clicked;
    {
        // Narrows the horizontal spacing to the kBandGap that dial_measure() counted between band
        // buttons; the row is finished before the style is popped.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kBandGap, ImGui::GetStyle().ItemSpacing.y));
        Row br(d.bands_h, d.bands_w);
        for (std::size_t i = 0; i < BANDS.size(); ++i) {
            const ButtonStyle st = band_style(i == app.band);
            const std::string label = header::band_button(i);
            br.left(button_size(label, st));
            ImGui::PushID(static_cast<int>(i));
            if (button(label, st)) band_clicked = i;
            ImGui::PopID();
        }
        br.finish();
        ImGui::PopStyleVar();
    }
    // A new mode keeps the band and a new band keeps the mode, and the rig is tuned only after the
    // app has changed over.
    if (mode_clicked) {
        app.change_band_or_mode(app.band, ft4);
        app.cat_tune_band(now);
    }
    if (band_clicked) {
        app.change_band_or_mode(*band_clicked, app.ft4);
        app.cat_tune_band(now);
    }
    return bands_top;
}

header::Measure measure() {
    return [](std::string_view t, float px, bool bold, bool mono) {
        return text_size(t, px, bold, mono ? fonts::Family::Mono : fonts::Family::Sans).x;
    };
}

// The help of a button whose text was cut starts with the whole text.
void tip(const std::string& shown, const std::string& whole, std::string_view help) {
    if (shown == whole)
        tooltip(help);
    else
        tooltip(fmt::format("{}\n{}", whole, help));
}

constexpr std::string_view kStationTip = "La mia stazione: clic per cambiare nominativo e locatore";
constexpr std::string_view kPillTip =
    "Controllo della radio (CAT): Hamlib, Ham Radio Deluxe, DX Lab, FLRig, OmniRig. Clic per impostarlo";

// Takes the text to show from the caller, perhaps cut, but works out the full pill again for the
// colour and the help. The fixed id "cat_pill" keeps the button the same one while its text
// changes with the link.
void pill_button(KovApp& app, const std::string& shown, float px) {
    const header::Pill p = header::pill(link_of(app), app.cat_config);
    ButtonStyle st = bar_style(at_pct(p.outline, 70), 10, px, theme::TEXT);
    if (button(shown, st, "cat_pill")) app.open_settings(2);
    note_item("cat_pill");
    tip(shown, p.text, kPillTip);
}

// Station, pill, settings and manual from the right edge of `row` inwards.
void buttons(KovApp& app, Row& row, const header::RightPlan& plan, float first_gap) {
    const std::string station = header::station_text(app.my_call, app.my_grid);
    const header::Pill pill = header::pill(link_of(app), app.cat_config);
    // The gap before the next button, so when the station is left out the pill takes over the
    // first gap instead of its own 8.
    float gap = first_gap;
    if (!plan.station.empty()) {
        // The call and locator are the operator's text: shown, never an id.
        const ButtonStyle st = bar_style(theme::BORDER, 10, plan.station_px, theme::TEXT, false, fonts::Family::Mono);
        row.right(button_size(plan.station, st), gap);
        if (button(plan.station, st, "station")) app.open_settings(0);
        note_item("station");
        tip(plan.station, station, kStationTip);
        gap = 8;
    }
    if (!plan.pill.empty()) {
        row.right(button_size(plan.pill, bar_style(pill.outline, 10, plan.button_px, theme::TEXT)), gap);
        pill_button(app, plan.pill, plan.button_px);
        gap = 6;
    }
    if (!plan.settings) return;
    const ButtonStyle st_settings = bar_style(at_pct(theme::ACCENT, 50), 10, plan.button_px, theme::TEXT);
    row.right(button_size("Impostazioni", st_settings), gap);
    if (button("Impostazioni", st_settings)) {
        // The button works as a toggle: it closes open settings, else opens them on the tab held
        // in settings_tab. The station and the pill go to fixed tabs, 0 and 2.
        if (app.settings_open)
            app.settings_open = false;
        else
            app.open_settings(app.settings_tab);
    }
    tooltip("Stazione, schede audio, radio (CAT), rete UDP e Cloudlog");

    ButtonStyle st_manual = bar_style(at_pct(theme::ACCENT, 50), 17, 15, theme::ACCENT, true);
    // A square of 34 with a radius of 17 makes a circle; the zero padding keeps the margins from
    // stretching it.
    st_manual.min_size = {header::kManual, header::kManual};
    st_manual.pad = {0, 0, 0, 0};
    row.right(button_size("?", st_manual), 6);
    // The click is kept aside so that the help is attached to the button before open_manual()
    // runs.
    const bool manual = button("?", st_manual, "manual");
    tooltip("Manuale d'uso (italiano / English)");
    if (manual) app.open_manual();
}

// Clock, station, pill, settings and manual: one row from the right edge
// inwards, or the buttons above and the clock on one line beside the band row.
void right_block(KovApp& app, Row& row, double now, const header::RightPlan& plan, float bands_top, float bands_h) {
    const std::string time = header::clock_time(now), date = header::clock_date(now);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (!plan.tiers) {
        const ImVec2 clock = row.right(ImVec2(header::kClock, 60));
        const ImVec2 ts = text_size(time, 30, true, fonts::Family::Mono);
        // Time and date are anchored by their right edge, so both line up there whatever their
        // widths within the fixed 170 px block.
        const float right = clock.x + header::kClock;
        text_anchored(dl, ImVec2(right, clock.y + 2), 1, 0, time, 30, col(WHITE), true, fonts::Family::Mono);
        text_anchored(dl, ImVec2(right, clock.y + 2 + ts.y + ImGui::GetStyle().ItemSpacing.y), 1, 0, date, 12,
                      col(theme::MUTED));
        buttons(app, row, plan, 20);
        return;
    }
    const float right = row.right_x(), mid = bands_top + bands_h / 2;
    if (plan.time_px > 0) {
        float x = right;
        if (plan.date) {
            text_anchored(dl, ImVec2(x, mid), 1, 0.5f, date, plan.date_px, col(theme::MUTED));
            // Moves the time left of the date by the date's width and one spacing, the same sum
            // clock_line() tested against the room.
            x -= text_size(date, plan.date_px).x + ImGui::GetStyle().ItemSpacing.x;
        }
        text_anchored(dl, ImVec2(x, mid), 1, 0.5f, time, plan.time_px, col(WHITE), false, fonts::Family::Mono);
    }
    // The upper tier ends above the band row.
    const float top = bands_top - 4 - header::kManual;
    ImGui::SetCursorScreenPos(ImVec2(row.left_x(), top));
    // A second row across the bar, ending at the same right edge as the first. Only its right side
    // is filled, and the plan has kept that clear of the dial row.
    Row upper(header::kManual, right - row.left_x());
    buttons(app, upper, plan, 0);
}

}  // namespace

// Measures, plans, then draws, because left_block() must already know whether the title stays
// before anything is placed. The blocks share one row, and dial_block() hands the top of the band
// row on to right_block().
void header(KovApp& app, double now) {
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    const DialBlock d = dial_measure(app);
    // Where the dial block starts: the logo, the title, the divider and their gaps.
    const float title_w = title_width();
    // Follows the placing in left_block() and dial_block() step by step. With a spacing of 8 and a
    // title of 200 it is 50 + 8 + 200 + 8 + 26 + 1 + 8 + 18 = 319. The title is always counted
    // here; the third room below gives it back with its spacing if it goes.
    const float dial_x = 50 + sp + title_w + sp + 26 + 1 + sp + 18;
    const header::Rooms rooms{width - (dial_x + d.bands_w) - kRightGap, width - (dial_x + d.dial_w) - kRightGap,
                              title_w + sp};
    const header::RightTexts texts{header::clock_time(now), header::clock_date(now),
                                   header::station_text(app.my_call, app.my_grid),
                                   header::pill(link_of(app), app.cat_config).text};
    const header::RightPlan plan = header::plan_right(texts, rooms, sp, measure());

    Row row(kRowHeight);
    left_block(app, row, plan.title);
    const float bands_top = dial_block(app, row, now, d);
    right_block(app, row, now, plan, bands_top, d.bands_h);
    row.finish();
}

// The pill on its own, with its whole text at 13 px; nothing is cut, so its help does not repeat
// the text.
void cat_pill(KovApp& app) { pill_button(app, header::pill(link_of(app), app.cat_config).text, 13); }

// Looks in app.logo_tex first, then among the window's textures, and renders the logo only when
// both are empty. The result is stored in the app, so later frames skip the search and the
// rendering.
std::uint32_t logo_texture(KovApp& app) {
    if (!app.logo_tex) app.logo_tex = context().textures.find("logo");  // the window's own, made at its opening
    if (!app.logo_tex) {
        const art::Image logo = art::render_logo(128);
        app.logo_tex = context().textures.load("logo", logo.rgba, static_cast<int>(logo.width),
                                               static_cast<int>(logo.height));
    }
    return *app.logo_tex;
}

}  // namespace ui
