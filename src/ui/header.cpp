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
#include "ui/widgets.h"

namespace header {

double dial_mhz(const Link& link, std::size_t band, bool ft4) {
    if (link.present && link.status.connected && link.status.freq) {
        const std::uint64_t hz = link.saved_dial ? *link.saved_dial : *link.status.freq;
        return static_cast<double>(hz) / 1e6;
    }
    return band_mhz(band, ft4);
}

std::string dial_text(const Link& link, std::size_t band, bool ft4) { return app::fmt_mhz(dial_mhz(link, band, ft4)); }

std::string badge_text(const Link& link, std::size_t band) {
    const std::string_view mode = link.present && !link.status.mode.empty() ? std::string_view(link.status.mode) : "USB";
    return fmt::format("{} m  ·  {}", BANDS[std::min(band, BANDS.size() - 1)].label, mode);
}

std::string rig_name(const cat::CatConfig& config, const cat::CatStatus& status) {
    if (config.backend == cat::Backend::Hamlib) return config.model_name;
    if (!status.rig.empty()) return status.rig;
    return std::string(cat::short_name(config.backend));
}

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

}  // namespace header

namespace ui {
namespace {

constexpr float kRowHeight = 62;  // the 78 px bar less its 8 px margins

/// The colour at `percent` % as a stored colour (ImGui's straight alpha).
Rgba at_pct(Rgba c, float percent) {
    c.a = static_cast<std::uint8_t>(std::clamp(std::round(255.0f * percent / 100.0f), 0.0f, 255.0f));
    return c;
}

header::Link link_of(const KovApp& app) { return {app.cat.has_value(), app.cat_status, app.saved_dial}; }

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

// Logo and title, from the left edge.
void left_block(KovApp& app, Row& row) {
    row.left(ImVec2(50, 50));
    const std::uint32_t logo = logo_texture(app);
    if (ImGui::InvisibleButton("##logo", ImVec2(50, 50))) app.about_open = !app.about_open;
    note_item("logo");
    ImGui::GetWindowDrawList()->AddImage(tex_id(logo), ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Informazioni su KOV-QUP");

    static constexpr std::string_view kTitle = "KOV-QUP", kSub = "stazione digitale  ·  FT8 · FT4";
    const ImVec2 t1 = text_size(kTitle, 22, true), t2 = text_size(kSub, 12);
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 at = row.left(ImVec2(std::max(t1.x, t2.x), 6 + t1.y + gap + t2.y));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    text_at(dl, ImVec2(at.x, at.y + 6), kTitle, 22, col(WHITE), true);
    text_at(dl, ImVec2(at.x, at.y + 6 + t1.y + gap), kSub, 12, col(theme::MUTED));

    const ImVec2 d = row.left(ImVec2(1, 52), 26);
    dl->AddRectFilled(d, ImVec2(d.x + 1, d.y + 52), col(theme::BORDER));
}

// The FT8 / FT4 switch at the cursor; true when `ft4` holds the button clicked.
bool mode_switch(bool current_ft4, bool& ft4) {
    const ButtonStyle a = mode_style(!current_ft4), b = mode_style(current_ft4);
    const ImVec2 s8 = button_size("FT8", a), s4 = button_size("FT4", b);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 size(2 + s8.x + 2 + s4.x + 2, 2 + std::max(s8.y, s4.y) + 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), col(DEEP), 10);
    dl->AddRect(p, ImVec2(p.x + size.x, p.y + size.y), col(theme::BORDER), 10, 0, 1);
    bool clicked = false;
    ImGui::SetCursorScreenPos(ImVec2(p.x + 2, p.y + 2));
    if (button("FT8", a, "mode_ft8")) clicked = true, ft4 = false;
    ImGui::SetCursorScreenPos(ImVec2(p.x + 2 + s8.x + 2, p.y + 2));
    if (button("FT4", b, "mode_ft4")) clicked = true, ft4 = true;
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(size);
    return clicked;
}

ImVec2 mode_switch_size(bool current_ft4) {
    const ImVec2 s8 = button_size("FT8", mode_style(!current_ft4)), s4 = button_size("FT4", mode_style(current_ft4));
    return {2 + s8.x + 2 + s4.x + 2, 2 + std::max(s8.y, s4.y) + 2};
}

// Dial row over band row, from the left after the divider.
void dial_block(KovApp& app, Row& row, double now) {
    const header::Link link = link_of(app);
    const std::string dial = header::dial_text(link, app.band, app.ft4);
    const std::string badge_txt = header::badge_text(link, app.band);
    const ImVec2 dial_s = text_size(dial, 28, true, fonts::Family::Mono), mhz_s = text_size("MHz", 14);
    const ImVec2 badge_s = app::badge_size(badge_txt), switch_s = mode_switch_size(app.ft4);
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    const float dial_h = std::max({dial_s.y, mhz_s.y, badge_s.y, switch_s.y});
    const float dial_w = dial_s.x + sp + mhz_s.x + sp + 6 + badge_s.x + sp + 10 + switch_s.x;

    float bands_w = 0, bands_h = 0;
    for (std::size_t i = 0; i < BANDS.size(); ++i) {
        const ImVec2 s = button_size(header::band_button(i), band_style(i == app.band));
        bands_w += s.x + (i > 0 ? kBandGap : 0);
        bands_h = std::max(bands_h, s.y);
    }
    const float gap = ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 at = row.left(ImVec2(std::max(dial_w, bands_w), 2 + dial_h + gap + bands_h), 18);

    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 2));
    bool mode_clicked = false, ft4 = app.ft4;
    {
        Row dr(dial_h, dial_w);
        dr.left(dial_s);
        text(dial, 28, theme::ACCENT, true, fonts::Family::Mono);
        dr.left(mhz_s);
        text("MHz", 14, theme::MUTED);
        dr.left(badge_s, 6);
        app::badge(badge_txt, theme::VIOLET);
        dr.left(switch_s, 10);
        mode_clicked = mode_switch(app.ft4, ft4);
    }
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 2 + dial_h + gap));
    std::optional<std::size_t> band_clicked;
    {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kBandGap, ImGui::GetStyle().ItemSpacing.y));
        Row br(bands_h, bands_w);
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
    if (mode_clicked) {
        app.change_band_or_mode(app.band, ft4);
        app.cat_tune_band(now);
    }
    if (band_clicked) {
        app.change_band_or_mode(*band_clicked, app.ft4);
        app.cat_tune_band(now);
    }
}

// Clock, station, pill, settings and manual, from the right edge inwards.
void right_block(KovApp& app, Row& row, double now) {
    const std::string time = header::clock_time(now), date = header::clock_date(now);
    const ImVec2 clock = row.right(ImVec2(170, 60));
    const ImVec2 ts = text_size(time, 30, true, fonts::Family::Mono);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float right = clock.x + 170;
    text_anchored(dl, ImVec2(right, clock.y + 2), 1, 0, time, 30, col(WHITE), true, fonts::Family::Mono);
    text_anchored(dl, ImVec2(right, clock.y + 2 + ts.y + ImGui::GetStyle().ItemSpacing.y), 1, 0, date, 12,
                  col(theme::MUTED));

    // The call and locator are the operator's text: shown, never an id.
    const std::string station = header::station_text(app.my_call, app.my_grid);
    const ButtonStyle st_station = bar_style(theme::BORDER, 10, 15, theme::TEXT, false, fonts::Family::Mono);
    row.right(button_size(station, st_station), 20);
    if (button(station, st_station, "station")) {
        app.settings_open = true;
        app.settings_tab = 0;
    }
    tooltip("La mia stazione: clic per cambiare nominativo e locatore");

    const header::Pill p = header::pill(link_of(app), app.cat_config);
    row.right(button_size(p.text, bar_style(p.outline, 10, 13, theme::TEXT)), 8);
    cat_pill(app);

    const ButtonStyle st_settings = bar_style(at_pct(theme::ACCENT, 50), 10, 13, theme::TEXT);
    row.right(button_size("Impostazioni", st_settings), 6);
    if (button("Impostazioni", st_settings)) {
        if (app.settings_open)
            app.settings_open = false;
        else
            app.open_settings(app.settings_tab);
    }
    tooltip("Stazione, schede audio, radio (CAT), rete UDP e Cloudlog");

    ButtonStyle st_manual = bar_style(at_pct(theme::ACCENT, 50), 17, 15, theme::ACCENT, true);
    st_manual.min_size = {34, 34};
    st_manual.pad = {0, 0, 0, 0};
    row.right(button_size("?", st_manual), 6);
    const bool manual = button("?", st_manual, "manual");
    tooltip("Manuale d'uso (italiano / English)");
    if (manual) app.open_manual();
}

}  // namespace

void header(KovApp& app, double now) {
    Row row(kRowHeight);
    left_block(app, row);
    dial_block(app, row, now);
    right_block(app, row, now);
    row.finish();
}

void cat_pill(KovApp& app) {
    const header::Pill p = header::pill(link_of(app), app.cat_config);
    ButtonStyle st = bar_style(at_pct(p.outline, 70), 10, 13, theme::TEXT);
    if (button(p.text, st, "cat_pill")) {
        app.settings_open = true;
        app.settings_tab = 2;
    }
    tooltip("Controllo della radio (CAT): Hamlib, Ham Radio Deluxe, DX Lab, FLRig, OmniRig. Clic per impostarlo");
}

std::uint32_t logo_texture(KovApp& app) {
    if (!app.logo_tex) {
        const art::Image logo = art::render_logo(128);
        app.logo_tex = context().textures.load("logo", logo.rgba, static_cast<int>(logo.width),
                                               static_cast<int>(logo.height));
    }
    return *app.logo_tex;
}

}  // namespace ui
