// The settings tab "Rete UDP e PSK Reporter".
#include <imgui.h>

#include "core/app.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {

void udp_tab(KovApp& app, double now) {
    (void)app;
    (void)now;
}

}  // namespace ui::settings
