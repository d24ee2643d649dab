// The cards and windows the frame draws, each a free function over the
// station in its own file. They read KovApp's fields, may bind a plain
// setting straight to a widget, and call one KovApp method per action.
// Every call that takes a time gets the frame's `now`. Window's thread.
#pragma once

#include <cstdint>

class KovApp;

namespace ui {

// ---- Main window: bars (header.cpp, status_bar.cpp)
/// The header bar's row: logo, title, dial, mode switch, bands, clock, station, pill, settings, manual.
void header(KovApp& app, double now);
/// The rig-link pill, into the current row.
void cat_pill(KovApp& app);
/// The status bar's row: receive source, gain and level, transmit level, version, PSK Reporter, log.
void status_bar(KovApp& app);
/// The 128 px logo's texture id ("logo", made by the window at its opening, else on the first call).
std::uint32_t logo_texture(KovApp& app);

// ---- Side panel (partner_card.cpp stacks the three cards)
void side_panel(KovApp& app, double now);
void partner_card(KovApp& app, double now);
void messages_card(KovApp& app, double now);
void transmit_card(KovApp& app, double now);
/// Fox and Hound controls, inside the transmit card (fh_controls.cpp).
void fh_controls(KovApp& app, double now);

// ---- Central area
/// Spectrum and waterfall with the sound-card selectors, `height` px high (waterfall_card.cpp).
void waterfall_card(KovApp& app, double now, float height);
// The receive and transmit device selectors: ui/audio_select.h.
/// The left card: band activity or the QSO log by its tab (activity_card.cpp, log_table.cpp).
void activity_card(KovApp& app, double now);
void log_table(KovApp& app, double now);
/// The lines about the user's files that stay until seen (KovApp::notice_lines), each with
/// its close button when it has one; nothing when there is none (notices.cpp).
void notice_lines(KovApp& app);
/// The right card: the RX-frequency list (rx_card.cpp).
void rx_card(KovApp& app, double now);

// ---- Windows over the main one
/// "Registra QSO" while an entry waits (log_window.cpp).
void log_window(KovApp& app, double now);
/// "Informazioni su KOV-QUP" while about_open (about_window.cpp).
void about_window(KovApp& app);
/// The settings window while settings_open (settings/window.cpp).
void settings_window(KovApp& app, double now);
/// The toast at the bottom centre (toast.cpp).
void toast_area(KovApp& app, double now);

}  // namespace ui
