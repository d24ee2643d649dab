// The right list card: the messages near the RX frequency, those for the
// operator and the own transmissions.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "core/app.h"
#include "platform/text.h"
#include "ui/cards.h"
#include "ui/decode_rows.h"
#include "ui/fit.h"
#include "ui/list_cards.h"
#include "ui/widgets.h"

namespace rxcard {

std::string subtitle(float rx_hz) {
    return fmt::format("{} Hz  ·  e messaggi per te", text::sat_cast<std::int32_t>(rx_hz));
}

std::string short_subtitle(float rx_hz) { return fmt::format("{} Hz", text::sat_cast<std::int32_t>(rx_hz)); }

}  // namespace rxcard

namespace ui {

void rx_card(KovApp& app, double now) {
    (void)now;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // The heading: the title at the left, "Pulisci" at the right, both
    // centred on the row. The subtitle gives way to the button: the frequency
    // alone, then cut; on a card narrower still the button wraps below.
    const float sp = ImGui::GetStyle().ItemSpacing.x;
    const float title_w = 10 + sp + text_size("Frequenza RX", 15, true).x;
    const float bw = list_button_width("Pulisci");
    const std::string full = rxcard::subtitle(app.rx_freq());
    const float room = width - title_w - sp - kToolGap - bw;
    std::string sub = full;
    if (text_size(sub, 12).x > room) sub = rxcard::short_subtitle(app.rx_freq());
    sub = fitted(sub, room, 12);
    const float sub_w = sub.empty() ? 0 : sp + text_size(sub, 12).x;
    const Tool clear[] = {{bw, 26, [&app] {
                               if (list_button("Pulisci", "rx_clear")) app.clear_rx();
                           }}};
    const float used = toolbar(clear, width, title_w + sub_w, kHeadingHeight, kToolGap, 4);
    const float title_h = std::max(18.0f, text_size("Frequenza RX", 15, true).y);
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (kHeadingHeight - title_h) / 2));
    ui::card_title(theme::GREEN, "Frequenza RX", sub);
    if (sub != full) tooltip(full);
    const float body = top.y + used + 4;
    ImGui::SetCursorScreenPos(ImVec2(top.x, body));

    // Read after the heading, so a "Pulisci" of this frame shows at once.
    std::vector<rows::Item> items;
    items.reserve(app.rx_rows.size());
    for (const DecodeRow& row : app.rx_rows) items.push_back({&row, nullptr});
    if (!items.empty()) {
        decode_rows(app, "rxfreq", items, false);
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x, body + 4));
    const rows::Hint hint{"Ancora nessun messaggio qui.\nClicca sul waterfall per spostare la frequenza RX,\n"
                          "o fai doppio clic su una stazione.",
                          top.x + width / 2, body - kHeadingHeight - 4 + 110};
    decode_rows(app, "rxfreq_empty", {}, false, &hint);
}

}  // namespace ui
