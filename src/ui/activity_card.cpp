// The left list card: two tabs, the band activity (with "Solo CQ" and
// "Nascondi B4") or the QSO log, each with its own toolbar at the right.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <variant>

#include "core/app.h"
#include "engine/util.h"
#include "platform/text.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/decode_rows.h"
#include "ui/list_cards.h"
#include "ui/widgets.h"

namespace activity {

bool keep(const ActRow& row, const Filter& f, const rows::AskWorked& ask) {
    const Decode* d = std::get_if<Decode>(&row.v);
    if (!d) return true;
    if (f.solo_cq && !rows::is_cq(d->text)) return false;
    if (!f.hide_b4) return true;
    const std::optional<std::string> to = util::addressee(d->text);
    if (to && !f.my_call.empty() && *to == f.my_call) return true;
    const std::optional<std::string> from = util::sender(d->text);
    if (!from) return true;
    return ask(*from) != cloudlog::Worked::ThisBand;
}

std::vector<rows::Item> filter(std::span<const ActRow> all, const Filter& f, const rows::AskWorked& ask) {
    std::vector<rows::Item> out;
    out.reserve(all.size());
    for (const ActRow& r : all) {
        if (!keep(r, f, ask)) continue;
        if (const Decode* d = std::get_if<Decode>(&r.v))
            out.push_back({d, nullptr});
        else
            out.push_back({nullptr, &std::get<ActRow::Separator>(r.v).text});
    }
    return out;
}

std::optional<std::string_view> hint(std::span<const rows::Item> shown, RxSource source, bool decoder_found) {
    if (std::ranges::any_of(shown, [](const rows::Item& i) { return i.decode != nullptr; })) return std::nullopt;
    if (source == RxSource::NoInput) return "Nessuna scheda audio RX: sceglila sopra il waterfall.";
    if (!decoder_found) return "Decodificatore non trovato: Impostazioni > Audio.";
    return "In ascolto…\nle stazioni compaiono alla fine di ogni periodo.";
}

std::string log_tab_label(std::size_t entries) { return fmt::format("Registro QSO  ({})", entries); }

}  // namespace activity

namespace ui {
namespace {

ButtonStyle tab_style(bool selected) {
    ButtonStyle st;
    st.px = 14;
    st.bold = true;
    st.text = selected ? WHITE : theme::MUTED;
    if (selected) {
        st.fill = theme::CARD2;
        st.stroke = theme::BORDER;
    }
    st.radius = 8;
    st.min_size = ImVec2(0, kHeadingHeight);
    st.pad = Margins{8, 8, 4, 4};
    return st;
}

bool tab(Row& row, std::string_view label, std::string_view id, bool selected) {
    const ButtonStyle st = tab_style(selected);
    row.left(button_size(label, st));
    return button(label, st, id);
}

// The checkbox of a toolbar, placed from the right, with its hover text.
void tool_check(Row& row, const char* label, bool& value, std::string_view tip) {
    row.right(ImVec2(checkbox_width(label), ImGui::GetFrameHeight()));
    check_box(label, value);
    note_item(label);
    tooltip(tip);
}

void activity_tools(KovApp& app, Row& row) {
    row.right(ImVec2(list_button_width("Pulisci"), 26));
    if (list_button("Pulisci", "act_clear")) app.act_rows.clear();
    tool_check(row, "Nascondi B4", app.b4_hide, "Nasconde le stazioni già collegate su questa banda");
    tool_check(row, "Solo CQ", app.solo_cq,
               fmt::format("{} decodifiche nell'ultimo periodo", app.last_period_decodes));
}

void log_tools(KovApp& app, Row& row) {
    row.right(ImVec2(list_button_width("Esporta ADIF"), 26));
    if (list_button("Esporta ADIF", "log_export")) app.export_adif();
    row.right(ImVec2(list_button_width("Aggiungi QSO"), 26));
    if (list_button("Aggiungi QSO", "log_add")) app.open_log_dialog();
    if (!app.cloudlog.enabled) return;
    // Only what a click would send: an entry queued or at the server is not counted again.
    const std::size_t n = uploads::sendable(app.log, app.upload_queue);
    const std::string label = logtable::send_label(n);
    row.right(ImVec2(list_button_width(label), 26));
    if (list_button(label, "log_cloud", n > 0)) app.cloudlog_send_pending();
}

}  // namespace

void activity_card(KovApp& app, double now) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
        Row row(kHeadingHeight, width);
        if (tab(row, "Attività della banda", "tab_activity", app.left_tab == LeftTab::Activity))
            app.left_tab = LeftTab::Activity;
        if (tab(row, activity::log_tab_label(app.log.size()), "tab_log", app.left_tab == LeftTab::Log))
            app.left_tab = LeftTab::Log;
        if (app.left_tab == LeftTab::Activity)
            activity_tools(app, row);
        else
            log_tools(app, row);
        row.finish();
        ImGui::PopStyleVar();
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + kHeadingHeight + 4));

    if (app.left_tab == LeftTab::Log) {
        log_table(app, now);
        return;
    }
    const activity::Filter f{app.solo_cq, app.b4_hide, text::upper(text::trim(app.my_call))};
    const std::vector<rows::Item> shown =
        activity::filter(app.act_rows, f, [&app, asked = rows::WorkedCache{}](std::string_view c) mutable {
            // The same station fills many rows: asked once per sender and draw.
            auto [it, fresh] = asked.try_emplace(std::string(c));
            if (fresh) it->second = app.worked_status(c);
            return it->second;
        });
    const std::optional<std::string_view> h = activity::hint(shown, app.audio_source, app.jt9.has_value());
    const rows::Hint over{h.value_or(""), top.x + width / 2, top.y + 130};
    decode_rows(app, "activity", shown, true, h ? &over : nullptr);
}

}  // namespace ui
