// What the three network tabs of the settings window ("Rete UDP",
// "Cloudlog", "Registro") derive from the station: status lines with their
// colours, the profile combo's faces, the warnings, the presets, the map
// address and the test QSO. Pure functions on plain values (no ImGui, no
// KovApp), tested as tables; the tabs draw what they return.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/records.h"
#include "net/cloudlog.h"
#include "net/pskreporter.h"
#include "net/udp.h"
#include "ui/settings/choice.h"

namespace netview {

/// One status line: its text and colour.
using Line = ui::ColouredLine;

/// A host and port the tab offers with one click.
struct Preset {
    std::string_view label;
    std::string_view host;
    std::uint16_t port;
};

/// "Locale 2237", "Multicast 224.0.0.1", "JTAlert multicast 239.255.0.0".
inline constexpr std::array<Preset, 3> UDP_PRESETS{{
    {"Locale 2237", "127.0.0.1", 2237},
    {"Multicast 224.0.0.1", "224.0.0.1", 2237},
    {"JTAlert multicast 239.255.0.0", "239.255.0.0", 2237},
}};

/// The logbook programs that take ADIF datagrams on 127.0.0.1.
inline constexpr std::array<Preset, 2> FWD_PRESETS{{
    {"Ham Radio Deluxe Logbook (2333)", "127.0.0.1", 2333},
    {"Log4OM, ADIF message (2234)", "127.0.0.1", 2234},
}};

// ---- "Rete UDP"

/// The link reopens once an edit is over: not while the address or port
/// field is being edited, and only when the settings differ from those the
/// link was last opened with.
bool udp_reopen_due(const udp::UdpConfig& config, const udp::UdpConfig& applied, bool editing);

/// "Spento", "Attivo: invio a {host}:{port}", "In apertura: ricerca
/// dell'indirizzo di {host}…" (AMBER, while the name is looked up), "Non
/// avviato (immagine di prova)" or "Non avviato: controlla indirizzo e
/// porta", coloured.
Line udp_status(const udp::UdpConfig& config, bool link_open, bool opening, bool screenshot);

/// The last JTAlert check: GREEN only when it succeeded, else RED; none
/// without a status text.
std::optional<Line> jtalert_line(std::string_view status, bool ok);

/// The PSK Reporter service's web host, shown in the checkbox and the map link.
inline constexpr std::string_view PSK_WEB_HOST = "pskreporter.info";

/// "{} spot inviati · {} in attesa" and, after a send, " · ultimo invio HH:MM UTC".
std::string psk_counters(const pskreporter::Status& s);

/// A query value percent-encoded: ASCII letters, digits and "/" as they
/// are, every other byte as "%XX" (upper-case hex).
std::string query_value(std::string_view s);

/// The PSK Reporter map of the own spots for `my_call` (trimmed, upper-cased, encoded).
std::string psk_map_url(std::string_view my_call);

// ---- "Cloudlog"

/// The closed face of the profile combo: "{id} · {name} ({call})" of the
/// loaded profile with the station id, else "{id} · {call}" with the stored
/// call, else "ID {id}".
std::string profile_face(std::span<const cloudlog::StationProfile> profiles, std::string_view station_id,
                         std::string_view station_call);

/// A row of the profile list: "{id} · {name}  ({call})" plus ", attivo" inside the brackets.
std::string profile_row(const cloudlog::StationProfile& p);

/// The red warning when profiles are loaded and none has the station id.
std::optional<std::string> unknown_profile(std::span<const cloudlog::StationProfile> profiles,
                                           std::string_view station_id);

/// The amber warning when the profile's call differs from the own call
/// (both trimmed and upper-cased), and the call the button would adopt:
/// present only when that call is a call the messages can name.
struct CallMismatch {
    std::string text;
    std::optional<std::string> adopt;
    bool operator==(const CallMismatch&) const = default;
};
std::optional<CallMismatch> call_mismatch(std::string_view station_call, std::string_view my_call);

/// "Usa {} come mio nominativo".
std::string adopt_label(std::string_view call);

/// "Invia i QSO non ancora inviati ({})".
std::string send_pending_label(std::size_t n);

/// A request's status line: GREEN when it worked (or is under way), else RED.
Line cloud_line(const StatusLine& s);

// ---- "Registro"

/// The QSO sent by "Prova: invia un QSO di prova": TEST1X in JN45 on the
/// current band, reports -10, the power, "Prova da KOV-QUP", FT8 or FT4,
/// ending `now` and begun 60 s before, at `dial_mhz`; never logged.
LogEntry test_qso(std::string_view band_label, bool ft4, std::int32_t power_w, double dial_mhz, double now);

/// The import status: GREEN once the file gave a call, else MUTED.
Line import_line(std::string_view status, bool any_imported);

/// Under "CLOUDLOG / WAVELOG": with Cloudlog on the lookups' status (GREEN
/// working, else AMBER; none before the first), with it off the hint to
/// switch it on (MUTED).
std::optional<Line> lookup_line(bool cloudlog_on, const std::optional<StatusLine>& status);

}  // namespace netview
