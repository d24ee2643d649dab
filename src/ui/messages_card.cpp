// The messages card: Tx1 to Tx6, each editable, the next one and the ones
// on the air marked; rebuilding them, automatic sequencing, the parity.
#include "ui/messages_card.h"

#include <imgui.h>

#include <fmt/format.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/partner_card.h"
#include "ui/widgets.h"

namespace txmsgs {

std::array<RowFlags, 6> row_flags(const std::array<std::string, 6>& msgs, std::size_t tx_index,
                                  std::optional<std::int64_t> tx_slot, std::int64_t period, std::string_view tx_text) {
    std::array<RowFlags, 6> out{};
    // A slot that is not set compares unequal to the period, so without one no row is marked. The
    // test for empty text keeps blank rows from matching a blank text on the air.
    const bool own = tx_slot == period && !tx_text.empty();
    for (std::size_t i = 0; i < out.size(); ++i) {
        // An index of 6 or more matches no row, so then none is marked as next.
        out[i].next = i == tx_index;
        out[i].on_air = own && msgs[i] == tx_text;
    }
    return out;
}

std::string_view tooltip(std::size_t row) {
    static constexpr std::array<std::string_view, 6> tips{"Locatore", "Rapporto", "R + rapporto", "RR73", "73", "CQ"};
    return row < tips.size() ? tips[row] : std::string_view{};
}

}  // namespace txmsgs

namespace ui {
namespace {

// RED at opacity 36/255 and 153/255: the frame of the row due next.
constexpr ImU32 kNextFill = IM_COL32(0xff, 0x5c, 0x7a, 36);
constexpr ImU32 kNextStroke = IM_COL32(0xff, 0x5c, 0x7a, 153);
constexpr float kOnAirLabel = 30;  // px the field gives up for "TX"

// Works by absolute positions: the highlight enters the draw list first so that the button and the
// field lie on top of it, the controls are laid out inside it, and last the whole rectangle is
// claimed from the layout.
void message_row(KovApp& app, double now, std::size_t i, txmsgs::RowFlags f) {
    const float width = card_inner_width();
    const float field_h = fonts::get(14, false, fonts::Family::Mono)->FontSize + ImGui::GetStyle().FramePadding.y * 2;
    const float inner_h = std::max(24.0f, field_h);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // The 4 px are 2 above and 2 below the controls, matching the offset of 2 where the controls
    // start. With a 26 px field the row is 30 px high.
    const ImVec2 max(p.x + width, p.y + inner_h + 4);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (f.next) {
        dl->AddRectFilled(p, max, kNextFill, 8);
        dl->AddRect(p, max, kNextStroke, 8, 0, 1);
    }
    ImGui::SetCursorScreenPos(ImVec2(p.x + 4, p.y + 2));
    Row row(inner_h, width - 8);

    ButtonStyle tx;
    tx.fill = f.next ? theme::RED : theme::CARD2;
    tx.text = f.next ? WHITE : theme::MUTED;
    tx.radius = 6;
    tx.bold = true;
    tx.min_size = ImVec2(42, 24);
    const std::string label = fmt::format("Tx{}", i + 1);
    row.left(button_size(label, tx));
    if (button(label, tx)) app.select_msg(i, now);
    tooltip(txmsgs::tooltip(i));

    FieldOptions o;
    o.px = 14;
    o.mono = true;
    // One item spacing comes off in either case, the label's 30 px only on the air: with 240 px of
    // room and a spacing of 8 the field gets 232 px, or 202 beside "TX".
    const float field_w = row.room() - ImGui::GetStyle().ItemSpacing.x - (f.on_air ? kOnAirLabel : 0);
    o.width = field_w;
    row.left(ImVec2(field_w, field_h));
    text_field(fmt::format("msg{}", i + 1), app.tx_msgs[i], o);
    if (f.on_air) {
        row.left(text_size("TX", 12, true));
        text("TX", 12, theme::RED, true);
    }
    row.finish();
    // Back to the corner, so that the dummy spans the frame as well and the next row starts below
    // it, not below the controls.
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(ImVec2(width, inner_h + 4));
}

}  // namespace

void messages_card(KovApp& app, double now) {
    ui::card_title(theme::RED, "Messaggi", "il prossimo da trasmettere è evidenziato");
    // Taken before the rows are drawn: a click or an edit in this frame shows in the marks from
    // the next frame on.
    const auto flags = txmsgs::row_flags(app.tx_msgs, app.tx_index, app.tx_slot, app.period, app.tx_text);
    // Only the vertical spacing changes; the horizontal one is kept because message_row subtracts
    // it from the field's width.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    for (std::size_t i = 0; i < flags.size(); ++i) message_row(app, now, i, flags[i]);
    ImGui::PopStyleVar();
    // Back to the theme's spacing (the last row added only 2 px), and 2 px more.
    gap(ImGui::GetStyle().ItemSpacing.y - 2 + 2);

    const ButtonStyle plain = side::plain_style();
    {
        Row line(std::max(ImGui::GetFrameHeight(), button_size("Genera messaggi", plain).y), card_inner_width());
        line.left(button_size("Genera messaggi", plain));
        if (button("Genera messaggi", plain)) app.gen_msgs();
        const ImGuiStyle& st = ImGui::GetStyle();
        line.left(ImVec2(ImGui::GetFrameHeight() + st.ItemInnerSpacing.x + ImGui::CalcTextSize("Sequenza automatica").x,
                         ImGui::GetFrameHeight()),
                  8);
        check_box("Sequenza automatica", app.auto_seq);
        note_item("Sequenza automatica");
    }
    {
        const float h = ImGui::GetFrameHeight();
        Row line(h, card_inner_width());
        line.left(text_size("Trasmetto nei periodi", 12.5f));
        text("Trasmetto nei periodi", 12.5f, theme::MUTED);
        for (std::uint64_t parity : {0u, 1u}) {
            const char* label = parity == 0 ? "pari (1°)" : "dispari (2°)";
            const ImVec2 size(ImGui::CalcTextSize(label).x + 12, h - 6);
            line.left(size);
            // Written only on a click. A stored 0 or 1 lights exactly one of the two choices, any
            // other value neither.
            if (choice_item(label, app.tx_parity == parity, 14, size)) app.tx_parity = parity;
        }
    }
}

}  // namespace ui
