#include "ui/decode_rows.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/app.h"
#include "engine/util.h"
#include "platform/text.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/widgets.h"

namespace rows {

using cloudlog::Worked;

WorkedCache worked_cache(std::span<const Item> items, const AskWorked& ask) {
    WorkedCache cache;
    for (const Item& it : items) {
        if (!it.decode) continue;
        std::optional<std::string> from = util::sender(it.decode->text);
        if (!from || cache.contains(*from)) continue;
        cache.emplace(*from, ask(*from));
    }
    return cache;
}

bool is_cq(std::string_view text) { return text.size() >= 3 && text.starts_with("CQ "); }

namespace {

std::optional<Worked> cached(const Prepared& p, const std::optional<std::string>& from) {
    if (!from) return std::nullopt;
    auto it = p.worked.find(*from);
    return it == p.worked.end() ? std::nullopt : it->second;
}

Rgba opaque(udp::Rgb c) { return Rgba{c.r, c.g, c.b, 255}; }

}  // namespace

Style style(const Decode& d, const Prepared& p) {
    if (d.is_tx) return {Kind::Own, Tint{theme::AMBER, 10}, theme::AMBER, ui::hex(0xffde96)};
    const std::optional<std::string> to = util::addressee(d.text);
    if (to && !p.my_call.empty() && *to == p.my_call)
        return {Kind::ToMe, Tint{theme::RED, 22}, theme::RED, ui::hex(0xffc4ce)};
    const std::optional<std::string> from = util::sender(d.text);
    if (!p.dx_call.empty() && ((from && *from == p.dx_call) || d.text.starts_with(p.dx_call + " ")))
        return {Kind::Partner, Tint{theme::AMBER, 12}, theme::AMBER, ui::hex(0xffe2a0)};
    if (from && p.highlight) {
        if (auto it = p.highlight->find(*from); it != p.highlight->end()) {
            const auto& [bg, fg] = it->second;
            Style s{Kind::Highlighted, std::nullopt, std::nullopt, fg ? opaque(*fg) : theme::TEXT};
            if (bg) {
                s.background = Tint{opaque(*bg), 55};
                s.stripe = opaque(*bg);
            }
            return s;
        }
    }
    if (cached(p, from) == Worked::ThisBand) return {Kind::WorkedHere, std::nullopt, std::nullopt, ui::hex(0x6e7a96)};
    if (is_cq(d.text)) return {Kind::Cq, Tint{theme::GREEN, 7}, theme::GREEN, ui::hex(0xa0f5cd)};
    return {Kind::Plain, std::nullopt, std::nullopt, theme::TEXT};
}

std::string time_text(std::string_view t) {
    if (t.size() != 6) return std::string(t);
    return fmt::format("{}:{}:{}", t.substr(0, 2), t.substr(2, 2), t.substr(4, 2));
}

std::string report_text(std::int32_t snr) { return fmt::format("{:+}", snr); }

Rgba report_colour(std::int32_t snr) {
    if (snr >= -5) return theme::GREEN;
    if (snr >= -15) return theme::AMBER;
    return ui::hex(0xff8c78);
}

std::string dt_text(float dt) {
    if (std::fabs(dt) < 0.05f) return "0.0";
    return fmt::format("{:.1f}", dt);
}

std::string freq_text(float hz) { return fmt::format("{}", text::sat_cast<std::int32_t>(hz)); }

std::optional<std::string> country_text(const Decode& d, const Prepared& p) {
    if (!p.country || d.is_tx) return std::nullopt;
    const std::optional<std::string> from = util::sender(d.text);
    if (!from) return std::nullopt;
    std::string out = util::country_of(*from);
    std::optional<std::string> grid;
    if (is_cq(d.text)) {
        if (auto cq = util::cq_caller(d.text)) grid = cq->grid;
    } else {
        const std::vector<std::string_view> w = text::words(d.text);
        if (w.size() >= 3 && util::is_grid(w[2])) grid = std::string(w[2]);
    }
    if (grid) {
        if (auto db = util::distance_bearing(p.my_grid, *grid)) out += fmt::format("  ·  {:.0f} km", db->km);
    }
    return out;
}

std::optional<Badge> badge(std::optional<Worked> state) {
    if (!state) return std::nullopt;
    switch (*state) {
    case Worked::New: return Badge{"NUOVO", theme::GREEN};
    case Worked::OtherBand: return Badge{"B4 altra banda", theme::AMBER};
    case Worked::ThisBand: return Badge{"B4", theme::MUTED};
    }
    return std::nullopt;
}

std::optional<Badge> row_badge(const Decode& d, const Prepared& p) {
    if (!p.country || d.is_tx) return std::nullopt;
    return badge(cached(p, util::sender(d.text)));
}

std::optional<std::string> tooltip(const Decode& d, const Prepared& p) {
    if (d.is_tx) return std::nullopt;
    const std::optional<std::string> from = util::sender(d.text);
    std::string first = "Doppio clic per rispondere / chiamare questa stazione";
    if (auto state = cached(p, from)) {
        switch (*state) {
        case Worked::New: first = fmt::format("{}: mai collegata", *from); break;
        case Worked::OtherBand: first = fmt::format("{}: collegata su altre bande, mai su {}", *from, p.band); break;
        case Worked::ThisBand: first = fmt::format("{}: già collegata su {}", *from, p.band); break;
        }
    }
    return fmt::format("{}\nDoppio clic per chiamarla", first);
}

}  // namespace rows

namespace ui {
namespace {

constexpr float kColumnPx = 13;

ButtonStyle list_style(bool enabled) {
    ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = theme::BORDER;
    st.text = enabled ? theme::TEXT : theme::MUTED;
    st.radius = 8;
    // Compact: the log toolbar and both tabs share one row of a 600 px card.
    st.px = 12;
    st.min_size = ImVec2(0, 26);
    st.pad = Margins{7, 7, 3, 3};
    return st;
}

void header_line(bool country) {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(std::max(w, 1.0f), 20));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, ImVec2(a.x + w, a.y + 20), col(theme::CARD2), 6);
    const float mid = a.y + 10;
    const ImU32 muted = col(theme::MUTED);
    text_anchored(dl, ImVec2(a.x + rows::kUtcX, mid), 0, 0.5f, "UTC", 11.5f, muted);
    text_anchored(dl, ImVec2(a.x + rows::kDbEnd, mid), 1, 0.5f, "dB", 11.5f, muted);
    text_anchored(dl, ImVec2(a.x + rows::kDtEnd, mid), 1, 0.5f, "DT", 11.5f, muted);
    text_anchored(dl, ImVec2(a.x + rows::kHzEnd, mid), 1, 0.5f, "Hz", 11.5f, muted);
    text_anchored(dl, ImVec2(a.x + rows::kMsgX, mid), 0, 0.5f, "Messaggio", 11.5f, muted);
    if (country) text_anchored(dl, ImVec2(a.x + w - 10, mid), 1, 0.5f, "Paese  ·  distanza", 11.5f, muted);
}

void separator_row(ImDrawList* dl, ImVec2 a, ImVec2 b, const std::string& s) {
    const ImVec2 size = text_size(s, 11, false, fonts::Family::Mono);
    const float cx = (a.x + b.x) / 2, mid = std::floor((a.y + b.y) / 2) + 0.5f;
    const float left = cx - size.x / 2, right = cx + size.x / 2;
    const ImU32 line = col(theme::BORDER);
    if (left - 8 > a.x + 6) dl->AddLine(ImVec2(a.x + 6, mid), ImVec2(left - 8, mid), line, 1);
    if (right + 8 < b.x - 6) dl->AddLine(ImVec2(right + 8, mid), ImVec2(b.x - 6, mid), line, 1);
    text_anchored(dl, ImVec2(cx, (a.y + b.y) / 2), 0.5f, 0.5f, s, 11, col(theme::MUTED), false, fonts::Family::Mono);
}

void decode_row(ImDrawList* dl, ImVec2 a, ImVec2 b, const Decode& d, const rows::Prepared& p, bool hovered) {
    const rows::Style st = rows::style(d, p);
    const ImVec2 in_a(a.x, a.y + 1), in_b(b.x, b.y - 1);
    if (st.background) dl->AddRectFilled(in_a, in_b, col_pct(st.background->colour, st.background->percent), 4);
    if (hovered) dl->AddRectFilled(in_a, in_b, IM_COL32(255, 255, 255, 14), 4);
    if (st.stripe) dl->AddRectFilled(ImVec2(a.x, a.y + 3), ImVec2(a.x + 3, b.y - 3), col(*st.stripe), 2);

    const float mid = (a.y + b.y) / 2;
    auto column = [&](float x, float align, std::string_view s, Rgba c) {
        text_anchored(dl, ImVec2(a.x + x, mid), align, 0.5f, s, kColumnPx, col(c), false, fonts::Family::Mono);
    };
    column(rows::kUtcX, 0, rows::time_text(d.time), theme::MUTED);
    if (d.is_tx) {
        column(rows::kDtEnd, 1, "TX", theme::AMBER);
    } else {
        column(rows::kDbEnd, 1, rows::report_text(d.snr), rows::report_colour(d.snr));
        column(rows::kDtEnd, 1, rows::dt_text(d.dt), theme::MUTED);
    }
    column(rows::kHzEnd, 1, rows::freq_text(d.freq), theme::MUTED);
    column(rows::kMsgX, 0, d.text, st.text);

    const std::optional<std::string> country = rows::country_text(d, p);
    if (!country) return;
    const ImVec2 cs = text_size(*country, 12);
    const float country_left = b.x - 10 - cs.x;
    text_at(dl, ImVec2(country_left, mid - cs.y / 2), *country, 12, col(theme::MUTED));
    if (auto bd = rows::row_badge(d, p)) {
        const ImVec2 ts = text_size(bd->text, 10.5f);
        const ImVec2 box_b(country_left - 6, mid + (ts.y + 2) / 2);
        const ImVec2 box_a(box_b.x - ts.x - 10, box_b.y - ts.y - 2);
        dl->AddRectFilled(box_a, box_b, col_pct(bd->colour, 15), 6);
        dl->AddRect(box_a, box_b, col_pct(bd->colour, 60), 6, 0, 1);
        text_at(dl, ImVec2(box_a.x + 5, box_a.y + 1), bd->text, 10.5f, col(bd->colour));
    }
}

}  // namespace

bool list_button(std::string_view label, std::string_view id, bool enabled) {
    return button_if(label, list_style(enabled), enabled, id);
}

float list_button_width(std::string_view label) { return button_size(label, list_style(true)).x; }

float checkbox_width(std::string_view label) {
    const ImGuiStyle& st = ImGui::GetStyle();
    return ImGui::GetFrameHeight() + st.ItemInnerSpacing.x +
           ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
}

void decode_rows(KovApp& app, const char* id, std::span<const rows::Item> items, bool country,
                 const rows::Hint* hint) {
    rows::Prepared p;
    p.my_call = text::upper(text::trim(app.my_call));
    p.dx_call = app.dx_call;
    p.my_grid = app.my_grid;
    p.band = app.band_name();
    p.highlight = &app.highlight;
    p.country = country;
    const rows::AskWorked ask = [&app](std::string_view c) { return app.worked_status(c); };

    header_line(country);

    // Rows touch: no spacing between them, and none around them in the area.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild(id, ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    // Scrolled to the end in the last frame: the rows appended since come into view.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::optional<Decode> chosen;
    ImGuiListClipper clip;
    clip.Begin(static_cast<int>(std::min<std::size_t>(items.size(), INT_MAX)), rows::kRowHeight);
    while (clip.Step()) {
        // Only the rows on screen are asked about (once per sender): a full
        // list has thousands of rows and the screen some twenty.
        if (country && clip.DisplayEnd > clip.DisplayStart) {
            const auto shown = items.subspan(static_cast<std::size_t>(clip.DisplayStart),
                                             static_cast<std::size_t>(clip.DisplayEnd - clip.DisplayStart));
            for (auto& [call, state] : rows::worked_cache(shown, [&](std::string_view c) {
                     auto known = p.worked.find(std::string(c));
                     return known != p.worked.end() ? known->second : ask(c);
                 }))
                p.worked.insert_or_assign(call, state);
        }
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            const rows::Item& it = items[static_cast<std::size_t>(i)];
            const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
            ImGui::PushID(i);
            // Every row takes its clicks, separators too, so nothing under the list reacts to them.
            ImGui::InvisibleButton("##row", ImVec2(w, rows::kRowHeight));
            ImGui::PopID();
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            if (it.separator) {
                note_item(*it.separator);
                separator_row(dl, a, b, *it.separator);
                continue;
            }
            if (!it.decode) continue;
            note_item(it.decode->text);
            const bool hovered = ImGui::IsItemHovered();
            decode_row(dl, a, b, *it.decode, p, hovered);
            if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) chosen = *it.decode;
            if (hovered) {
                if (auto tip = rows::tooltip(*it.decode, p)) tooltip(*tip);
            }
        }
    }
    clip.End();
    if (at_end) ImGui::SetScrollHereY(1.0f);
    if (hint && !hint->text.empty()) {
        // Centred line by line on the point the card asked for, over the rows.
        std::string_view rest = hint->text;
        std::vector<std::string_view> lines;
        for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1))
            lines.push_back(rest.substr(0, nl));
        lines.push_back(rest);
        const float line_h = text_size("Ag", 13).y;
        float y = hint->y - line_h * static_cast<float>(lines.size()) / 2;
        for (std::string_view l : lines) {
            text_anchored(dl, ImVec2(hint->x, y), 0.5f, 0, l, 13, col(theme::MUTED));
            y += line_h;
        }
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    if (chosen) app.dbl_click = std::move(*chosen);
}

}  // namespace ui
