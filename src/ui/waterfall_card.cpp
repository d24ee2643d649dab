// The spectrum and waterfall card.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void waterfall_card(KovApp& app, double now, float height) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    fixed_card_begin("waterfall", ImVec2(avail.x, height));
    app::card_title(theme::ACCENT, "Spettro e waterfall", "");
    audio_select(app, now);
    fixed_card_end();
}

}  // namespace ui
