// The status bar: receive source, gain and level meter, transmit level, version, PSK Reporter, log summary.
#include "ui/status_bar.h"

#include <fmt/core.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "core/format.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fit.h"
#include "ui/widgets.h"

namespace statusbar {

Source source(RxSource src, const std::optional<std::string>& device, bool decoder_found, double decode_secs) {
    switch (src) {
    case RxSource::Sim: return {"Banda simulata · decodifiche FINTE di prova", theme::VIOLET};
    case RxSource::SoundCard: {
        if (!device) return {"Scheda audio", theme::GREEN};
        std::string state = !decoder_found    ? std::string("decodifica non disponibile")
                            : decode_secs > 0 ? fmt::format("decodifica {:.1f} s", decode_secs)
                                              : std::string("decodifica reale");
        return {fmt::format("RX: {}  ·  {}", app::short_text(*device, 20), state), theme::GREEN};
    }
    case RxSource::NoInput: break;
    }
    return {"Nessuna scheda audio RX: sceglila sopra il waterfall", theme::RED};
}

Meter meter(float level_db) {
    // NaN compares false everywhere and would pass a clamp unchanged; an
    // infinite level is no reading either.
    const float w = std::isfinite(level_db) ? std::clamp((level_db + 60.0f) / 60.0f, 0.0f, 1.0f) : 0.0f;
    const Rgba c = w > 0.9f ? theme::RED : w > 0.75f ? theme::AMBER : theme::GREEN;
    return {w, c};
}

// fmt writes the shortest correctly rounded decimal, so an exact half goes to
// the even neighbour as the readout wants.
std::string db_text(float db) { return fmt::format("{:.0f} dB", db); }

std::string gain_tip(float gain_db) {
    return fmt::format("Guadagno RX: {:+.1f} dB  (porta il livello verso -30 dB, mai nel rosso)", gain_db);
}

std::string tx_tip(float level_db) { return fmt::format("Livello audio verso la radio: {:.1f} dB", level_db); }

Reporter reporter(const pskreporter::Status& s) {
    const std::string tip = fmt::format("{} in attesa del prossimo invio", s.pending);
    if (s.error) return {"PSK Reporter: errore", theme::RED, tip};
    return {fmt::format("PSK Reporter: {} spot", s.sent), theme::GREEN, tip};
}

std::string log_summary(const std::vector<LogEntry>& log) {
    const std::string last =
        log.empty() ? std::string("nessun QSO") : fmt::format("ultimo: {} ({})", log.back().call, log.back().band);
    return fmt::format("QSO registrati: {}  ·  {}", log.size(), last);
}

float slider_value(float v, float lo, float hi) {
    if (std::isnan(v)) return lo;
    return std::clamp(std::round(v * 2.0f) / 2.0f, lo, hi);
}

}  // namespace statusbar

namespace ui {
namespace {

constexpr float kRowHeight = 22;  // the 30 px bar less its 4 px margins
constexpr float kPx = 12;
constexpr float kSliderW = 90;

void label(Row& row, std::string_view s, Rgba colour, float gap = 0, fonts::Family family = fonts::Family::Sans) {
    row.left(text_size(s, kPx, false, family), gap);
    text(s, kPx, colour, false, family);
}

// A 0.5 dB slider bound to `value`, showing no text; the value is kept on
// the grid and in range whatever the drag left in it.
void db_slider(Row& row, const char* id, float& value, float lo, float hi, const std::string& tip) {
    row.left(ImVec2(kSliderW, ImGui::GetFrameHeight()));
    ImGui::SetNextItemWidth(kSliderW);
    float v = value;
    if (ImGui::SliderFloat(id, &v, lo, hi, "", ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat))
        value = statusbar::slider_value(v, lo, hi);
    note_item(id);
    tooltip(tip);
}

}  // namespace

void status_bar(KovApp& app) {
    Row row(kRowHeight);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    std::optional<std::string> device;
    if (app.audio_in) device = app.audio_in->name;
    const statusbar::Source src = statusbar::source(app.audio_source, device, app.jt9.has_value(), app.decode_secs);
    const ImVec2 dot = row.left(ImVec2(10, 10));
    ImGui::Dummy(ImVec2(10, 10));
    dl->AddCircleFilled(ImVec2(dot.x + 5, dot.y + 5), 4, col(src.dot), 16);
    label(row, src.text, theme::MUTED);

    label(row, "Guadagno RX", theme::MUTED, 14);
    db_slider(row, "##rx_gain", app.rx_gain_db, -30, 30, statusbar::gain_tip(app.rx_gain_db));

    const float level = app.waterfall.level_db;
    const statusbar::Meter m = statusbar::meter(level);
    const ImVec2 mp = row.left(ImVec2(110, 8));
    ImGui::Dummy(ImVec2(110, 8));
    dl->AddRectFilled(mp, ImVec2(mp.x + 110, mp.y + 8), col(DEEP), 4);
    if (m.fraction > 0) dl->AddRectFilled(mp, ImVec2(mp.x + 110 * m.fraction, mp.y + 8), col(m.colour), 4);
    label(row, statusbar::db_text(level), theme::MUTED, 0, fonts::Family::Mono);

    label(row, "Livello TX", theme::MUTED, 12);
    db_slider(row, "##tx_level", app.tx_level_db, -40, 0, statusbar::tx_tip(app.tx_level_db));
    label(row, statusbar::db_text(app.tx_level_db), theme::MUTED, 0, fonts::Family::Mono);

    // From the right edge inwards, in what the left part leaves: on a narrow
    // bar the version goes first, then the log summary and the PSK Reporter
    // state are cut with "…" (the whole text in their tooltips).
    static constexpr std::string_view kVersion = "KOV-QUP 0.1";
    std::optional<statusbar::Reporter> psk;
    if (app.reporter) psk = statusbar::reporter(app.psk_status);
    const std::string summary = statusbar::log_summary(app.log);
    const float room = row.room() - 16;
    const float version_w = text_size(kVersion, kPx).x + 16, psk_w = psk ? text_size(psk->text, kPx).x + 16 : 0;
    const bool version = version_w + psk_w + text_size(summary, kPx).x <= room;
    const float rest = room - (version ? version_w : 0);
    const std::string shown_summary = fitted(summary, rest - psk_w, kPx);
    const float summary_w = shown_summary.empty() ? 0 : text_size(shown_summary, kPx).x + 16;
    const std::string shown_psk = psk ? fitted(psk->text, rest - summary_w, kPx) : "";
    float gap = 0;
    if (version) {
        row.right(text_size(kVersion, kPx));
        text(kVersion, kPx, theme::MUTED);
        gap = 16;
    }
    if (psk && !shown_psk.empty()) {
        row.right(text_size(shown_psk, kPx), gap);
        text(shown_psk, kPx, psk->colour);
        tooltip(shown_psk == psk->text ? psk->tip : psk->text + "\n" + psk->tip);
        gap = 16;
    }
    if (!shown_summary.empty()) {
        row.right(text_size(shown_summary, kPx), gap);
        text(shown_summary, kPx, theme::MUTED);
        if (shown_summary != summary) tooltip(summary);
    }
    row.finish();
}

}  // namespace ui
