// The header bar: logo, title, dial and band row, clock, station, rig pill, settings and manual.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void header(KovApp& app, double now) {
    (void)app;
    (void)now;
    text("KOV-QUP", 22, theme::TEXT, true);
}

void cat_pill(KovApp& app) { (void)app; }

std::uint32_t logo_texture(KovApp& app) { return app.logo_tex.value_or(0); }

}  // namespace ui
