// The transmit card: transmitting, stop, tune, the audio frequencies.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void transmit_card(KovApp& app, double now) {
    (void)app;
    (void)now;
    app::card_title(theme::RED, "Trasmissione", "");
    fh_controls(app, now);
}

}  // namespace ui
