// The station log of a 100 000-contact station: loading the file our writer
// made (read, judged, entries and worked-before table built, until the
// window's thread holds them) beside a plain read(2) of the same bytes (what
// `cat` costs), the same load with the file also read as the worked-before
// import, the window thread's time for one commit into it, and the longest
// frame of a Fox boundary that logs five contacts. "rss_MiB" is the resident
// memory after the run, "peak_rss_MiB" the peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include "core/app.h"
#include "core/logbook.h"
#include "platform/paths.h"

namespace {

constexpr std::size_t kContacts = 100000;
constexpr double kStart = 1735689600;

LogEntry contact(std::size_t i) {
    LogEntry e;
    e.call = "Q" + std::to_string(i % 9) + "K" + std::to_string(i % 40000);
    e.grid = "JN45";
    e.band = std::string(BANDS[i % BANDS.size()].label) + " m";
    e.mode = i % 3 == 0 ? "FT4" : "FT8";
    e.rst_sent = "-07";
    e.rst_rcvd = "-12";
    e.tx_pwr = "50";
    e.time_off = kStart + static_cast<double>(i) * 97;
    e.time_on = e.time_off - 60;
    e.freq_mhz = 14.0755;
    e.cloudlog = i % 2 == 0;
    e.station_call = "Q1KOV";
    e.my_grid = "JN35";
    return e;
}

// A home of its own holding the log file; removed at the end.
struct BenchHome {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kov-bench-log-" + std::to_string(::getpid()));
    explicit BenchHome(std::size_t contacts = kContacts) {
        ::setenv("HOME", dir.c_str(), 1);
        ::unsetenv("APPDATA");
        auto file = *logbook::path();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << logbook::kFileHeader;
        for (std::size_t i = 0; i < contacts; ++i) out << logbook::record(contact(i), "", "") << '\n';
    }
    ~BenchHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void memory(benchmark::State& state) {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    state.counters["rss_MiB"] = static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    state.counters["peak_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The bytes of the file read into memory with read(2): the floor any load stands on.
void BM_CatLog100k(benchmark::State& state) {
    BenchHome home;
    const auto file = *logbook::path();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = paths::read_file(file);
        bytes = text ? text->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MiB"] = static_cast<double>(bytes) / 1048576.0;
}

// A fresh station per round, as at start; making and releasing it are not timed.
void load_rounds(benchmark::State& state, bool import) {
    BenchHome home;
    bool clean = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = std::make_unique<KovApp>([] { return 1.8e9; });
        if (import) app->b4_adif_path = logbook::path()->string();
        state.ResumeTiming();
        app->load_log();
        if (import) app->load_import();
        if (!app->log_settle()) state.SkipWithError("not read");
        benchmark::DoNotOptimize(app->log_worked.size());
        state.PauseTiming();
        clean = clean && app->log.size() == kContacts && app->log_state == logbook::FileState::Clean &&
                (!import || app->imported.size() > 0);
        app.reset();
        state.ResumeTiming();
    }
    if (!clean) state.SkipWithError("not clean");
    memory(state);
}

void BM_LoadLog100k(benchmark::State& state) { load_rounds(state, false); }

void BM_LoadLogAndImport100k(benchmark::State& state) { load_rounds(state, true); }

// What the window's thread spends on one commit; the file worker appends it.
void BM_CommitInto100k(benchmark::State& state) {
    BenchHome home;
    KovApp app([] { return 1.8e9; });
    app.cloudlog.enabled = false;
    app.load_log();
    if (!app.log_settle()) state.SkipWithError("not read");
    std::size_t n = 0;
    for (auto _ : state) {
        LogEntry e = contact(n++);
        e.call = "Q9NEW";
        app.commit_log(e);
    }
    if (!app.log_settle(std::chrono::minutes(10)) || !app.log_unsaved.empty() || app.log.size() != kContacts + n)
        state.SkipWithError("not stored");
    memory(state);
}

// The period boundary that ends an own "RR73": one frame that adds the own
// row, logs the contact (record, file rewrite, tables) into a 10 000-entry log.
void BM_BoundaryFrameLogs10k(benchmark::State& state) {
    BenchHome home(10000);
    double t = kStart;
    KovApp app([&] { return t; });
    app.load_log();
    if (!app.log_settle()) state.SkipWithError("not read");
    app.prompt_log = false;
    app.cloudlog.enabled = false;
    std::int64_t p = app.period_of(kStart);
    std::size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app.period = p;
        app.tx_slot = p;
        app.tx_played_slot = p;
        app.dx_call = "Q9N" + std::to_string(n++);
        app.tx_text = app.dx_call + " Q1KOV RR73";
        t = static_cast<double>(p + 1) * app.period_len() + 0.05;
        state.ResumeTiming();
        app.update();
        p += 2;
    }
    if (app.log.size() != 10000 + n) state.SkipWithError("not logged");
}

// The Fox boundary that closes five QSOs into a 100 000-entry log: five
// stations answered with their R-report, so the new period's five messages
// go to playback (a playback without a sound card) and log all five. The
// time is the longest of the boundary frame and the frames after it until
// every contact is in the file (the frames that take the answers and show
// the green toast included).
void BM_FoxBoundaryLogs5Into100k(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    BenchHome home;
    double t = kStart;
    KovApp app([&] { return t; });
    app.load_log();
    if (!app.log_settle()) state.SkipWithError("not read");
    app.cloudlog.enabled = false;
    app.fh_mode = FhMode::Fox;
    app.fox_streams = 5;
    app.tx_enabled = true;
    app.audio_out = audio::AudioOut::over(std::make_shared<audio::Playback>(), 48000);
    app.gen_msgs();
    std::int64_t p = app.period_of(kStart);
    if (p % 2 != 0) ++p;
    app.tx_parity = 1;
    std::size_t n = 0;
    const std::size_t before = app.log.size();
    for (auto _ : state) {
        app.period = p;
        app.tx_slot.reset();
        app.hounds.clear();
        for (int i = 0; i < 5; ++i) {
            Hound h;
            h.call = "Q9F" + std::to_string(n++);
            h.state = HoundState::RReceived;
            h.rpt_sent = "-05";
            h.rpt_rcvd = "-09";
            h.time_on = t - 120;
            app.hounds.push_back(h);
        }
        t = static_cast<double>(p + 1) * app.period_len() + 0.05;
        double longest = 0;
        // The clock stays in the new period: the frames after the boundary
        // wait, as long as it takes, for the file worker's answers.
        const auto limit = clock::now() + std::chrono::seconds(30);
        for (int frame = 0; clock::now() < limit; ++frame) {
            const auto a = clock::now();
            app.update();
            longest = std::max(longest, std::chrono::duration<double>(clock::now() - a).count());
            if (frame == 0) t += 0.033;
            if (frame > 0 && app.log_unsaved.empty()) break;
        }
        state.SetIterationTime(longest);
        app.current_toast.reset();
        p += 2;
    }
    if (app.log.size() != before + n || !app.log_unsaved.empty()) state.SkipWithError("not logged");
}

}  // namespace

BENCHMARK(BM_CatLog100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLog100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLogAndImport100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitInto100k)->Unit(benchmark::kMillisecond)->Iterations(5000);
BENCHMARK(BM_BoundaryFrameLogs10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoxBoundaryLogs5Into100k)->UseManualTime()->Unit(benchmark::kMillisecond);
