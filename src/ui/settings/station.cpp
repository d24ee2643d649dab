// The settings tab "Stazione": call, locator and the power written into the log.
#include <imgui.h>

#include <algorithm>

#include "core/app.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/settings/common.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {

void station_tab(KovApp& app, double now) {
    (void)now;
    FieldOptions field;
    field.upper = true;
    field.px = 16;
    field.mono = true;
    Columns cols;
    cols.next();
    ui::small_caps("NOMINATIVO");
    field.width = 130;
    // Edits a copy: the station takes the pair through KovApp::set_station.
    std::string call = app.my_call, grid = app.my_grid;
    bool changed = text_field("my_call", call, field);
    cols.next();
    ui::small_caps("LOCATORE");
    field.width = 80;
    changed |= text_field("my_grid", grid, field);
    cols.end();
    // Both are upper-cased whichever changed (a lower-case locator from an
    // old settings file is mended the first time the call is edited);
    // blanks stay, the message builder trims.
    if (changed) app.set_station(std::move(call), std::move(grid));
    help("Scrivi qui il tuo nominativo: i messaggi si aggiornano da soli.", 11.5f);
    gap(6);

    row_label("Potenza (W) per il log");
    ImGui::SameLine();
    // A value from outside the range (the settings file, the core) shows
    // and stays at the nearer end; typed input is clamped too.
    app.tx_power_w = std::clamp(app.tx_power_w, 0, 2000);
    ImGui::SetNextItemWidth(120);
    ImGui::DragInt("##tx_power_w", &app.tx_power_w, 0.25f, 0, 2000, "%d W", ImGuiSliderFlags_AlwaysClamp);
    note_item("tx_power_w");
    app.tx_power_w = std::clamp(app.tx_power_w, 0, 2000);
}

}  // namespace ui::settings
