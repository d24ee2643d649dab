// Theme colours as ImGui wants them. ImGui blends straight (unmultiplied)
// alpha, so a theme colour "at N %" is the colour itself with alpha
// round(255 · N / 100), which looks the same as the premultiplied colour
// scaled by N / 100 drawn over an opaque background.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/records.h"

namespace ui {

/// The colour, opaque as stored.
inline ImU32 col(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

/// The colour at `percent` % (0..100): alpha round(255 · percent / 100).
inline ImU32 col_pct(Rgba c, float percent) {
    const float a = std::clamp(std::round(255.0f * percent / 100.0f), 0.0f, 255.0f);
    return IM_COL32(c.r, c.g, c.b, static_cast<int>(a));
}

/// The colour with opacity `alpha` (0..1) on top of its own.
inline ImU32 col_alpha(Rgba c, float alpha) {
    const float a = std::clamp(std::round(static_cast<float>(c.a) * alpha), 0.0f, 255.0f);
    return IM_COL32(c.r, c.g, c.b, static_cast<int>(a));
}

inline ImVec4 vec(Rgba c) { return ImGui::ColorConvertU32ToFloat4(col(c)); }

/// #rrggbb as an opaque colour.
constexpr Rgba hex(std::uint32_t rgb) {
    return Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb), 255};
}

/// The border of an action button: each of red, green and blue × 1.4, plus
/// 0.5, truncated and capped at 255; alpha kept.
constexpr Rgba brightened(Rgba c) {
    auto up = [](std::uint8_t v) {
        const double x = v * 1.4 + 0.5;
        return static_cast<std::uint8_t>(x >= 255.0 ? 255 : static_cast<int>(x));
    };
    return Rgba{up(c.r), up(c.g), up(c.b), c.a};
}

inline constexpr Rgba WHITE{0xff, 0xff, 0xff};
inline constexpr Rgba BAR = hex(0x0e1426);     ///< header and status bar fill
inline constexpr Rgba DEEP = hex(0x0c1222);    ///< meter, strip and field backgrounds

}  // namespace ui
