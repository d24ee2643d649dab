// The status bar: receive source, gain and level meter, transmit level, version, PSK Reporter, log summary.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void status_bar(KovApp& app) { (void)app; }

}  // namespace ui
