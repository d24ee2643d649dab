// GFSK synthesis: continuous-phase FSK with Gaussian-smoothed frequency steps.
#include "engine/encode.h"
#include "platform/text.h"

#include <algorithm>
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

// sin(x) for 0 <= x < 2*pi, within a few units in the last place of a
// double, so that rounded to float it gives what std::sin gives. Free of
// branches so that the sample loop vectorises: it is most of the cost of a
// transmission.
inline double sine(double x) {
    constexpr double two_over_pi = 2.0 / std::numbers::pi;
    constexpr double pio2_hi = 1.57079632673412561417e+00;  // pi/2 in two parts
    constexpr double pio2_lo = 6.07710050650619224932e-11;
    const int k = static_cast<int>(x * two_over_pi + 0.5);  // quadrant, 0..4
    const double r = (x - k * pio2_hi) - k * pio2_lo;  // |r| <= pi/4
    const double z = r * r;
    const double sin_r =
        r + r * z *
                (-1.66666666666666324348e-01 +
                 z * (8.33333333332248946124e-03 +
                      z * (-1.98412698298579493134e-04 +
                           z * (2.75573137070700676789e-06 +
                                z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double cos_r =
        1.0 - 0.5 * z +
        z * z *
            (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    // Exact selection: one product is 0, the other the chosen value.
    const double odd = static_cast<double>(k & 1);
    const double sign = 1.0 - static_cast<double>(k & 2);
    return sign * (sin_r * (1.0 - odd) + cos_r * odd);
}

// One transmission at fs with a whole number `nsps` of samples per symbol.
std::vector<float> synth(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs,
                         std::size_t nsps) {
    const Mode mode = ft4 ? kFt4 : kFt8;
    const std::size_t nsym = tones.size();
    const double dn = static_cast<double>(nsps);

    std::vector<double> pulse(3 * nsps);
    for (std::size_t i = 0; i < pulse.size(); ++i)
        pulse[i] = gfsk_pulse(mode.bt, (static_cast<double>(i) - 1.5 * dn) / dn);

    // The phase increment of sample i in symbol block b is the sum of the
    // pulses of tones b-2, b-1 and b (block 0 precedes the first tone, tone
    // j's own symbol is block j+1). FT8 sends the first and the last tone's
    // tails as if each were sent once more, so the frequency is steady up to
    // both ends; FT4 sends blocks 0 and nsym+1 with the tails only.
    const double w = kTwoPi / dn;
    const double first = w * tones.front(), last = w * tones.back();
    auto increments = [&](std::size_t b, std::vector<double>& inc) {
        std::fill(inc.begin(), inc.end(), 0.0);
        auto add = [&](double step, std::size_t offset) {
            const double* p = pulse.data() + offset * nsps;
            for (std::size_t i = 0; i < nsps; ++i) inc[i] += step * p[i];
        };
        for (std::size_t j = b >= 2 ? b - 2 : 0; j <= b && j < nsym; ++j) add(w * tones[j], b - j);
        if (ft4) return;
        if (b <= 1) add(first, b + 1);
        if (b == nsym || b == nsym + 1) add(last, b - nsym);
    };
    const double c0 = kTwoPi * f0 / fs;

    const std::size_t first_block = ft4 ? 0 : 1;
    const std::size_t blocks = ft4 ? nsym + 2 : nsym;
    const std::size_t count = blocks * nsps;
    std::vector<float> out(count);
    std::vector<double> inc(nsps), phase(nsps);
    // The phase grows by less than 2*pi per sample, so one subtraction is the
    // exact remainder; fmod covers odd inputs (negative or huge frequencies).
    // The phase stays in 0..2*pi.
    double phi = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
        increments(first_block + k, inc);
        for (std::size_t i = 0; i < nsps; ++i) {
            phase[i] = phi;
            phi += inc[i] + c0;
            if (phi >= kTwoPi && phi < 2 * kTwoPi) phi -= kTwoPi;
            else if (!(phi >= 0 && phi < kTwoPi)) {
                phi = std::fmod(phi, kTwoPi);
                if (phi < 0) phi += kTwoPi;
                if (phi >= kTwoPi) phi = 0;
            }
        }
        float* o = out.data() + k * nsps;
        for (std::size_t i = 0; i < nsps; ++i) o[i] = static_cast<float>(sine(phase[i]));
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
