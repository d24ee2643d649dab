// The left list card: band activity, or the QSO log by its tab.
#include <imgui.h>

#include "core/app.h"
#include "ui/cards.h"
#include "ui/widgets.h"

namespace ui {

void activity_card(KovApp& app, double now) {
    (void)now;
    app::card_title(theme::GREEN, "Attività in banda", "");
    if (app.left_tab == LeftTab::Log) log_table(app, now);
}

}  // namespace ui
