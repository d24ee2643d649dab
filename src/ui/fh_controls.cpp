// Fox and Hound controls.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void fh_controls(KovApp& app, double now) {
    (void)app;
    (void)now;
}

}  // namespace ui
