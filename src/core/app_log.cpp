// The station log: entries made from the QSO state, the waiting entries of
// "Registra QSO", the commit with everything that follows a new QSO, the
// hand-over of every change to the log's file worker (core/logfile.h) and its
// answers, the export, the forwarding of one record and the recently-logged
// question. The window's thread never writes the log file itself.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "core/app.h"
#include "core/format.h"
#include "core/logbook.h"
#include "core/worked.h"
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

LogEntry* entry_with_id(std::vector<LogEntry>& log, std::uint64_t id) {
    // Answers concern the newest entries: looked for from the end.
    auto it = std::find_if(log.rbegin(), log.rend(), [&](const LogEntry& e) { return e.id == id; });
    return it == log.rend() ? nullptr : &*it;
}

}  // namespace

LogEntry KovApp::draft_entry() const {
    const double t = now();
    LogEntry e;
    e.call = upper_trim(dx_call);
    e.grid = upper_trim(dx_grid);
    e.band = band_name();
    const std::int32_t r = std::clamp(rpt_sent, -30, 30);
    e.rst_sent = r >= 0 ? fmt::format("+{:02}", r) : fmt::format("-{:02}", -r);
    e.rst_rcvd = rst_rcvd;
    e.tx_pwr = fmt::format("{}", tx_power_w);
    e.mode = ft4 ? "FT4" : "FT8";
    e.time_off = t;
    e.freq_mhz = dial_mhz() + static_cast<double>(tx_freq()) / 1e6;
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
        store_change(log.back());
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

std::optional<std::string> KovApp::log_refusal() const {
    if (screenshot) return "modalità screenshot";
    if (!log_writer || (log_state == FileState::NotRead && !log_loading)) return "registro non ancora letto";
    return std::nullopt;
}

bool KovApp::commit_log(LogEntry e) {
    e.call = upper_trim(e.call);
    e.grid = upper_trim(e.grid);
    if (e.call.empty()) {
        toast("Manca il nominativo: QSO non registrato", theme::RED);
        return false;
    }
    if (e.station_call.empty()) e.station_call = my_call;
    if (e.my_grid.empty()) e.my_grid = my_grid;
    e.id = next_log_id++;
    log.push_back(e);
    add_worked(e);  // the table rebuild_worked would give, without a pass over the log
    const std::string rec = adif_record(e);
    // The green toast waits for the worker's answer: only a record in the file is "registrato".
    if (auto why = log_refusal()) {
        toast(fmt::format("QSO con {} tenuto in memoria, non scritto nel file del registro: {}", e.call, *why),
              theme::RED);
    } else {
        log_unsaved.insert(e.id);
        log_writer->send(logfile::Cmd{logfile::Cmd::Append{e, rec}});
    }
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

void KovApp::store_change(const LogEntry& e) {
    if (log_refusal()) return;  // the entry keeps the change in memory
    log_writer->send(logfile::Cmd{logfile::Cmd::Update{e, adif_record(e)}});
}

bool KovApp::start_log_writer() {
    if (screenshot) return false;
    if (log_writer) return true;
    auto w = logfile::Writer::start(logfile::station_files(), log_options);
    if (!w) {
        toast(w.error(), theme::RED);
        return false;
    }
    log_writer.emplace(std::move(*w));
    return true;
}

void KovApp::load_log() {
    if (!start_log_writer()) return;
    log_state = FileState::NotRead;
    log_loading = true;
    log_writer->send(logfile::Cmd{logfile::Cmd::Load{}});
}

void KovApp::set_log_notice(std::optional<logbook::Notice> n) {
    if (n == log_notice) return;
    log_notice = std::move(n);
    log_notice_dismissed = false;
}

void KovApp::take_loaded(logfile::Event::Loaded l) {
    const std::size_t read = l.entries.size();
    std::vector<LogEntry> out;
    if (!l.again) {
        // A first reading knows none of the entries made meanwhile: they follow it.
        out = std::move(l.entries);
    } else {
        // Read again: the file's contacts in its order, each as the station
        // holds it when it knows it (its marks may not be in the file yet).
        std::unordered_map<std::uint64_t, std::size_t> mine;
        mine.reserve(log.size());
        for (std::size_t i = 0; i < log.size(); ++i) mine.emplace(log[i].id, i);
        std::vector<bool> taken(log.size(), false);
        out.reserve(l.entries.size() + log.size() + 1024);
        for (LogEntry& e : l.entries) {
            auto it = mine.find(e.id);
            if (it == mine.end() || taken[it->second]) {
                out.push_back(std::move(e));
                continue;
            }
            out.push_back(std::move(log[it->second]));
            taken[it->second] = true;
        }
        std::vector<LogEntry> rest;
        for (std::size_t i = 0; i < log.size(); ++i)
            if (!taken[i]) rest.push_back(std::move(log[i]));
        log = std::move(rest);
    }
    for (LogEntry& e : l.unsaved) {
        log_unsaved.insert(e.id);
        out.push_back(std::move(e));
    }
    for (LogEntry& e : log) out.push_back(std::move(e));
    log = std::move(out);
    log_worked = std::move(l.worked);
    worked_count.reset();
    for (std::size_t i = read; i < log.size(); ++i) add_worked(log[i]);
    for (auto it = l.drafts.rbegin(); it != l.drafts.rend(); ++it) log_drafts.push_front(std::move(*it));
    log_loading = false;
    if (l.drafts_error) toast(*l.drafts_error, theme::RED);
}

void KovApp::take_log_event(logfile::Event ev) {
    if (auto* l = std::get_if<logfile::Event::Loaded>(&ev.v)) {
        take_loaded(std::move(*l));
    } else if (auto* s = std::get_if<logfile::Event::Stored>(&ev.v)) {
        const LogEntry* e = entry_with_id(log, s->id);
        const std::string call = e ? e->call : std::string();
        if (!s->error) {
            log_unsaved.erase(s->id);
            toast(fmt::format("QSO con {} registrato nel log", call), theme::GREEN);
        } else {
            toast(fmt::format("QSO con {} tenuto in memoria, non scritto nel file del registro: {}", call, *s->error),
                  theme::RED);
        }
    } else if (auto* st = std::get_if<logfile::Event::State>(&ev.v)) {
        // Shown by its own line in the log card: a toast would hide the answer about a contact.
        log_state = st->state;
        set_log_notice(std::move(st->notice));
    } else if (auto* im = std::get_if<logfile::Event::Imported>(&ev.v)) {
        take_import(std::move(*im));
    }
}

void KovApp::hand_drafts() {
    // Before the first reading the file may hold drafts this run has not taken yet.
    if (!log_writer || log_state == FileState::NotRead) return;
    std::vector<std::string> records;
    records.reserve(log_drafts.size());
    for (const LogEntry& d : log_drafts) records.push_back(logbook::record(d, "", ""));
    if (records == drafts_sent) return;
    drafts_sent = records;
    log_writer->send(logfile::Cmd{logfile::Cmd::Drafts{std::move(records)}});
}

void KovApp::log_step() {
    if (!log_writer) return;
    while (auto ev = log_writer->poll()) take_log_event(std::move(*ev));
    hand_drafts();
}

bool KovApp::log_settle(std::chrono::milliseconds limit) {
    if (!log_writer) return true;
    hand_drafts();
    const std::uint64_t n = ++log_sync;
    log_writer->send(logfile::Cmd{logfile::Cmd::Sync{n}});
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        auto ev = log_writer->wait(left);
        if (!ev) continue;
        if (auto* s = std::get_if<logfile::Event::Synced>(&ev->v); s && s->n == n) return true;
        take_log_event(std::move(*ev));
    }
}

void KovApp::close_log() {
    hand_drafts();
    log_writer.reset();  // waits, bounded, until the worker has written what it was given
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
    // The log file belongs to its worker; an export over it would write it from memory.
    std::error_code ec;
    auto log_file = logbook::path();
    if (log_file && std::filesystem::equivalent(file, *log_file, ec)) {
        toast("Impossibile salvare il log: è il file del registro, che si aggiorna da solo", theme::RED);
        return;
    }
    // The whole log (tens of megabytes for a large one) is made and flushed
    // off the window's thread, from a copy of the entries as they are now.
    const bool posted = file_jobs.post([file, entries = log, call = my_call, grid = my_grid] {
        return filework::Event{filework::Exported{file, entries.size(),
                                                  paths::write_atomic(file, logbook::file_text(entries, call, grid))}};
    });
    if (!posted) toast("Impossibile salvare il log: troppe scritture in attesa", theme::RED);
}

void KovApp::take_exported(filework::Exported e) {
    if (!e.done) {
        toast(fmt::format("Impossibile salvare il log: {}", e.done.error()), theme::RED);
        return;
    }
    toast(fmt::format("{} QSO esportati in {}", e.count, e.file.string()), theme::GREEN);
}

std::vector<NoticeLine> KovApp::notice_lines() const {
    std::vector<NoticeLine> out;
    if (log_loading) out.push_back({NoticeLine::Which::Loading, "caricamento del registro…", theme::ACCENT, false});
    if (log_notice && !log_notice_dismissed)
        out.push_back({NoticeLine::Which::Log, log_notice->text, log_notice->color, true});
    if (!settings_notice.empty() && !settings_notice_dismissed)
        out.push_back({NoticeLine::Which::Settings, settings_notice, theme::RED, true});
    return out;
}

void KovApp::dismiss_notice(NoticeLine::Which which) {
    if (which == NoticeLine::Which::Log) log_notice_dismissed = true;
    if (which == NoticeLine::Which::Settings) settings_notice_dismissed = true;
}
