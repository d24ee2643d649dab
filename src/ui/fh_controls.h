// What the working-mode controls derive: the effect of choosing a mode, the
// double-reply waiting line, the Fox help line and the queue's cells.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace foxhound {

/// What a click on a mode label does.
struct ModeChange {
    float tx_freq = 0;                     ///< Hz, the TX audio frequency afterwards
    bool clear_queue = false;              ///< `hounds` emptied (callers stay)
    std::optional<std::string_view> toast; ///< shown in ACCENT
    bool operator==(const ModeChange&) const = default;
};

/// Choosing `to` while `from` is set. The mode already set changes nothing.
/// Any change empties the queue; Fox moves a TX above 900 Hz to 300 Hz and
/// Hound one below 1000 Hz to 1200 Hz, each with its toast; "Normale" only
/// empties the queue.
ModeChange change_mode(FhMode from, FhMode to, float tx_freq);

/// "In coda: {}" with the callers' calls, then those of the queue entries not
/// done, joined by ", "; "" when there are none.
std::string waiting_line(const std::vector<Caller>& callers, const std::vector<Hound>& hounds);

/// "TX da {} Hz, un segnale ogni 60 Hz. ..." with the TX frequency truncated
/// to whole Hz (NaN gives 0).
std::string fox_help(float tx_freq);

/// An SNR with its sign always written: "+0", "+12", "-8".
std::string snr_text(std::int32_t db);

/// The colour of a queue state: AMBER, ACCENT, GREEN, MUTED; MUTED beyond.
Rgba state_colour(std::uint8_t state);

}  // namespace foxhound
