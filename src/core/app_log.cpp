// The station log: entries made from the QSO state, the waiting entries of
// "Registra QSO", the commit with everything that follows a new QSO, the log
// file (read once, then rewritten, appended to or left alone by what it
// holds), the export, the forwarding of one record and the recently-logged
// question.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/app.h"
#include "core/format.h"
#include "core/logbook.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

using logbook::FileState;

std::string upper_trim(std::string_view s) { return text::upper(text::trim(s)); }

// A repeat of a contact is the same call on the same band in the same mode:
// an FT4 contact right after an FT8 one with the same station is another QSO.
bool same_contact(const LogEntry& e, std::string_view call, std::string_view band, std::string_view mode) {
    return e.call == call && e.band == band && e.mode == mode;
}

// What a second report of the same contact adds: the report received, and
// the locator when the entry has none.
void refresh(LogEntry& e, const std::string& rst_rcvd, const std::string& dx_grid) {
    if (!rst_rcvd.empty()) e.rst_rcvd = rst_rcvd;
    if (e.grid.empty()) e.grid = dx_grid;
}

void set_log_state(KovApp& app, FileState state, const std::filesystem::path& file, std::string_view why) {
    app.log_state = state;
    app.log_notice = logbook::notice(file, state, why);
    if (app.log_notice) app.toast(app.log_notice->text, app.log_notice->color);
}

// One new entry at the end of a file that is never rewritten this run. The
// file is checked again when its size is not the one last seen: another
// program may have left it inside a record.
std::expected<void, std::string> append_entry(KovApp& app, const LogEntry& e) {
    auto file = logbook::path();
    if (!file) return std::unexpected(std::string("cartella delle impostazioni non trovata"));
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(*file, ec);
    if (ec || size != app.log_size) {
        auto bytes = paths::read_file(*file);
        if (!bytes) return std::unexpected(bytes.error().text);
        auto scan = logbook::scan_adif(*bytes, [](logbook::Record&&, std::string_view) {});
        if (!scan.ends_clean) {
            set_log_state(app, FileState::Unreadable, *file, "l'ultimo record è incompleto");
            return std::unexpected(std::string("il file del registro non è leggibile"));
        }
        app.log_size = bytes->size();
        app.log_newline_first = !bytes->empty() && bytes->back() != '\n';
    }
    std::string line = app.log_newline_first ? "\n" : "";
    line += app.adif_record(e);
    line += '\n';
    if (auto ok = paths::append_whole(*file, line); !ok) return ok;
    app.log_size += line.size();
    app.log_newline_first = false;
    return {};
}

}  // namespace

LogEntry KovApp::draft_entry() const {
    const double t = now();
    LogEntry e;
    e.time_text = app::fmt_time(t, "%d/%m/%Y %H:%M");
    e.call = upper_trim(dx_call);
    e.grid = upper_trim(dx_grid);
    e.band = band_name();
    const std::int32_t r = std::clamp(rpt_sent, -30, 30);
    e.rst_sent = r >= 0 ? fmt::format("+{:02}", r) : fmt::format("-{:02}", -r);
    e.rst_rcvd = rst_rcvd;
    e.tx_pwr = fmt::format("{}", tx_power_w);
    e.mode = ft4 ? "FT4" : "FT8";
    e.time_off = t;
    e.freq_mhz = dial_mhz() + static_cast<double>(tx_freq_) / 1e6;
    e.time_on = qso_start && t - *qso_start < 1800 ? *qso_start : t - 60;
    return e;
}

void KovApp::log_qso() {
    const std::string dx = upper_trim(dx_call);
    if (dx.empty()) return;
    const double t = now();
    const std::string band_label = band_name();
    const std::string_view mode = ft4 ? "FT4" : "FT8";
    if (!log.empty() && same_contact(log.back(), dx, band_label, mode) && t - log.back().time_off < 900) {
        refresh(log.back(), rst_rcvd, dx_grid);
        (void)save_log();  // a file only appended to keeps the change in memory
        return;
    }
    for (auto it = log_drafts.rbegin(); it != log_drafts.rend(); ++it) {
        if (!same_contact(*it, dx, band_label, mode)) continue;
        refresh(*it, rst_rcvd, dx_grid);
        it->time_off = t;
        return;
    }
    LogEntry e = draft_entry();
    if (prompt_log)
        log_drafts.push_back(std::move(e));
    else
        commit_log(std::move(e));
}

bool KovApp::commit_log(LogEntry e) {
    e.call = upper_trim(e.call);
    e.grid = upper_trim(e.grid);
    if (e.call.empty()) {
        toast("Manca il nominativo: QSO non registrato", theme::RED);
        return false;
    }
    e.time_text = app::fmt_time(e.time_off, "%d/%m/%Y %H:%M");
    if (e.station_call.empty()) e.station_call = my_call;
    if (e.my_grid.empty()) e.my_grid = my_grid;
    e.id = next_log_id++;
    log.push_back(e);
    auto stored = log_state == FileState::AppendOnly && !screenshot ? append_entry(*this, e) : save_log();
    add_worked(e);  // the table rebuild_worked would give, without a pass over the log
    if (stored)
        toast(fmt::format("QSO con {} registrato nel log", e.call), theme::GREEN);
    else
        toast(fmt::format("QSO con {} tenuto in memoria, non scritto nel file del registro: {}", e.call,
                          stored.error()),
              theme::RED);
    const std::string rec = adif_record(e);
    if (udp) {
        udp::QsoLogged q;
        q.time_off = e.time_off;
        q.time_on = e.time_on;
        q.dx_call = e.call;
        q.dx_grid = e.grid;
        q.freq_hz = text::sat_cast<std::uint64_t>(std::round(e.freq_mhz * 1e6));
        q.mode = e.mode;
        q.rpt_sent = e.rst_sent;
        q.rpt_rcvd = e.rst_rcvd;
        q.tx_power = e.tx_pwr;
        q.comments = e.comment;
        q.name = e.name;
        q.my_call = e.station_call;
        q.my_grid = e.my_grid;
        udp->qso_logged(q);
        udp->logged_adif(logbook::logged_adif(rec));
    }
    (void)forward_adif(rec);  // the operator learns of forwarding trouble from the settings' test
    if (cloudlog.enabled && cloudlog.auto_upload) cloudlog_send(e.id);
    return true;
}

bool KovApp::confirm_draft(LogEntry edited) {
    if (log_drafts.empty()) return commit_log(std::move(edited));
    if (!commit_log(edited)) {
        log_drafts.front() = std::move(edited);
        return false;
    }
    log_drafts.pop_front();
    return true;
}

void KovApp::drop_draft() {
    if (!log_drafts.empty()) log_drafts.pop_front();
}

void KovApp::open_log_dialog() {
    if (log_drafts.empty()) log_drafts.push_back(draft_entry());
}

std::expected<void, std::string> KovApp::save_log() {
    auto refuse = [](const char* why) { return std::unexpected(std::string(why)); };
    if (screenshot) return refuse("modalità screenshot");
    switch (log_state) {
    case FileState::NotRead: return refuse("registro non ancora letto");
    case FileState::AppendOnly: return refuse("il file del registro non viene riscritto in questa sessione");
    case FileState::Unreadable: return refuse("il file del registro non è leggibile");
    case FileState::Missing:
    case FileState::Clean: break;
    }
    auto file = logbook::path();
    if (!file) return refuse("cartella delle impostazioni non trovata");
    if (auto dir = paths::make_private_dir(file->parent_path()); !dir) return dir;
    if (auto ok = paths::write_atomic(*file, logbook::file_text(log, my_call, my_grid)); !ok) return ok;
    log_state = FileState::Clean;
    return {};
}

void KovApp::load_log() {
    if (screenshot) return;
    log.clear();
    log_notice.reset();
    log_size = 0;
    log_newline_first = false;
    auto file = logbook::path();
    if (!file) {
        set_log_state(*this, FileState::Unreadable, "kov-qup-log.adi", "cartella delle impostazioni non trovata");
    } else if (auto bytes = paths::read_file(*file); !bytes) {
        if (bytes.error().missing)
            log_state = FileState::Missing;
        else
            set_log_state(*this, FileState::Unreadable, *file, bytes.error().text);
    } else {
        logbook::Loaded got = logbook::read_log(*bytes);
        log = std::move(got.entries);
        log_size = bytes->size();
        log_newline_first = got.newline_first;
        set_log_state(*this, got.state, *file, got.problem);
    }
    for (LogEntry& e : log) e.id = next_log_id++;
    rebuild_worked();
}

std::string KovApp::adif_record(const LogEntry& e) const { return logbook::record(e, my_call, my_grid); }

std::expected<void, std::string> KovApp::forward_adif(std::string record, bool test) {
    auto refused = [&](const char* why) {
        std::expected<void, std::string> no = std::unexpected(std::string(why));
        if (test) {
            auto [text, color] = background::test_toast(text::trim(fwd_host), fwd_port, no);
            toast(std::move(text), color);
        }
        return no;
    };
    if ((!fwd_enabled && !test) || screenshot) return refused("inoltro ADIF disattivato");
    const bool posted = fwd_jobs.post([resolve = resolver, test, host = std::string(text::trim(fwd_host)),
                                       port = fwd_port, record = std::move(record)] {
        return background::forward_job(resolve, test, host, port, record);
    });
    if (!posted) return refused("troppi inoltri in attesa");
    return {};
}

bool KovApp::recently_logged(std::string_view call, double t) const {
    std::size_t seen = 0;
    for (auto it = log.rbegin(); it != log.rend() && seen < 10; ++it, ++seen)
        if (it->call == call && t - it->time_off < 180) return true;
    return false;
}

void KovApp::export_adif() {
    if (export_dialog || import_dialog) return;  // one dialog at a time
    auto dialog = desktop::SaveDialog::start(
        "Esporta il registro in un file ADIF", paths::export_dir(),
        fmt::format("kov-qup-log-{}.adi", app::fmt_time(now(), "%Y%m%d")), {"ADIF", {"adi", "adif"}});
    if (!dialog) {
        toast(dialog.error(), theme::RED);
        return;
    }
    export_dialog.emplace(std::move(*dialog));
}

void KovApp::export_poll() {
    const std::optional<std::filesystem::path> chosen = desktop::chosen_file(export_dialog);
    if (!chosen) return;
    const std::filesystem::path& file = *chosen;
    // The log file itself is replaced only while the log may be rewritten.
    std::error_code ec;
    auto log_file = logbook::path();
    if (log_file && log_state != FileState::Clean && std::filesystem::equivalent(file, *log_file, ec)) {
        toast("Impossibile salvare il log: è il file del registro, che non viene riscritto in questa sessione",
              theme::RED);
        return;
    }
    if (auto ok = paths::write_atomic(file, logbook::file_text(log, my_call, my_grid)); !ok) {
        toast(fmt::format("Impossibile salvare il log: {}", ok.error()), theme::RED);
        return;
    }
    toast(fmt::format("{} QSO esportati in {}", log.size(), file.string()), theme::GREEN);
}
