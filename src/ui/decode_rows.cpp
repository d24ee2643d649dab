/*
 * Draws a scrolling list of decoded messages with header, row colours, country and badge cells and
 * a centred hint, and reports a double-clicked row. decode_rows gathers what the rows need from
 * the app into a Prepared and hands it to list_area, which asks for the worked status of the rows
 * the clipper shows and stores the answers there. The functions in `rows` then choose styles,
 * texts and badges from a row and that Prepared, so the status has to be stored before its row is
 * drawn. The chosen row reaches the app after the list is finished.
 */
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
#include "ui/fit.h"
#include "ui/list_table.h"
#include "ui/widgets.h"

namespace rows {

using cloudlog::Worked;

// An empty answer is stored too, so a sender without a known status is still asked about only once
// per call. Separators and rows without a sender are passed over.
WorkedCache worked_cache(std::span<const Item> items, const AskWorked& ask) {
    WorkedCache cache;
    for (const Item& it : items) {
        if (!it.row) continue;
        const std::optional<std::string>& from = it.row->message().sender;
        if (!from || cache.contains(*from)) continue;
        cache.emplace(*from, ask(*from));
    }
    return cache;
}

// The space is part of the match: "CQ" alone or "CQDX" does not count.
bool is_cq(std::string_view text) { return text.size() >= 3 && text.starts_with("CQ "); }

namespace {

// Three cases give nullopt alike: no sender, a sender not asked about yet, and one whose stored
// answer is empty.
std::optional<Worked> cached(const Prepared& p, const std::optional<std::string>& from) {
    if (!from) return std::nullopt;
    auto it = p.worked.find(*from);
    return it == p.worked.end() ? std::nullopt : it->second;
}

Rgba opaque(udp::Rgb c) { return Rgba{c.r, c.g, c.b, 255}; }

}  // namespace

// The first match wins, so the order of the tests is the priority: a CQ from the partner is drawn
// as Partner, and a highlighted station keeps its highlight even when already worked on this band.
Style style(const DecodeRow& row, const Prepared& p) {
    const Decode& d = row.decode();
    if (d.is_tx) return {Kind::Own, Tint{theme::AMBER, 10}, theme::AMBER, ui::hex(0xffde96)};
    const std::optional<std::string>& to = row.message().addressee;
    // The test for an empty call keeps an unset own call from matching an addressee that is
    // present but empty.
    if (to && !p.my_call.empty() && *to == p.my_call)
        return {Kind::ToMe, Tint{theme::RED, 22}, theme::RED, ui::hex(0xffc4ce)};
    const std::optional<std::string>& from = row.message().sender;
    // The text test also catches messages whose sender was not recognised as the partner. The
    // added space makes it a whole word, so partner Q1AB does not match a text starting with
    // Q1ABC.
    if (!p.dx_call.empty() && ((from && *from == p.dx_call) || d.text.starts_with(p.dx_call + " ")))
        return {Kind::Partner, Tint{theme::AMBER, 12}, theme::AMBER, ui::hex(0xffe2a0)};
    if (from && p.highlight) {
        if (auto it = p.highlight->find(*from); it != p.highlight->end()) {
            const auto& [bg, fg] = it->second;
            // The two colours are optional separately: without a foreground the text keeps the
            // theme's colour, without a background the row gets neither tint nor stripe.
            Style s{Kind::Highlighted, std::nullopt, std::nullopt, fg ? opaque(*fg) : theme::TEXT};
            if (bg) {
                s.background = Tint{opaque(*bg), 55};
                s.stripe = opaque(*bg);
            }
            return s;
        }
    }
    // An empty status compares unequal to ThisBand, so unknown stations go on to the CQ and plain
    // cases.
    if (cached(p, from) == Worked::ThisBand) return {Kind::WorkedHere, std::nullopt, std::nullopt, ui::hex(0x6e7a96)};
    if (is_cq(d.text)) return {Kind::Cq, Tint{theme::GREEN, 7}, theme::GREEN, ui::hex(0xa0f5cd)};
    return {Kind::Plain, std::nullopt, std::nullopt, theme::TEXT};
}

std::string time_text(std::string_view t) {
    // "134515" becomes "13:45:15"; a text of any other length is shown as it is, which also keeps
    // the substr positions in range.
    if (t.size() != 6) return std::string(t);
    return fmt::format("{}:{}:{}", t.substr(0, 2), t.substr(2, 2), t.substr(4, 2));
}

// The sign is always written: 5 gives "+5", 0 gives "+0".
std::string snr_text(std::int32_t snr) { return fmt::format("{:+}", snr); }

Rgba snr_colour(std::int32_t snr) {
    // Both limits belong to the better colour: -5 is still green, -15 still amber, -16 takes the
    // last one.
    if (snr >= -5) return theme::GREEN;
    if (snr >= -15) return theme::AMBER;
    return ui::hex(0xff8c78);
}

std::string dt_text(float dt) {
    // Without this, -0.04 would be formatted as "-0.0".
    if (std::fabs(dt) < 0.05f) return "0.0";
    return fmt::format("{:.1f}", dt);
}

std::string freq_text(float hz) { return fmt::format("{}", text::sat_cast<std::int32_t>(hz)); }

std::optional<std::string> country_text(const DecodeRow& row, const Prepared& p) {
    const Decode& d = row.decode();
    const util::Message& m = row.message();
    if (!p.country || d.is_tx) return std::nullopt;
    if (!m.sender) return std::nullopt;
    std::string out = util::country_of(*m.sender);
    const std::string* grid = nullptr;
    // A CQ takes its grid from the parsed CQ part alone, other messages from their own grid field.
    // With no grid, or no result from distance_bearing, the country stands without a distance.
    if (is_cq(d.text)) {
        if (m.cq) grid = &m.cq->grid;
    } else if (!m.grid.empty()) {
        grid = &m.grid;
    }
    if (grid) {
        if (auto db = util::distance_bearing(p.my_grid, *grid)) out += fmt::format("  ·  {:.0f} km", db->km);
    }
    return out;
}

Columns columns(float width, float message_w) {
    // The full layout is kept while the message's start, its width and 10 px fit, an exact fit
    // included; below that the compact one applies, in which header_line and decode_row leave out
    // DT and Hz.
    if (width >= kMsgX + message_w + 10) return {};
    return {true, kCompactMsgX};
}

// Tries, in order, the whole text, the name without its distance, a cut name, the badge alone, and
// nothing. With room 130 and a badge of 30, the text gets 130 - 36 = 94: a 120 px text whose name
// takes 40 is reduced to the name.
CountryCell country_cell(const std::string& full, float badge_w, float room,
                         const std::function<float(std::string_view)>& width) {
    const bool has_badge = badge_w > 0;
    const float text_room = room - (has_badge ? badge_w + 6 : 0);
    if (width(full) <= text_room) return {full, has_badge};
    // A cut distance would read as another number: it goes whole, first.
    const std::size_t dot = full.find("  ·  ");
    const std::string name = full.substr(0, dot);
    // Without the separator the name is the full text, already found too wide above, so it goes
    // straight to the cut.
    if (dot != std::string::npos && width(name) <= text_room) return {name, has_badge};
    std::string cut = fit::cut(name, text_room, width);
    if (!cut.empty()) return {std::move(cut), has_badge};
    // With no text beside it the badge needs no 6 px gap, so it is compared with the whole room.
    if (has_badge && badge_w <= room) return {"", true};
    return {};
}

std::optional<Badge> badge(std::optional<Worked> state) {
    // No status and New are different answers: an unknown station gets no badge, one never worked
    // gets "NUOVO".
    if (!state) return std::nullopt;
    switch (*state) {
    case Worked::New: return Badge{"NUOVO", theme::GREEN};
    case Worked::OtherBand: return Badge{"B4 altra banda", theme::AMBER};
    case Worked::ThisBand: return Badge{"B4", theme::MUTED};
    }
    return std::nullopt;
}

std::optional<Badge> row_badge(const DecodeRow& row, const Prepared& p) {
    if (!p.country || row.decode().is_tx) return std::nullopt;
    return badge(cached(p, row.message().sender));
}

std::optional<std::string> tooltip(const DecodeRow& row, const Prepared& p) {
    if (row.decode().is_tx) return std::nullopt;
    const std::optional<std::string>& from = row.message().sender;
    std::string first = "Doppio clic per rispondere / chiamare questa stazione";
    // A status is found only for a sender that is set, so *from can be dereferenced in the cases
    // below. list_area fills the cache only in lists with countries; elsewhere the general line
    // stays.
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

// Shared by message_min, which measures the message column, and decode_row, which draws it; the
// two must use one size for the layout choice to hold.
constexpr float kColumnPx = 13;

ButtonStyle list_style(bool enabled) {
    ButtonStyle st;
    st.fill = theme::CARD2;
    st.stroke = theme::BORDER;
    // Only the text colour depends on `enabled`, so list_button_width can measure with the enabled
    // style for both states.
    st.text = enabled ? theme::TEXT : theme::MUTED;
    st.radius = 8;
    // Compact: the log toolbar and both tabs share one row of a 600 px card.
    st.px = 12;
    st.min_size = ImVec2(0, 26);
    st.pad = Margins{7, 7, 3, 3};
    return st;
}

// A standard message of 20 characters: what the message column keeps room for.
constexpr std::string_view kLongMessage = "Q1ABC/P Q2XYZ/P RR73";

float message_min() { return text_size(kLongMessage, kColumnPx, false, fonts::Family::Mono).x; }

void header_line(const ListTable& t, const rows::Columns& c, bool country) {
    ImDrawList* dl = t.header();
    const ImVec2 a = t.header_at();
    const float mid = a.y + 10;
    const ImU32 muted = col(theme::MUTED);
    text_anchored(dl, ImVec2(a.x + rows::kUtcX, mid), 0, 0.5f, "UTC", 11.5f, muted);
    text_anchored(dl, ImVec2(a.x + rows::kDbEnd, mid), 1, 0.5f, "dB", 11.5f, muted);
    if (!c.compact) {
        text_anchored(dl, ImVec2(a.x + rows::kDtEnd, mid), 1, 0.5f, "DT", 11.5f, muted);
        text_anchored(dl, ImVec2(a.x + rows::kHzEnd, mid), 1, 0.5f, "Hz", 11.5f, muted);
    }
    text_anchored(dl, ImVec2(a.x + c.msg_x, mid), 0, 0.5f, "Messaggio", 11.5f, muted);
    if (!country) return;
    // Right-aligned over the countries, in what "Messaggio" leaves of the strip.
    const float room = t.width() - 10 - (c.msg_x + text_size("Messaggio", 11.5f).x + 12);
    // The room is what remains after "Messaggio", a 12 px gap and the 10 px right margin: a 600 px
    // list with the message at 200 and a 60 px caption leaves 318. An empty result draws no
    // heading.
    const std::string heading = fitted("Paese  ·  distanza", room, 11.5f);
    if (!heading.empty()) text_anchored(dl, ImVec2(a.x + t.width() - 10, mid), 1, 0.5f, heading, 11.5f, muted);
}

void separator_row(ImDrawList* dl, ImVec2 a, ImVec2 b, const std::string& s) {
    const ImVec2 size = text_size(s, 11, false, fonts::Family::Mono);
    const float cx = (a.x + b.x) / 2, mid = std::floor((a.y + b.y) / 2) + 0.5f;
    const float left = cx - size.x / 2, right = cx + size.x / 2;
    const ImU32 line = col(theme::BORDER);
    // Each line stays 8 px from the text and 6 px from the row's edge. When a long text leaves no
    // such space the line is left out; otherwise its end would lie before its start.
    if (left - 8 > a.x + 6) dl->AddLine(ImVec2(a.x + 6, mid), ImVec2(left - 8, mid), line, 1);
    if (right + 8 < b.x - 6) dl->AddLine(ImVec2(right + 8, mid), ImVec2(b.x - 6, mid), line, 1);
    text_anchored(dl, ImVec2(cx, (a.y + b.y) / 2), 0.5f, 0.5f, s, 11, col(theme::MUTED), false, fonts::Family::Mono);
}

void decode_row(ImDrawList* dl, ImVec2 a, ImVec2 b, const DecodeRow& row, const rows::Prepared& p,
                const rows::Columns& c, bool hovered) {
    const Decode& d = row.decode();
    const rows::Style st = rows::style(row, p);
    const ImVec2 in_a(a.x, a.y + 1), in_b(b.x, b.y - 1);
    // A draw list stacks in call order: the tint first, the translucent hover layer over it, then
    // the stripe and the texts.
    if (st.background) dl->AddRectFilled(in_a, in_b, col_pct(st.background->colour, st.background->percent), 4);
    if (hovered) dl->AddRectFilled(in_a, in_b, IM_COL32(255, 255, 255, 14), 4);
    if (st.stripe) dl->AddRectFilled(ImVec2(a.x, a.y + 3), ImVec2(a.x + 3, b.y - 3), col(*st.stripe), 2);

    const float mid = (a.y + b.y) / 2;
    auto column = [&](float x, float align, std::string_view s, Rgba c) {
        text_anchored(dl, ImVec2(a.x + x, mid), align, 0.5f, s, kColumnPx, col(c), false, fonts::Family::Mono);
    };
    column(rows::kUtcX, 0, rows::time_text(d.time), theme::MUTED);
    if (d.is_tx) {
        // "TX" stands in for both dB and DT and ends where DT would; the compact layout has no DT
        // column, so it ends at dB.
        column(c.compact ? rows::kDbEnd : rows::kDtEnd, 1, "TX", theme::AMBER);
    } else {
        column(rows::kDbEnd, 1, rows::snr_text(d.snr), rows::snr_colour(d.snr));
        if (!c.compact) column(rows::kDtEnd, 1, rows::dt_text(d.dt), theme::MUTED);
    }
    if (!c.compact) column(rows::kHzEnd, 1, rows::freq_text(d.freq), theme::MUTED);
    column(c.msg_x, 0, d.text, st.text);

    const std::optional<std::string> country = rows::country_text(row, p);
    if (!country) return;
    // The country and badge give way to the message: they take what it leaves.
    const auto bd = rows::row_badge(row, p);
    const ImVec2 ts = bd ? text_size(bd->text, 10.5f) : ImVec2(0, 0);
    const float message_end = a.x + c.msg_x + text_size(d.text, kColumnPx, false, fonts::Family::Mono).x;
    // The badge counts as its text plus 10 px, the width its box is drawn with below, so the two
    // must change together. The room runs from 12 px after the message to 10 px before the right
    // edge: a 500 px row whose message ends at 300 leaves 178.
    const rows::CountryCell cell = rows::country_cell(*country, bd ? ts.x + 10 : 0, b.x - 10 - (message_end + 12),
                                                      [](std::string_view t) { return text_size(t, 12).x; });
    const float country_left = b.x - 10 - (cell.text.empty() ? 0 : text_size(cell.text, 12).x);
    if (!cell.text.empty())
        text_at(dl, ImVec2(country_left, mid - text_size(cell.text, 12).y / 2), cell.text, 12, col(theme::MUTED));
    if (bd && cell.badge) {
        // The 6 px between badge and country are the gap country_cell has already reserved; a
        // badge alone moves to the right margin.
        const float right = cell.text.empty() ? b.x - 10 : country_left - 6;
        const ImVec2 box_b(right, mid + (ts.y + 2) / 2);
        const ImVec2 box_a(box_b.x - ts.x - 10, box_b.y - ts.y - 2);
        dl->AddRectFilled(box_a, box_b, col_pct(bd->colour, 15), 6);
        dl->AddRect(box_a, box_b, col_pct(bd->colour, 60), 6, 0, 1);
        text_at(dl, ImVec2(box_a.x + 5, box_a.y + 1), bd->text, 10.5f, col(bd->colour));
    }
}

// The list under its header: the rows on screen, the hint over them; the
// row double-clicked, if one was.
std::optional<DecodeRow> list_area(const char* id, std::span<const rows::Item> items, rows::Prepared& p,
                                const rows::AskWorked& ask, const rows::Hint* hint) {
    const bool country = p.country;
    // A row's identity for keeping the rows shown in place.
    auto key = [items](std::size_t i) {
        // A separator is identified by its text, a decode by time, text and frequency, so the same
        // text heard at two frequencies in one slot can be told apart. An item that is no
        // separator must carry a row here.
        const rows::Item& it = items[i];
        if (it.separator) return std::hash<std::string>{}(*it.separator);
        const Decode& d = it.row->decode();
        return std::hash<std::string>{}(d.time + d.text) ^ std::hash<float>{}(d.freq);
    };
    std::optional<DecodeRow> chosen;
    ListTable table(id, list_min_width(), items.size(), rows::kRowHeight, key);
    // Chosen by the whole width: a list that fills up and grows its scroll
    // bar keeps its columns.
    const rows::Columns cols = rows::columns(std::max(table.width(), table.outer_width()), message_min());
    header_line(table, cols, country);
    table.rows();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImGuiListClipper clip;
    // The clipper counts in int, hence the cap. It works out the visible range from the row height
    // given, so that must stay the height each row's button takes.
    clip.Begin(static_cast<int>(std::min<std::size_t>(items.size(), INT_MAX)), rows::kRowHeight);
    while (clip.Step()) {
        // Only the rows on screen are asked about (once per sender): a full
        // list has thousands of rows and the screen some twenty.
        if (country && clip.DisplayEnd > clip.DisplayStart) {
            const auto shown = items.subspan(static_cast<std::size_t>(clip.DisplayStart),
                                             static_cast<std::size_t>(clip.DisplayEnd - clip.DisplayStart));
            // The clipper can step more than once a frame. Looking in p.worked first spares the
            // app a second question about a sender met in an earlier step, while worked_cache
            // removes repeats within this one.
            for (auto& [call, state] : rows::worked_cache(shown, [&](std::string_view c) {
                     auto known = p.worked.find(std::string(c));
                     return known != p.worked.end() ? known->second : ask(c);
                 }))
                p.worked.insert_or_assign(call, state);
        }
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            const rows::Item& it = items[static_cast<std::size_t>(i)];
            const float w = table.width();
            // All rows share the label "##row"; the index pushed here gives each its own ImGui id.
            ImGui::PushID(i);
            // Every row takes its clicks, separators too, so nothing under the list reacts to them.
            ImGui::InvisibleButton("##row", ImVec2(w, rows::kRowHeight));
            ImGui::PopID();
            // PopID does not change ImGui's last item, so the rectangle and the hover test below
            // still refer to this row's button.
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            if (it.separator) {
                note_item(*it.separator);
                separator_row(dl, a, b, *it.separator);
                continue;
            }
            if (!it.row) continue;
            note_item(it.row->decode().text);
            const bool hovered = ImGui::IsItemHovered();
            decode_row(dl, a, b, *it.row, p, cols, hovered);
            // The double click is known only for the whole frame; `hovered` ties it to this row.
            // The row is copied out, so it outlives the loop.
            if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) chosen = *it.row;
            if (hovered) {
                if (auto tip = rows::tooltip(*it.row, p)) tooltip(*tip);
            }
        }
    }
    clip.End();
    if (hint && !hint->text.empty()) {
        // Centred line by line on the point the card asked for, over the rows;
        // a line wider than the card breaks at its spaces.
        std::string_view rest = hint->text;
        std::vector<std::string_view> lines;
        const float room = ImGui::GetWindowWidth() - 16;
        auto add = [&](std::string_view line) {
            while (text_size(line, 13).x > room) {
                // Walks back from the last space until the part before it fits. When no such space
                // exists, or only one at the very start, the rest is added whole even if it is
                // wider than the room.
                std::size_t cut = line.rfind(' ');
                while (cut != std::string_view::npos && cut > 0 && text_size(line.substr(0, cut), 13).x > room)
                    cut = line.rfind(' ', cut - 1);
                if (cut == std::string_view::npos || cut == 0) break;
                lines.push_back(line.substr(0, cut));
                // Dropping the space along with the part before it shortens the line at every
                // turn, so the loop ends.
                line.remove_prefix(cut + 1);
            }
            lines.push_back(line);
        };
        // Each newline ends a line and is dropped with it; two in a row leave a blank line, so
        // "A\n\nB" gives three.
        for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1))
            add(rest.substr(0, nl));
        add(rest);
        const float line_h = text_size("Ag", 13).y;
        // The block is centred on hint->y: three lines of 16 px around 200 start at 176.
        float y = hint->y - line_h * static_cast<float>(lines.size()) / 2;
        for (std::string_view l : lines) {
            text_anchored(dl, ImVec2(hint->x, y), 0.5f, 0, l, 13, col(theme::MUTED));
            y += line_h;
        }
    }
    return chosen;
}


}  // namespace

bool list_button(std::string_view label, std::string_view id, bool enabled) {
    return button_if(label, list_style(enabled), enabled, id);
}

// The sum rows::columns uses, but with the compact start, so at this width the long sample message
// still fits in the compact layout.
float list_min_width() { return rows::kCompactMsgX + message_min() + 10; }

float list_button_width(std::string_view label) { return button_size(label, list_style(true)).x; }

// Adds up ImGui's checkbox: a square of the frame height, the inner spacing, then the label. The
// label is measured by its two ends because a string_view need not be null-terminated.
float checkbox_width(std::string_view label) {
    const ImGuiStyle& st = ImGui::GetStyle();
    return ImGui::GetFrameHeight() + st.ItemInnerSpacing.x +
           ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
}

void decode_rows(KovApp& app, const char* id, std::span<const rows::Item> items, bool country,
                 const rows::Hint* hint) {
    rows::Prepared p;
    // Trimmed and in capitals because rows::style compares it with the addressee character for
    // character.
    p.my_call = text::upper(text::trim(app.my_call));
    p.dx_call = app.dx_call;
    p.my_grid = app.my_grid;
    p.band = app.band_name();
    // A pointer, not a copy: the app's highlight map must stay in place until the list is drawn.
    p.highlight = &app.highlight;
    p.country = country;
    const rows::AskWorked ask = [&app](std::string_view c) { return app.worked_status(c); };
    // Assigned only after list_area has returned, so the app's field does not change while `items`
    // is being drawn; without a double click it keeps its earlier value.
    if (std::optional<DecodeRow> chosen = list_area(id, items, p, ask, hint)) app.dbl_click = std::move(*chosen);
}


}  // namespace ui
