// What the header bar shows, worked out from the station's state without any
// window type: the dial and its badge, the rig-link pill, the band labels and
// the clock texts. header.cpp draws them; the tests read them as tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cat/cat.h"
#include "cat/config.h"
#include "core/records.h"

namespace header {

/// What the header reads of the rig link.
struct Link {
    bool present = false;                  ///< a rig worker exists
    cat::CatStatus status;                 ///< its status copied this frame
    std::optional<std::uint64_t> saved_dial;  ///< the dial a pending "Fake It" shift will restore, Hz
};

/// The dial in MHz: the rig's reading when the link is up and knows it (the
/// saved dial while a "Fake It" shift is pending), else the band table's.
double dial_mhz(const Link& link, std::size_t band, bool ft4);
/// dial_mhz as the header writes it: "14.074 000".
std::string dial_text(const Link& link, std::size_t band, bool ft4);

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

}  // namespace header
