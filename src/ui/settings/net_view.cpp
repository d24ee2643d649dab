/*
 * Turns station values into the texts, colours and optional warnings that the network tabs draw,
 * without keeping any state between calls. The status functions test their cases in order of
 * priority and return the first that fits; an empty optional means that nothing is drawn.
 * profile_face() and unknown_profile() share one lookup, so they agree on whether a station id is
 * known. Calls are trimmed and upper-cased before they are compared or put into an address.
 */
#include "ui/settings/net_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "core/format.h"
#include "engine/encode.h"
#include "platform/text.h"

namespace netview {

// Comparing with the settings last applied, rather than reacting to each change, means that an
// edit typed and then undone causes no reopening.
bool udp_reopen_due(const udp::UdpConfig& config, const udp::UdpConfig& applied, bool editing) {
    return !editing && config != applied;
}

// The order of the tests is the priority: an open link wins over a lookup, and red is left for a
// link that is enabled but neither open, opening nor in a screenshot run.
Line udp_status(const udp::UdpConfig& config, bool link_open, bool opening, bool screenshot) {
    if (!config.enabled) return {"Spento", theme::MUTED};
    if (link_open) return {fmt::format("Attivo: invio a {}:{}", config.host, config.port), theme::GREEN};
    if (opening) return {fmt::format("In apertura: ricerca dell'indirizzo di {}…", config.host), theme::AMBER};
    if (screenshot) return {"Non avviato (immagine di prova)", theme::MUTED};
    return {"Non avviato: controlla indirizzo e porta", theme::RED};
}

std::optional<Line> jtalert_line(std::string_view status, bool ok) {
    if (status.empty()) return std::nullopt;
    return Line{std::string(status), ok ? theme::GREEN : theme::RED};
}

std::string psk_counters(const pskreporter::Status& s) {
    // Stays empty before the first send, so the last placeholder adds nothing: 12 sent and 3
    // pending give "12 spot inviati · 3 in attesa".
    std::string last;
    if (s.last) {
        const double unix_s = std::chrono::duration<double>(s.last->time_since_epoch()).count();
        last = fmt::format(" · ultimo invio {} UTC", app::fmt_time(unix_s, "%H:%M"));
    }
    return fmt::format("{} spot inviati · {} in attesa{}", s.sent, s.pending, last);
}

std::string query_value(std::string_view s) {
    std::string out;
    for (char ch : s) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and not
        // format as two hex digits. "è" in UTF-8 becomes "%C3%A8", a space "%20".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
        if (plain)
            out += ch;
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string psk_map_url(std::string_view my_call) {
    // Trimming comes before encoding, else outer spaces would end up in the address as "%20": "
    // q1abc/p " gives "Q1ABC/P".
    return fmt::format("https://{}/pskmap.html?preset&callsign={}&txrx=rx&timerange=3600", PSK_WEB_HOST,
                       query_value(text::upper(text::trim(my_call))));
}

namespace {

// Returns a pointer into the caller's list, valid only while that list is unchanged, or null when
// no id matches. With duplicate ids the first one wins.
const cloudlog::StationProfile* find_profile(std::span<const cloudlog::StationProfile> profiles,
                                             std::string_view id) {
    auto it = std::ranges::find_if(profiles, [&](const cloudlog::StationProfile& p) { return p.id == id; });
    return it == profiles.end() ? nullptr : &*it;
}

}  // namespace

std::string profile_face(std::span<const cloudlog::StationProfile> profiles, std::string_view station_id,
                         std::string_view station_call) {
    if (const auto* p = find_profile(profiles, station_id))
        return fmt::format("{} · {} ({})", p->id, p->name, p->callsign);
    if (!station_call.empty()) return fmt::format("{} · {}", station_id, station_call);
    return fmt::format("ID {}", station_id);
}

std::string profile_row(const cloudlog::StationProfile& p) {
    return fmt::format("{} · {}  ({}{})", p.id, p.name, p.callsign, p.active ? ", attivo" : "");
}

std::optional<std::string> unknown_profile(std::span<const cloudlog::StationProfile> profiles,
                                           std::string_view station_id) {
    // An empty list proves nothing about the id, so there is no warning until profiles are loaded.
    if (profiles.empty() || find_profile(profiles, station_id)) return std::nullopt;
    return fmt::format("L'ID profilo {} non esiste in questo Cloudlog: scegline uno dall'elenco.", station_id);
}

std::optional<CallMismatch> call_mismatch(std::string_view station_call, std::string_view my_call) {
    // Both sides normalised: a stored " q1abc" would otherwise never match,
    // and adopting it would leave the warning standing.
    const std::string theirs = text::upper(text::trim(station_call));
    const std::string mine = text::upper(text::trim(my_call));
    // A profile without a call gives no warning, but an empty own call does, since it differs from
    // any call.
    if (theirs.empty() || theirs == mine) return std::nullopt;
    CallMismatch m;
    m.text = fmt::format("Il profilo è di {}, il tuo nominativo qui è {}: i QSO verranno inviati come {}.", theirs,
                         mine, theirs);
    // The normalised call is handed out, so adopting it makes both sides equal and the warning
    // goes away. Without a valid call the text still shows, with nothing to adopt.
    if (encode::is_call(theirs)) m.adopt = theirs;
    return m;
}

std::string adopt_label(std::string_view call) { return fmt::format("Usa {} come mio nominativo", call); }

std::string send_pending_label(std::size_t n) { return fmt::format("Invia i QSO non ancora inviati ({})", n); }

Line cloud_line(const StatusLine& s) { return {s.text, s.ok ? theme::GREEN : theme::RED}; }

LogEntry test_qso(std::string_view band_label, bool ft4, std::int32_t power_w, double dial_mhz, double now) {
    LogEntry e;
    e.call = "TEST1X";
    e.grid = "JN45";
    e.band = std::string(band_label);
    e.rst_sent = "-10";
    e.rst_rcvd = "-10";
    e.tx_pwr = fmt::format("{}", power_w);
    e.comment = "Prova da KOV-QUP";
    e.mode = ft4 ? "FT4" : "FT8";
    e.time_off = now;
    // With `now` at 1000 the QSO runs from 940 to 1000. Both times count in seconds.
    e.time_on = now - 60;
    e.freq_mhz = dial_mhz;
    return e;
}

Line import_line(std::string_view status, bool any_imported) {
    return {std::string(status), any_imported ? theme::GREEN : theme::MUTED};
}

// The switch is tested first, so a status left over from earlier lookups is not shown once
// Cloudlog is off.
std::optional<Line> lookup_line(bool cloudlog_on, const std::optional<StatusLine>& status) {
    if (!cloudlog_on) return Line{"Attiva prima Cloudlog nella sua scheda.", theme::MUTED};
    if (!status || status->text.empty()) return std::nullopt;
    return Line{status->text, status->ok ? theme::GREEN : theme::AMBER};
}

}  // namespace netview
