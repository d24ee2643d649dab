// The cost of a decode pass outside jt9 itself, for one 15 s FT8 period
// (180000 samples): copying the period out of the receive ring, building the
// WAV image, writing and deleting the file, and reading a busy band's output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/decoder.h"
#include "platform/paths.h"

namespace {

std::vector<float> period_samples() {
    std::vector<float> s(180000);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.1f * std::sin(0.05f * static_cast<float>(i));
    return s;
}

// A busy band: 40 decode lines in jt9's layout, unsorted, and its last line.
std::string busy_output() {
    std::string out;
    for (int i = 0; i < 40; ++i) {
        out += fmt::format("000000 {:3} {:4.1f} {:4} ~  K{}ABC W{}XYZ R-{:02}                        \n",
                           -20 + i % 25, 0.1 * (i % 7), 2900 - 70 * i, i % 10, (i + 3) % 10, i % 30);
    }
    out += "<DecodeFinished>   0  40        0\n";
    return out;
}

void BM_CopyPeriod(benchmark::State& state) {
    const std::vector<float> ring(480000, 0.01f);
    for (auto _ : state) {
        std::vector<float> period(ring.end() - 180000, ring.end());
        benchmark::DoNotOptimize(period.data());
    }
}
BENCHMARK(BM_CopyPeriod);

void BM_WavImage(benchmark::State& state) {
    const auto s = period_samples();
    for (auto _ : state) benchmark::DoNotOptimize(decoder::wav_image(s));
}
BENCHMARK(BM_WavImage);

void BM_WriteAndDeleteWav(benchmark::State& state) {
    const auto image = decoder::wav_image(period_samples());
    auto dir = paths::private_temp_dir("kov-qup-bench");
    if (!dir) {
        state.SkipWithError(dir.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto f = paths::write_new_file(*dir, "bench", ".wav", image);
        if (f) std::filesystem::remove(*f);
    }
}
BENCHMARK(BM_WriteAndDeleteWav);

void BM_ParseOutput(benchmark::State& state) {
    const auto out = busy_output();
    for (auto _ : state) benchmark::DoNotOptimize(decoder::collect(out, "001530", 1));
}
BENCHMARK(BM_ParseOutput);

// All of it in one go: what a pass costs besides jt9's own run.
void BM_PassOverhead(benchmark::State& state) {
    const auto ring = period_samples();
    const auto out = busy_output();
    auto dir = paths::private_temp_dir("kov-qup-bench");
    if (!dir) {
        state.SkipWithError(dir.error().c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<float> period(ring);
        auto f = paths::write_new_file(*dir, "bench", ".wav", decoder::wav_image(period));
        if (f) std::filesystem::remove(*f);
        benchmark::DoNotOptimize(decoder::collect(out, "001530", 1));
    }
}
BENCHMARK(BM_PassOverhead);

}  // namespace
