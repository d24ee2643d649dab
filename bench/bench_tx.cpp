// The start of an own transmit period on the window's thread: encoding, the
// 48 kHz waveform of each message, the mix and the hand-over to playback, for
// one message and for five Fox streams. Playback is a shared record nobody
// plays, so only the frame's own work is measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/app.h"

namespace {

constexpr double kStart = 1735689600.0;  // an even period's start

void period_start(benchmark::State& state, std::size_t streams) {
    double t = kStart + 0.05;
    KovApp app([&] { return t; });
    auto out = std::make_shared<audio::Playback>();
    app.audio_out.emplace(audio::AudioOut::over(out, 48000));
    app.tx_enabled = true;
    app.tx_text = "CQ Q1KOV JN35";
    for (std::size_t i = 0; i < streams && streams > 1; ++i)
        app.tx_plan.emplace_back("K" + std::to_string(i + 1) + "ABC Q1KOV -1" + std::to_string(i),
                                 static_cast<float>(300 + 60 * i));
    for (auto _ : state) {
        app.tx_slot = app.period;
        app.tx_audio_slot.reset();
        app.tx_audio_step(t);
        benchmark::DoNotOptimize(out->playing());
    }
}

void BM_PeriodStartOneMessage(benchmark::State& state) { period_start(state, 1); }
void BM_PeriodStartFiveFoxStreams(benchmark::State& state) { period_start(state, 5); }

}  // namespace

// Wall time: the Fox streams may be built on threads of their own.
BENCHMARK(BM_PeriodStartOneMessage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeriodStartFiveFoxStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
