// Artwork: the logo at the window icon's, the header's and the largest file
// size, and a whole write of the ten artwork files into a scratch folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "ui/art.h"
#include "ui/art_files.h"

namespace {

void BM_RenderLogo(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(art::render_logo(size));
}
BENCHMARK(BM_RenderLogo)->Arg(64)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_WriteAllArt(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("kov-bench-art-" + std::to_string(getpid()));
    for (auto _ : state) {
        auto r = art::write_all(dir.string());
        if (!r) state.SkipWithError(r.error().c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteAllArt)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
