// The waterfall: a scrolling spectrogram of the 12000 Hz receive audio (one
// row of 512 levels, 0 to 2994 Hz, every 0.1 s, in dB above a slowly
// following noise floor), a smoothed spectrum and a smoothed input level;
// and the colour tables of the waterfall palettes.
// One Waterfall is owned by the station core and used on the GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace dsp {

// ---- Palettes

/// Waterfall colour map; stored as 0..3, shown and saved as its name.
enum class Palette : std::uint8_t { Soft = 0, Classico = 1, Ghiaccio = 2, Grigio = 3 };

/// Every palette in the order of its stored value (for selectors).
inline constexpr std::array<Palette, 4> PALETTES{Palette::Soft, Palette::Classico,
                                                 Palette::Ghiaccio, Palette::Grigio};

using Rgb = std::array<std::uint8_t, 3>;
/// 256 colours: entry 0 for the lowest level, 255 for the highest.
using Lut = std::array<Rgb, 256>;

/// The palette's colour table: entry i stands for i / 255, interpolated
/// linearly between the two enclosing colour stops, channels truncated.
Lut lut(Palette p);

/// "Soft", "Classico", "Ghiaccio" or "Grigio".
std::string_view palette_name(Palette p);

/// The palette with exactly that name; nothing for any other text.
std::optional<Palette> palette_from_name(std::string_view name);

// ---- Waterfall

/// One spectrogram row.
struct Row {
    double time = 0;               ///< Unix seconds of the newest sample in the row
    std::array<float, 512> db{};   ///< dB above the floor per bin (bin k at k * 5.859375 Hz); all NaN in a gap row
};

class Waterfall {
public:
    static constexpr std::size_t FFT_SIZE = 2048;   ///< samples per transform
    static constexpr std::size_t BINS = 512;        ///< bins per row, 0..2994 Hz
    static constexpr std::size_t MAX_ROWS = 480;    ///< 48 s of history
    static constexpr double RATE = 12000;           ///< input sample rate, Hz

    /// Plans the FFT (once), computes the window, zeroes the ring.
    Waterfall();
    ~Waterfall();
    Waterfall(Waterfall&&) noexcept;
    Waterfall& operator=(Waterfall&&) noexcept;
    Waterfall(const Waterfall&) = delete;
    Waterfall& operator=(const Waterfall&) = delete;

    /// Feeds a block of 12000 Hz samples whose first sample is at Unix time
    /// `t0`. Updates `level_db` once per block (also while paused) and makes
    /// one row per `hop` samples unless paused. An empty block does nothing.
    /// Samples that are NaN or infinite count as 0 and magnitudes are limited
    /// to 1e6, so rows, floor and level always stay numbers.
    void push(std::span<const float> samples, double t0);

    /// Stops or resumes making rows at Unix time `t`. Entering a pause puts
    /// two gap rows of time `t` in front; resuming only clears the flag.
    void set_paused(bool paused, double t);

    /// Fractional row position of Unix time `t` for placing marks: 0 or below
    /// at or after the newest row (-1 per `hop` samples later), i + f between
    /// rows i and i + 1; nothing with no rows or when `t` is older than all.
    std::optional<float> row_of_time(double t) const;

    /// Drops all rows and zeroes `avg`; floor, level, ring and counter stay.
    void clear();

    // ---- Read by the window (written here only, except `dirty`)
    std::deque<Row> rows;                 // newest first, at most MAX_ROWS
    std::array<float, BINS> avg{};        // dB above the floor, smoothed 0.2 new + 0.8 old
    std::size_t hop = 1200;               // samples per row (0.1 s)
    float floor = std::numeric_limits<float>::quiet_NaN();  // smoothed median row level in dB; NaN before the first row
    float level_db = -90;                 // smoothed input level, dBFS
    bool dirty = true;                    // rows changed since the image was built; the station core clears it
    std::uint64_t added = 0;              // rows put in front since construction, gap rows too: the image draws only the new ones
    std::uint64_t cleared = 0;            // clear() calls since construction: the image is drawn anew after one
    bool paused = false;                  // no rows are being made

private:
    struct Fft;
    void make_row(double time);
    void insert_row(Row&& row);

    std::unique_ptr<Fft> fft_;            // plan, window, ring and transform buffers
    std::size_t counter_ = 0;             // samples since the last row
};

}  // namespace dsp
