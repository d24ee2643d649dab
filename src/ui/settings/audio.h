// What the "Audio" tab derives, as pure functions: the closed faces of the
// two sound-card combos, the decoder's status line and the depth choices.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "ui/settings/common.h"

namespace ui::settings {

/// The entry for the system's default device, in both popups and faces.
inline constexpr std::string_view kDefaultDevice = "Predefinita di sistema";

/// The receive combo's face: "Banda simulata (prova)", the device name cut
/// to 26 characters, "Scheda audio predefinita" (sound card, no name) or
/// "Scegli la scheda audio" (no input).
std::string rx_face(RxSource source, const std::optional<std::string>& device);

/// The transmit combo's face: the device name cut to 34 characters, or kDefaultDevice.
std::string tx_face(const std::optional<std::string>& device);

/// "Trovato: {path}" (Ok) or "jt9 non trovato: installa WSJT-X o indica
/// dove si trova jt9" (Error; the platform's file name of jt9).
Status jt9_status(const std::optional<std::filesystem::path>& jt9);

/// The decoder path field's hint: an example path of this platform.
std::string_view jt9_hint();

/// The decoding depths, 1..3.
inline constexpr std::array<app::Choice, 3> kDepths = {
    app::Choice{1, "Veloce"}, app::Choice{2, "Normale"}, app::Choice{3, "Profonda"}};

}  // namespace ui::settings
