// What the working-mode controls derive: the double-reply waiting line, the
// Fox help line and the queue's cells (what choosing a mode does is
// KovApp::set_fh_mode). Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

namespace ui {

/// "In coda: {}" with the callers' calls, then those of the queue entries not
/// done, joined by ", "; "" when there are none.
std::string waiting_line(const std::vector<Caller>& callers, const std::vector<Hound>& hounds);

/// "TX da {} Hz, un segnale ogni 60 Hz. ..." with the TX frequency truncated
/// to whole Hz (NaN gives 0).
std::string fox_help(float tx_freq);

/// The colour of a queue state: AMBER, ACCENT, GREEN, MUTED; MUTED beyond.
Rgba hound_state_colour(std::uint8_t state);

}  // namespace ui
