// GFSK synthesis: continuous-phase FSK with Gaussian-smoothed frequency steps.
#include "engine/encode.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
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

// erf by Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7).
double erf_as(double x) {
    // The approximation gives 1e-9 at 0; the exact 0 keeps the pulse symmetric.
    if (x == 0) return 0;
    const double ax = std::fabs(x);
    const double s = 1.0 / (1.0 + 0.3275911 * ax);
    const double poly =
        s * (0.254829592 + s * (-0.284496736 + s * (1.421413741 + s * (-1.453152027 + s * 1.061405429))));
    const double y = 1.0 - poly * std::exp(-ax * ax);
    return x < 0 ? -y : y;
}

// sin(x) for 0 <= x < 2^20 * pi, within 1e-9 of std::sin times 1 + x / 2pi
// units of a double's last place, far below a float's resolution. One
// polynomial, free of branches, so that the sample loop vectorises: it is
// most of the cost of a transmission.
inline double sine(double x) {
    // pi in two parts; the first has 33 significant bits, so k * pi_hi is
    // exact for every half-turn count k below 2^20.
    constexpr double pi_hi = 3.14159265346825122833e+00;
    constexpr double pi_lo = 1.21542010130123844986e-10;
    const auto k = static_cast<std::int32_t>(x * (1.0 / std::numbers::pi) + 0.5);  // half turns
    const double kd = static_cast<double>(k);
    const double r = (x - kd * pi_hi) - kd * pi_lo;  // |r| <= pi/2
    const double z = r * r;
    // Taylor series to r^13: the remainder is below 6e-10 on |r| <= pi/2.
    const double s =
        r + r * z *
                (-1.0 / 6 +
                 z * (1.0 / 120 +
                      z * (-1.0 / 5040 + z * (1.0 / 362880 + z * (-1.0 / 39916800 + z * (1.0 / 6227020800))))));
    return (1.0 - 2.0 * static_cast<double>(k & 1)) * s;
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
// odd, so the 3 * nsps samples need only 2 * nsps + 1 erf values.
std::array<std::vector<double>, 3> pulse_sums(double bt, std::size_t nsps) {
    constexpr double c = 5.336446256636997;  // pi * sqrt(2 / ln 2), as in gfsk_pulse
    const double dn = static_cast<double>(nsps);
    std::vector<double> e(2 * nsps + 1);
    for (std::size_t k = 0; k < e.size(); ++k) e[k] = erf_as(c * bt * (static_cast<double>(k) / dn));
    // erf(c * bt * j / nsps) for j = -2 nsps .. 2 nsps
    auto erf_at = [&](std::ptrdiff_t j) { return j >= 0 ? e[static_cast<std::size_t>(j)] : -e[static_cast<std::size_t>(-j)]; };
    const auto n = static_cast<std::ptrdiff_t>(nsps);
    std::array<std::vector<double>, 3> sums;
    for (std::ptrdiff_t sec = 0; sec < 3; ++sec) {
        auto& q = sums[static_cast<std::size_t>(sec)];
        q.resize(nsps + 1);
        double acc = 0;
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            q[static_cast<std::size_t>(i)] = acc;
            const std::ptrdiff_t at = sec * n + i;  // index into the whole pulse
            acc += (erf_at(at - n) - erf_at(at - 2 * n)) / 2.0;
        }
        q[nsps] = acc;
    }
    return sums;
}

// One transmission at fs with a whole number `nsps` of samples per symbol.
std::vector<float> synth(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs,
                         std::size_t nsps) {
    const Mode mode = ft4 ? kFt4 : kFt8;
    const std::size_t nsym = tones.size();
    const double dn = static_cast<double>(nsps);
    const auto sums = pulse_sums(mode.bt, nsps);

    // The phase increment of sample i in symbol block b is the sum of the
    // pulses of tones b-2, b-1 and b (block 0 precedes the first tone, tone
    // j's own symbol is block j+1). FT8 sends the first and the last tone's
    // tails as if each were sent once more, so the frequency is steady up to
    // both ends; FT4 sends blocks 0 and nsym+1 with the tails only. Within a
    // block the phase is then the block's start phase plus the carrier's
    // ramp plus each pulse section's running sum times its tone step.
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
    // phase within a block stays small enough for sine().
    const double c0 = wrap(kTwoPi * f0 / fs);

    const std::size_t first_block = ft4 ? 0 : 1;
    const std::size_t blocks = ft4 ? nsym + 2 : nsym;
    const std::size_t count = blocks * nsps;
    std::vector<float> out(count);
    const double* q0 = sums[0].data();
    const double* q1 = sums[1].data();
    const double* q2 = sums[2].data();
    double phi = 0;  // phase at the block's first sample, 0..2*pi
    for (std::size_t k = 0; k < blocks; ++k) {
        const auto [s0, s1, s2] = steps(first_block + k);
        const double start = phi;
        float* o = out.data() + k * nsps;
        for (std::size_t i = 0; i < nsps; ++i) {
            // (through int32, which converts to double in vector registers; i < nsps fits)
            const double x = start + c0 * static_cast<double>(static_cast<std::int32_t>(i)) + s0 * q0[i] + s1 * q1[i] + s2 * q2[i];
            o[i] = static_cast<float>(sine(x));
        }
        phi = wrap(start + c0 * dn + s0 * q0[nsps] + s1 * q1[nsps] + s2 * q2[nsps]);
    }

    const std::size_t nramp = ft4 ? nsps : text::sat_cast<std::size_t>(std::round(dn / 8.0));
    for (std::size_t i = 0; i < nramp && i < count; ++i) {
        const double c = std::cos(kTwoPi * static_cast<double>(i) / (2.0 * static_cast<double>(nramp)));
        out[i] *= static_cast<float>((1 - c) / 2);
        out[count - nramp + i] *= static_cast<float>((1 + c) / 2);
    }
    return out;
}

// Linear interpolation of a 12000 Hz waveform to fs.
std::vector<float> resample(const std::vector<float>& base, double fs) {
    const double len = std::floor(fs * static_cast<double>(base.size()) / kBaseRate);
    std::vector<float> out(static_cast<std::size_t>(len));
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double x = static_cast<double>(k) * kBaseRate / fs;
        const double g = std::floor(x);
        const auto gi = static_cast<std::size_t>(g);
        const double a = gi < base.size() ? base[gi] : 0.0;
        const double b = gi + 1 < base.size() ? base[gi + 1] : 0.0;
        out[k] = static_cast<float>(a + (b - a) * (x - g));
    }
    return out;
}

}  // namespace

double gfsk_pulse(double bt, double t) {
    // pi * sqrt(2 / ln 2)
    constexpr double c = 5.336446256636997;
    return (erf_as(c * bt * (t + 0.5)) - erf_as(c * bt * (t - 0.5))) / 2.0;
}

std::vector<float> waveform(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs) {
    if (tones.empty() || !(fs >= 1.0 && fs <= kMaxRate) || !(std::fabs(f0) <= kMaxTone)) return {};
    const Mode mode = ft4 ? kFt4 : kFt8;
    const double sr = mode.symbol_s * fs;
    const double nsps = std::round(sr);
    if (fs != kBaseRate && std::fabs(sr - nsps) > 1e-6) {
        const auto base_nsps = text::sat_cast<std::size_t>(std::round(mode.symbol_s * kBaseRate));
        return resample(synth(tones, ft4, f0, kBaseRate, base_nsps), fs);
    }
    return synth(tones, ft4, f0, fs, static_cast<std::size_t>(nsps));
}

}  // namespace encode
