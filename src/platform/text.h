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
#include <vector>

namespace text {

/// The text with every invalid UTF-8 sequence replaced by U+FFFD (one per
/// maximal invalid subpart), so outside text is never rejected whole.
std::string repair_utf8(std::string_view s);

/// True when `s` is valid UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool is_valid_utf8(std::string_view s);

/// True for the six ASCII white-space characters: blank, tab, line feed,
/// carriage return, form feed, vertical tab.
bool is_ascii_space(char c);

/// `s` without leading and trailing ASCII white space.
std::string_view trim(std::string_view s);

/// Byte length of the Unicode white-space character (any code point with the
/// White_Space property) that starts `s`, or 0. Works on raw bytes: invalid
/// UTF-8 is never white space.
std::size_t space_len(std::string_view s);

/// `s` without leading and trailing Unicode white space.
std::string_view trim_space(std::string_view s);

/// The words of a text: the pieces between runs of Unicode white space, empty
/// pieces dropped. Views into `s`; bytes that are not valid UTF-8 count as
/// word characters.
std::vector<std::string_view> words(std::string_view s);

/// The code points of a text; every invalid UTF-8 sequence gives U+FFFD, as
/// repair_utf8 would write it.
std::u32string code_points(std::string_view s);

/// Appends the UTF-8 form of `cp` to `out`; a surrogate or a value above
/// U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

/// ASCII upper case of `s` (other bytes unchanged).
std::string upper(std::string_view s);

/// ASCII lower case of `s` (other bytes unchanged).
std::string lower(std::string_view s);

/// What parse_int allows around the number.
enum class Blanks {
    Trim,    ///< ASCII white space before and after it is ignored
    Refuse,  ///< the text is the number alone (a word of a message, a column)
};

/// Parses a decimal integer: an optional sign ('-' only for signed types)
/// and digits, nothing else, with ASCII white space around it ignored or
/// refused as `blanks` says. Nothing when the text is not exactly one number
/// of type T in range. Locale-free.
template <std::integral T>
std::optional<T> parse_int(std::string_view s, Blanks blanks = Blanks::Trim);

/// Parses a whole (trimmed) decimal floating-point number with a '.' point,
/// whatever the locale; nothing for other text, NaN or infinity.
std::optional<double> parse_double(std::string_view s);

/// The bytes in base64 (RFC 4648's alphabet, "=" padding, no line breaks).
std::string base64(std::string_view bytes);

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
