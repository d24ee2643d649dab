// The receive and transmit sound-card selectors.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void audio_select(KovApp& app, double now) {
    (void)app;
    (void)now;
}

}  // namespace ui
