// The "Audio" tab's sound-card selectors, and what the tab derives as pure
// functions: the closed faces of the two combos, the decoder's status line
// and the depth choices. Window's thread.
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

/// The receive-source combo, `width` px wide, id "source{width}": the
/// simulated band, the default input device or a named one. The click that
/// opens it and "Aggiorna elenco" read the input devices again; a choice
/// (also of the entry already chosen) goes to KovApp::set_source.
void rx_source_combo(KovApp& app, float width);

/// "SCHEDA AUDIO TX" with the output-device combo (id "tx_device", the
/// available width less 8 px), the "Livello TX" slider and its help. The
/// opening click and "Aggiorna elenco" read the output devices again; a
/// choice goes to KovApp::set_output.
void tx_audio_controls(KovApp& app);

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
