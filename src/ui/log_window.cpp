// The "Registra QSO" window.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void log_window(KovApp& app, double now) {
    (void)app;
    (void)now;
}

}  // namespace ui
