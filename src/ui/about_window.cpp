// The about window: banner, version, credits and the manual button.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void about_window(KovApp& app) { (void)app; }

}  // namespace ui
