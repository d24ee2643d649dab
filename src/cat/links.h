// The OmniRig bridge programs, which the rig worker's options carry (a test
// seam) and the OmniRig link starts. Plain values; any thread.
#pragma once

#include <filesystem>
#include <vector>

namespace cat::omnirig {
/// The bridge interpreter programs to try, in order. Each is started with
/// "-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
/// "-File", {script}, "-Rig", {1|2}, standard input and output piped.
/// Tests put a fake bridge program here.
struct Bridge {
    std::vector<std::filesystem::path> programs;
};

/// The real bridge: on Windows the PowerShell under %SystemRoot% (or
/// C:\Windows) "System32\WindowsPowerShell\v1.0\powershell.exe", then the
/// same under "SysWOW64"; elsewhere no program (connect then fails with
/// "PowerShell non trovato").
Bridge default_bridge();
}  // namespace cat::omnirig
