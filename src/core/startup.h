// The start-up's small rules: the settings tab a demonstration variable
// names, the rig preset of a screenshot, the sample partner. Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "cat/config.h"

namespace startup {

/// The partner of the sample QSO that KOV_SHOW_LOG presets (six characters).
inline constexpr std::string_view kSampleCall = "QA7XYZ";

/// The tab KOV_SETTINGS_TAB names, compared exactly: "audio" 1, "radio" 2,
/// "udp" 3, "cloudlog" 4, "log" 5, anything else 0.
std::uint8_t settings_tab_of(std::string_view value);

/// The rig preset of a screenshot: when `key` names a backend, `cfg` gets it
/// with "Fake It" split and PTT on DTR; any other text changes nothing.
void demo_cat(cat::CatConfig& cfg, std::string_view key);

}  // namespace startup
