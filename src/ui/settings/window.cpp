// The settings window: frame, tab bar and footer.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void settings_window(KovApp& app, double now) {
    (void)app;
    (void)now;
}

}  // namespace ui
