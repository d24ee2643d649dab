// The right list card: the messages near the RX frequency, those for the
// operator and the own transmissions.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "core/app.h"
#include "platform/text.h"
#include "ui/cards.h"
#include "ui/decode_rows.h"
#include "ui/list_cards.h"
#include "ui/widgets.h"

namespace rxcard {

std::string subtitle(float rx_hz) {
    return fmt::format("{} Hz  ·  e messaggi per te", text::sat_cast<std::int32_t>(rx_hz));
}

}  // namespace rxcard

namespace ui {

void rx_card(KovApp& app, double now) {
    (void)now;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // The heading: the title at the left, "Pulisci" at the right, both centred on the row.
    const float title_h = std::max(18.0f, text_size("Frequenza RX", 15, true).y);
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (kHeadingHeight - title_h) / 2));
    app::card_title(theme::GREEN, "Frequenza RX", rxcard::subtitle(app.rx_freq()));
    const float bw = list_button_width("Pulisci");
    ImGui::SetCursorScreenPos(ImVec2(top.x + width - bw, top.y + (kHeadingHeight - 26) / 2));
    if (list_button("Pulisci", "rx_clear")) app.rx_rows.clear();
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + kHeadingHeight + 4));

    // Read after the heading, so a "Pulisci" of this frame shows at once.
    std::vector<rows::Item> items;
    items.reserve(app.rx_rows.size());
    for (const Decode& d : app.rx_rows) items.push_back({&d, nullptr});
    if (!items.empty()) {
        decode_rows(app, "rxfreq", items, false);
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + kHeadingHeight + 8));
    const rows::Hint hint{"Ancora nessun messaggio qui.\nClicca sul waterfall per spostare la frequenza RX,\n"
                          "o fai doppio clic su una stazione.",
                          top.x + width / 2, top.y + 110};
    decode_rows(app, "rxfreq_empty", {}, false, &hint);
}

}  // namespace ui
