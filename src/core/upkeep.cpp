/*
 * Answers the upkeep questions of pacing, receiver description and profile choice from the
 * arguments alone; nothing is kept between calls, so the caller holds the times and the last key.
 */
#include "core/upkeep.h"

#include <limits>

#include <fmt/format.h>

#include "platform/text.h"

namespace upkeep {

double since(double now, double last) {
    return now < last ? std::numeric_limits<double>::infinity() : now - last;
}

bool lookups_open(double now, double next_lookup) {
    // With next_lookup at 1000, a clock at 880 is exactly 120 s short and stays closed; at 879 the
    // gap is 121 s and lookups open.
    return now >= next_lookup || next_lookup - now > kLookupPause_s;
}

pskreporter::Station psk_station(std::string_view my_call, std::string_view my_grid, std::string_view antenna) {
    return {text::upper(text::trim(my_call)), text::upper(text::trim(my_grid)), std::string(kSoftware),
            std::string(text::trim(antenna))};
}

std::string psk_key(const pskreporter::Station& st) {
    return fmt::format("{}|{}|{}", st.call, st.locator, st.antenna);
}

std::optional<std::size_t> choose_profile(std::span<const cloudlog::StationProfile> profiles,
                                          std::string_view station_id) {
    // A full pass for the id comes first, so an exact match late in the list beats an active
    // profile before it.
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].id == station_id) return i;
    for (std::size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].active) return i;
    if (profiles.size() == 1) return 0;
    return std::nullopt;
}

bool wants_profiles(bool ok, std::string_view text, bool profiles_known) {
    return ok && text.size() >= 13 && text.starts_with("Chiave valida") && !profiles_known;
}

}  // namespace upkeep
