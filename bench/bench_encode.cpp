// Cost of building one transmission (tones and audio) at a 48 kHz device rate,
// done on the window's thread at the start of every own transmit period.
#include <benchmark/benchmark.h>

#include "engine/encode.h"

namespace {

void transmission(benchmark::State& state, const char* text, bool ft4) {
    for (auto _ : state) {
        auto t = encode::tones(text, ft4);
        auto w = encode::waveform(*t, ft4, 1500.0, 48000.0);
        benchmark::DoNotOptimize(w.data());
    }
}

void BM_Ft8At48k(benchmark::State& state) { transmission(state, "CQ K1ABC FN42", false); }
void BM_Ft4At48k(benchmark::State& state) { transmission(state, "CQ K1ABC FN42", true); }

}  // namespace

BENCHMARK(BM_Ft8At48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ft4At48k)->Unit(benchmark::kMillisecond);
