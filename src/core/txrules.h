// The rules behind transmitting: the split shift, the PTT wish and where the
// keying goes, the split or retune at a PTT-on edge, the band a rig dial lies
// in and the dial shown, the waterfall pause, the late start's cut-off and
// fade, and what a change of the working mode does to TX. Plain
// functions of plain values that KovApp's transmit and PTT steps
// (app_tx.cpp, app_ptt.cpp) apply. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cat/config.h"
#include "core/records.h"

namespace txrules {

/// Seconds after the period start: PTT is held below these (FT8, FT4).
inline constexpr double kPttFt8 = 13.34, kPttFt4 = 5.74;
/// Seconds after the period start: the waterfall is paused below these.
inline constexpr double kPauseFt8 = 13.44, kPauseFt4 = 5.84;
/// Seconds after the period start at which the message audio begins.
inline constexpr double kAudioStart = 0.5;

/// The split shift, Hz: floor(tx_hz / 500) × 500 − 1500 when `active`
/// (split set, a rig worker and a connection), else 0. The audio goes out at
/// tx_hz − shift, from 1500 up to (not including) 2000 Hz, and the rig
/// transmits at dial + shift: 500 Hz gives −1000, 499 Hz −1500.
float shift(float tx_hz, bool active);

/// Whether the shift applies: split is not None, a worker exists and the rig is connected.
bool shift_active(cat::Split split, bool have_rig, bool connected);

/// The PTT wish: "Prova PTT", tune, or an own period (`transmitting`) less
/// than 13.34 s (FT8) or 5.74 s (FT4) past its start (`elapsed`, s).
bool ptt_wish(bool ptt_test, bool tune, bool transmitting, double elapsed, bool ft4);

/// Seconds from `elapsed` to the own period's PTT-off moment, the latest
/// end a PTT-on of an own transmission carries to the rig worker; none when
/// tune or the PTT test key, which have no end of their own.
std::optional<double> ptt_left(bool ptt_test, bool tune, double elapsed, bool ft4);

/// The waterfall pause: tune, or an own period less than 13.44 s (FT8) or
/// 5.84 s (FT4) past its start.
bool waterfall_pause(bool tune, bool transmitting, double elapsed, bool ft4);

/// Where the PTT wish goes this frame.
struct PttRoute {
    bool worker = false;  ///< CatCmd::Ptt to the rig worker
    bool line = false;    ///< a serial line the station holds itself
    bool operator==(const PttRoute&) const = default;
};

/// The keying paths for `method` and `backend`: with the running rig
/// worker's (the settings it was started with, since link settings act at
/// the next connection), else the settings as they stand. The worker keys
/// for CAT, and for DTR/RTS when it runs the own rigctld (Backend::Hamlib,
/// started with that line); otherwise the station keys the DTR/RTS line of a
/// port it holds itself, never in screenshot mode.
PttRoute ptt_route(cat::PttMethod method, cat::Backend backend, bool have_worker, bool screenshot);

/// The rig command at a PTT-on edge with split set and the rig connected.
struct SplitEdge {
    enum class Kind : std::uint8_t { None, Retune, RigSplit };
    Kind kind = Kind::None;
    std::uint64_t tx_hz = 0;  ///< dial + shift, 0 when not positive
    bool operator==(const SplitEdge&) const = default;
};

/// "Fake It" (and rig split on Ham Radio Deluxe, which has none) retunes the
/// dial to dial + shift, nothing when the shift is 0; rig split on other
/// backends always sets VFO B to dial + shift. `split` None gives None.
SplitEdge split_edge(cat::Split split, cat::Backend backend, float shift_hz, std::uint64_t dial_hz);

/// Whether a change of the split setting from `was` to `now` must switch the
/// rig's own split off: leaving "Radio" for "Fake It" or either for "Nessuno"
/// (a rig left in split would transmit on VFO B at a stale frequency).
bool split_off_needed(cat::Split was, cat::Split now);

/// The band index (into BANDS) whose amateur range holds the dial, bounds
/// included; none outside every range.
std::optional<std::size_t> band_of_dial(std::uint64_t hz);

/// The dial shown, MHz: with `connected` (a rig worker exists and reports a
/// connection) and a reading `rig_hz`, that reading, or `saved_hz` in its
/// place while a "Fake It" retune is pending, so the operator's dial stays
/// in view; otherwise the band table's dial for the mode.
double dial_mhz(bool connected, std::optional<std::uint64_t> rig_hz, std::optional<std::uint64_t> saved_hz,
                std::size_t band, bool ft4);

/// Adds `wave` into `mix` sample by sample, extending `mix` with zeros when shorter.
void add_into(std::vector<float>& mix, std::span<const float> wave);

/// The part of a mix still to play `late_s` seconds (> 0) after its due start
/// at `rate` Hz: floor(late_s × rate) samples (saturating) are cut off, and
/// the rest fades in linearly over min(rate / 200, its length) samples
/// (sample i times i / m). Empty when nothing remains.
std::vector<float> late_rest(std::span<const float> mix, double late_s, std::uint32_t rate);

/// The tune carrier: tx_hz − shift plus half the signal's width (25 Hz FT8, 41.666668 Hz FT4).
float carrier_hz(float tx_hz, float shift_hz, bool ft4);

/// The linear output gain of a level in dB: 10^(db / 20).
float gain(float db);

/// The range of the RX and TX audio frequencies, Hz, and a Hound's lowest TX.
inline constexpr float kMinAudioHz = 100, kMaxAudioHz = 2950, kHoundMinHz = 1000;

/// An audio frequency as the station takes it: `want` (`old` in its place
/// when it is not a number) kept in `floor`..2950 Hz, an infinite value at
/// the nearer end.
float audio_hz(float want, float old, float floor = kMinAudioHz);

/// What choosing the working mode `to` while `from` is set does.
struct ModeChange {
    float tx_hz = 0;                        ///< the TX audio frequency afterwards
    bool clear_queue = false;               ///< `hounds` emptied (callers stay)
    std::optional<std::string_view> toast;  ///< shown in ACCENT
    bool operator==(const ModeChange&) const = default;
};

/// The mode already set changes nothing. Any change empties the queue; Fox
/// moves a TX above 900 Hz to 300 Hz (a Fox answers below 1000 Hz) and Hound
/// one below 1000 Hz to 1200 Hz, each with its toast; "Normale" only empties
/// the queue.
ModeChange mode_change(FhMode from, FhMode to, float tx_hz);

}  // namespace txrules
