// Working mode inside the transmit card: normal operation with the double
// reply and its waiting line, Fox with its streams and queue, Hound.
#include "ui/fh_controls.h"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/app.h"
#include "platform/text.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/decode_rows.h"
#include "ui/partner_card.h"
#include "ui/widgets.h"

namespace ui {

// Callers come first, then the queue, each in its list's own order. The two lists are not
// compared, so a call present in both appears twice. With caller A, and queue entries B (Done) and
// C, the result is "In coda: A, C".
std::string waiting_line(const std::vector<Caller>& callers, const std::vector<Hound>& hounds) {
    std::string calls;
    auto add = [&](const std::string& c) {
        if (!calls.empty()) calls += ", ";
        calls += c;
    };
    for (const Caller& c : callers) add(c.call);
    for (const Hound& h : hounds)
        if (h.state != Done) add(h.call);
    return calls.empty() ? std::string{} : "In coda: " + calls;
}

std::string fox_help(float tx_freq) {
    // Casting a NaN or out-of-range float straight to an integer is undefined in C++, hence the
    // saturating cast; 1500.7 shows as 1500.
    return fmt::format("TX da {} Hz, un segnale ogni 60 Hz. Abilita TX: la Fox risponde da sola alla coda.",
                       text::sat_cast<std::int64_t>(tx_freq));
}

// Takes the raw byte, so a value that matches no case, Done included, still gets a colour through
// the default.
Rgba hound_state_colour(std::uint8_t state) {
    switch (state) {
        case Waiting: return theme::AMBER;
        case ReportSent: return theme::ACCENT;
        case RReceived: return theme::GREEN;
        default: return theme::MUTED;
    }
}

namespace {

constexpr const char* kDoubleTip =
    "Quando chiami CQ e ti rispondono più stazioni, rispondi a due insieme (due segnali a 60 Hz di distanza). "
    "Chiudendo un QSO mandi \"A RR73; B <TU> -08\": chiudi A e rispondi a B nello stesso messaggio. Vale anche se ti "
    "chiamano mentre lavori un'altra stazione.";

void mode_line(KovApp& app) {
    // All three items compare against this snapshot, and the mode is set once after the loop, so a
    // click cannot change the selection halfway through the row. Clicking the current mode never
    // reaches set_fh_mode.
    const FhMode before = app.fh_mode;
    FhMode chosen = before;
    for (FhMode m : {FhMode::Off, FhMode::Fox, FhMode::Hound}) {
        if (m != FhMode::Off) ImGui::SameLine();
        if (choice_item(fh_mode_label(m), before == m)) chosen = m;
    }
    if (chosen != before) app.set_fh_mode(chosen);
}

// The queue as a grid: call, SNR, state, locator; 10 px between columns, 2 between rows.
void queue_grid(const std::vector<Hound>& hounds) {
    using fonts::Family;
    const Family mono = Family::Mono;
    std::array<float, 4> col_w{};
    std::vector<std::array<std::string, 4>> cells;
    cells.reserve(hounds.size());
    float row_h = 0;
    // First pass: formats and measures every cell, since no column's x is known until the widest
    // text before it is. The sizes and fonts here must match those of the drawing pass, or columns
    // would overlap or drift apart.
    for (const Hound& h : hounds) {
        auto& r = cells.emplace_back(std::array<std::string, 4>{h.call, rows::snr_text(h.snr),
                                                                std::string(hound_state_label(h.state)), h.grid});
        col_w[0] = std::max(col_w[0], text_size(r[0], 14, false, mono).x);
        col_w[1] = std::max(col_w[1], text_size(r[1], 14, false, mono).x);
        col_w[2] = std::max(col_w[2], text_size(r[2], 12).x);
        col_w[3] = std::max(col_w[3], text_size(r[3], 14, false, mono).x);
        // Measured on a fixed sample, so the row height does not depend on what the cells contain.
        row_h = std::max(row_h, text_size("Ag", 14, false, mono).y);
    }
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float y = p.y;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        float x = p.x;
        const auto& r = cells[i];
        text_at(dl, ImVec2(x, y), r[0], 14, col(theme::TEXT), false, mono);
        x += col_w[0] + 10;
        text_at(dl, ImVec2(x, y), r[1], 14, col(theme::MUTED), false, mono);
        x += col_w[1] + 10;
        // The state label is smaller than the other cells, so it is centred on the row's middle
        // instead of sharing their top edge. cells and hounds run in the same order, so index i
        // means the same entry in both.
        text_anchored(dl, ImVec2(x, y + row_h / 2), 0, 0.5f, r[2], 12, col(hound_state_colour(hounds[i].state)));
        x += col_w[2] + 10;
        text_at(dl, ImVec2(x, y), r[3], 14, col(theme::MUTED), false, mono);
        y += row_h + 2;
    }
    // The 30 is the three 10 px gaps between four columns.
    const float w = col_w[0] + col_w[1] + col_w[2] + col_w[3] + 30;
    // Painting on the draw list does not move ImGui's cursor, so this item reserves the grid's
    // space for what follows. The gap after the last row is taken off: three rows of 17 px advance
    // y by 57 and reserve 55.
    ImGui::Dummy(ImVec2(std::min(w, card_inner_width()), std::max(0.0f, y - p.y - 2)));
}

void fox(KovApp& app) {
    {
        const float h = ImGui::GetFrameHeight();
        Row line(h, card_inner_width());
        line.left(text_size("Segnali insieme", 12.5f));
        text("Segnali insieme", 12.5f, theme::MUTED);
        const float slider_w = std::max(60.0f, line.room() - ImGui::GetStyle().ItemSpacing.x);
        line.left(ImVec2(slider_w, h));
        ImGui::SetNextItemWidth(slider_w);
        // Clamped before narrowing to int, so the slider starts within 1 to 5 whatever is stored;
        // the stored count is rewritten only when the slider changes.
        int n = static_cast<int>(std::clamp<std::size_t>(app.fox_streams, 1, 5));
        if (ImGui::SliderInt("##fox_streams", &n, 1, 5, "%d", ImGuiSliderFlags_AlwaysClamp))
            app.fox_streams = static_cast<std::size_t>(std::clamp(n, 1, 5));
        note_item("Segnali insieme");
    }
    text(ui::fox_help(app.tx_freq()), 11, theme::MUTED);
    if (app.hounds.empty()) {
        text("Coda vuota: chi ti chiama compare qui.", 12, theme::MUTED);
        return;
    }
    queue_grid(app.hounds);
    // Comes after the grid, which has finished reading app.hounds by the time the queue is
    // cleared.
    if (button("Svuota coda", side::plain_style())) app.clear_queue();
}

}  // namespace

void fh_controls(KovApp& app, double now) {
    (void)now;
    // Runs before the switch, so the controls below follow whatever mode a click leaves in
    // app.fh_mode, within the same frame.
    mode_line(app);
    switch (app.fh_mode) {
        case FhMode::Off: {
            check_box("Risposta doppia (come MSHV)", app.double_reply);
            note_item("Risposta doppia (come MSHV)");
            tooltip(kDoubleTip);
            if (app.double_reply)
                if (const std::string line = ui::waiting_line(app.callers, app.hounds); !line.empty())
                    text(line, 12, theme::AMBER);
            break;
        }
        case FhMode::Fox: fox(app); break;
        case FhMode::Hound:
            text("Doppio clic sul CQ della Fox per chiamarla. La tua TX resta sopra 1000 Hz; quando la Fox manda RR73 "
                 "il QSO si registra e la TX si ferma.",
                 11, theme::MUTED);
            break;
    }
}

}  // namespace ui
