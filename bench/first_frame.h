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

// With KOV_BENCH_SMAPS set, /proc/self/smaps is copied to that file at the
// first frame: where the resident memory sits, mapping by mapping.
inline void dump_smaps() {
    const char* to = std::getenv("KOV_BENCH_SMAPS");
    if (to == nullptr) return;
    std::FILE* in = std::fopen("/proc/self/smaps", "r");
    std::FILE* out = std::fopen(to, "w");
    char buf[4096];
    std::size_t n = 0;
    while (in != nullptr && out != nullptr && (n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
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
    dump_smaps();
}

}  // namespace firstframe
