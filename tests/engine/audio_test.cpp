#include "engine/audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/decoder.h"
#include "engine/encode.h"
#include "fakes/sound.h"
#include "fakes/support.h"
#include "platform/paths.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace {

using audio::Playback;
using audio::Resampler;
using audio::Synth;

constexpr double PI = std::numbers::pi;

std::vector<float> tone(std::size_t n, double hz, double rate, float amp) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amp * static_cast<float>(std::sin(2 * PI * hz * static_cast<double>(i) / rate));
    return v;
}

// Amplitude of the `hz` component of `x` (sampled at `rate`), by correlation.
double amplitude_at(std::span<const float> x, double hz, double rate) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double ph = 2 * PI * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(ph);
        im += x[i] * std::sin(ph);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

std::vector<float> resample(double rate, std::span<const float> in) {
    Resampler rs(rate);
    std::vector<float> out;
    for (float x : in) rs.push(x, out);
    return out;
}

// ---- Resampler

TEST(Resampler, SizesFollowTheDeviceRate) {
    struct Case {
        double rate, step, half;
        std::size_t taps;
    };
    const Case cases[] = {
        {48000, 4.0, 80.0, 20482}, {44100, 3.675, 73.5, 18818}, {12000, 1.0, 20.0, 5122}, {8000, 8000.0 / 12000, 20.0, 5122},
    };
    for (const auto& c : cases) {
        Resampler rs(c.rate);
        EXPECT_DOUBLE_EQ(rs.step(), c.step) << c.rate;
        EXPECT_DOUBLE_EQ(rs.half(), c.half) << c.rate;
        EXPECT_EQ(rs.taps().size(), c.taps) << c.rate;
    }
}

TEST(Resampler, OutputSampleKAppearsOnceInputKStepPlusHalfHasArrived) {
    for (double rate : {48000.0, 44100.0, 12000.0, 8000.0}) {
        Resampler rs(rate);
        std::vector<float> out;
        const std::size_t n = 3 * static_cast<std::size_t>(rate);  // 3 s: compaction happens on the way
        double next = 0;        // input position of the next output, advanced by one step per output
        std::size_t want = 0;
        for (std::size_t i = 0; i < n; ++i) {
            rs.push(0.25f, out);
            while (next + rs.half() <= static_cast<double>(i)) {
                ++want;
                next += rs.step();
            }
            ASSERT_EQ(out.size(), want) << rate << " Hz after input " << i;
        }
        // 12000 outputs per second of input, and unit gain at DC once the window is full.
        EXPECT_NEAR(static_cast<double>(out.size()), 36000.0, 80.0) << rate;
        EXPECT_NEAR(out.back(), 0.25f, 0.0025f) << rate;
    }
}

TEST(Resampler, PassesTheFt8BandAndStopsWhatWouldAlias) {
    for (double rate : {48000.0, 44100.0, 12000.0}) {
        const auto n = static_cast<std::size_t>(rate);
        const auto pass = resample(rate, tone(n, 1500.0, rate, 0.5f));
        const auto tail = std::span(pass).subspan(1000);
        EXPECT_NEAR(amplitude_at(tail, 1500.0, 12000.0), 0.5, 0.005) << rate;
        if (rate > 12000) {
            // 7000 Hz would fold to 5000 Hz in the 12000 Hz output.
            const auto stop = resample(rate, tone(n, 7000.0, rate, 0.5f));
            const auto st = std::span(stop).subspan(1000);
            EXPECT_LT(amplitude_at(st, 5000.0, 12000.0), 0.5 * 1e-3) << rate;
        }
    }
    // At 12000 Hz the filter still runs: an impulse comes out spread, not copied.
    std::vector<float> imp(200, 0.0f);
    imp[100] = 1.0f;
    const auto out = resample(12000, imp);
    ASSERT_GT(out.size(), 110u);
    EXPECT_NEAR(out[100], 0.75f, 1e-3f);  // 2 * fc with fc = 0.375
    EXPECT_GT(std::abs(out[101]), 0.01f);
}

// Output k stands for input position k * step: an impulse at input 400
// (48000 Hz) or 147 (44100 Hz) peaks in output 100 or 40, at the filter's
// centre value 2 * fc, with equal neighbours on both sides.
TEST(Resampler, OutputKStandsForInputPositionKTimesStep) {
    struct Case {
        double rate;
        std::size_t at, k;
    };
    for (const auto& c : {Case{48000, 400, 100}, Case{44100, 147, 40}}) {
        std::vector<float> imp(2000, 0.0f);
        imp[c.at] = 1.0f;
        const auto out = resample(c.rate, imp);
        ASSERT_GT(out.size(), c.k + 5);
        const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
        EXPECT_EQ(static_cast<std::size_t>(peak), c.k) << c.rate;
        EXPECT_NEAR(out[c.k], 2 * 4500.0 / c.rate, 1e-4) << c.rate;
        EXPECT_NEAR(out[c.k - 1], out[c.k + 1], 2e-3) << c.rate;
    }
}

// ---- Block conversions

TEST(Blocks, MixToMonoAndDropAPartialFrame) {
    // Left 1.0, right 0.0 at 12000 Hz mixes to 0.5 (the filter keeps DC).
    std::vector<float> stereo;
    for (int i = 0; i < 400; ++i) stereo.insert(stereo.end(), {1.0f, 0.0f});
    Resampler a(12000), b(12000);
    std::vector<float> out_a, out_b;
    audio::mix_block<float>(stereo, 2, a, out_a);
    EXPECT_NEAR(out_a.back(), 0.5f, 0.005f);

    // One extra left sample with no right partner changes nothing.
    stereo.push_back(1.0f);
    audio::mix_block<float>(stereo, 2, b, out_b);
    EXPECT_EQ(out_a, out_b);

    // Integer formats mix the same way after conversion.
    Resampler c(12000);
    std::vector<float> out_c;
    std::vector<std::int16_t> s16;
    for (int i = 0; i < 400; ++i) s16.insert(s16.end(), {-32768, 0});
    audio::mix_block<std::int16_t>(s16, 2, c, out_c);
    EXPECT_NEAR(out_c.back(), -0.5f, 0.005f);
}

TEST(Blocks, SampleConversions) {
    EXPECT_EQ(audio::to_float(std::int16_t{-32768}), -1.0f);
    EXPECT_EQ(audio::to_float(std::int16_t{16384}), 0.5f);
    EXPECT_EQ(audio::to_float(std::uint16_t{0}), -1.0f);
    EXPECT_EQ(audio::to_float(std::uint16_t{32768}), 0.0f);
    EXPECT_EQ(audio::to_float(std::numeric_limits<std::int32_t>::min()), -1.0f);
    EXPECT_EQ(audio::to_float(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(audio::to_float(-std::numeric_limits<float>::infinity()), 0.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        std::int16_t s16;
        std::uint16_t u16;
        std::int32_t s32;
    };
    const Case cases[] = {
        {1.0f, 32767, 65535, 2147483647},   {-1.0f, -32767, 1, -2147483647}, {0.0f, 0, 32768, 0},
        {2.0f, 32767, 65535, 2147483647},   {-3.0f, -32768, 0, -2147483647 - 1}, {nan, 0, 0, 0},
        {0.5f, 16383, 49151, 1073741823},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(audio::from_float<std::int16_t>(c.x), c.s16) << c.x;
        EXPECT_EQ(audio::from_float<std::uint16_t>(c.x), c.u16) << c.x;
        EXPECT_EQ(audio::from_float<std::int32_t>(c.x), c.s32) << c.x;
    }

    // Every channel of a frame carries the mono sample.
    const std::vector<float> mono{1.0f, -1.0f, 0.0f};
    std::vector<std::int16_t> s16(6);
    audio::spread_block<std::int16_t>(mono, 2, s16);
    EXPECT_EQ(s16, (std::vector<std::int16_t>{32767, 32767, -32767, -32767, 0, 0}));
    std::vector<std::uint16_t> u16(3);
    audio::spread_block<std::uint16_t>(mono, 1, u16);
    EXPECT_EQ(u16, (std::vector<std::uint16_t>{65535, 1, 32768}));
}

TEST(Blocks, CaptureBufferKeepsTheNewest48000) {
    std::vector<float> buf;
    std::vector<float> block(1000);
    for (int b = 0; b < 60; ++b) {
        std::fill(block.begin(), block.end(), static_cast<float>(b));
        audio::append_capped(buf, block);
    }
    ASSERT_EQ(buf.size(), audio::RX_BUFFER_MAX);
    EXPECT_EQ(buf.front(), 12.0f);
    EXPECT_EQ(buf.back(), 59.0f);
    std::vector<float> huge(50000);
    huge.back() = 7.0f;
    audio::append_capped(buf, huge);
    ASSERT_EQ(buf.size(), audio::RX_BUFFER_MAX);
    EXPECT_EQ(buf.front(), 0.0f);
    EXPECT_EQ(buf.back(), 7.0f);
}

// ---- Playback rendering

struct Render {
    std::shared_ptr<Playback> shared = std::make_shared<Playback>();
    Synth synth{shared, 48000};
    std::vector<float> fill(std::size_t n) {
        std::vector<float> v(n, 99.0f);
        synth.fill(v);
        return v;
    }
};

TEST(Synth, LeadInThenWaveformWithClampedGain) {
    Render r;
    r.shared->set(false, 1500, 1.0f);
    r.shared->play(std::vector<float>(100, 0.5f), 0.5, 48000);
    EXPECT_TRUE(r.shared->playing());
    auto a = r.fill(24010);
    EXPECT_TRUE(std::all_of(a.begin(), a.begin() + 24000, [](float x) { return x == 0.0f; }));
    EXPECT_EQ(a[24000], 0.5f);

    struct Case {
        float gain, want;
    };
    for (const Case c : {Case{1.7f, 0.5f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.15f},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}}) {
        r.shared->set(true, 1500, c.gain);  // tune is ignored while a waveform is queued
        r.shared->play(std::vector<float>(10, 0.5f), -1.0, 48000);  // negative: no lead-in
        const auto v = r.fill(5);
        EXPECT_FLOAT_EQ(v[0], c.want) << c.gain;
        EXPECT_FLOAT_EQ(v[4], c.want) << c.gain;
    }
}

TEST(Synth, PlayReplacesStopDropsAndPlayingEndsAfterTheOverrunBuffer) {
    Render r;
    r.shared->set(false, 1500, 1.0f);
    r.shared->play(std::vector<float>(1000, 0.25f), 0, 48000);
    r.fill(10);
    r.shared->play(std::vector<float>(8, -0.5f), 0, 48000);  // the old one is never heard again
    auto v = r.fill(8);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == -0.5f; }));
    // Its last sample ended that buffer exactly: still playing until the next one runs past.
    EXPECT_TRUE(r.shared->playing());
    v = r.fill(4);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; }));
    EXPECT_FALSE(r.shared->playing());

    r.shared->play(std::vector<float>(8, 0.5f), 0, 48000);
    r.fill(3);
    r.shared->play(std::vector<float>(8, 0.5f), 0, 48000);
    r.shared->stop();
    EXPECT_FALSE(r.shared->playing());
    v = r.fill(4);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; }));
}

// The callback frees no waveform: the memory of one that ended, was
// replaced or was dropped comes back, once, for the next to be built in.
TEST(Synth, EndedReplacedAndDroppedWavesComeBackForTheNext) {
    Render r;
    EXPECT_TRUE(r.shared->reclaim().empty());
    std::vector<float> a(8, 0.5f), b(8, 0.25f), c(8, 0.125f);
    const float *pa = a.data(), *pb = b.data(), *pc = c.data();

    r.shared->play(std::move(a), 0, 48000);
    EXPECT_TRUE(r.shared->reclaim().empty());  // still playing: not handed back
    r.fill(12);
    EXPECT_FALSE(r.shared->playing());
    std::vector<float> back = r.shared->reclaim();
    EXPECT_EQ(back.data(), pa);
    EXPECT_EQ(back.size(), 8u);
    EXPECT_TRUE(r.shared->reclaim().empty());

    r.shared->play(std::move(b), 0, 48000);
    r.shared->play(std::move(c), 0, 48000);  // b is replaced before its end
    EXPECT_EQ(r.shared->reclaim().data(), pb);
    r.shared->stop();                        // c is dropped
    EXPECT_EQ(r.shared->reclaim().data(), pc);
    EXPECT_TRUE(r.shared->reclaim().empty());
}

TEST(Synth, TuneCarrierFadesInAndOutAtItsFrequency) {
    Render r;
    r.shared->set(true, 1000, 0.3f);
    const auto up = r.fill(48000);
    // One-pole rise: amp after n samples is 0.3 * (1 - 0.998^n).
    EXPECT_NEAR(r.synth.amp(), 0.3f, 1e-4f);
    const double a500 = 0.3 * (1 - std::pow(0.998, 500));
    double peak = 0;
    for (std::size_t i = 480; i < 520; ++i) peak = std::max(peak, std::abs(static_cast<double>(up[i])));
    EXPECT_NEAR(peak, a500, 0.01);
    const auto settled = std::span(up).subspan(24000);
    EXPECT_NEAR(amplitude_at(settled, 1000.0, 48000.0), 0.3, 0.003);
    EXPECT_GE(r.synth.phase(), 0.0);
    EXPECT_LE(r.synth.phase(), 2 * PI);

    r.shared->set(false, 1000, 0.3f);
    r.fill(500);
    EXPECT_NEAR(r.synth.amp(), 0.3 * std::pow(0.998, 500), 1e-3);

    // A waveform takes over at once; the carrier restarts from zero after it.
    r.shared->set(true, 1000, 0.3f);
    r.shared->play(std::vector<float>(4, 0.1f), 0, 48000);
    r.fill(16);
    EXPECT_EQ(r.synth.amp(), 0.0f);
    r.fill(1);
    EXPECT_NEAR(r.synth.amp(), 0.3f * 0.002f, 1e-7f);
}

// ---- The real sound card (a PulseAudio null sink)

void wait_s(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Waits until the monitor of a fresh null sink delivers (it takes a second
// or two to start, longer on a loaded machine), then drops what came so far.
bool wait_for_flow(audio::AudioIn& in) {
    return testsupport::eventually([&] { return !in.take().empty(); }, std::chrono::seconds(60));
}

// `n` samples in `seconds` are far from the 12000 a second of a steady
// stream: the capture, or the sound server behind it, fell behind and lost some.
bool gap(std::size_t n, double seconds) {
    return std::abs(static_cast<double>(n) - seconds * audio::RX_RATE) > 0.25 * audio::RX_RATE;
}

// What the capture receives in about `seconds` from now, with the time it
// took: a test thread may wake late on a loaded machine.
struct Timed {
    std::vector<float> samples;
    double seconds = 0;
};

Timed timed_capture(audio::AudioIn& in, double seconds) {
    const auto t0 = Clock::now();
    in.take();
    wait_s(seconds);
    Timed t{in.take(), 0};
    t.seconds = seconds_since(t0);
    return t;
}

TEST(SoundCard, ListsAndOpensDevicesByExactName) {
    KOV_REQUIRE_SOUND(sink);
    const auto ins = audio::input_devices();
    const auto outs = audio::output_devices();
    ASSERT_NE(std::find(ins.begin(), ins.end(), "pulse"), ins.end());
    ASSERT_NE(std::find(outs.begin(), outs.end(), "pulse"), outs.end());

    auto in = audio::start("pulse");
    ASSERT_TRUE(in) << in.error();
    EXPECT_EQ(in->name, "pulse");
    EXPECT_GE(in->sample_rate, 8000u);
    EXPECT_TRUE(in->channels == 1 || in->channels == 2) << in->channels;
    // Left alone for more than 4 s, the buffer holds the newest 48000 samples,
    // never more. A loaded machine may lose part of the stream on its way
    // (a capture overrun): then the wait is tried again.
    ASSERT_TRUE(wait_for_flow(*in)) << "the sink's monitor delivers nothing";
    std::size_t held = 0;
    EXPECT_TRUE(testsupport::eventually(
        [&] {
            held = timed_capture(*in, 4.6).samples.size();
            EXPECT_LE(held, audio::RX_BUFFER_MAX);
            return held == audio::RX_BUFFER_MAX;
        },
        std::chrono::seconds(60)))
        << held;
    // The buffer was emptied: what the next take gets only came since.
    EXPECT_LT(in->take().size(), audio::RX_BUFFER_MAX / 4);

    // The default device reports up to 32 channels; at most two are opened.
    auto def = audio::start();
    ASSERT_TRUE(def) << def.error();
    EXPECT_LE(def->channels, 2u);

    auto out = audio::start_output("pulse");
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->name, "pulse");
    EXPECT_GE(out->sample_rate, 8000u);

    EXPECT_EQ(audio::start("Pulse").error(), "dispositivo \"Pulse\" non trovato");
    EXPECT_EQ(audio::start_output("pulse ").error(), "dispositivo \"pulse \" non trovato");
}

// ALSA's AC-3 encoder is no sound card: the library's start does not open
// it, so the video codec library it needs stays out of the station.
TEST(SoundCard, StartLeavesTheAc3EncoderClosed) {
    KOV_REQUIRE_SOUND(sink);
    auto in = audio::start("pulse");
    ASSERT_TRUE(in) << in.error();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        EXPECT_EQ(line.find("libasound_module_pcm_a52"), std::string::npos) << line;
}

TEST(SoundCard, TuneCarrierAndOutputGainReachTheCapture) {
    KOV_REQUIRE_SOUND(sink);
    auto in = audio::start("pulse");
    ASSERT_TRUE(in) << in.error();
    auto out = audio::start_output("pulse");
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(wait_for_flow(*in)) << "the sink's monitor delivers nothing";

    struct Case {
        bool tune;
        float gain, want;
    };
    const Case cases[] = {{true, 0.5f, 0.5f}, {true, 0.25f, 0.25f}, {true, 1.7f, 1.0f}, {false, 0.5f, 0.0f}};
    for (const auto& c : cases) {
        out->set(c.tune, 1000, c.gain);
        // The new level reaches the monitor after the sound server's latency,
        // which grows on a loaded machine: wait until it shows, then measure.
        EXPECT_TRUE(testsupport::eventually([&] {
            return std::abs(amplitude_at(timed_capture(*in, 0.25).samples, 1000.0, 12000.0) - c.want) < 0.03;
        })) << c.gain << " tune " << c.tune << ": the level never settled";
        // A whole second at that level, about 12000 samples resampled from
        // the device rate; on a loaded machine a second with a gap in
        // playback or capture is measured again.
        Timed got;
        EXPECT_TRUE(testsupport::eventually([&] {
            got = timed_capture(*in, 1.0);
            return !gap(got.samples.size(), got.seconds) && std::abs(amplitude_at(got.samples, 1000.0, 12000.0) - c.want) < 0.03;
        })) << c.gain << " tune " << c.tune << ": last " << amplitude_at(got.samples, 1000.0, 12000.0) << ", "
            << got.samples.size() << " samples in " << got.seconds << " s";
    }
}

// Our own FT8 transmission through the sound card and back: played by
// AudioOut at the device rate, captured from the sink's monitor by AudioIn,
// resampled to 12000 Hz, written as the decode WAV and read by the real jt9.
TEST(SoundCard, OwnFt8TransmissionDecodesThroughTheLoop) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    KOV_REQUIRE_SOUND(sink);
    const std::string message = "CQ K1ABC FN42";
    auto in = audio::start("pulse");
    ASSERT_TRUE(in) << in.error();
    auto out = audio::start_output("pulse");
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(wait_for_flow(*in)) << "the sink's monitor delivers nothing";

    const auto tones = encode::tones(message, false);
    ASSERT_TRUE(tones) << tones.error();
    auto wave = encode::waveform(*tones, false, 1200.0, out->sample_rate);
    ASSERT_FALSE(wave.empty());
    out->set(false, 1500, 0.5f);

    // The period starts now; the transmission 0.5 s into it, as the station
    // does. On a loaded machine playback or capture may stall: a period whose
    // capture lost samples, or whose transmission ended late, is sent again.
    constexpr std::size_t PERIOD = 15 * audio::RX_RATE;
    const double on_air_s = 0.5 + static_cast<double>(wave.size()) / out->sample_rate;
    std::vector<float> period;
    for (int attempt = 0; attempt < 3; ++attempt) {
        period.clear();
        in->take();
        const auto t0 = Clock::now();
        out->play(wave, 0.5);
        double ended_s = -1;
        while (period.size() < PERIOD && seconds_since(t0) < 60) {
            wait_s(0.1);
            const auto got = in->take();
            period.insert(period.end(), got.begin(), got.end());
            if (ended_s < 0 && !out->playing()) ended_s = seconds_since(t0);
            if (ended_s >= 0 && period.size() > 13 * audio::RX_RATE) break;
        }
        if (ended_s >= 0 && ended_s < on_air_s + 1.0 && !gap(period.size(), seconds_since(t0))) break;
    }
    EXPECT_FALSE(out->playing());
    ASSERT_GT(period.size(), 13 * audio::RX_RATE);
    period.resize(PERIOD, 0.0f);

    decoder::Pass pass;
    pass.jt9 = jt9;
    pass.period = 1;
    pass.label = "000015";
    pass.samples = std::move(period);
    pass.depth = 2;
    const auto result = decoder::run_pass(pass);
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.decodes.size(), 1u);
    EXPECT_EQ(result.decodes[0].text, message);
    EXPECT_NEAR(result.decodes[0].freq, 1200.0f, 10.0f);
    EXPECT_NEAR(result.decodes[0].dt, 0.0f, 0.5f);  // 0.5 s in, plus the sound server's latency
}

}  // namespace
