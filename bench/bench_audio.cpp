// Capture resampler throughput at the common device rates, and the cost of
// one waterfall row (transform, floor, smoothing) plus mapping it to colours.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/audio.h"
#include "engine/dsp.h"

namespace {

std::vector<float> test_signal(std::size_t n, double rate) {
    std::mt19937 gen(1);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 1500.0 * static_cast<double>(i) / rate)) +
               noise(gen);
    return v;
}

// One second of device audio per iteration. "x_realtime" is how many times
// faster than the device delivers it one core resamples.
void BM_Resampler(benchmark::State& state) {
    const auto rate = static_cast<double>(state.range(0));
    const auto in = test_signal(static_cast<std::size_t>(rate), rate);
    audio::Resampler rs(rate);
    std::vector<float> out;
    out.reserve(13000);
    for (auto _ : state) {
        out.clear();
        for (float x : in) rs.push(x, out);
        benchmark::DoNotOptimize(out.data());
    }
    const auto samples = static_cast<double>(state.iterations()) * static_cast<double>(in.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["x_realtime"] =
        benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resampler)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

// One row: 1200 new samples, the 2048-point transform, the median floor and
// the spectrum, then the 512 levels through the palette into RGBA pixels.
void BM_WaterfallRow(benchmark::State& state) {
    dsp::Waterfall wf;
    const auto lut = dsp::lut(dsp::Palette::Soft);
    const auto in = test_signal(1200 * 64, 12000);
    std::array<std::uint8_t, dsp::Waterfall::BINS * 4> pixels{};
    double t = 1.7e9;
    std::size_t at = 0;
    for (auto _ : state) {
        wf.push(std::span(in).subspan(at, 1200), t);
        at = (at + 1200) % in.size();
        t += 0.1;
        const auto& row = wf.rows.front().db;
        for (std::size_t k = 0; k < row.size(); ++k) {
            const float v = std::clamp(row[k] / 40.0f, 0.0f, 1.0f);
            const auto& c = lut[static_cast<std::size_t>(v * 255.0f)];
            pixels[4 * k] = c[0];
            pixels[4 * k + 1] = c[1];
            pixels[4 * k + 2] = c[2];
            pixels[4 * k + 3] = 255;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WaterfallRow)->Unit(benchmark::kMicrosecond);

}  // namespace
