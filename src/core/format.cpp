/*
 * Turns times, frequencies and labels into short texts, keeping no state between calls. Both date
 * functions go through utc_tm, which floors the time, checks its range and fills the UTC fields;
 * when it refuses, they return an empty string.
 */
#include "core/format.h"

#include <array>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "platform/text.h"

namespace app {
namespace {

// UTC broken-down time of floored Unix seconds; false outside what time_t
// and the C library can represent.
bool utc_tm(double unix_s, std::tm& out) {
    if (std::isnan(unix_s)) unix_s = 0;
    // A plain cast would round toward zero; floor takes -0.5 to -1, which is 23:59:59 on the last
    // day of 1969.
    double f = std::floor(unix_s);
    // Years beyond 9999 or before 0 are refused: strftime patterns and the
    // ADIF fields assume four-digit years.
    if (f < -62167219200.0 || f > 253402300799.0) return false;
    std::time_t t = static_cast<std::time_t>(f);
    return gmtime_r(&t, &out) != nullptr;
}

}  // namespace

std::string fmt_time(double unix_s, const char* pattern) {
    std::tm tm{};
    if (!utc_tm(unix_s, tm)) return {};
    std::array<char, 128> buf{};
    // strftime returns 0 when the text and its terminator need more than 128 bytes, so an overlong
    // result comes back empty, not cut.
    std::size_t n = std::strftime(buf.data(), buf.size(), pattern, &tm);
    return std::string(buf.data(), n);
}

std::string fmt_mhz(double mhz) {
    std::string s = fmt::format("{:.6f}", mhz);
    // The dot test keeps "-inf" whole, which the length test alone would split.
    if (s.size() > 3 && s.find('.') != std::string::npos) s.insert(s.size() - 3, " ");
    return s;
}

std::string band_key(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    while (!label.empty()) {
        if (std::size_t n = text::space_len(label)) {
            label.remove_prefix(n);
            continue;
        }
        out.push_back(label.front());
        label.remove_prefix(1);
    }
    return out;
}

std::string italian_date(double unix_s) {
    static constexpr std::array<std::string_view, 12> months{"gen", "feb", "mar", "apr", "mag", "giu",
                                                             "lug", "ago", "set", "ott", "nov", "dic"};
    std::tm tm{};
    if (!utc_tm(unix_s, tm) || tm.tm_mon < 0 || tm.tm_mon > 11) return {};
    return fmt::format("{:02} {} {}", tm.tm_mday, months[static_cast<std::size_t>(tm.tm_mon)],
                       tm.tm_year + 1900);
}

std::string short_text(std::string_view s, std::size_t n) {
    std::u32string cps = text::code_points(s);
    // Counting code points, not bytes, means a cut never splits a UTF-8 sequence; the ellipsis
    // makes a cut text n + 1 characters long.
    if (cps.size() <= n) return std::string(s);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) text::append_utf8(out, cps[i]);
    out += "\u2026";
    return out;
}

}  // namespace app
