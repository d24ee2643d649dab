// The main window's frame: the five panels cut from the display, the state
// strip under the header, and the order in which the frame draws the
// windows. The geometry and the strip's texts are pure functions, tested as
// tables; draw() is what the shell calls between the core's two phases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/records.h"

class KovApp;

namespace layout {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

/// The five regions of a display of `w` × `h` px.
struct Panels {
    Rect header, strip, status, side, central;
    bool operator==(const Panels&) const = default;
};
/// Header 0–78, strip 78–118, status bar the last 30 px, side panel the
/// right 372 px between them, the central area the rest.
Panels panels(float w, float h);

/// The waterfall card's height for a central area `h` px high: 0.52 h within 300..560.
float waterfall_height(float h);
/// The two list cards of a row `w` px wide: (w − 10) × 0.6 and the rest
/// after 10 px; on a narrow row the right card keeps `right_min` px (its
/// list's readable minimum) while the left one keeps as much, else the two
/// share the row evenly.
struct Split {
    float left = 0, right = 0;
    bool operator==(const Split&) const = default;
};
Split list_split(float w, float right_min = 0);

}  // namespace layout

namespace strip {

/// What the state strip shows.
struct View {
    float fraction = 0;     ///< 0..1 of the period elapsed
    bool transmitting = false;  ///< tune, the own period planned or running, the PTT test, or the rig keyed
    Rgba accent;            ///< RED transmitting, else GREEN
    Rgba text_colour;       ///< #ffaab9 transmitting, else #aaf0d2
    std::string state;      ///< "RICEZIONE", "TRASMISSIONE  ·  …", …
    std::string period;     ///< "periodo pari  ·  07.3 / 15.0 s   ·   tu trasmetti nei periodi dispari"
    int ticks = 14;         ///< second ticks: ceil(P) − 1
    bool operator==(const View&) const = default;
};

/// What keys the transmitter besides tune and an own period.
enum class Keyed : std::uint8_t {
    No,
    PttTest,  ///< "Prova PTT": "TRASMISSIONE  ·  prova PTT"
    Rig,      ///< the rig reports PTT (keyed from elsewhere): "TRASMISSIONE  ·  radio in trasmissione"
};

/// The strip at `now` for the period `period` of `period_s` seconds
/// (KovApp::period_len); `own` is KovApp::transmitting(), the own period
/// planned or running.
View view(double now, std::int64_t period, double period_s, bool tune, bool own, bool tx_enabled,
          const std::string& tx_text, std::uint64_t tx_parity, Keyed keyed = Keyed::No);

}  // namespace strip

namespace ui {

/// The whole frame's drawing: the panels (header, strip, status bar, side
/// panel, central area), then the toast, the settings window, "Registra QSO"
/// and the about window.
void draw_frame(KovApp& app, double now);

}  // namespace ui
