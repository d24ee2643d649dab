// The settings tab "Cloudlog": server, API key (never shown in clear),
// station profile, and the requests that need the server. Each request's
// answer replaces the status line when the frame takes it in.
#include <imgui.h>

#include "core/app.h"
#include "core/uploads.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/settings/net_view.h"
#include "ui/settings/common.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {

namespace {

// Profile names and calls come from the server: drawn as text, never as a
// label or id.
void profile_combo(KovApp& app) {
    cloudlog::CloudlogConfig& c = app.cloudlog;
    const std::string face = netview::profile_face(app.profiles, c.station_id, c.station_call);
    ImGui::PushFont(fonts::get(13));
    if (!ui::combo_begin("clprofile", face, 300)) {
        ui::combo_tip(face, face, 300);
    } else {
        if (app.profiles.empty()) ui::text("Premi \"Carica profili\"", 13, theme::MUTED);
        for (std::size_t i = 0; i < app.profiles.size(); ++i) {
            const cloudlog::StationProfile& p = app.profiles[i];
            const std::string row = netview::profile_row(p);
            ImGui::PushID(static_cast<int>(i));
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const bool chosen = ImGui::Selectable("##row", p.id == c.station_id, 0, ImVec2(0, ImGui::GetTextLineHeight()));
            ui::note_item(row);
            ui::text_at(ImGui::GetWindowDrawList(), at, row, 13, ui::col(theme::TEXT));
            ImGui::PopID();
            if (chosen) {
                c.station_id = p.id;
                c.station_call = p.callsign;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::PopFont();
}

void warnings(KovApp& app) {
    const cloudlog::CloudlogConfig& c = app.cloudlog;
    if (auto unknown = netview::unknown_profile(app.profiles, c.station_id))
        help(*unknown, 12, theme::RED);
    if (auto mismatch = netview::call_mismatch(c.station_call, app.my_call)) {
        help(mismatch->text, 12, theme::AMBER);
        if (mismatch->adopt && small_button(netview::adopt_label(*mismatch->adopt)))
            app.set_station(*mismatch->adopt, app.my_grid);
    }
}

}  // namespace

void cloudlog_tab(KovApp& app, double now) {
    (void)now;
    cloudlog::CloudlogConfig& c = app.cloudlog;
    help("Invia ogni QSO al tuo logbook Cloudlog (o Wavelog) appena lo registri.", 12);
    ui::gap(6);
    checkbox("Usa Cloudlog", c.enabled);

    // Switched off, the settings are greyed and inert, as the log tab's
    // Cloudlog group; the buttons still act on what is stored.
    const bool off = !c.enabled;
    ImGui::BeginDisabled(off);
    ui::small_caps("INDIRIZZO DI CLOUDLOG");
    ui::FieldOptions url;
    url.hint = "https://cloudlog.example.org";
    ui::text_field("cloudlog_url", c.url, url);

    ui::small_caps("CHIAVE API  (lettura e scrittura)");
    ui::FieldOptions key;
    key.password = true;
    key.hint = "incolla qui la chiave API";
    ui::text_field("cloudlog_key", c.key, key);

    ui::small_caps("PROFILO STAZIONE DI CLOUDLOG");
    profile_combo(app);
    ImGui::EndDisabled();
    ImGui::SameLine(0, 8);
    if (small_button("Carica profili")) app.cloudlog_load_profiles();
    warnings(app);

    ImGui::BeginDisabled(off);
    checkbox("Invia subito ogni nuovo QSO", c.auto_upload);
    ImGui::EndDisabled();
    help("La chiave si crea in Cloudlog: menu utente, \"API Keys\" (permesso lettura e scrittura).", 11);
    ui::gap(6);

    if (action_button("Prova collegamento")) app.cloudlog_test();
    ImGui::SameLine(0, 8);
    const std::size_t unsent = uploads::sendable(app.log, app.upload_queue);
    if (action_button(netview::send_pending_label(unsent), unsent > 0)) app.cloudlog_send_pending();

    if (app.cloud_status) {
        const netview::Line l = netview::cloud_line(*app.cloud_status);
        help(l.text, 12.5f, l.colour);
    }
}

}  // namespace ui::settings
