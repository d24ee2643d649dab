// The whole headless frame on a busy band: 60 frames a second for five
// simulated minutes, the capture feeding the ring and the waterfall (a new
// row 10 times a second, the image rebuilt with each), 50 decodes taken in
// at the end of every period, the period clock, PTT, upkeep and the autosave
// check. Each frame is timed on its own; the median and the 99th percentile
// are reported as counters (microseconds), with the median of the frames
// that take in a period's decodes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app.h"
#include "frame_common.h"

namespace {

constexpr double kStart = 1735689600.0;  // an FT8 period start
constexpr int kFps = 60;
constexpr int kFrames = kFps * 300;

DecodeResult busy_period(std::int64_t period, std::uint32_t& seed) {
    DecodeResult r;
    r.period = period;
    r.decodes = benchhome::busy_period(period, seed);
    return r;
}

void BM_BusyFrame(benchmark::State& state) {
    benchhome::private_home("bench-frame");
    double t = kStart + 0.01;
    KovApp app([&] { return t; });
    app.jt9.reset();  // the passes' results are scripted below, no decoder runs
    auto capture = std::make_shared<audio::CaptureBuffer>();
    app.audio_source = RxSource::SoundCard;
    app.audio_in = audio::AudioIn::over(capture);
    std::vector<float> chunk(12000 / kFps);
    std::uint32_t seed = 1;
    for (auto& v : chunk) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.02f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }

    std::vector<double> us, intake_us;  // every frame; the frames that take in a period's decodes
    us.reserve(kFrames);
    std::int64_t announced = app.period;
    for (auto _ : state) {
        us.clear();
        intake_us.clear();
        for (int f = 0; f < kFrames; ++f) {
            capture->append(chunk);
            t += 1.0 / kFps;
            // A pass's result arrives as the next period begins.
            const bool intake = app.period_of(t) != announced;
            if (intake) {
                app.decode_tx->push(busy_period(announced, seed));
                announced = app.period_of(t);
            }
            const auto t0 = std::chrono::steady_clock::now();
            app.update();
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            if (intake) intake_us.push_back(us.back());
        }
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["max_us"] = us.back();
    std::sort(intake_us.begin(), intake_us.end());
    state.counters["intake_median_us"] = intake_us[intake_us.size() / 2];
    state.counters["rows_listed"] = static_cast<double>(app.act_rows.size());
}
BENCHMARK(BM_BusyFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
