// The messages card: Tx1 to Tx6.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void messages_card(KovApp& app, double now) {
    (void)app;
    (void)now;
    app::card_title(theme::ACCENT, "Messaggi", "");
}

}  // namespace ui
