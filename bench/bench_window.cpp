// The real window on a display (Xvfb when there is no other): the first
// frame of a freshly started station against a minimal GLFW + ImGui
// program's, and its memory; the time from opening the window to the first
// frame on screen; one main-window frame on
// a busy band (drawing alone, and the whole frame: drawing, ImGui render,
// OpenGL submission and swap), median and 99th percentile; the same frame
// with each settings tab open; the steady memory of ten simulated minutes at
// 33 ms a frame, as fast as the frames run; and, without drawing, what the
// lists work out for a busy band every frame: the activity filter over the
// whole list and the rules of the rows on screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include "core/app.h"
#include "frame_common.h"
#include "platform/paths.h"
#include "platform/proc.h"
#include "platform/text.h"
#include "ui/list_cards.h"
#include "ui/main_window.h"
#include "ui/shell.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kStart = 1735689600.0 + 3.0;  // 3 s into an FT8 period

// A home of the benchmark's own, on the simulated band: no sound card needed.
void private_home() {
    benchhome::private_home("bench-window");
    setenv("KOV_DEMO_BAND", "1", 1);
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The window every frame case draws in (one per process: ImGui and GLFW
// each keep one current context).
shell::Shell& window() {
    static std::unique_ptr<shell::Shell> s = [] {
        auto opened = shell::Shell::open(shell::Options{});
        if (!opened) {
            fmt::print(stderr, "window not opened: {}\n", opened.error());
            std::exit(1);
        }
        return std::move(*opened);
    }();
    return *s;
}

// A busy period as the list shows it: every decode at 00:00:00.
std::vector<Decode> busy_period(std::int64_t period, std::uint32_t& seed) {
    std::vector<Decode> out = benchhome::busy_period(period, seed);
    for (Decode& d : out) d.time = "000000";
    return out;
}

// The busy band: the simulated band running, a full activity list whose last
// period holds 50 decodes, 500 log entries and a Fox queue of five.
std::unique_ptr<KovApp> busy_station(double& t) {
    private_home();
    auto app = KovApp::start(std::nullopt, [&t] { return t; });
    std::uint32_t seed = 7;
    for (std::int64_t p = app->period - 40; p < app->period; ++p) app->add_decodes(busy_period(p, seed), p, false);
    for (int i = 0; i < 500; ++i) {
        LogEntry e;
        e.call = fmt::format("Q{}L{:03}", i % 9 + 1, i);
        e.grid = "JN45";
        e.band = "20 m";
        e.rst_sent = "-10";
        e.rst_rcvd = "-12";
        e.time_off = t - 60.0 * (500 - i);
        e.time_on = e.time_off - 90;
        e.freq_mhz = 14.075;
        e.id = static_cast<std::uint64_t>(i + 1);
        app->log.push_back(std::move(e));
    }
    for (int i = 0; i < 5; ++i) {
        Hound h;
        h.call = fmt::format("Q{}H{:02}", i + 1, i);
        h.grid = "JN55";
        h.rpt_sent = "-08";
        h.time_on = t - 30;
        h.snr = -8;
        app->hounds.push_back(std::move(h));
    }
    return app;
}

struct Times {
    std::vector<double> draw, whole;
    double thread_cpu_ms = 0;   ///< the window thread's CPU time over all frames
    double process_cpu_ms = 0;  ///< the whole process's: the station's workers and the GL driver's threads too
    std::uint64_t wf_rows = 0;       ///< waterfall rows made meanwhile
    std::size_t upload_bytes = 0;    ///< texture bytes handed to OpenGL meanwhile
};

double cpu_now_ms(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// `n` frames 33 ms apart, each timed; the simulated band makes a waterfall
// row every 0.1 s.
Times run_frames(KovApp& app, double& t, int n) {
    Times out;
    out.draw.reserve(static_cast<std::size_t>(n));
    out.whole.reserve(static_cast<std::size_t>(n));
    shell::Shell& w = window();
    double drawn = 0;
    auto draw = [&](KovApp& a, double now) {
        const auto t0 = Clock::now();
        ui::draw_frame(a, now);
        drawn = ms(Clock::now() - t0);
    };
    const double thread0 = cpu_now_ms(CLOCK_THREAD_CPUTIME_ID), process0 = cpu_now_ms(CLOCK_PROCESS_CPUTIME_ID);
    const std::uint64_t rows0 = app.waterfall.added;
    const std::size_t bytes0 = w.context().textures.uploaded_bytes();
    for (int i = 0; i < n; ++i) {
        const auto t0 = Clock::now();
        w.frame(app, draw);
        out.whole.push_back(ms(Clock::now() - t0));
        out.draw.push_back(drawn);
        t += 0.033;
    }
    out.thread_cpu_ms = cpu_now_ms(CLOCK_THREAD_CPUTIME_ID) - thread0;
    out.process_cpu_ms = cpu_now_ms(CLOCK_PROCESS_CPUTIME_ID) - process0;
    out.wf_rows = app.waterfall.added - rows0;
    out.upload_bytes = w.context().textures.uploaded_bytes() - bytes0;
    return out;
}

double pct(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

void report(benchmark::State& state, const Times& t) {
    state.counters["draw_median_ms"] = pct(t.draw, 0.5);
    state.counters["draw_p99_ms"] = pct(t.draw, 0.99);
    state.counters["frame_median_ms"] = pct(t.whole, 0.5);
    state.counters["frame_p99_ms"] = pct(t.whole, 0.99);
    const double n = static_cast<double>(t.whole.size());
    state.counters["frame_thread_cpu_ms"] = t.thread_cpu_ms / n;
    state.counters["frame_process_cpu_ms"] = t.process_cpu_ms / n;
    // Every texture counts (the waterfall's is the only one that changes
    // while the look stays), per new waterfall row.
    if (t.wf_rows > 0)
        state.counters["upload_bytes_per_wf_row"] = static_cast<double>(t.upload_bytes) / static_cast<double>(t.wf_rows);
}

// The sound server stays within reach from a home of the benchmark's own:
// its socket is named (as `pactl info`, run in the user's own home, tells
// it), or the station would probe every ALSA device at its start instead.
void pulse_server_for_private_homes() {
    if (std::getenv("PULSE_SERVER") != nullptr) return;
    const auto pactl = paths::find_program("pactl");
    const passwd* user = getpwuid(getuid());
    if (!pactl || user == nullptr) return;
    proc::Options o;
    o.env_extra = {{"HOME", user->pw_dir}};
    auto info = proc::run({pactl->string(), "info"}, {.timeout = std::chrono::seconds(10)}, o);
    if (!info || !info->exit.ok()) return;
    constexpr std::string_view label = "Server String: ";
    const auto at = info->out.find(label);
    if (at == std::string::npos) return;
    const std::string rest = info->out.substr(at + label.size());
    setenv("PULSE_SERVER", rest.substr(0, rest.find('\n')).c_str(), 1);
}

// The station's first frame against a minimal GLFW + ImGui program's
// (bench/first_frame_min.cpp), each started afresh as a child, in
// alternating rounds: the time from starting the child to its first frame
// swapped, and its resident memory then, as medians and the station's
// ratios. The station child (bench/first_frame_station.cpp) starts as the
// program does, in this benchmark's home, on the sound card, with the UDP
// link on and JTAlert off (whose companion would be a copy of the child).
void BM_FirstFrameSideBySide(benchmark::State& state) {
    pulse_server_for_private_homes();
    benchhome::private_home("bench-window");
    unsetenv("KOV_DEMO_BAND");
    const std::filesystem::path settings = std::filesystem::path(std::getenv("HOME")) / ".config" / "KOV-QUP";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "settings.ini") << "settings_ver=2\nudp_jtalert=false\n";
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    struct Side {
        std::filesystem::path program;
        std::vector<double> ms, rss, peak;
    };
    Side minimal{dir / "bench_first_frame_min", {}, {}, {}}, station{dir / "bench_first_frame_station", {}, {}, {}};
    auto run = [&](Side& side) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        proc::Options o;
        o.env_extra = {{"KOV_BENCH_T0_NS", fmt::format("{}", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec)}};
        auto r = proc::run({side.program.string()}, {.timeout = std::chrono::seconds(120)}, o);
        double ms_v = 0, rss_v = 0, peak_v = 0;
        if (!r || !r->exit.ok() ||
            std::sscanf(r->out.c_str(), "first_frame_ms=%lf rss_MB=%lf peak_rss_MB=%lf", &ms_v, &rss_v, &peak_v) != 3) {
            state.SkipWithError(fmt::format("{}: {}", side.program.filename().string(),
                                            r ? r->err.substr(0, 300) : r.error()).c_str());
            return false;
        }
        side.ms.push_back(ms_v);
        side.rss.push_back(rss_v);
        side.peak.push_back(peak_v);
        return true;
    };
    bool ran = true;
    for (auto _ : state)
        for (int i = 0; i < 7 && ran; ++i) ran = run(minimal) && run(station);
    std::filesystem::remove(settings / "settings.ini");  // the other cases start from a home without one
    if (!ran) return;
    state.counters["minimal_first_frame_ms"] = pct(minimal.ms, 0.5);
    state.counters["station_first_frame_ms"] = pct(station.ms, 0.5);
    state.counters["first_frame_ratio"] = pct(station.ms, 0.5) / pct(minimal.ms, 0.5);
    state.counters["minimal_rss_MB"] = pct(minimal.rss, 0.5);
    state.counters["station_rss_MB"] = pct(station.rss, 0.5);
    state.counters["rss_ratio"] = pct(station.rss, 0.5) / pct(minimal.rss, 0.5);
    state.counters["minimal_peak_rss_MB"] = pct(minimal.peak, 0.5);
    state.counters["station_peak_rss_MB"] = pct(station.peak, 0.5);
}
BENCHMARK(BM_FirstFrameSideBySide)->Iterations(1)->Unit(benchmark::kSecond);

// Opening the window, starting the station and drawing the first frame up to
// its swap: what the operator waits for after the program has been loaded.
// Runs before any other case, with a window of its own that it closes. An X
// server whose last client leaves resets and refuses the next one for a
// moment: on Xvfb run it with -noreset (scripts/bench does).
void BM_StartToFirstFrame(benchmark::State& state) {
    private_home();
    std::vector<double> total, open, start;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto s = shell::Shell::open(shell::Options{});
        if (!s) {
            state.SkipWithError(fmt::format("{} (window {})", s.error(), total.size() + 1).c_str());
            return;
        }
        const auto t1 = Clock::now();
        auto app = KovApp::start(std::nullopt);
        const auto t2 = Clock::now();
        (*s)->frame(*app, ui::draw_frame);
        const auto t3 = Clock::now();
        total.push_back(ms(t3 - t0));
        open.push_back(ms(t1 - t0));
        start.push_back(ms(t2 - t1));
        app->on_exit();
        app.reset();
        s->reset();
    }
    state.counters["first_frame_median_ms"] = pct(total, 0.5);
    state.counters["open_median_ms"] = pct(open, 0.5);
    state.counters["start_median_ms"] = pct(start, 0.5);
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MainWindowFrame(benchmark::State& state) {
    double t = kStart;
    auto app = busy_station(t);
    app->left_tab = state.range(0) == 0 ? LeftTab::Activity : LeftTab::Log;
    app->b4_hide = state.range(0) == 0;
    run_frames(*app, t, 30);  // fonts, textures and window state settle
    Times times;
    for (auto _ : state) times = run_frames(*app, t, 600);
    report(state, times);
    state.counters["activity_rows"] = static_cast<double>(app->act_rows.size());
}
// 0: the activity tab with "Nascondi B4" on; 1: the log tab.
BENCHMARK(BM_MainWindowFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The band-activity filter with "Nascondi B4" on over the busy band's whole
// list, asking each sender's worked-before state once, as the card does
// every frame.
void BM_ActivityFilter(benchmark::State& state) {
    double t = kStart;
    auto app = busy_station(t);
    const activity::Filter f{false, true, text::upper(text::trim(app->my_call))};
    std::size_t kept = 0;
    for (auto _ : state) {
        rows::WorkedCache asked;
        const auto shown = activity::filter(app->act_rows, f, [&](std::string_view c) {
            auto [it, fresh] = asked.try_emplace(std::string(c));
            if (fresh) it->second = app->worked_status(c);
            return it->second;
        });
        kept = shown.size();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["activity_rows"] = static_cast<double>(app->act_rows.size());
    state.counters["rows_kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_ActivityFilter)->Unit(benchmark::kMicrosecond);

// The rules a list runs for its rows on screen every frame (the newest 25 of
// the busy band): the worked-before cache, each row's style, country and
// distance, badge and tooltip.
void BM_ShownRows(benchmark::State& state) {
    double t = kStart;
    auto app = busy_station(t);
    app->my_grid = "JN45";
    const auto all = activity::filter(app->act_rows, activity::Filter{}, [](std::string_view) {
        return std::optional<cloudlog::Worked>();
    });
    std::vector<rows::Item> shown;
    for (auto it = all.rbegin(); it != all.rend() && shown.size() < 25; ++it)
        if (it->row) shown.push_back(*it);
    rows::Prepared p;
    p.my_call = text::upper(text::trim(app->my_call));
    p.my_grid = app->my_grid;
    p.band = app->band_name();
    p.highlight = &app->highlight;
    p.country = true;
    for (auto _ : state) {
        p.worked = rows::worked_cache(shown, [&](std::string_view c) { return app->worked_status(c); });
        for (const rows::Item& it : shown) {
            benchmark::DoNotOptimize(rows::style(*it.row, p));
            benchmark::DoNotOptimize(rows::country_text(*it.row, p));
            benchmark::DoNotOptimize(rows::row_badge(*it.row, p));
            benchmark::DoNotOptimize(rows::tooltip(*it.row, p));
        }
    }
    state.counters["rows_shown"] = static_cast<double>(shown.size());
}
BENCHMARK(BM_ShownRows)->Unit(benchmark::kMicrosecond);

void BM_SettingsTab(benchmark::State& state) {
    double t = kStart;
    auto app = busy_station(t);
    app->open_settings(static_cast<std::uint8_t>(state.range(0)));
    if (state.range(0) == 2) {
        app->cat_config.backend = cat::Backend::Hamlib;
        app->model_search.clear();  // the whole model list
    }
    run_frames(*app, t, 30);
    Times times;
    for (auto _ : state) times = run_frames(*app, t, 300);
    report(state, times);
}
BENCHMARK(BM_SettingsTab)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

double rss_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Ten simulated minutes of the simulated band in the real window, the clock
// stepping 33 ms a frame.
void BM_SteadyMemory(benchmark::State& state) {
    constexpr int kPerMinute = static_cast<int>(60.0 / 0.033);
    private_home();
    for (auto _ : state) {
        double t = kStart;
        auto app = KovApp::start(std::nullopt, [&t] { return t; });
        shell::Shell& w = window();
        double at5 = 0;
        const double at0 = rss_mb();
        for (int minute = 1; minute <= 10; ++minute) {
            for (int i = 0; i < kPerMinute; ++i) {
                w.frame(*app, ui::draw_frame);
                t += 0.033;
            }
            if (minute == 5) at5 = rss_mb();
        }
        const double at10 = rss_mb();
        state.counters["rss_start_MB"] = at0;
        state.counters["rss_5min_MB"] = at5;
        state.counters["rss_10min_MB"] = at10;
        state.counters["growth_5_to_10_MB"] = at10 - at5;
        state.counters["activity_rows"] = static_cast<double>(app->act_rows.size());
        app->on_exit();
    }
}
BENCHMARK(BM_SteadyMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
