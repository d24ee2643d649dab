// What the two frame benchmarks share: a home of their own (settings, log
// and manual go to a temporary folder made once per process, never the
// user's) and the decodes of a busy band.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "engine/decoder.h"

namespace benchhome {

/// The folder made once per process, removed with everything in it when the
/// process ends.
class BenchFolder {
public:
    explicit BenchFolder(const char* tag) {
        std::string dir = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (mkdtemp(dir.data())) path_ = dir;
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// Points HOME, XDG_DATA_HOME and KOV_HOME into the folder and clears the
/// Windows folders; the first call makes it, later ones point there again.
inline void private_home(const char* tag) {
    static const BenchFolder folder(tag);
    const std::filesystem::path home = folder.path().empty() ? std::filesystem::path(".") : folder.path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("KOV_HOME", (home / "kov").c_str(), 1);
    unsetenv("APPDATA");
    unsetenv("LOCALAPPDATA");
}

/// 50 different messages of one period: CQs, calls and reports among 200
/// stations, drawn from `seed` (which moves on).
inline std::vector<Decode> busy_period(std::int64_t period, std::uint32_t& seed) {
    std::vector<Decode> out;
    for (int i = 0; i < 50; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const unsigned a = (seed >> 8) % 200, b = (seed >> 16) % 200;
        Decode d;
        d.period = period;
        d.snr = static_cast<std::int32_t>((seed >> 4) % 40) - 24;
        d.freq = 200.0f + 55.0f * static_cast<float>(i);
        switch (i % 3) {
            case 0: d.text = fmt::format("CQ Q{}A{:03} JN{:02}", a % 9 + 1, a, a % 100); break;
            case 1: d.text = fmt::format("Q{}A{:03} Q{}B{:03} -{:02}", a % 9 + 1, a, b % 9 + 1, b, b % 25); break;
            default: d.text = fmt::format("Q{}A{:03} Q{}B{:03} RR73", a % 9 + 1, a, b % 9 + 1, b); break;
        }
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace benchhome
