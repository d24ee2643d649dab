// The rules of the sound card's decode passes: when each pass of a period is
// due, which samples of the receive ring it gets, what jt9 is told, and how
// a pass's result is cleaned before the station takes it in. Plain functions
// of plain values that KovApp::decode_step (app_passes.cpp) applies. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/decoder.h"

namespace passes {

/// Receive sample rate of the ring and the passes, Hz.
inline constexpr double kRate = 12000;

/// One pass of a period: its start, seconds into the period, and the depth
/// it runs at (0 = the configured depth).
struct PassRow {
    double offset_s = 0;
    std::uint8_t depth = 0;
};

/// The passes of one period, in order: FT8 a fast pass at 11.8 s (depth 1)
/// and a full one at 13.3 s; FT4 one full pass at 5.7 s.
std::span<const PassRow> schedule(bool ft4);

/// Samples of one period handed to jt9: 180000 (FT8, 15 s) or 90000 (FT4, 7.5 s).
std::size_t period_samples(bool ft4);

/// The pass due at `now` (Unix s) in period `period` (length `period_s`):
/// its index counts on from `passes_done` when `decoded_slot` is this
/// period, else from 0; nothing once every pass ran or before its start.
std::optional<std::size_t> due_pass(bool ft4, double period_s, std::int64_t period,
                                    std::optional<std::int64_t> decoded_slot, std::size_t passes_done, double now);

/// `row`'s depth, or `configured` when the row leaves it open.
std::uint8_t pass_depth(const PassRow& row, std::uint8_t configured);

/// The `n` samples of a period starting at `start` (Unix s), cut from a ring
/// whose newest sample arrived at `last_sample_time` (sample i of a ring of
/// length L at last_sample_time − (L − i) / 12000). The period start falls
/// on ring index round((start − t0) × 12000), t0 the time of the first
/// sample (halves away from zero, saturating, NaN gives 0); what the ring
/// does not hold, before its oldest or after its newest sample, is silence.
std::vector<float> cut_period(const std::deque<float>& ring, double last_sample_time, double start, std::size_t n);

/// jt9's hints: the calls and locators trimmed and upper-cased, the RX
/// frequency truncated to whole Hz (below 0 or NaN gives 0), no threads.
DecodeHints hints(std::string_view my_call, std::string_view my_grid, std::string_view dx_call,
                  std::string_view dx_grid, float rx_freq);

/// FT8 decoder threads for a jt9 that offers them: cores − 1 (0 on one
/// core), 1 when the count is unknown (`cores` 0).
std::size_t thread_count(unsigned cores);

/// A call as the intake compares it: trimmed of white space, upper-cased.
std::string norm(std::string_view call);

/// A text addressed to `me` carrying the decoder's mark "<...>" for a call
/// it only heard as a hash: every mark becomes "<dx>". Any other text, or no
/// partner (`dx` empty), stays as it is. `me` and `dx` come as norm() gives them.
std::string complete_hash(std::string text, std::string_view me, std::string_view dx);

/// The decodes whose texts are not yet in `seen`, in their order; each kept
/// text is added, so a second pass hands on only what the first did not.
std::vector<Decode> take_new(std::vector<Decode> decodes, std::unordered_set<std::string>& seen);

/// True when a result for `result_period` taken in during `current` drives
/// the station: it is not older than the period just ended. An older one
/// (a pass that outlived a stall of the frames) is only shown, as history.
bool is_live(std::int64_t result_period, std::int64_t current);

}  // namespace passes
