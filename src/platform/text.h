// Small text and number helpers every module shares: UTF-8 repair of outside
// text, locale-free number parsing and printing, saturating float-to-integer
// casts. Pure functions, any thread.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace text {

/// The text with every invalid UTF-8 sequence replaced by U+FFFD (one per
/// maximal invalid subpart), so outside text is never rejected whole.
std::string repair_utf8(std::string_view s);

/// True when `s` is valid UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view s);

/// `s` without leading and trailing ASCII white space.
std::string_view trim(std::string_view s);

/// ASCII upper case of `s` (other bytes unchanged).
std::string upper(std::string_view s);

/// ASCII lower case of `s` (other bytes unchanged).
std::string lower(std::string_view s);

/// Parses a whole (trimmed) decimal integer; nothing when the text is not
/// exactly one number of type T in range. Locale-free.
template <std::integral T>
std::optional<T> parse_int(std::string_view s);

/// Parses a whole (trimmed) decimal floating-point number with a '.' point,
/// whatever the locale; nothing for other text, NaN or infinity.
std::optional<double> parse_double(std::string_view s);

/// Saturating cast from floating point to an integer type: NaN gives 0,
/// values beyond the range give the nearest limit, others truncate toward 0.
template <std::integral T>
T sat_cast(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

}  // namespace text
