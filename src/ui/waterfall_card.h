// What the spectrum and waterfall card works out before it draws: where a
// frequency and a time stand in the view, what a click does to the RX and
// TX frequencies, which period boundaries get a line, where the call labels
// go, and how the RX and TX markers look. Pure functions of plain values
// (no ImGui type), any thread; waterfall_card.cpp draws what they return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "engine/dsp.h"

namespace wfview {

inline constexpr float kSpanHz = 3000;       ///< the view's width covers 0..3000 Hz
inline constexpr float kSpectrumH = 72;      ///< px, spectrum strip at the top
inline constexpr float kScaleH = 20;         ///< px, frequency scale under it
inline constexpr float kTextureRows = 480;   ///< rows of the waterfall texture
inline constexpr float kMinViewH = 200;      ///< px
inline constexpr int kMaxPeriods = 200;      ///< period boundaries looked at per frame
inline constexpr float kLineGap = 3;         ///< px: a boundary closer to the last line is not drawn

/// Width of one signal, Hz: 50 in FT8, 83.333336 (250/3 as a float) in FT4.
float signal_width(bool ft4);

/// The view's rectangle on screen, px.
struct View {
    float left = 0, top = 0, right = 0, bottom = 0;
    float width() const { return right - left; }
};

/// x of a frequency `hz`: left + hz / 3000 × width.
float x_of(const View& v, float hz);

/// The waterfall image inside the view: it starts 92 px below the view's
/// top and shows `rows` = clamp(height, 1, 480) texture rows, each `row_px`
/// high (1 px up to 480 px of image, stretched beyond).
struct Image {
    float top = 0, height = 0;
    float rows = 1;
    float row_px = 1;
};
Image image_of(const View& v);

/// Screen y of Unix time `t` on the image: top + row position × row_px,
/// the row position being Waterfall::row_of_time (negative above the
/// newest row); nothing without rows or for a time older than every row.
std::optional<float> time_y(const dsp::Waterfall& wf, const Image& img, double t);

// ---- Clicks

/// The frequency a click at `x` chooses: round((x − left) / width × 3000),
/// kept within 100 .. 3000 − signal width (2950 FT8, 2916.6667 FT4).
float click_hz(const View& v, float x, bool ft4);

/// One frame's clicks on the view and the modifiers held.
struct Click {
    std::optional<float> primary_x;    ///< left click at this x
    std::optional<float> secondary_x;  ///< right click at this x
    bool shift = false, ctrl = false;  ///< ctrl: the toolkit's ctrl or command key
};

struct Freqs {
    float rx = 0, tx = 0;  ///< Hz
    bool operator==(const Freqs&) const = default;
};

/// The frequencies after the clicks: a left click with Shift moves only TX;
/// without Shift it moves RX, and TX too with Ctrl or when "Tieni ferma la
/// frequenza TX" (`hold_tx`) is off; a right click then moves TX.
Freqs apply_click(Freqs now, const Click& c, const View& v, bool ft4, bool hold_tx);

/// The readout under the pointer: "{} Hz" of the pointer's frequency
/// (0..3000) with the fraction dropped.
std::string readout(const View& v, float x);

// ---- Period lines

struct PeriodLine {
    float y = 0;       ///< px
    double start = 0;  ///< Unix s of the period's start
    bool operator==(const PeriodLine&) const = default;
};

/// The period boundaries drawn on the image, newest first: from the period
/// of the newest row backwards while a boundary has a row position and lies
/// above the view's bottom, at most 200 periods; a boundary less than 3 px
/// below the last one kept is skipped (after a pause several fall between
/// two rows); one above the image is kept for the rule but not returned.
std::vector<PeriodLine> period_lines(const dsp::Waterfall& wf, const View& v, const Image& img, double period_s);

// ---- Call labels

/// A label's text size as laid out, px.
struct Size {
    float w = 0, h = 0;
};

/// A rectangle on screen, px.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    /// True when the two share more than an edge.
    bool crosses(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

inline constexpr int kLanes = 8;          ///< lanes a period's labels may climb
inline constexpr float kLaneLift = 15;    ///< px each lane lifts a label

struct LabelSpot {
    std::size_t tag = 0;  ///< index into the tags
    float x = 0, y = 0;   ///< left edge and the bottom line the box stands on
    int lane = 0;         ///< 0 .. kLanes − 1
    bool drawn = true;    ///< false: no lane had room for it, and it takes none
};

/// The box a label of text size `s` occupies when it stands on (x, y):
/// x .. x + w + 8 by y − h − 3 .. y − 1.
Box label_box(float x, float y, Size s);

/// Places the call labels so that no two boxes cross, nor any of
/// `keep_clear` (the period times, the transmit marks), a box of 2 px kept
/// clear at each label's right. The labels of one period (Tag::slot) stand
/// on one line, the row of the newest of them; periods are placed newest
/// first, a period's labels from the lowest frequency up, each in the lowest
/// lane (15 px higher each) whose box crosses nothing placed and whose line
/// lies between IT + 16 and B − 4. A label with no such lane is not drawn.
/// Its left edge is at its frequency, moved left as far as its box needs to
/// stay inside the view. A label without a row position gets no spot;
/// `sizes` holds one size per tag.
std::vector<LabelSpot> place_labels(std::span<const Tag> tags, std::span<const Size> sizes,
                                    const dsp::Waterfall& wf, const View& v, const Image& img,
                                    std::span<const Box> keep_clear = {});

/// The pointer readout's box (70 × 18 px) for the pointer at (x, y): above
/// and right of it, below it when the view's top would cut it, left of it
/// when the view's right edge would.
Box readout_box(const View& v, float x, float y);

// ---- RX and TX markers

struct Marker {
    float hz = 0;
    Rgba colour;
    std::string label;    ///< "RX 1500": the frequency with its fraction dropped
    float box_top = 0;    ///< px below the view's top: RX 4, TX 22
    float band_pct = 8;   ///< the band's fill, % of the colour: 22 for TX while transmitting
    bool operator==(const Marker&) const = default;
};

/// RX (GREEN) then TX (RED); `transmitting`: tune on, or the own period running.
std::vector<Marker> markers(float rx_hz, float tx_hz, bool transmitting);

}  // namespace wfview
