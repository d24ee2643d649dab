#include "core/frame.h"

#include <algorithm>

namespace frame {

ClockMove clock_move(std::int64_t last, std::int64_t k) {
    if (k == last) return {};
    if (k < last) return {ClockMove::Kind::Resync, 0};
    // The difference taken unsigned: k − last may not fit in a signed 64-bit value.
    const std::uint64_t gap = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(last);
    if (gap > static_cast<std::uint64_t>(kMaxCatchUp)) return {ClockMove::Kind::Resync, 0};
    return {ClockMove::Kind::CatchUp, static_cast<std::int64_t>(gap)};
}

std::uint64_t parity(std::int64_t p) { return static_cast<std::uint64_t>(p & 1); }

double late_limit_s(bool ft4) { return ft4 ? 2.0 : 6.0; }

bool may_start(double elapsed_s, bool ft4) { return elapsed_s < late_limit_s(ft4); }

std::optional<float> toast_alpha(double age_s) {
    if (!(age_s <= kToastS)) return std::nullopt;  // NaN counts as expired
    return static_cast<float>(std::min((kToastS - age_s) / kToastFadeS, 1.0));
}

bool capture_due(std::uint64_t frame) { return frame == 120 || (frame >= 121 && frame % 90 == 0); }

}  // namespace frame
