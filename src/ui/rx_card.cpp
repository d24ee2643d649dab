// The RX-frequency card.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void rx_card(KovApp& app, double now) {
    (void)app;
    (void)now;
    app::card_title(theme::ACCENT, "Frequenza RX", "");
}

}  // namespace ui
