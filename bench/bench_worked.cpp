// Worked-before tables of a 100 000-contact station: reading the same number
// of records as the import file, rebuilding the log's table, and
// the one-entry update a commit makes. "peak_rss_MiB" is the process's peak
// resident memory after the run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

#include "core/app.h"
#include "core/logbook.h"

namespace {

constexpr std::size_t kContacts = 100000;

std::vector<LogEntry> contacts() {
    std::vector<LogEntry> log(kContacts);
    for (std::size_t i = 0; i < kContacts; ++i) {
        LogEntry& e = log[i];
        e.id = i + 1;
        e.call = "Q" + std::to_string(i % 9) + "K" + std::to_string(i % 40000);
        e.grid = "JN45";
        e.band = std::string(BANDS[i % BANDS.size()].label) + " m";
        e.rst_sent = "-07";
        e.rst_rcvd = "-12";
        e.tx_pwr = "50";
        e.time_off = 1735689600.0 + static_cast<double>(i) * 97;
        e.time_on = e.time_off - 60;
        e.freq_mhz = 14.0755;
        e.cloudlog = i % 2 == 0;
    }
    return log;
}

double peak_rss_mib() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;  // KiB on Linux
}

void BM_LoadImport100k(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() / ("kov-bench-b4-" + std::to_string(::getpid()) + ".adi");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << logbook::kFileHeader;
        for (const LogEntry& e : contacts()) out << logbook::record(e, "Q1KOV", "JN35") << '\n';
    }
    KovApp app([] { return 1.8e9; });
    app.b4_adif_path = file.string();
    for (auto _ : state) {
        app.load_import();  // read by the log's file worker; the round ends once its table is in
        if (!app.log_settle()) state.SkipWithError("not read");
        benchmark::DoNotOptimize(app.imported.size());
    }
    std::filesystem::remove(file);
    state.counters["calls"] = static_cast<double>(app.imported.size());
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_RebuildWorked100k(benchmark::State& state) {
    KovApp app([] { return 1.8e9; });
    app.log = contacts();
    for (auto _ : state) {
        app.rebuild_worked();
        benchmark::DoNotOptimize(app.log_worked.size());
    }
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_AddWorkedInto100k(benchmark::State& state) {
    KovApp app([] { return 1.8e9; });
    app.log = contacts();
    app.rebuild_worked();
    LogEntry e = app.log.back();
    std::size_t n = 0;
    for (auto _ : state) {
        e.call = "Q9NEW" + std::to_string(n++ % 1000);
        app.add_worked(e);
    }
}

}  // namespace

BENCHMARK(BM_LoadImport100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildWorked100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddWorkedInto100k)->Unit(benchmark::kMicrosecond);
