// Rules of the station's background upkeep, run by the frame update on the
// window's thread: the pacing of the Cloudlog worked-before lookups and of
// the timed steps, the PSK Reporter receiver description, and the choice of
// a station profile from a profile load. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/cloudlog.h"
#include "net/pskreporter.h"

namespace upkeep {

/// Worked-before lookups at the server at once.
inline constexpr std::size_t kMaxLookups = 3;
/// s: no lookup starts for this long after one that no method answered.
inline constexpr double kLookupPause_s = 120;
/// s: the worked-before file's modification time is looked at after more than this.
inline constexpr double kImportCheck_s = 30;
/// s: the settings are compared with the last save at least this far apart.
inline constexpr double kAutosave_s = 2;

/// The status line after a lookup that a method answered.
inline constexpr std::string_view kLookupOk = "Cloudlog risponde alle ricerche \"già collegato\"";
/// The program name and version in the PSK Reporter receiver record.
inline constexpr std::string_view kSoftware = "KOV-QUP 0.1.0";

/// Seconds from `last` to `now`; infinite when `now` lies before `last`
/// (the clock was set back), so that a timed step runs at once instead of
/// staying silent until the clock has caught up.
double since(double now, double last);

/// True when lookups may start at `now` (Unix s): at or after `next_lookup`,
/// or when that lies more than kLookupPause_s ahead (the clock was set back).
bool lookups_open(double now, double next_lookup);

/// The receiver description: call and locator trimmed and upper-cased, the
/// antenna trimmed with its case kept, the software kSoftware.
pskreporter::Station psk_station(std::string_view my_call, std::string_view my_grid, std::string_view antenna);

/// "{call}|{locator}|{antenna}" of a description: a change of any of them
/// changes the key.
std::string psk_key(const pskreporter::Station& st);

/// The profile a load chooses: the first whose id is exactly `station_id`,
/// else the first marked active, else the only one when the list holds
/// exactly one; none otherwise.
std::optional<std::size_t> choose_profile(std::span<const cloudlog::StationProfile> profiles,
                                          std::string_view station_id);

/// True when a key test's answer should fetch the profiles by itself: a
/// success whose text (at least 13 bytes) begins "Chiave valida", while no
/// profiles are known.
bool wants_profiles(bool ok, std::string_view text, bool profiles_known);

}  // namespace upkeep
