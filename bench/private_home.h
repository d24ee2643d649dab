// The benchmarks' own home: settings, log and manual go to a temporary
// folder made once per process (named from `tag`), never the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace benchhome {

/// Points HOME, XDG_DATA_HOME and KOV_HOME into the folder and clears the
/// Windows folders; the first call makes it, later ones point there again.
inline void private_home(const char* tag) {
    static const std::filesystem::path home = [tag] {
        std::string dir = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        return std::filesystem::path(mkdtemp(dir.data()) ? dir : std::string("."));
    }();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("KOV_HOME", (home / "kov").c_str(), 1);
    unsetenv("APPDATA");
    unsetenv("LOCALAPPDATA");
}

}  // namespace benchhome
