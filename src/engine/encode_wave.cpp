// GFSK synthesis: continuous-phase FSK with Gaussian-smoothed frequency steps.
#include "engine/encode.h"

#include <cmath>
#include <numbers>

namespace encode {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBaseRate = 12000.0;
constexpr double kMaxRate = 1e6;

struct Mode {
    double symbol_s;
    double bt;
};
constexpr Mode kFt8{0.16, 2.0};
constexpr Mode kFt4{0.048, 1.0};

// erf by Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7).
double erf_as(double x) {
    const double ax = std::fabs(x);
    const double s = 1.0 / (1.0 + 0.3275911 * ax);
    const double poly =
        s * (0.254829592 + s * (-0.284496736 + s * (1.421413741 + s * (-1.453152027 + s * 1.061405429))));
    const double y = 1.0 - poly * std::exp(-ax * ax);
    return x < 0 ? -y : y;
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

    // Phase increment per sample, one extra symbol at each end for the pulse
    // tails; tone j's own symbol is d[(j+1)*nsps ..].
    const double w = kTwoPi / dn;
    std::vector<double> d((nsym + 2) * nsps, 0.0);
    for (std::size_t j = 0; j < nsym; ++j) {
        const double step = w * tones[j];
        double* dj = d.data() + j * nsps;
        for (std::size_t i = 0; i < pulse.size(); ++i) dj[i] += step * pulse[i];
    }
    const double c0 = kTwoPi * f0 / fs;

    // The phase grows by less than 2*pi per sample, so one subtraction is the
    // exact remainder; fmod covers odd inputs (negative or huge frequencies).
    auto advance = [](double phi, double inc) {
        phi += inc;
        if (phi >= kTwoPi && phi < 2 * kTwoPi) return phi - kTwoPi;
        if (phi >= 0 && phi < kTwoPi) return phi;
        return std::fmod(phi, kTwoPi);
    };

    std::vector<float> out;
    if (!ft4) {
        // FT8 sends the first and the last tone's tails as if each were sent
        // once more, so the frequency is steady up to both ends.
        const double first = w * tones.front(), last = w * tones.back();
        for (std::size_t i = 0; i < 2 * nsps; ++i) {
            d[i] += first * pulse[i + nsps];
            d[nsym * nsps + i] += last * pulse[i];
        }
        out.resize(nsym * nsps);
        double phi = 0;
        for (std::size_t n = 0; n < out.size(); ++n) {
            out[n] = static_cast<float>(std::sin(phi));
            phi = advance(phi, d[nsps + n] + c0);
        }
        const auto nramp = static_cast<std::size_t>(std::llround(dn / 8.0));
        for (std::size_t i = 0; i < nramp && i < out.size(); ++i) {
            const double c = std::cos(kTwoPi * static_cast<double>(i) / (2.0 * static_cast<double>(nramp)));
            out[i] *= static_cast<float>((1 - c) / 2);
            out[out.size() - nramp + i] *= static_cast<float>((1 + c) / 2);
        }
        return out;
    }
    out.resize((nsym + 2) * nsps);
    double phi = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] = static_cast<float>(std::sin(phi));
        phi = advance(phi, d[n] + c0);
    }
    for (std::size_t i = 0; i < nsps; ++i) {
        const double c = std::cos(kTwoPi * static_cast<double>(i) / (2.0 * dn));
        out[i] *= static_cast<float>((1 - c) / 2);
        out[(nsym + 1) * nsps + i] *= static_cast<float>((1 + c) / 2);
    }
    return out;
}

// Linear interpolation of a 12000 Hz waveform to fs.
std::vector<float> resample(const std::vector<float>& base, double fs) {
    const double len = std::floor(fs * static_cast<double>(base.size()) / kBaseRate);
    std::vector<float> out(static_cast<std::size_t>(len));
    const double step = kBaseRate / fs;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const double x = static_cast<double>(k) * step;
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
    if (tones.empty() || !std::isfinite(fs) || fs < 1.0 || fs > kMaxRate) return {};
    const Mode mode = ft4 ? kFt4 : kFt8;
    const double sr = mode.symbol_s * fs;
    const double nsps = std::round(sr);
    if (fs != kBaseRate && std::fabs(sr - nsps) > 1e-6) {
        const auto base_nsps = static_cast<std::size_t>(std::llround(mode.symbol_s * kBaseRate));
        return resample(synth(tones, ft4, f0, kBaseRate, base_nsps), fs);
    }
    return synth(tones, ft4, f0, fs, static_cast<std::size_t>(nsps));
}

}  // namespace encode
