// What the "Audio" tab derives as pure functions: the decoder's status line
// and the depth choices. Its sound-card selectors are the main window's
// (ui/audio_select.h). Window's thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "ui/settings/common.h"

class KovApp;

namespace ui::settings {

/// "Trovato: {path}" (Ok) or "jt9 non trovato: installa WSJT-X o indica
/// dove si trova jt9" (Error; the platform's file name of jt9).
Status jt9_status(const std::optional<std::filesystem::path>& jt9);

/// The decoder path field's hint: an example path of this platform.
std::string_view jt9_hint();

/// The decoding depths, 1..3.
inline constexpr std::array<ui::Choice, 3> kDepths = {
    ui::Choice{1, "Veloce"}, ui::Choice{2, "Normale"}, ui::Choice{3, "Profonda"}};

}  // namespace ui::settings
