// The left list card: two tabs, the band activity (with "Solo CQ" and
// "Nascondi B4") or the QSO log, each with its own toolbar at the right.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>
#include <variant>

#include "core/app.h"
#include "engine/util.h"
#include "platform/text.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/decode_rows.h"
#include "ui/fit.h"
#include "ui/list_cards.h"
#include "ui/widgets.h"

namespace activity {

bool keep(const ActRow& row, const Filter& f, const rows::AskWorked& ask) {
    const DecodeRow* d = std::get_if<DecodeRow>(&row.v);
    if (!d) return true;
    if (f.solo_cq && !rows::is_cq(d->decode().text)) return false;
    if (!f.hide_b4) return true;
    const std::optional<std::string>& to = d->message().addressee;
    if (to && !f.my_call.empty() && *to == f.my_call) return true;
    const std::optional<std::string>& from = d->message().sender;
    if (!from) return true;
    return ask(*from) != cloudlog::Worked::ThisBand;
}

std::vector<rows::Item> filter(std::span<const ActRow> all, const Filter& f, const rows::AskWorked& ask) {
    std::vector<rows::Item> out;
    out.reserve(all.size());
    for (const ActRow& r : all) {
        if (!keep(r, f, ask)) continue;
        if (const DecodeRow* d = std::get_if<DecodeRow>(&r.v))
            out.push_back({d, nullptr});
        else
            out.push_back({nullptr, &std::get<ActRow::Separator>(r.v).text});
    }
    return out;
}

std::optional<std::string_view> hint(std::span<const rows::Item> shown, RxSource source, bool decoder_found) {
    if (std::ranges::any_of(shown, [](const rows::Item& i) { return i.row != nullptr; })) return std::nullopt;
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

// The checkbox of a toolbar with its hover text.
Tool tool_check(const char* label, bool& value, std::string tip) {
    return {checkbox_width(label), ImGui::GetFrameHeight(), [label, &value, tip = std::move(tip)] {
                check_box(label, value);
                note_item(label);
                note_item_text(label);
                tooltip(tip);
            }};
}

Tool tool_button(std::string label, const char* id, std::function<void()> act, bool enabled = true) {
    const float w = list_button_width(label);
    return {w, 26, [label = std::move(label), id, act = std::move(act), enabled] {
                if (list_button(label, id, enabled)) act();
            }};
}

std::vector<Tool> activity_tools(KovApp& app) {
    return {
        tool_check("Solo CQ", app.solo_cq, fmt::format("{} decodifiche nell'ultimo periodo", app.last_period_decodes)),
        tool_check("Nascondi B4", app.b4_hide, "Nasconde le stazioni già collegate su questa banda"),
        tool_button("Pulisci", "act_clear", [&app] { app.clear_activity(); }),
    };
}

std::vector<Tool> log_tools(KovApp& app) {
    std::vector<Tool> tools;
    if (app.cloudlog.enabled) {
        // Only what a click would send: an entry queued or at the server is not counted again.
        const std::size_t n = uploads::sendable(app.log, app.upload_queue);
        tools.push_back(tool_button(logtable::send_label(n), "log_cloud", [&app] { app.cloudlog_send_pending(); }, n > 0));
    }
    tools.push_back(tool_button("Aggiungi QSO", "log_add", [&app] { app.open_log_dialog(); }));
    tools.push_back(tool_button("Esporta ADIF", "log_export", [&app] { app.export_adif(); }));
    return tools;
}

// The two tabs from the left edge of the heading; returns their width.
float tabs(KovApp& app) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    float x = at.x;
    auto tab = [&](std::string_view label, std::string_view id, LeftTab which) {
        const ButtonStyle st = tab_style(app.left_tab == which);
        const ImVec2 size = button_size(label, st);
        ImGui::SetCursorScreenPos(ImVec2(x, at.y + (kHeadingHeight - size.y) / 2));
        if (button(label, st, id)) app.left_tab = which;
        x += size.x + kToolGap;
    };
    tab("Attività della banda", "tab_activity", LeftTab::Activity);
    tab(activity::log_tab_label(app.log.size()), "tab_log", LeftTab::Log);
    return x - at.x;
}

}  // namespace

void activity_card(KovApp& app, double now) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // The toolbar of the tab shown, after the tabs; on a narrow card it
    // wraps below them.
    const float tabs_w = tabs(app);
    ImGui::SetCursorScreenPos(top);
    const std::vector<Tool> tools = app.left_tab == LeftTab::Activity ? activity_tools(app) : log_tools(app);
    const float used = toolbar(tools, width, tabs_w, kHeadingHeight, kToolGap, 4);
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + used + 4));
    notice_lines(app);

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
    // 130 px below the card's top over a one-line heading, as far below a wrapped one.
    const rows::Hint over{h.value_or(""), top.x + width / 2, top.y + used - kHeadingHeight + 130};
    decode_rows(app, "activity", shown, true, h ? &over : nullptr);
}

}  // namespace ui
