// What the header bar shows, worked out from the station's state without any
// window type: the dial's badge, the rig-link pill, the band labels and
// the clock texts. header.cpp draws them; the tests read them as tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cat/cat.h"
#include "cat/config.h"
#include "core/records.h"

namespace header {

/// What the header reads of the rig link (the dial it shows is KovApp::dial_mhz).
struct Link {
    bool present = false;   ///< a rig worker exists
    cat::CatStatus status;  ///< its status copied this frame
};

/// The badge: "20 m  ·  USB", the rig's mode when the link reports one.
std::string badge_text(const Link& link, std::size_t band);

/// The rig's name on the pill: the model of the daemon the program starts
/// itself, else the link's own label, else the backend's short name.
std::string rig_name(const cat::CatConfig& config, const cat::CatStatus& status);

/// The pill's text and the colour its outline is drawn in at 70 %.
struct Pill {
    std::string text;
    Rgba outline;
    bool operator==(const Pill&) const = default;
};
Pill pill(const Link& link, const cat::CatConfig& config);

/// "20m": the label of band `index` on its button.
std::string band_button(std::size_t index);
/// "Q1KOV  ·  JN35".
std::string station_text(const std::string& call, const std::string& grid);
/// "14:03:07" and "UTC  ·  15 dic 2026" of Unix seconds.
std::string clock_time(double now);
std::string clock_date(double now);

// ---- Room for the right block

/// The width of a text on one line at `px`, bold or not, monospace or not.
using Measure = std::function<float(std::string_view text, float px, bool bold, bool mono)>;

/// What the right block shows before it is fitted.
struct RightTexts {
    std::string time, date;  ///< clock_time, clock_date
    std::string station;     ///< station_text
    std::string pill;        ///< pill().text
};

/// The room the left part leaves, px (the band row is never covered).
struct Rooms {
    float beside_bands = 0;  ///< right of the band row, over the bar's whole height
    float beside_dial = 0;   ///< right of the dial row, above the band row
    float title = 0;         ///< what the product name beside the logo frees when it goes
};

/// How the right block fits. In one row it is as the bar was designed: the
/// 170 px clock, station, pill, "Impostazioni", "?". When that row would
/// reach over the band row it gives way, in this order: two tiers (the
/// buttons beside the dial row, the clock on one line beside the band row);
/// smaller text (station 13, the other buttons 12; the clock 18 and 11;
/// on its line the time is regular monospace, 20 px at first);
/// the station text and then the pill's cut with "…" (at least one letter
/// kept, else left out); the clock's date, then the clock. Only a window
/// below its minimum size also drops the product name to make room.
struct RightPlan {
    bool title = true;             ///< "KOV-QUP" and its subtitle beside the logo
    bool tiers = false;
    float station_px = 15, button_px = 13;
    float time_px = 30, date_px = 12;  ///< the clock's time 0: no clock
    bool date = true;
    std::string station, pill;     ///< as shown; "" : left out
    bool settings = true;          ///< "Impostazioni" and "?" (left out only when not even they fit)
    bool operator==(const RightPlan&) const = default;
};

/// Fits the right block's texts into `rooms`; `spacing` is the row's item spacing.
RightPlan plan_right(const RightTexts& texts, const Rooms& rooms, float spacing, const Measure& measure);

inline constexpr float kManual = 34;  ///< the "?" button, square, px
inline constexpr float kClock = 170;  ///< the clock block in one row, px

}  // namespace header
