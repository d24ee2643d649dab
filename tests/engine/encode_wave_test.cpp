// GFSK waveform synthesis, and the whole encoder end to end: our audio in a
// WAV file must be decoded by the real jt9 as exactly the message sent.
#include "engine/encode.h"

#include <algorithm>
#include <sstream>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/encode_synth.h"
#include "fakes/support.h"
#include "fakes/wav.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes tones_of(std::string_view text, bool ft4) { return encode::tones(text, ft4).value(); }

// Every build of the sample loop this CPU runs, the baseline one always, so
// that the tests cover what a CPU without the wide ones plays.
struct LoopBuild {
    encode::synth::Loop loop;
    const char* name;
};
std::vector<LoopBuild> loop_builds() {
    using encode::synth::Loop;
    std::vector<LoopBuild> out;
    for (const LoopBuild b : {LoopBuild{Loop::Baseline, "baseline"}, LoopBuild{Loop::Avx2, "AVX2"},
                              LoopBuild{Loop::Avx512, "AVX-512"}})
        if (encode::synth::available(b.loop)) out.push_back(b);
    return out;
}

struct LengthCase {
    bool ft4;
    double fs;
    std::size_t samples;
};

TEST(Waveform, LengthsAtDeviceRates) {
    const Bytes t8 = tones_of("CQ Q1AAA FN42", false), t4 = tones_of("CQ Q1AAA FN42", true);
    const LengthCase cases[] = {
        {false, 12000, 151680}, {true, 12000, 60480},  {false, 48000, 606720}, {true, 48000, 241920},
        {false, 44100, 557424}, {true, 44100, 222264}, {false, 11025, 139356}, {true, 11025, 55566},
        {false, 96000, 1213440}, {true, 22050, 111132},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode::waveform(c.ft4 ? t4 : t8, c.ft4, 1500, c.fs).size(), c.samples)
            << (c.ft4 ? "FT4 " : "FT8 ") << c.fs;
    for (double bad : {0.0, -48000.0, std::nan(""), HUGE_VAL, 1e9})
        EXPECT_TRUE(encode::waveform(t8, false, 1500, bad).empty()) << bad;
    for (double bad : {std::nan(""), HUGE_VAL, -1e300})
        EXPECT_TRUE(encode::waveform(t8, false, bad, 48000).empty()) << bad;
    EXPECT_TRUE(encode::waveform({}, false, 1500, 48000).empty());
}

TEST(Waveform, BoundedStartsAtZeroAndRamps) {
    for (const LoopBuild b : loop_builds()) {
        SCOPED_TRACE(b.name);
        for (bool ft4 : {false, true}) {
            for (double fs : {12000.0, 44100.0, 48000.0, 11025.0}) {
                const auto w = encode::synth::waveform(tones_of("K1ABC W9XYZ -11", ft4), ft4, 1000, fs, b.loop);
                ASSERT_FALSE(w.empty());
                EXPECT_EQ(w.front(), 0.0f) << ft4 << " " << fs;
                const float peak = *std::max_element(w.begin(), w.end(), [](float x, float y) {
                    return std::fabs(x) < std::fabs(y);
                });
                EXPECT_LE(std::fabs(peak), 1.0f) << ft4 << " " << fs;
                EXPECT_GT(std::fabs(peak), 0.99f) << ft4 << " " << fs;
                // The last samples fade to silence.
                EXPECT_LT(std::fabs(w.back()), 0.01f) << ft4 << " " << fs;
            }
        }
    }
}

// Equal tones add up to one steady tone at f0 + tone * baud: count zero
// crossings over whole seconds between the ramps.
TEST(Waveform, EqualTonesGiveASteadyTone) {
    struct Case {
        bool ft4;
        std::uint8_t tone;
        double fs;
    };
    for (const LoopBuild b : loop_builds()) {
        SCOPED_TRACE(b.name);
        for (const Case c : {Case{false, 7, 12000}, Case{false, 3, 11025}, Case{true, 3, 48000},
                             Case{true, 2, 44100}}) {
            const std::size_t n = c.ft4 ? 103 : 79;
            const double baud = c.ft4 ? 1 / 0.048 : 1 / 0.16;
            const auto w = encode::synth::waveform(Bytes(n, c.tone), c.ft4, 1000, c.fs, b.loop);
            const auto from = static_cast<std::size_t>(0.5 * c.fs);
            const auto count = static_cast<std::size_t>(4.0 * c.fs);
            ASSERT_GT(w.size(), from + count + 1);
            int crossings = 0;
            for (std::size_t i = from; i < from + count; ++i)
                if ((w[i] < 0) != (w[i + 1] < 0)) ++crossings;
            EXPECT_NEAR(crossings / 8.0, 1000 + c.tone * baud, 0.5) << c.ft4 << " " << c.fs;
            // Built directly, it is a pure sine wave at every phase:
            // x[n-1] + x[n+1] = 2 cos(step) x[n]. (FT4 at 44100 Hz is interpolated.)
            if (c.ft4 && c.fs == 44100) continue;
            const double step = 2 * std::numbers::pi * (1000 + c.tone * baud) / c.fs;
            double worst = 0;
            for (std::size_t i = from; i < from + count; ++i)
                worst = std::max(worst, std::fabs(w[i - 1] + w[i + 1] - 2 * std::cos(step) * w[i]));
            EXPECT_LT(worst, 1e-6) << c.ft4 << " " << c.fs;
        }
    }
}

// With tone 0 at a quarter of the rate every sample is 0 or +-1 times the
// ramp, so the ramp is read straight off the samples: 1/8 symbol for FT8
// (220.5 rounds to 221 at 11025 Hz), a whole symbol for FT4.
TEST(Waveform, RampsHaveTheirLength) {
    struct Case {
        bool ft4;
        double fs;
        std::size_t nramp;
    };
    for (const Case c : {Case{false, 12000, 240}, Case{false, 48000, 960}, Case{false, 11025, 221},
                         Case{true, 48000, 2304}, Case{true, 12000, 576}}) {
        const auto w = encode::waveform(Bytes(c.ft4 ? 103 : 79, 0), c.ft4, c.fs / 4, c.fs);
        const auto ramp = [&](std::size_t i) {
            return (1 - std::cos(2 * std::numbers::pi * static_cast<double>(i) / (2.0 * c.nramp))) / 2;
        };
        // Odd samples are the +-1 ones; the fade-out ends at the last sample.
        double worst = 0;
        for (std::size_t i = 1; i < c.nramp + 8; i += 2)
            worst = std::max(worst, std::fabs(std::fabs(w[i]) - (i < c.nramp ? ramp(i) : 1.0)));
        for (std::size_t i = 0; i < c.nramp; ++i) {
            const std::size_t at = w.size() - c.nramp + i;
            if (at % 2 == 1) worst = std::max(worst, std::fabs(std::fabs(w[at]) - (1 - ramp(i))));
        }
        EXPECT_LT(worst, 1e-5) << c.ft4 << " " << c.fs;
    }
}

TEST(Waveform, ResamplingInterpolatesThe12kWaveform) {
    const Bytes t4 = tones_of("CQ Q1AAA FN42", true);
    const auto base = encode::waveform(t4, true, 1200, 12000);
    const auto up = encode::waveform(t4, true, 1200, 44100);
    // Every 147th output sample at 44100 Hz falls exactly on the 40th input one.
    for (std::size_t k = 0; k < up.size(); k += 147 * 97)
        EXPECT_FLOAT_EQ(up[k], base[k / 147 * 40]) << k;
    // In between, the value lies on the line between the two neighbours.
    for (std::size_t k = 1001; k < up.size(); k += 7919) {
        const std::size_t g = k * 40 / 147;
        EXPECT_GE(up[k], std::min(base[g], base[g + 1]) - 1e-6f) << k;
        EXPECT_LE(up[k], std::max(base[g], base[g + 1]) + 1e-6f) << k;
    }
}

// The modulator written the plain way: one phase-increment array summed tone
// by tone, the phase advanced sample by sample with std::sin and fmod, then
// the ramps; other rates through 12000 Hz and linear interpolation.
std::vector<float> plain_waveform(const Bytes& tones, bool ft4, double f0, double fs) {
    const double symbol = ft4 ? 0.048 : 0.16, bt = ft4 ? 1.0 : 2.0;
    const double sr = symbol * fs;
    const auto nsps = static_cast<std::size_t>(std::llround(sr));
    if (fs != 12000 && std::fabs(sr - static_cast<double>(nsps)) > 1e-6) {
        const auto base = plain_waveform(tones, ft4, f0, 12000);
        std::vector<float> out(static_cast<std::size_t>(std::trunc(fs * static_cast<double>(base.size()) / 12000)));
        for (std::size_t k = 0; k < out.size(); ++k) {
            const double x = static_cast<double>(k) * 12000 / fs, g = std::floor(x);
            const auto i = static_cast<std::size_t>(g);
            const double a = i < base.size() ? base[i] : 0, b = i + 1 < base.size() ? base[i + 1] : 0;
            out[k] = static_cast<float>(a + (b - a) * (x - g));
        }
        return out;
    }
    const double n = static_cast<double>(nsps), two_pi = 2 * std::numbers::pi, w = two_pi / n;
    const std::size_t nsym = tones.size();
    std::vector<double> pulse(3 * nsps), d((nsym + 2) * nsps, 0.0);
    for (std::size_t i = 0; i < pulse.size(); ++i)
        pulse[i] = encode::gfsk_pulse(bt, (static_cast<double>(i) - 1.5 * n) / n);
    for (std::size_t j = 0; j < nsym; ++j)
        for (std::size_t i = 0; i < 3 * nsps; ++i) d[j * nsps + i] += w * tones[j] * pulse[i];
    const double c0 = two_pi * f0 / fs;
    std::vector<float> out;
    double phi = 0;
    if (!ft4) {
        for (std::size_t i = 0; i < 2 * nsps; ++i) {
            d[i] += w * tones.front() * pulse[i + nsps];
            d[nsym * nsps + i] += w * tones.back() * pulse[i];
        }
        for (std::size_t k = 0; k < nsym * nsps; ++k) {
            out.push_back(static_cast<float>(std::sin(phi)));
            phi = std::fmod(phi + d[nsps + k] + c0, two_pi);
        }
    } else {
        for (std::size_t k = 0; k < (nsym + 2) * nsps; ++k) {
            out.push_back(static_cast<float>(std::sin(phi)));
            phi = std::fmod(phi + d[k] + c0, two_pi);
        }
    }
    const std::size_t nramp = ft4 ? nsps : static_cast<std::size_t>(std::llround(n / 8));
    for (std::size_t i = 0; i < nramp; ++i) {
        const double c = std::cos(two_pi * static_cast<double>(i) / (2.0 * static_cast<double>(nramp)));
        out[i] *= static_cast<float>((1 - c) / 2);
        out[out.size() - nramp + i] *= static_cast<float>((1 + c) / 2);
    }
    return out;
}

// Sample for sample, including the smoothed steps between different tones
// and the tails of the first and the last tone, at every kind of rate.
TEST(Waveform, MatchesThePlainModulator) {
    for (bool ft4 : {false, true}) {
        const Bytes t = tones_of("K1ABC W9XYZ R-09", ft4);
        for (double fs : {12000.0, 48000.0, 44100.0, 11025.0}) {
            const auto want = plain_waveform(t, ft4, 1234.5, fs);
            for (const LoopBuild b : loop_builds()) {
                const auto ours = encode::synth::waveform(t, ft4, 1234.5, fs, b.loop);
                ASSERT_EQ(ours.size(), want.size()) << ft4 << " " << fs;
                double worst = 0;
                for (std::size_t i = 0; i < ours.size(); ++i)
                    worst = std::max(worst, static_cast<double>(std::fabs(ours[i] - want[i])));
                EXPECT_LT(worst, 2e-6) << (ft4 ? "FT4 " : "FT8 ") << fs << " " << b.name;
            }
        }
    }
    // The station's own entry point takes one of them.
    const Bytes t = tones_of("K1ABC W9XYZ R-09", false);
    EXPECT_EQ(encode::waveform(t, false, 1234.5, 48000).size(), 606720u);
}

TEST(Waveform, PulseIsSymmetricAndSumsToOne) {
    for (double bt : {1.0, 2.0}) {
        for (double t : {0.0, 0.25, 0.5, 1.0, 1.5, 3.0})
            EXPECT_EQ(encode::gfsk_pulse(bt, t), encode::gfsk_pulse(bt, -t)) << bt << " " << t;
        // Shifted copies one symbol apart add up to one tone step.
        for (double t : {-0.5, -0.2, 0.0, 0.3})
            EXPECT_NEAR(encode::gfsk_pulse(bt, t - 1) + encode::gfsk_pulse(bt, t) +
                            encode::gfsk_pulse(bt, t + 1),
                        1.0, 1e-6)
                << bt << " " << t;
    }
    EXPECT_LT(encode::gfsk_pulse(2.0, 1.5), 1e-6);
}

}  // namespace

namespace {

struct Sent {
    std::string text;
    double f0;  // Hz, the audio frequency of tone 0
};
using Period = std::vector<Sent>;

struct Heard {
    std::string time;  // "HHMMSS" of the period
    int freq = 0;      // Hz
    std::string text;
};

std::string period_label(bool ft4, std::size_t p) {
    const auto s = static_cast<int>(p) * (ft4 ? 75 : 150);  // tenths of a second
    return fmt::format("0000{:02}", s / 10);
}

// Our transmissions of each period, summed and written 0.5 s after the start
// of a 15 s (FT8) or 7.5 s (FT4) WAV at 12000 Hz; jt9 decodes the periods in
// one run, as in a real session, so calls heard in full in one period are
// known by their hash in the next.
std::vector<Heard> decode_with_jt9(const std::filesystem::path& jt9, bool ft4,
                                   const std::vector<Period>& periods) {
    const double fs = 12000;
    testsupport::ScratchDir dir;
    const auto work = dir / "jt9";
    std::filesystem::create_directory(work);
    std::filesystem::permissions(work, std::filesystem::perms::owner_all);
    std::vector<std::string> argv = {jt9.string(), ft4 ? "-5" : "-8", "-d", "3", "-a", work.string(),
                                     "-t", work.string()};
    for (std::size_t p = 0; p < periods.size(); ++p) {
        std::vector<float> audio(static_cast<std::size_t>((ft4 ? 7.5 : 15.0) * fs), 0.0f);
        for (const auto& s : periods[p]) {
            const auto w = encode::waveform(tones_of(s.text, ft4), ft4, s.f0, fs);
            const auto start = static_cast<std::size_t>(0.5 * fs);
            for (std::size_t i = 0; i < w.size() && start + i < audio.size(); ++i)
                audio[start + i] += w[i] / static_cast<float>(periods[p].size());
        }
        const auto wav = dir / ("260101_" + period_label(ft4, p) + ".wav");
        EXPECT_TRUE(testsupport::write_wav(wav, audio, 12000));
        argv.push_back(wav.string());
    }
    // Two periods take jt9 a few seconds here, and many times that on a busy
    // machine; the limit only stops a jt9 that hangs (below CTest's 300 s).
    auto run = proc::run(argv, {.timeout = std::chrono::seconds(240)});
    EXPECT_TRUE(run.has_value());
    if (!run) return {};
    EXPECT_TRUE(run->exit.ok()) << run->exit.describe() << run->err;
    // "HHMMSS  SNR  DT FREQ ~  TEXT", the mark "~" for FT8 and "+" for FT4.
    std::vector<Heard> heard;
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string time, snr, dt, freq, mark;
        if (!(in >> time >> snr >> dt >> freq >> mark) || mark != (ft4 ? "+" : "~")) continue;
        std::string rest;
        std::getline(in, rest);
        heard.push_back({time, text::parse_int<int>(freq).value_or(-1), std::string(text::trim(rest))});
    }
    return heard;
}

void expect_heard(bool ft4, const std::vector<Period>& periods, const std::vector<Heard>& heard) {
    for (std::size_t p = 0; p < periods.size(); ++p) {
        for (const auto& s : periods[p]) {
            const bool found = std::any_of(heard.begin(), heard.end(), [&](const Heard& h) {
                return h.time == period_label(ft4, p) && h.text == s.text && std::abs(h.freq - s.f0) <= 3;
            });
            std::string all;
            for (const auto& h : heard) all += fmt::format("\n{} {} {}", h.time, h.freq, h.text);
            EXPECT_TRUE(found) << "not decoded: " << s.text << " at " << s.f0 << " Hz in period " << p
                               << "; jt9 heard:" << all;
        }
    }
}

TEST(EndToEnd, Jt9DecodesOurFt8) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    const std::vector<Period> periods = {
        {{"CQ K1ABC FN42", 600}, {"TNX 73 GL", 1100}, {"CQ PJ4/K1ABC", 1600}, {"CQ KH1/KH7Z", 2100},
         {"W9XYZ G4ABC/P R-12", 2600}},
        {{"<PJ4/K1ABC> W9XYZ -10", 700}, {"K1ABC W9XYZ RR73", 1200}, {"PJ4/K1ABC <W9XYZ> 73", 1700},
         {"K1ABC RR73; W9XYZ <KH1/KH7Z> -08", 2200}},
    };
    expect_heard(false, periods, decode_with_jt9(jt9, false, periods));
}

TEST(EndToEnd, Jt9DecodesOurFt4) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    const std::vector<Period> periods = {
        {{"CQ DX JA1XYZ PM95", 500},
         {"HELLO WORLD", 1000},
         {"CQ PJ4/K1ABC", 1500},
         {"3D2AG W9XYZ +05", 2000}},
        {{"W9XYZ <PJ4/K1ABC> RR73", 800}, {"JA1XYZ 3D2AG R-07", 1300}, {"PJ4/K1ABC <3D2AG> RRR", 1800}},
    };
    expect_heard(true, periods, decode_with_jt9(jt9, true, periods));
}

}  // namespace
