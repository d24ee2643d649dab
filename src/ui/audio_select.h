// The sound-card selectors, drawn in the main window (the waterfall card's
// toolbar, the end of the transmit card) and in the settings window's Audio
// tab. The device lists are read anew at every opening of a combo and at
// "Aggiorna elenco", never in the background; a choice goes to
// KovApp::set_source or KovApp::set_output. Device names are outside text:
// drawn unformatted, never a label or an id. Window's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

class KovApp;

namespace audiosel {

/// The entry for the system's default device: "Predefinita di Windows" on
/// Windows, "Predefinita di sistema" elsewhere.
std::string_view default_device_label();

/// The closed receive combo: "Banda simulata (prova)"; a sound card's name
/// shortened to 26 characters, or "Scheda audio predefinita" without one (an
/// empty name counts as none);
/// "Scegli la scheda audio" before any source was chosen.
std::string rx_closed_text(RxSource source, const std::optional<std::string>& device);

/// The closed transmit combo: the device name shortened to 34 characters,
/// or default_device_label() without one.
std::string tx_closed_text(const std::optional<std::string>& device);

/// The receive combo's identity for a width: "source{}" of the whole points
/// ("source220" in the toolbar, "source420" in the Audio tab), so the two
/// keep separate popups. The window's tests find the closed combo by it.
std::string rx_combo_id(float width);

}  // namespace audiosel

namespace ui {

/// The receive-source combo, `width` points wide, with no caption: the
/// simulated band, the default input device or a named one.
void rx_source_combo(KovApp& app, float width);

/// The transmit group at the full available width: the heading, the output
/// device combo, the "Livello TX" slider (−40..0 dB in 0.5 dB steps) and
/// the help text. The closed combo is noted as "tx_device".
void tx_audio_controls(KovApp& app);

}  // namespace ui
