// What the side panel's partner card derives from the station: its heading,
// the information line, the compass needle, the report the field holds, and
// the plain button look the side-panel cards share. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/widgets.h"

namespace partner {

/// "in QSO" with a partner call, "nessuno" without (a locator alone is no partner).
std::string_view subtitle(std::string_view dx_call);

/// The muted line under the fields: the hint without a partner; else the
/// country of the call, and with both locators valid
/// "{country}  ·  {km} km  ·  azimut {deg}°" (whole numbers, rounded).
std::string info_line(std::string_view dx_call, std::string_view my_grid, std::string_view dx_grid);

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

/// The needle's tip 18 px from the compass centre towards the azimut from
/// the own to the partner's locator (north up, east right); none when either
/// locator is not valid, and then no needle is drawn.
std::optional<Point> needle_tip(Point centre, std::string_view my_grid, std::string_view dx_grid);

}  // namespace partner

namespace side {

/// The plain small button of the side-panel cards ("Pulisci", "Genera
/// messaggi", "TX = RX", "Svuota coda"): the theme's button look.
ui::ButtonStyle plain_style();

}  // namespace side
