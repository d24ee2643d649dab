// Work cut into parts that run side by side and are waited for together:
// the reading of a large log file and the tables made from it. Part 0 runs
// on the calling thread, each other part on a short-lived thread of its own;
// the call returns when every part is done. Any thread; the parts must not
// wait for anything but the CPU (the caller joins them without a bound).
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

/// How many parts a job of `units` work units makes when each part should
/// hold at least `min_units`: one per core, at most `max_parts`, at least 1.
inline std::size_t part_count(std::size_t units, std::size_t min_units, std::size_t max_parts = 8) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t by_size = min_units == 0 ? units : units / min_units;
    return std::clamp<std::size_t>(by_size, 1, std::min(cores, max_parts));
}

/// Runs fn(0) .. fn(n - 1) at once and returns when all have returned. A
/// part whose thread cannot be started runs on the calling thread after part
/// 0. The first exception a part throws is thrown again here, after all
/// parts are done.
template <class F>
void run_parts(std::size_t n, F&& fn) {
    std::vector<std::exception_ptr> errors(n);
    auto part = [&](std::size_t i) {
        try {
            fn(i);
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> here;
    threads.reserve(n);
    for (std::size_t i = 1; i < n; ++i) {
        try {
            threads.emplace_back(part, i);
        } catch (const std::system_error&) {
            here.push_back(i);
        }
    }
    if (n > 0) part(0);
    for (std::size_t i : here) part(i);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace platform
