// Formatting helpers of the station core (namespace `app`): the exact texts of
// times, dial frequencies, band keys, Italian dates and shortened labels that
// the core logs and sends and the windows show. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app {

/// Unix seconds floored to whole seconds (NaN counts as 0) and written in UTC
/// through a strftime pattern ("%H%M%S", "%Y%m%d", "%d/%m/%Y %H:%M", ...);
/// "" when the date lies outside the calendar the system can represent.
std::string fmt_time(double unix_s, const char* pattern);

/// MHz with six decimals and a blank before the last three: 14.074 gives
/// "14.074 000", 7.0475 gives "7.047 500".
std::string fmt_mhz(double mhz);

/// The text with every white-space character (ASCII and Unicode) removed:
/// "20 m" gives "20m". Worked-before keys are this, lower-cased.
std::string band_key(std::string_view label);

/// "05 mar 2025": day with two digits, the Italian month abbreviation and the
/// year, UTC; "" outside the representable calendar.
std::string italian_date(double unix_s);

/// The text itself when it has at most n characters (Unicode scalar values),
/// else its first n characters and "…".
std::string short_text(std::string_view s, std::size_t n);

}  // namespace app
