// The receive side of a frame: the capture taken into the ring and the
// waterfall at 60 frames a second (a new row into the picture 10 times a
// second), the whole picture's build alone and one new row's, and the cut
// of one FT8 period from a full 40 s ring as a decode launch makes it.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "core/app.h"
#include "core/feed.h"
#include "core/passes.h"

namespace {

constexpr double kStart = 1735689600.0;

void BM_FeedFrame(benchmark::State& state) {
    double t = kStart;
    KovApp app([&] { return t; });
    auto capture = std::make_shared<audio::CaptureBuffer>();
    app.audio_source = RxSource::SoundCard;
    app.audio_in = audio::AudioIn::over(capture);
    std::vector<float> chunk(200);  // 1/60 s at 12000 Hz
    std::uint32_t seed = 1;
    for (auto& v : chunk) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.02f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    // A full ring and waterfall, as after a minute of listening.
    for (int i = 0; i < 60 * 60; ++i) {
        capture->append(chunk);
        t += 1.0 / 60;
        app.feed_step(t);
    }
    for (auto _ : state) {
        capture->append(chunk);
        t += 1.0 / 60;
        app.feed_step(t);
        benchmark::DoNotOptimize(app.wf_image.rgba.data());
    }
}
BENCHMARK(BM_FeedFrame)->Unit(benchmark::kMicrosecond);

// A full waterfall of 480 rows.
dsp::Waterfall full_waterfall() {
    dsp::Waterfall wf;
    wf.rows.resize(480);
    for (std::size_t i = 0; i < wf.rows.size(); ++i)
        for (std::size_t k = 0; k < 512; ++k) wf.rows[i].db[k] = static_cast<float>((i * 7 + k * 13) % 40) - 8.0f;
    return wf;
}

// The whole picture, as a change of palette, brightness or contrast paints it.
void BM_ImageBuild(benchmark::State& state) {
    const dsp::Waterfall wf = full_waterfall();
    const dsp::Lut lut = dsp::lut(dsp::Palette::Soft);
    feed::WfImage image;
    for (auto _ : state) {
        feed::build_image(image, wf, lut, 0, 1);
        benchmark::DoNotOptimize(image.rgba.data());
    }
}
BENCHMARK(BM_ImageBuild)->Unit(benchmark::kMicrosecond);

// One new waterfall row taken into the picture, as 10 times a second.
void BM_ImageNewRow(benchmark::State& state) {
    dsp::Waterfall wf = full_waterfall();
    const dsp::Lut lut = dsp::lut(dsp::Palette::Soft);
    feed::WfImage image;
    feed::build_image(image, wf, lut, 0, 1);
    for (auto _ : state) {
        wf.rows.push_front(wf.rows.back());
        wf.rows.pop_back();
        ++wf.added;
        feed::update_image(image, wf, lut, 0, 1, false);
        benchmark::DoNotOptimize(image.rgba.data());
    }
}
BENCHMARK(BM_ImageNewRow)->Unit(benchmark::kMicrosecond);

void BM_CutPeriod(benchmark::State& state) {
    const std::deque<float> ring(feed::kRingMax, 0.01f);
    for (auto _ : state) {
        auto out = passes::cut_period(ring, kStart + 13.3, kStart, passes::period_samples(false));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CutPeriod)->Unit(benchmark::kMicrosecond);

}  // namespace
