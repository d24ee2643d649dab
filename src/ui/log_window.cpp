// The "Registra QSO" window: the oldest entry waiting for confirmation, its
// fields edited in place, then stored ("Registra") or dropped ("Annulla",
// the close button). An entry the log refuses stays with everything typed.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>

#include "core/app.h"
#include "core/format.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/list_cards.h"
#include "ui/widgets.h"

namespace logwindow {

std::string band_line(const LogEntry& e) {
    return fmt::format("{}  ·  {}  ·  {} MHz", e.band, e.mode, app::fmt_mhz(e.freq_mhz));
}

std::string time_line(const LogEntry& e) {
    return fmt::format("{}  dalle {} alle {} UTC", app::fmt_time(e.time_on, "%d/%m/%Y"),
                       app::fmt_time(e.time_on, "%H:%M:%S"), app::fmt_time(e.time_off, "%H:%M:%S"));
}

}  // namespace logwindow

namespace ui {
namespace {

struct FieldRow {
    const char* label;
    const char* id;
    std::string LogEntry::* field;
    float px;
    bool mono;
    float width;
};

constexpr std::array<FieldRow, 7> kFields{{
    {"Nominativo", "log_call", &LogEntry::call, 18, true, 200},
    {"Locatore", "log_grid", &LogEntry::grid, 15, true, 100},
    {"Rapporto inviato", "log_rst_sent", &LogEntry::rst_sent, 15, true, 80},
    {"Rapporto ricevuto", "log_rst_rcvd", &LogEntry::rst_rcvd, 15, true, 80},
    {"Potenza (W)", "log_power", &LogEntry::tx_pwr, 14, false, 80},
    {"Nome", "log_name", &LogEntry::name, 14, false, 260},
    {"Commento", "log_comment", &LogEntry::comment, 14, false, 260},
}};

enum class Answer { None, Save, Discard };

// The two-column grid: labels in MUTED, 12 px before the fields, 8 px between rows.
void fields(LogEntry& e) {
    float label_w = 0;
    for (const FieldRow& r : kFields) label_w = std::max(label_w, text_size(r.label, 14).x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float y = origin.y;
    for (const FieldRow& r : kFields) {
        const float h = r.px + 2 * ImGui::GetStyle().FramePadding.y;
        const float lh = text_size(r.label, 14).y;
        ImGui::SetCursorScreenPos(ImVec2(origin.x, y + (h - lh) / 2));
        text(r.label, 14, theme::MUTED);
        ImGui::SetCursorScreenPos(ImVec2(origin.x + label_w + 12, y));
        // Kept as typed: the log upper-cases the call and locator when it stores them.
        FieldOptions o;
        o.width = r.width;
        o.px = r.px;
        o.mono = r.mono;
        text_field(r.id, e.*r.field, o);
        y += h + 8;
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, y - 8));
    ImGui::Dummy(ImVec2(0, 0));
}

Answer contents(KovApp& app, LogEntry& e) {
    ImGui::Dummy(ImVec2(430, 0));
    text(logwindow::band_line(e), 12.5f, theme::MUTED);
    text(logwindow::time_line(e), 12.5f, theme::MUTED);
    gap(8);
    fields(e);
    gap(8);
    check_box("Chiedi sempre conferma prima di registrare", app.prompt_log);
    note_item("Chiedi sempre conferma prima di registrare");
    gap(8);

    ButtonStyle save = action_style(hex(0x165a46), WHITE);
    save.stroke = hex(0x1f7e62);
    save.min_size = ImVec2(150, 36);
    ButtonStyle cancel = action_style(theme::CARD2, theme::TEXT);
    cancel.stroke = hex(0x243257);
    cancel.min_size = ImVec2(110, 36);
    Answer a = Answer::None;
    if (button("Registra", save, "log_save")) a = Answer::Save;
    ImGui::SameLine();
    if (button("Annulla", cancel, "log_cancel")) a = Answer::Discard;
    return a;
}

}  // namespace

void log_window(KovApp& app, double now) {
    (void)now;
    if (app.log_drafts.empty()) return;
    LogEntry& e = app.log_drafts.front();
    bool open = true;
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(d.x / 2, d.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(theme::CARD));
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(col_pct(theme::GREEN, 60)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    const bool shown = ImGui::Begin("Registra QSO", &open,
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    Answer a = Answer::None;
    if (shown) a = contents(app, e);
    ImGui::End();
    // Acted on after the window, so nothing above drew an entry that is gone.
    if (a == Answer::Save)
        app.confirm_draft(app.log_drafts.front());  // refused: it stays, as typed, with the red toast
    else if (a == Answer::Discard || !open)
        app.drop_draft();
}

}  // namespace ui
