// The settings tab "Registro": confirmation and export of the log, the
// forwarding of each new QSO to a logbook program (with a test send that
// says whether it went out) and the three worked-before sources.
#include <fmt/format.h>
#include <imgui.h>

#include "core/app.h"
#include "ui/fields.h"
#include "ui/settings/net_view.h"
#include "ui/settings/common.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {

namespace {

// The test QSO goes out even with forwarding off; it is never logged,
// uploaded or counted as worked. Its outcome comes back as a toast.
void send_test_qso(KovApp& app, double now) {
    // Band, mode, power and dial are read from the station at the moment of the click, so the
    // record shows the current settings under a fixed test call. The return value is dropped on
    // purpose, since the outcome is shown elsewhere.
    const LogEntry e = netview::test_qso(app.band_name(), app.ft4, app.tx_power_w, app.dial_mhz(), now);
    (void)app.forward_adif(app.adif_record(e), true);
}

// Draws the log's own block. The confirmation checkbox edits app.prompt_log in place, so there is
// nothing to apply afterwards.
void log_part(KovApp& app) {
    ui::small_caps("REGISTRAZIONE");
    checkbox("Chiedi conferma prima di registrare ogni QSO", app.prompt_log);
    {
        ui::Row row(28);
        const std::string count = fmt::format("{} QSO nel registro", app.log.size());
        // left() reserves the space before the item is drawn, so the size measured here must come
        // from the same string and the same 12.5 px as the text() call below.
        row.left(ui::text_size(count, 12.5f));
        ui::text(count, 12.5f, theme::MUTED);
        row.left(ImVec2(0, 24), 10);
        if (small_button("Esporta ADIF…")) app.export_adif();
    }
    help("Il file ADIF si importa in qualsiasi logbook (HRD, Log4OM, LoTW, QRZ, Cloudlog…).", 11);
}

// No widget here is disabled while forwarding is off: address and port have to stay editable,
// because the test QSO can be sent even then.
void forward_part(KovApp& app, double now) {
    ui::gap(10);
    ui::small_caps("INOLTRO AUTOMATICO A UN LOGBOOK  (ADIF via UDP)");
    checkbox("Invia ogni nuovo QSO al logbook", app.fwd_enabled);
    {
        Columns cols(12);
        cols.next();
        ui::small_caps("INDIRIZZO");
        ui::FieldOptions o;
        o.width = 180;
        ui::text_field("fwd_host", app.fwd_host, o);
        cols.next();
        ui::small_caps("PORTA");
        // Drawing the drag also clamps the stored port, so a saved 0 becomes 1 once this tab is
        // shown. The returned editing flag is ignored, as nothing here waits for the edit to end.
        port_drag("fwd_port", app.fwd_port, 90);
    }
    // Runs after both fields have been drawn, so a clicked preset shows in them from the next
    // frame.
    preset_row(netview::FWD_PRESETS, app.fwd_host, app.fwd_port);
    help("HRD Logbook: attiva \"QSO Forwarding\" in ricezione UDP sulla stessa porta. Log4OM: aggiungi una "
                "connessione UDP in ingresso di tipo \"ADIF message\" con questa porta, oppure usa \"Rete UDP\" "
                "(formato WSJT-X, porta 2237) con una connessione \"JTDX/WSJT-X\".",
                11);
    if (action_button("Prova: invia un QSO di prova")) send_test_qso(app, now);
}

void worked_part(KovApp& app) {
    ui::gap(10);
    ui::small_caps("GIÀ COLLEGATI (B4)");
    help(fmt::format("Ogni stazione decodificata è segnata NUOVO, B4 (già collegata su questa banda) o B4 su "
                            "altra banda. Fonti: il registro di KOV-QUP ({} nominativi in tutto), un file ADIF e "
                            "Cloudlog.",
                            app.worked_calls()),
                11.5f);
    checkbox("Nascondi dalla lista le stazioni già collegate su questa banda", app.b4_hide);
    ui::gap(6);

    ui::small_caps("FILE ADIF DEL TUO LOGBOOK  (Ham Radio Deluxe, Log4OM…)");
    {
        ui::Row row(ImGui::GetFrameHeight());
        row.left(ImVec2(250, ImGui::GetFrameHeight()));
        ui::FieldOptions o;
        o.width = 250;
        o.hint = "es. Documenti/hrd-log.adi";
        ui::text_field("b4_adif_path", app.b4_adif_path, o);
        row.left(ImVec2(0, 24), 4);
        if (small_button("Scegli…")) app.choose_import();
        ImGui::SameLine(0, 6);
        if (small_button("Ricarica")) app.load_import();
    }
    // The colour follows whether app.imported holds anything, not the wording of the status: a
    // status text with nothing imported stays muted.
    const netview::Line imported = netview::import_line(app.import_status, !app.imported.empty());
    help(imported.text, 12, imported.colour);
    help("HRD Logbook: File > Export > ADIF. Se riesporti nello stesso file, KOV-QUP lo rilegge da solo.", 11);
    ui::gap(6);

    ui::small_caps("CLOUDLOG / WAVELOG");
    // Read once, so that the disabled block and the line below it agree within one frame.
    const bool on = app.cloudlog.enabled;
    ImGui::BeginDisabled(!on);
    // The checkbox works on a copy, so the station's flag changes only through set_b4_cloudlog(),
    // and only in a frame with a click.
    bool ask = app.b4_cloudlog;
    if (checkbox("Chiedi a Cloudlog se ogni stazione è già collegata", ask)) app.set_b4_cloudlog(ask);
    {
        ui::FieldOptions o;
        o.width = 110;
        captioned_field("Slug del logbook pubblico (solo Cloudlog, facoltativo)", 12, "b4_slug", app.b4_slug, o);
    }
    ImGui::EndDisabled();
    // Drawn after EndDisabled(), so the hint to switch Cloudlog on is not dimmed with the widgets
    // it explains.
    if (auto l = netview::lookup_line(on, app.lookup_status)) help(l->text, on ? 12.f : 11.5f, l->colour);
}

}  // namespace

// The three parts draw at the cursor, so the call order is their order on the tab. Only the test
// QSO needs `now`.
void log_tab(KovApp& app, double now) {
    log_part(app);
    forward_part(app, now);
    worked_part(app);
}

}  // namespace ui::settings
