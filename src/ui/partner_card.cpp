// The side panel and its first card, the QSO partner.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void side_panel(KovApp& app, double now) {
    const float w = ImGui::GetContentRegionAvail().x;
    card_begin("partner", w);
    partner_card(app, now);
    card_end();
    space_y(8 - ImGui::GetStyle().ItemSpacing.y);
    card_begin("messages", w);
    messages_card(app, now);
    card_end();
    space_y(8 - ImGui::GetStyle().ItemSpacing.y);
    card_begin("transmit", w);
    transmit_card(app, now);
    card_end();
}

void partner_card(KovApp& app, double now) {
    (void)app;
    (void)now;
    app::card_title(theme::ACCENT, "Corrispondente", "");
}

}  // namespace ui
