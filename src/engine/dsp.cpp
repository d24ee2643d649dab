#include "engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include <fftw3.h>

namespace dsp {

namespace {

struct Stop {
    float pos;
    std::uint8_t r, g, b;
};

constexpr Stop SOFT[] = {{0.00f, 4, 6, 18},      {0.22f, 16, 28, 80},   {0.42f, 52, 40, 150},
                         {0.58f, 150, 60, 180},  {0.72f, 255, 92, 122}, {0.86f, 255, 200, 87},
                         {1.00f, 255, 255, 240}};
constexpr Stop CLASSICO[] = {{0.00f, 0, 0, 24},    {0.35f, 0, 40, 160},    {0.60f, 0, 160, 255},
                             {0.80f, 255, 255, 64}, {1.00f, 255, 255, 255}};
constexpr Stop GHIACCIO[] = {{0.00f, 2, 6, 12}, {0.40f, 10, 61, 92}, {0.70f, 59, 209, 255},
                             {1.00f, 232, 251, 255}};
constexpr Stop GRIGIO[] = {{0.00f, 0, 0, 0}, {1.00f, 255, 255, 255}};

std::span<const Stop> stops_of(Palette p) {
    switch (p) {
        case Palette::Classico: return CLASSICO;
        case Palette::Ghiaccio: return GHIACCIO;
        case Palette::Grigio: return GRIGIO;
        case Palette::Soft: break;
    }
    return SOFT;
}

std::uint8_t channel(std::uint8_t lo, std::uint8_t hi, float f) {
    const float v = static_cast<float>(lo) + (static_cast<float>(hi) - static_cast<float>(lo)) * f;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// FFTW's planner is not thread-safe; plans are made and destroyed under this lock.
std::mutex& planner_mutex() {
    static std::mutex m;
    return m;
}

// Keeps squared magnitudes finite in single precision whatever the input.
constexpr float SAMPLE_LIMIT = 1e6f;

float sane(float x) {
    if (!std::isfinite(x)) return 0.0f;
    return std::clamp(x, -SAMPLE_LIMIT, SAMPLE_LIMIT);
}

Row gap_row(double t) {
    Row r;
    r.time = t;
    r.db.fill(std::numeric_limits<float>::quiet_NaN());
    return r;
}

}  // namespace

Lut lut(Palette p) {
    const auto s = stops_of(p);
    const std::size_t n = s.size();
    Lut out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        std::size_t k = n - 1;
        for (std::size_t j = 1; j + 1 < n; ++j) {
            if (x <= s[j].pos) {
                k = j;
                break;
            }
        }
        const Stop& lo = s[k - 1];
        const Stop& hi = s[k];
        float f = 0.0f;
        if (lo.pos < hi.pos) f = std::clamp((x - lo.pos) / (hi.pos - lo.pos), 0.0f, 1.0f);
        out[i] = {channel(lo.r, hi.r, f), channel(lo.g, hi.g, f), channel(lo.b, hi.b, f)};
    }
    return out;
}

std::string_view palette_name(Palette p) {
    switch (p) {
        case Palette::Classico: return "Classico";
        case Palette::Ghiaccio: return "Ghiaccio";
        case Palette::Grigio: return "Grigio";
        case Palette::Soft: break;
    }
    return "Soft";
}

std::optional<Palette> palette_from_name(std::string_view name) {
    for (Palette p : PALETTES)
        if (palette_name(p) == name) return p;
    return std::nullopt;
}

// The ring is circular: `head` is the oldest sample and the next one written.
struct Waterfall::Fft {
    std::array<float, FFT_SIZE> window{};
    std::array<float, FFT_SIZE> ring{};
    std::size_t head = 0;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    std::vector<float> scratch = std::vector<float>(BINS);

    Fft() {
        for (std::size_t i = 0; i < FFT_SIZE; ++i) {
            const float s = std::sin(std::numbers::pi_v<float> * static_cast<float>(i) /
                                     static_cast<float>(FFT_SIZE - 1));
            window[i] = s * s;
        }
        std::lock_guard lock(planner_mutex());
        in = fftwf_alloc_real(FFT_SIZE);
        out = fftwf_alloc_complex(FFT_SIZE / 2 + 1);
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(FFT_SIZE), in, out, FFTW_ESTIMATE);
    }
    ~Fft() {
        std::lock_guard lock(planner_mutex());
        fftwf_destroy_plan(plan);
        fftwf_free(out);
        fftwf_free(in);
    }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;
};

Waterfall::Waterfall() : fft_(std::make_unique<Fft>()) {}
Waterfall::~Waterfall() = default;
Waterfall::Waterfall(Waterfall&&) noexcept = default;
Waterfall& Waterfall::operator=(Waterfall&&) noexcept = default;

void Waterfall::push(std::span<const float> samples, double t0) {
    if (samples.empty()) return;
    double sum = 0;
    for (float x : samples) {
        const double v = sane(x);
        sum += v * v;
    }
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    level_db = static_cast<float>(0.3 * 20.0 * std::log10(std::max(rms, 1e-9)) + 0.7 * level_db);

    Fft& f = *fft_;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        f.ring[f.head] = sane(samples[i]);
        f.head = (f.head + 1) % FFT_SIZE;
        if (++counter_ >= hop) {
            counter_ = 0;
            if (!paused) make_row(t0 + static_cast<double>(i) / RATE);
        }
    }
}

void Waterfall::make_row(double time) {
    Fft& f = *fft_;
    for (std::size_t j = 0; j < FFT_SIZE; ++j)
        f.in[j] = f.ring[(f.head + j) % FFT_SIZE] * f.window[j];
    fftwf_execute(f.plan);

    Row row;
    row.time = time;
    for (std::size_t k = 0; k < BINS; ++k) {
        const float re = f.out[k][0], im = f.out[k][1];
        row.db[k] = 10.0f * std::log10(re * re + im * im + 1e-12f);
    }
    // Upper of the two middle values; the input is sanitised, so every level
    // is a number and the selection is well defined.
    std::copy(row.db.begin(), row.db.end(), f.scratch.begin());
    const auto mid = f.scratch.begin() + BINS / 2;
    std::nth_element(f.scratch.begin(), mid, f.scratch.end());
    const float median = *mid;
    floor = std::isnan(floor) ? median : 0.08f * median + 0.92f * floor;

    for (std::size_t k = 0; k < BINS; ++k) {
        row.db[k] -= floor;
        avg[k] = 0.2f * row.db[k] + 0.8f * avg[k];
    }
    insert_row(std::move(row));
}

void Waterfall::insert_row(Row&& row) {
    rows.push_front(std::move(row));
    while (rows.size() > MAX_ROWS) rows.pop_back();
    ++added;
    dirty = true;
}

void Waterfall::set_paused(bool p, double t) {
    if (p && !paused) {
        insert_row(gap_row(t));
        insert_row(gap_row(t));
    }
    paused = p;
}

std::optional<float> Waterfall::row_of_time(double t) const {
    if (rows.empty()) return std::nullopt;
    const double row_s = static_cast<double>(hop) / RATE;
    if (t >= rows.front().time) return static_cast<float>((t - rows.front().time) / -row_s);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const double a = rows[i].time, b = rows[i + 1].time;
        if (t >= b) {
            const double f = a > b ? std::clamp((a - t) / (a - b), 0.0, 1.0) : 1.0;
            return static_cast<float>(static_cast<double>(i) + f);
        }
    }
    return std::nullopt;
}

void Waterfall::clear() {
    rows.clear();
    avg.fill(0.0f);
    ++cleared;
    dirty = true;
}

}  // namespace dsp
