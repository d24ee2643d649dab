// The rules of the receive feed and the waterfall picture: the RX gain, the
// 40 s receive ring, how much simulated audio a frame makes, the 512 × 480
// RGBA picture kept from the waterfall rows, and the expiry of the call
// labels. Plain functions of plain values that KovApp::feed_step
// (app_feed.cpp) applies. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "core/records.h"
#include "engine/dsp.h"

namespace feed {

inline constexpr double kRate = 12000;             ///< receive sample rate, Hz
inline constexpr std::size_t kRingMax = 480000;    ///< receive ring: 40 s at 12000 Hz
inline constexpr std::size_t kImageW = 512;        ///< one column per waterfall bin
inline constexpr std::size_t kImageH = 480;        ///< one row per waterfall row, newest on top
inline constexpr std::size_t kImageBytes = kImageW * kImageH * 4;  ///< RGBA, row by row from the top
inline constexpr double kTagLifeS = 120;           ///< a call label goes when this old
inline constexpr Rgba kGapColor{0x96, 0x28, 0x40}; ///< the gap rows of a waterfall pause

/// Multiplies every sample by 10^(gain_db / 20) in place.
void apply_gain(std::span<float> samples, float gain_db);

/// Appends `fresh` to the ring and drops the oldest samples beyond `max`.
void append_ring(std::deque<float>& ring, std::span<const float> fresh, std::size_t max = kRingMax);

/// The simulated audio a frame at `now` makes: from `start` (sim_time, or
/// now − 1 s when more than a second has passed: a stall is skipped, never
/// caught up) for `n` samples, (now − start) × 12000 truncated (0 when
/// negative or not a number).
struct SimSpan {
    double start = 0;  ///< Unix s of the first sample
    std::size_t n = 0;
    bool operator==(const SimSpan&) const = default;
};
SimSpan sim_span(double now, double sim_time);

/// The palette entry of a bin `v` dB above the noise floor: t = (v +
/// brightness_db + 7) / (34 / contrast) clamped to 0..1, then t × 255
/// truncated. Not for NaN bins (the gap rows).
std::uint8_t palette_index(float v, float brightness_db, float contrast);

/// The waterfall picture as the window's texture holds it: 480 ring rows of
/// 512 opaque RGBA pixels. Ring row `head` shows the newest waterfall row
/// and image row y (y = 0 at the top) is ring row (head + y) mod 480, so a
/// new waterfall row is one ring row written while the others stay put.
struct WfImage {
    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(kImageBytes);  ///< ring rows, ring row 0 first
    std::size_t head = 0;         ///< ring row of image row 0
    std::size_t fresh = kImageH;  ///< ring rows head, head + 1, … (mod 480) written since the window took them; kImageH: all
    std::uint64_t added = 0;      ///< Waterfall::added when the ring last matched the waterfall
    std::uint64_t cleared = 0;    ///< Waterfall::cleared then

    /// The pixels of image row y (0..479).
    std::span<const std::uint8_t> row(std::size_t y) const;
};

/// Paints the whole picture: image row y shows `wf.rows[y]` (newest first)
/// through `lut`, NaN bins in kGapColor, the rows below the last waterfall
/// row in lut[0]; every pixel opaque. Image row 0 goes to ring row 0, and
/// every row counts as fresh.
void build_image(WfImage& image, const dsp::Waterfall& wf, const dsp::Lut& lut, float brightness_db, float contrast);

/// Brings the picture up to the waterfall: only the rows added since it last
/// matched, each into the ring row above the head, or the whole picture when
/// the look changed (`restyled`), the waterfall was cleared or replaced, or
/// more rows came than the ring holds.
void update_image(WfImage& image, const dsp::Waterfall& wf, const dsp::Lut& lut, float brightness_db,
                  float contrast, bool restyled);

/// Removes the labels whose time is not later than now − 120 s; the rest keep their order.
void expire_tags(std::vector<Tag>& tags, double now);

}  // namespace feed
