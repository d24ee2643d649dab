// The settings tab "Rete UDP": the WSJT-X UDP link, the JTAlert
// compatibility and PSK Reporter. The link is reopened once per edit: the
// address when its field is left (or on Enter), the port when its drag or
// typed input ends, a checkbox or preset at once, and only when the settings
// differ from those the link was opened with; reopening on every key would
// send a Close and a Heartbeat per character, rewrite the JTAlert file and
// may wait on a name lookup each time.
#include <fmt/format.h>
#include <imgui.h>

#include "core/app.h"
#include "platform/desktop.h"
#include "ui/fields.h"
#include "ui/settings/net_view.h"
#include "ui/settings/common.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {

namespace {

// The address and port row; true while either is being edited.
bool address_row(KovApp& app) {
    udp::UdpConfig& c = app.udp_config;
    bool editing = false;
    {
        Columns cols(12);
        cols.next();
        ui::small_caps("INDIRIZZO DEL SERVER");
        ui::FieldOptions o;
        o.width = 200;
        ui::text_field("udp_host", c.host, o);
        editing |= ImGui::IsItemActive();
        cols.next();
        ui::small_caps("PORTA");
        editing |= port_drag("udp_port", c.port, 90);
    }

    preset_row(netview::UDP_PRESETS, c.host, c.port);
    return editing;
}

void udp_part(KovApp& app) {
    udp::UdpConfig& c = app.udp_config;
    help("Invia decodifiche, stato e QSO nel formato di rete di WSJT-X: funziona con GridTracker, JTAlert, "
                "Log4OM, N1MM e gli altri programmi che \"ascoltano\" WSJT-X.",
                12);
    ui::gap(6);
    checkbox("Attiva il server UDP", c.enabled);
    const bool editing = address_row(app);
    checkbox("Accetta comandi dagli altri programmi (rispondi a una stazione, ferma TX, testo libero, locatore)",
                    c.accept);
    checkbox("Compatibilità JTAlert (KOV-QUP si presenta come WSJT-X)", c.jtalert);
    if (c.jtalert)
        help("JTAlert: Settings > Applications > WSJT-X / JTDX, stessa porta UDP (2237). Con più programmi "
                    "insieme (JTAlert + GridTracker) usa il multicast 239.255.0.0 e attiva \"Enable multicast\" anche "
                    "in JTAlert. JTAlert colora i nominativi nella lista e chiama le stazioni con un clic.",
                    11);

    // Reopened before the status is drawn, so the status shows the outcome.
    if (netview::udp_reopen_due(app.udp_config, app.udp_applied, editing)) app.udp_apply();

    ui::gap(4);
    const netview::Line status = netview::udp_status(c, app.udp.has_value(), app.udp_opening, app.screenshot.has_value());
    help(status.text, 12.5f, status.colour);
    if (auto j = netview::jtalert_line(app.jtalert_status, app.jtalert_ok)) {
        help(j->text, 12, j->colour);
        if (app.jtalert_ok)
            help("Avvia (o riavvia) JTAlert dopo KOV-QUP: troverà \"WSJT-X - KOV-QUP\". Se cambi questa "
                        "opzione, riavvia KOV-QUP. Se usi anche WSJT-X vero, dai a KOV-QUP una porta UDP diversa.",
                        11);
    }
}

void psk_part(KovApp& app) {
    ui::gap(10);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
    ImGui::Separator();
    ImGui::PopStyleVar();
    ui::small_caps("PSK REPORTER");
    const std::string label = fmt::format("Invia spot a PSK Reporter ({})", netview::PSK_WEB_HOST);
    checkbox(label.c_str(), app.psk_enabled);
    ui::tooltip("Ogni stazione che decodifichi davvero viene segnalata sulla mappa di PSK Reporter, con frequenza, "
                "segnale e locatore. Inviati a gruppi ogni 5 minuti.");
    {
        ui::FieldOptions o;
        o.width = 180;
        o.hint = "es. dipolo 20 m";
        captioned_field("Antenna (facoltativa)", 12.5f, "psk_antenna", app.psk_antenna, o);
    }
    if (app.psk_enabled) {
        help(netview::psk_counters(app.psk_status), 12, theme::GREEN);
        if (app.psk_status.error)
            help(fmt::format("Ultimo invio non riuscito: {}", *app.psk_status.error), 12, theme::RED);
        if (app.audio_source != RxSource::SoundCard)
            help("Con la banda simulata non si inviano spot.", 11.5f, theme::AMBER);
    }
    if (action_button("Apri la mappa dei miei spot")) {
        if (auto opened = desktop::open_url(netview::psk_map_url(app.my_call)); !opened)
            app.toast(opened.error(), theme::RED);
    }
}

}  // namespace

void udp_tab(KovApp& app, double now) {
    (void)now;
    udp_part(app);
    psk_part(app);
}

}  // namespace ui::settings
