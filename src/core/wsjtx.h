// Rules of the station's side of the WSJT-X UDP protocol: what the Status
// reports and the key that tells when it changed, and how each request of a
// companion program (JTAlert, GridTracker, ...) is read into the station's
// terms. Pure functions; the frame update calls them on the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "engine/decoder.h"
#include "net/udp.h"

namespace wsjtx {

/// s between two Heartbeats, and the longest gap between two Statuses.
inline constexpr double kBeat_s = 15;
/// Decode messages at most in the answer to a Replay.
inline constexpr std::size_t kReplayMax = 100;
/// Hz: a Reply names a listed row when their audio frequencies are closer than this.
inline constexpr float kReplyTolerance_hz = 2;
/// The toast of a Halt Tx request (AMBER).
inline constexpr std::string_view kHaltText = "TX fermata da un altro programma";

/// True when the Status reports transmitting: the tune carrier is on, or
/// the station transmits in this period (`own_period`) and less than
/// 13.14 s (FT8) or 5.54 s (FT4) of it have passed (`elapsed_s`).
bool transmitting(bool tune, bool own_period, double elapsed_s, bool ft4);

/// The special operation mode of the Status: 0 normal, 6 Fox, 7 Hound.
std::uint8_t special(FhMode m);

/// The twelve values joined by "|": dial Hz, mode, partner call and
/// locator, report, TX enabled, transmitting, RX and TX offset in whole Hz,
/// own call and locator, transmit message. Any change of one of them gives
/// another key; the decoding flag, the period and the special mode are left
/// out (they alone never force a Status).
std::string status_key(const udp::UdpStatus& s);

/// The band-activity row a Reply names: the newest decode row whose text is
/// `message` exactly and whose audio frequency lies less than 2 Hz from
/// `df`; separator rows are skipped.
std::optional<std::size_t> reply_row(const std::vector<ActRow>& rows, std::string_view message, std::uint32_t df);

/// The decode a Reply stands for when no row matches: its time of day
/// (`r.time` ms) on the UTC day of `now`, labelled "%H%M%S"; period
/// floor((t + 0.1) / `period_s`) (saturating, NaN 0); its SNR, time offset
/// (clamped to ±60 s, 0 when not finite), audio frequency (taken in range
/// by KovApp::set_freqs when it is answered) and text; not an own
/// transmission.
Decode reply_decode(const udp::Request::Reply& r, double now, double period_s);

/// A Location's locator trimmed and upper-cased, when it has at least 4
/// characters and names a place (util::grid_to_latlon); else none.
std::optional<std::string> location(std::string_view grid);

/// A Configure's mode: true for "FT4", false for "FT8" (trimmed, exact
/// case); none for any other text.
std::optional<bool> mode_ft4(std::string_view mode);

/// Which lists a Clear empties: window 0 the band activity, 1 the RX
/// frequency list, 2 both; any other window neither.
struct Clearing {
    bool activity = false;
    bool rx = false;
};
Clearing clearing(std::uint8_t window);

/// The rows a Replay sends, oldest first: of the decode rows (separators
/// skipped) the newest kReplayMax, less the station's own transmissions
/// among them.
std::vector<const Decode*> replay_rows(const std::vector<ActRow>& rows);

}  // namespace wsjtx
