// What the two programs of the first-frame comparison (bench_window runs
// them as its children) report once their first frame is on screen: the
// time since KOV_BENCH_T0_NS (the parent's CLOCK_MONOTONIC in nanoseconds,
// read just before it started the child) and the resident memory, as one
// line "first_frame_ms=… rss_MB=… peak_rss_MB=…" on standard output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace firstframe {

inline double status_mb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return 0;
    char line[256];
    double kb = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
    std::fclose(f);
    return kb / 1024.0;
}

inline void report() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* t0 = std::getenv("KOV_BENCH_T0_NS");
    const double start_ns = t0 != nullptr ? std::atof(t0) : 0;
    const double now_ns = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    std::printf("first_frame_ms=%.3f rss_MB=%.2f peak_rss_MB=%.2f\n", (now_ns - start_ns) / 1e6, status_mb("VmRSS"),
                status_mb("VmHWM"));
    std::fflush(stdout);
}

}  // namespace firstframe
