// Starting a child process at the station's size: our start (with its piped
// outputs, as a decode pass starts jt9; and that of a long-lived child that
// dies with the program) against a bare posix_spawn of the same program, in
// alternating rounds within one process, first at the process's own size
// and then with its resident memory grown to the station's ~230 MB of
// touched pages. Each start is timed up to the
// moment the call returns with the program running; the child is then
// reaped outside the timing. Medians in microseconds and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/proc.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "/bin/true";
constexpr int kRounds = 200;

double rss_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Touched pages that stay for the rest of the process: every case after the
// one that grew it runs at that size too, so the cases go smallest first.
void grow_rss_to(double target_mb) {
    static std::vector<std::vector<char>> ballast;
    const double missing = target_mb - rss_mb();
    if (missing <= 0) return;
    ballast.emplace_back(static_cast<std::size_t>(missing * 1024 * 1024));
    std::memset(ballast.back().data(), 1, ballast.back().size());
}

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A start as run() makes every one (jt9, rigctl) on the calling thread, or,
// `long_lived`, one of a child that dies with the program, handed to the
// thread that lives as long as the program.
double our_start(bool long_lived) {
    proc::Options o;
    o.die_with_program = long_lived;
    const auto t0 = Clock::now();
    auto c = proc::Child::spawn({kProgram}, o);
    const auto t1 = Clock::now();
    if (!c || !c->wait_for(std::chrono::seconds(30))) return -1;
    return us(t1 - t0);
}

double bare_start() {
    char* argv[] = {const_cast<char*>(kProgram), nullptr};
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int e = posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ);
    const auto t1 = Clock::now();
    if (e != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return us(t1 - t0);
}

void BM_ChildStart(benchmark::State& state) {
    grow_rss_to(static_cast<double>(state.range(0)));
    std::vector<double> ours, long_lived, bare;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            ours.push_back(our_start(false));
            bare.push_back(bare_start());
            long_lived.push_back(our_start(true));
        }
    }
    auto failed = [](const std::vector<double>& v) { return std::ranges::any_of(v, [](double x) { return x < 0; }); };
    if (failed(ours) || failed(long_lived) || failed(bare)) {
        state.SkipWithError("a start failed");
        return;
    }
    const double b = median(bare);
    state.counters["rss_MB"] = rss_mb();
    state.counters["posix_spawn_median_us"] = b;
    state.counters["ours_median_us"] = median(ours);
    state.counters["ratio"] = median(ours) / b;
    state.counters["long_lived_median_us"] = median(long_lived);
    state.counters["long_lived_ratio"] = median(long_lived) / b;
}
// The process as started, then grown to the station's resident size.
BENCHMARK(BM_ChildStart)->Arg(0)->Arg(230)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
