// GFSK synthesis: continuous-phase FSK with Gaussian-smoothed frequency steps.
// The sample loop is most of the cost of a transmission; it is built for
// every CPU, for AVX2 with FMA and for AVX-512, and the CPU picks.
#include "engine/encode.h"
#include "engine/encode_synth.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>

namespace encode {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBaseRate = 12000.0;
constexpr double kMaxRate = 1e6;   // Hz
constexpr double kMaxTone = 1e9;   // Hz, keeps the phase arithmetic finite

struct Mode {
    double symbol_s;
    double bt;
};
constexpr Mode kFt8{0.16, 2.0};
constexpr Mode kFt4{0.048, 1.0};

// erf by Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7) of
// ax >= 0, given exp(-ax^2).
double erf_of(double ax, double gauss) {
    const double s = 1.0 / (1.0 + 0.3275911 * ax);
    const double poly =
        s * (0.254829592 + s * (-0.284496736 + s * (1.421413741 + s * (-1.453152027 + s * 1.061405429))));
    return 1.0 - poly * gauss;
}

double erf_as(double x) {
    // The approximation gives 1e-9 at 0; the exact 0 keeps the pulse symmetric.
    if (x == 0) return 0;
    const double ax = std::fabs(x);
    const double y = erf_of(ax, std::exp(-ax * ax));
    return x < 0 ? -y : y;
}

// erf_as(h * k) for k = 0 .. last. Beyond 6 the approximation is 1 exactly
// (its tail is below half a unit in the last place of 1), so only the
// points up to there are computed. exp(-(h k)^2) comes from a recurrence in
// four interleaved chains, exp(-h^2 (k+4)^2) = exp(-h^2 k^2) exp(-h^2 (8k+16)),
// which drifts from erf_as by 1e-13 at the usual rates and 6e-11 at 1 MHz:
// far below the 1.5e-7 of the approximation.
std::vector<double> erf_table(double h, std::size_t last) {
    std::vector<double> e(last + 1, 1.0);
    const std::size_t count = std::min(last, text::sat_cast<std::size_t>(6.0 / h)) + 1;
    std::vector<double> gauss(count);
    std::array<double, 4> g{}, d{};
    for (std::size_t j = 0; j < 4; ++j) {
        const double k = static_cast<double>(j);
        g[j] = std::exp(-(h * k) * (h * k));
        d[j] = std::exp(-h * h * (8 * k + 16));
    }
    const double d4 = std::exp(-32 * h * h);
    for (std::size_t k = 0; k < count; k += 4) {
        for (std::size_t j = 0; j < 4 && k + j < count; ++j) {
            gauss[k + j] = g[j];
            g[j] *= d[j];
            d[j] *= d4;
        }
    }
    e[0] = 0;
    for (std::size_t k = 1; k < count; ++k) e[k] = erf_of(h * static_cast<double>(k), gauss[k]);
    return e;
}

// x reduced to 0..2*pi.
double wrap(double x) {
    double r = std::fmod(x, kTwoPi);
    if (r < 0) r += kTwoPi;
    return r >= kTwoPi ? 0.0 : r;
}

// The three symbol-long sections of the smoothed pulse as running sums:
// sums[s][i] = pulse[s * nsps] + ... + pulse[s * nsps + i - 1], i = 0..nsps.
// The pulse is a difference of two erf terms one symbol apart, and erf is
// odd, so the 3 * nsps samples need only 2 * nsps + 1 erf values. The three
// sums run side by side, each waiting on its own additions only.
std::array<std::vector<double>, 3> pulse_sums(double bt, std::size_t nsps) {
    constexpr double c = 5.336446256636997;  // pi * sqrt(2 / ln 2), as in gfsk_pulse
    const double dn = static_cast<double>(nsps);
    const std::vector<double> e = erf_table(c * bt / dn, 2 * nsps);  // erf(c * bt * k / nsps)
    // Pulse sample `at` of 3 * nsps is (erf(at - nsps) - erf(at - 2 nsps)) / 2
    // in those units; section s holds at = s * nsps + i.
    const std::size_t n = nsps;
    std::array<std::vector<double>, 3> sums;
    for (auto& q : sums) q.resize(n + 1);
    double acc0 = 0, acc1 = 0, acc2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sums[0][i] = acc0;
        sums[1][i] = acc1;
        sums[2][i] = acc2;
        acc0 += (e[2 * n - i] - e[n - i]) / 2.0;
        acc1 += (e[i] + e[n - i]) / 2.0;
        acc2 += (e[n + i] - e[i]) / 2.0;
    }
    sums[0][n] = acc0;
    sums[1][n] = acc1;
    sums[2][n] = acc2;
    return sums;
}

// One symbol-long block of samples: its phase at the first sample (0..2)
// and the tone step of each pulse section that sounds in it, in half turns.
struct Block {
    double start;
    double s0, s1, s2;
};

// What the sample loop reads: the blocks, the pulse sums, and the carrier's
// phase at each sample of a block in half turns (0..2 per sample).
struct LoopInput {
    const Block* blocks;
    std::size_t count;
    std::size_t nsps;
    const double* q0;
    const double* q1;
    const double* q2;
    const double* carrier;
};

template <bool Fma>
[[gnu::always_inline]] inline double mul_add(double a, double b, double c) {
    if constexpr (Fma) return __builtin_fma(a, b, c);
    else return a * b + c;
}
template <bool Fma>
[[gnu::always_inline]] inline float mul_add(float a, float b, float c) {
    if constexpr (Fma) return __builtin_fmaf(a, b, c);
    else return a * b + c;
}

// sin(pi * u) for 0 <= u < 2^20 half turns, within 2.5e-7 of the true value.
// The nearest whole number of half turns is taken off in double; what is
// left (|f| <= 1/2) is exact, and the polynomial runs in float on it, where
// a float's own rounding (6e-8 near 1) is the scale of its error. Free of
// branches, so that the loop vectorises.
template <bool Fma>
[[gnu::always_inline]] inline float sine_half_turns(double u) {
    // Adding 1.5 * 2^52 leaves u rounded to a whole number in the low bits.
    constexpr double kRound = 6755399441055744.0;
    const double t = u + kRound;
    const double f = u - (t - kRound);
    // An odd number of half turns turns the sign; sine is odd, so f's sign
    // can carry it.
    const std::uint64_t odd = std::bit_cast<std::uint64_t>(t) << 63;
    const auto g = static_cast<float>(std::bit_cast<double>(std::bit_cast<std::uint64_t>(f) ^ odd));
    // sin(pi * g) on |g| <= 1/2 as g * P(g^2): the best fit of degree 9 to
    // sin(pi * g) * (1 - 6e-8), off by at most 1.3e-8, below what float
    // arithmetic adds. The 6e-8 keeps every float result within +-1, with
    // and without FMA (checked for every float g from 1/4 to 1/2).
    const float z = g * g;
    float p = 7.787739486e-02f;
    p = mul_add<Fma>(p, z, -5.984234810e-01f);
    p = mul_add<Fma>(p, z, 2.550101995e+00f);
    p = mul_add<Fma>(p, z, -5.167711258e+00f);
    return g * mul_add<Fma>(p, z, 3.141592503e+00f);
}

// Within a block the phase is its start plus the carrier's ramp plus each
// pulse section's running sum times its tone step.
template <bool Fma>
[[gnu::always_inline]] inline void fill(const LoopInput& in, float* out) {
    const double* q0 = in.q0;
    const double* q1 = in.q1;
    const double* q2 = in.q2;
    const double* carrier = in.carrier;
    for (std::size_t b = 0; b < in.count; ++b) {
        const Block blk = in.blocks[b];
        float* o = out + b * in.nsps;
        for (std::size_t i = 0; i < in.nsps; ++i) {
            // Two short sums rather than one long chain: the loop waits on
            // fewer results in turn.
            const double a = mul_add<Fma>(blk.s0, q0[i], blk.start + carrier[i]);
            const double c = mul_add<Fma>(blk.s2, q2[i], blk.s1 * q1[i]);
            o[i] = sine_half_turns<Fma>(a + c);
        }
    }
}

using Fill = void (*)(const LoopInput&, float*);

void fill_baseline(const LoopInput& in, float* out) { fill<false>(in, out); }

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2,fma")]] void fill_avx2(const LoopInput& in, float* out) { fill<true>(in, out); }

// Eight lanes of double: where the CPU has them, the phase arithmetic runs
// in half the instructions.
#if defined(__clang__)
[[gnu::target("avx512f,avx512dq,avx512vl,avx2,fma"), clang::min_vector_width(512)]]
#else
[[gnu::target("avx512f,avx512dq,avx512vl,avx2,fma,prefer-vector-width=512")]]
#endif
void fill_avx512(const LoopInput& in, float* out) { fill<true>(in, out); }

bool cpu_runs(synth::Loop loop) {
    static const std::array<bool, 4> runs = [] {
        __builtin_cpu_init();
        const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                            __builtin_cpu_supports("avx512vl");
        return std::array<bool, 4>{true, true, avx2, avx512};
    }();
    return runs[static_cast<std::size_t>(loop)];
}

Fill fill_of(synth::Loop loop) {
    using synth::Loop;
    if (loop == Loop::Best) loop = cpu_runs(Loop::Avx512) ? Loop::Avx512 : cpu_runs(Loop::Avx2) ? Loop::Avx2 : Loop::Baseline;
    if (loop == Loop::Avx512 && cpu_runs(loop)) return fill_avx512;
    if (loop == Loop::Avx2 && cpu_runs(loop)) return fill_avx2;
    return fill_baseline;
}
#else
bool cpu_runs(synth::Loop loop) { return loop == synth::Loop::Best || loop == synth::Loop::Baseline; }
Fill fill_of(synth::Loop) { return fill_baseline; }
#endif

// One transmission at fs with a whole number `nsps` of samples per symbol.
void synthesise(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs, std::size_t nsps, Fill fill,
                std::vector<float>& out) {
    const Mode mode = ft4 ? kFt4 : kFt8;
    const std::size_t nsym = tones.size();
    const double dn = static_cast<double>(nsps);
    const auto sums = pulse_sums(mode.bt, nsps);

    // The phase increment of sample i in symbol block b is the sum of the
    // pulses of tones b-2, b-1 and b (block 0 precedes the first tone, tone
    // j's own symbol is block j+1). FT8 sends the first and the last tone's
    // tails as if each were sent once more, so the frequency is steady up to
    // both ends; FT4 sends blocks 0 and nsym+1 with the tails only.
    const double w = kTwoPi / dn;
    const double first = w * tones.front(), last = w * tones.back();
    auto steps = [&](std::size_t b) {
        std::array<double, 3> st{};  // tone step per pulse section
        for (std::size_t j = b >= 2 ? b - 2 : 0; j <= b && j < nsym; ++j) st[b - j] += w * tones[j];
        if (ft4) return st;
        if (b <= 1) st[b + 1] += first;
        if (b == nsym || b == nsym + 1) st[b - nsym] += last;
        return st;
    };
    // The carrier's step per sample, reduced: the same phases, and the
    // phase within a block stays well inside the range of sine_half_turns.
    const double c0 = wrap(kTwoPi * f0 / fs);

    const std::size_t first_block = ft4 ? 0 : 1;
    const std::size_t count = ft4 ? nsym + 2 : nsym;
    std::vector<Block> blocks(count);
    double phi = 0;  // phase at the block's first sample, 0..2*pi
    for (std::size_t k = 0; k < count; ++k) {
        const auto [s0, s1, s2] = steps(first_block + k);
        constexpr double half_turns = 1.0 / std::numbers::pi;
        blocks[k] = {phi * half_turns, s0 * half_turns, s1 * half_turns, s2 * half_turns};
        phi = wrap(phi + c0 * dn + s0 * sums[0][nsps] + s1 * sums[1][nsps] + s2 * sums[2][nsps]);
    }
    std::vector<double> carrier(nsps);
    for (std::size_t i = 0; i < nsps; ++i) carrier[i] = c0 / std::numbers::pi * static_cast<double>(i);
    const LoopInput in{blocks.data(), count, nsps, sums[0].data(), sums[1].data(), sums[2].data(), carrier.data()};
    out.resize(count * nsps);
    fill(in, out.data());

    // Ramps of (1 - cos(pi * i / nramp)) / 2 in and (1 + cos) / 2 out; the
    // cosine and sine of the angle are turned on by a fixed step each sample.
    const std::size_t total = out.size();
    const std::size_t nramp = std::min(total, ft4 ? nsps : text::sat_cast<std::size_t>(std::round(dn / 8.0)));
    const double step = std::numbers::pi / static_cast<double>(nramp);
    const double cs = std::cos(step), sn = std::sin(step);
    double cos_i = 1, sin_i = 0;
    for (std::size_t i = 0; i < nramp; ++i) {
        out[i] *= static_cast<float>((1 - cos_i) / 2);
        out[total - nramp + i] *= static_cast<float>((1 + cos_i) / 2);
        const double next = cos_i * cs - sin_i * sn;
        sin_i = sin_i * cs + cos_i * sn;
        cos_i = next;
    }
}

// Linear interpolation of a 12000 Hz waveform to fs.
void resample(const std::vector<float>& base, double fs, std::vector<float>& out) {
    const double len = std::floor(fs * static_cast<double>(base.size()) / kBaseRate);
    out.resize(static_cast<std::size_t>(len));
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double x = static_cast<double>(k) * kBaseRate / fs;
        // x >= 0, so truncation is the floor (and needs no call where the
        // CPU lacks a rounding instruction).
        const auto gi = static_cast<std::size_t>(x);
        const auto g = static_cast<double>(gi);
        const double a = gi < base.size() ? base[gi] : 0.0;
        const double b = gi + 1 < base.size() ? base[gi + 1] : 0.0;
        out[k] = static_cast<float>(a + (b - a) * (x - g));
    }
}

}  // namespace

double gfsk_pulse(double bt, double t) {
    // pi * sqrt(2 / ln 2)
    constexpr double c = 5.336446256636997;
    return (erf_as(c * bt * (t + 0.5)) - erf_as(c * bt * (t - 0.5))) / 2.0;
}

namespace synth {

bool available(Loop loop) { return cpu_runs(loop); }

void waveform_into(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs, Loop loop,
                   std::vector<float>& out) {
    if (tones.empty() || !(fs >= 1.0 && fs <= kMaxRate) || !(std::fabs(f0) <= kMaxTone)) {
        out.clear();
        return;
    }
    const Fill fill = fill_of(loop);
    const Mode mode = ft4 ? kFt4 : kFt8;
    const double sr = mode.symbol_s * fs;
    const double nsps = std::round(sr);
    if (fs != kBaseRate && std::fabs(sr - nsps) > 1e-6) {
        const auto base_nsps = text::sat_cast<std::size_t>(std::round(mode.symbol_s * kBaseRate));
        std::vector<float> base;
        synthesise(tones, ft4, f0, kBaseRate, base_nsps, fill, base);
        resample(base, fs, out);
        return;
    }
    synthesise(tones, ft4, f0, fs, static_cast<std::size_t>(nsps), fill, out);
}

std::vector<float> waveform(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs, Loop loop) {
    std::vector<float> out;
    waveform_into(tones, ft4, f0, fs, loop, out);
    return out;
}

}  // namespace synth

void waveform_into(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs, std::vector<float>& out) {
    synth::waveform_into(tones, ft4, f0, fs, synth::Loop::Best, out);
}

std::vector<float> waveform(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs) {
    return synth::waveform(tones, ft4, f0, fs, synth::Loop::Best);
}

}  // namespace encode
