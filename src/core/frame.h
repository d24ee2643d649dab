// The rules of the frame update that need no station: how the period clock
// moves from the last processed period to the current one, when a
// transmission may still start inside a running period, how long the toast
// shows and how it fades, and when screenshot mode asks for a capture or
// gives up. Plain functions of plain values; KovApp's frame (app_frame.cpp)
// applies them. Any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace frame {

/// What the period clock does when the frame's period is `k` and the last
/// processed one `last`.
struct ClockMove {
    enum class Kind : std::uint8_t { Same, CatchUp, Resync };
    Kind kind = Kind::Same;
    std::int64_t boundaries = 0;  ///< CatchUp: boundaries to run, 1..4
    bool operator==(const ClockMove&) const = default;
};

/// Boundaries a frame runs at most; a longer gap (or the clock going back) resynchronises.
inline constexpr std::int64_t kMaxCatchUp = 4;

/// Same when k equals `last`; CatchUp with k − last boundaries when that is
/// 1..4; Resync when the clock went back or 5 or more periods passed (no
/// overflow for any pair of values).
ClockMove clock_move(std::int64_t last, std::int64_t k);

/// 0 or 1: the parity of a period index, also for negative ones.
std::uint64_t parity(std::int64_t p);

/// Seconds into a period below which a transmission may still start: 6 (FT8) or 2 (FT4).
double late_limit_s(bool ft4);

/// A transmission may start `elapsed_s` into its period: strictly below the limit.
bool may_start(double elapsed_s, bool ft4);

/// How long a toast is shown, s; it is removed once older.
inline constexpr double kToastS = 5.0;
/// The fade at the end of a toast, s.
inline constexpr double kToastFadeS = 0.6;

/// The opacity of a toast `age_s` old: min((5 − age) / 0.6, 1), full until
/// 4.4 s, 0 at exactly 5 s; none once older than 5 s (the toast expired).
/// A toast stamped after now (the clock went back) shows fully.
std::optional<float> toast_alpha(double age_s);

/// Screenshot mode: the frame numbers (counted from 1) that ask the window
/// for a capture: 120, then every multiple of 90 from 180 on.
bool capture_due(std::uint64_t frame);

/// Screenshot mode: frames after which a run without any capture ends with code 1.
inline constexpr std::uint64_t kShotFrames = 1200;

}  // namespace frame
