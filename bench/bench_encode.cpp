// Cost of building one transmission on the window's thread at the start of an
// own transmit period: the text to tones, the tones to audio, and both at a
// 48 kHz device rate. The synthesis is set beside a memset of the same bytes,
// the floor any writer of that much audio pays.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/encode.h"
#include "engine/encode_synth.h"

namespace {

void tones(benchmark::State& state, const char* text, bool ft4) {
    for (auto _ : state) {
        auto t = encode::tones(text, ft4);
        benchmark::DoNotOptimize(t->data());
    }
}
// One of each form the packer produces, and the commonest text of all in FT4.
BENCHMARK_CAPTURE(tones, Ft8Standard, "K1ABC W9XYZ R-09", false);
BENCHMARK_CAPTURE(tones, Ft8Cq, "CQ K1ABC FN42", false);
BENCHMARK_CAPTURE(tones, Ft8CqDx, "CQ DX G4ABC IO91", false);
BENCHMARK_CAPTURE(tones, Ft8Nonstandard, "PJ4/K1ABC <W9XYZ> RR73", false);
BENCHMARK_CAPTURE(tones, Ft8Dxpedition, "K1ABC RR73; W9XYZ <KH1/KH7Z> -08", false);
BENCHMARK_CAPTURE(tones, Ft8FreeText, "TNX 73 GL", false);
BENCHMARK_CAPTURE(tones, Ft4Cq, "CQ K1ABC FN42", true);

struct Rate {
    bool ft4;
    double fs;
};
// FT8 and FT4 built directly at 48 kHz, FT8 at 12 kHz (the decoder tests'
// rate) and 44.1 kHz, FT4 at 44.1 kHz through 12 kHz and interpolation.
constexpr Rate kRates[] = {{false, 48000}, {true, 48000}, {false, 12000}, {false, 44100}, {true, 44100}};

std::size_t wave_bytes(const Rate& r, const std::vector<std::uint8_t>& t) {
    return encode::waveform(t, r.ft4, 1500.0, r.fs).size() * sizeof(float);
}

void set_label(benchmark::State& state, const Rate& r, std::size_t bytes) {
    state.SetLabel(std::string(r.ft4 ? "FT4 " : "FT8 ") + std::to_string(static_cast<int>(r.fs)) + " Hz");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Waveform(benchmark::State& state) {
    const Rate r = kRates[state.range(0)];
    const auto t = *encode::tones("K1ABC W9XYZ R-09", r.ft4);
    for (auto _ : state) {
        auto w = encode::waveform(t, r.ft4, 1500.0, r.fs);
        benchmark::DoNotOptimize(w.data());
    }
    set_label(state, r, wave_bytes(r, t));
}
BENCHMARK(BM_Waveform)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// FT8 at 48 kHz with each build of the sample loop that this CPU runs:
// 1 baseline, 2 AVX2 with FMA, 3 AVX-512.
void BM_WaveformBuild(benchmark::State& state) {
    const auto loop = static_cast<encode::synth::Loop>(state.range(0));
    if (!encode::synth::available(loop)) {
        state.SkipWithError("not on this CPU");
        return;
    }
    const Rate r = kRates[0];
    const auto t = *encode::tones("K1ABC W9XYZ R-09", r.ft4);
    for (auto _ : state) {
        auto w = encode::synth::waveform(t, r.ft4, 1500.0, r.fs, loop);
        benchmark::DoNotOptimize(w.data());
    }
    set_label(state, r, wave_bytes(r, t));
}
BENCHMARK(BM_WaveformBuild)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

// The yardstick: the same number of bytes written with memset into a buffer
// that already exists.
void BM_MemsetOfWaveform(benchmark::State& state) {
    const Rate r = kRates[state.range(0)];
    const std::size_t bytes = wave_bytes(r, *encode::tones("K1ABC W9XYZ R-09", r.ft4));
    std::vector<float> buf(bytes / sizeof(float), 1.0f);
    int fill = 0;
    for (auto _ : state) {
        std::memset(buf.data(), fill++ & 0x7F, bytes);
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
    set_label(state, r, bytes);
}
BENCHMARK(BM_MemsetOfWaveform)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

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
