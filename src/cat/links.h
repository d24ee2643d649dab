// Connection steps of the rig links other than rigctld: Ham Radio Deluxe,
// DX Lab Commander, FLRig and the OmniRig bridge. The rig worker calls them
// on its own thread when no link is open; each returns the open link with its
// label, or the error text the worker counts as a failed attempt.
#pragma once

#include <filesystem>
#include <vector>

#include "cat/config.h"
#include "cat/rig.h"

namespace cat::hrd {
/// Ham Radio Deluxe IP server at cfg.hrd_host:cfg.hrd_port (read time-out 3 s).
/// Label "HRD · {radio}". Errors: connection errors, "risposta HRD non valida",
/// "HRD non ha radio collegate in Rig Control".
Connection connect(const CatConfig& cfg);
}  // namespace cat::hrd

namespace cat::dxlab {
/// DX Lab Commander at cfg.dx_host:cfg.dx_port (250 ms per read, 3 s per
/// answer). Label "DX Lab Commander". Errors: connection errors,
/// "Commander non risponde", "connessione chiusa".
Connection connect(const CatConfig& cfg);
}  // namespace cat::dxlab

namespace cat::flrig {
/// FLRig XML-RPC at http://cfg.flrig_host:cfg.flrig_port/RPC2 (3 s per
/// request). Label "FLRig · {xcvr}" or "FLRig". Errors: the HTTP client's
/// text, "FLRig ha rifiutato {method}".
Connection connect(const CatConfig& cfg);
}  // namespace cat::flrig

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

/// OmniRig Rig `rig` (1 or 2) through the bridge. Label "OmniRig · {type}",
/// or "OmniRig 1"/"OmniRig 2". Errors: the file system's text, "PowerShell
/// non trovato", the system's start error, "OmniRig non risponde",
/// "OmniRig non disponibile: {}".
Connection connect(int rig, const Bridge& bridge);
}  // namespace cat::omnirig
