// The command line before any window exists: the one-shot tools, the
// screenshot path, and whether the run is handed to the "wsjtx" copy that
// JTAlert expects. Pure functions; main.cpp acts on their results.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace cli {

/// The tools that end the run without a window.
enum class Tool : std::uint8_t { None, WriteArt, WriteIcon, JtalertStub };

/// What the scan found: the first tool with a value (and that value) or
/// none, and the last "--screenshot" value seen before it.
struct Scan {
    Tool tool = Tool::None;
    std::string value;
    std::optional<std::string> screenshot;
    bool operator==(const Scan&) const = default;
};

/// Scans `args` (the first is the program path, never a switch). A switch
/// counts only as the whole, exact argument with another one after it,
/// which is its value whatever it looks like; a tool ends the scan.
Scan scan(std::span<const std::string> args);

/// The process id after "--jtalert-stub": an optional "+", then digits only,
/// at most 4294967295; 0 for anything else.
std::uint32_t stub_pid(std::string_view value);

/// The arguments a relaunched copy gets: all but the program path and those
/// of at least 10 characters beginning with "--rig-name".
std::vector<std::string> relaunch_args(std::span<const std::string> args);

/// How the station starts after the scan.
struct Start {
    bool relaunch = false;     ///< hand the run to the "wsjtx" copy
    bool wsjtx_title = false;  ///< the window shows the WSJT-X title
    bool operator==(const Start&) const = default;
};

/// The start for a program running as "wsjtx" or not, in screenshot mode or
/// not; `load` reads the settings, and is called only when they matter. A
/// relaunch needs the UDP link enabled and presented to JTAlert, both as
/// keys::read_udp reads them (so a missing udp_jtalert takes the platform's
/// default).
Start decide(bool as_wsjtx, bool screenshot, const std::function<settings::Map()>& load);

}  // namespace cli
