/*
 * Checks, repairs, splits and converts byte strings, treating them as UTF-8 where characters
 * matter. One decoder, valid_sequence, sets the step for validating, repairing and decoding, so
 * those three agree on which bytes are malformed; space_len does the same for trim_space and
 * words. Functions that return string_view hand back slices of the caller's bytes, which must
 * outlive the result. Number parsing takes the whole string or yields nothing. There is no shared
 * state, so calls may come in any order.
 */
#include "platform/text.h"

#include <cstdint>
#include <cstring>

#include <charconv>
#include <cstdlib>

namespace text {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there do
// not start one (following the maximal-subpart rule for what to replace).
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad_len) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // Read without a bounds check: callers must pass i < s.size().
    unsigned char c = b(i);
    bad_len = 1;
    if (c < 0x80) return 1;
    std::size_t need;
    // lo and hi narrow the second byte only. E0 and F0 raise lo to refuse overlong forms, ED
    // lowers hi to refuse surrogates, and F4 lowers it to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong ASCII, so they end in the final return 0, as do stray
    // continuation bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        // bad_len counts the good prefix and leaves out the byte that broke it, which is then
        // examined afresh. E2 82 41 fails at k = 2, so two bytes become one replacement and the 41
        // survives as "A".
        if (i + k >= s.size()) { bad_len = k; return 0; }
        unsigned char d = b(i + k);
        unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
        if (d < l || d > h) { bad_len = k; return 0; }
    }
    return need + 1;
}

}  // namespace

std::string repair_utf8(std::string_view s) {
    std::string out;
    // Only a starting size: a single bad byte grows to the three bytes of U+FFFD.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t bad = 1;
        std::size_t n = valid_sequence(s, i, bad);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += bad;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Eight ASCII bytes at a time: most of any text the station reads.
        if (std::uint64_t w = 0; i + 8 <= s.size() && (std::memcpy(&w, s.data() + i, 8), (w & 0x8080808080808080ull) == 0)) {
            // All eight bytes were whole characters, so i stays on a sequence boundary. A block
            // with a high bit set falls through, advances by one sequence and is tried again from
            // there.
            i += 8;
            continue;
        }
        std::size_t bad = 1;
        std::size_t n = valid_sequence(s, i, bad);
        if (!n) return false;
        i += n;
    }
    return true;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

// Covers every code point with the White_Space property.
// Covers every code point with the White_Space property; the multi-byte ones
// are U+0085 and U+00A0 (C2 xx), U+1680 (E1 9A 80), U+2000..U+200A, U+2028,
// U+2029, U+202F (E2 80 xx), U+205F (E2 81 9F) and U+3000 (E3 80 80).
std::size_t space_len(std::string_view s) {
    // Plain char may be signed, and then a comparison with 0xC2 would never match.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return 0;
    const unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    // Must follow the one- and two-byte cases, which are valid in shorter input; from here on b(1)
    // and b(2) can be read.
    if (s.size() < 3) return 0;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (c == 0xE2 && b(1) == 0x80) {
        const unsigned char d = b(2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
    }
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

std::string_view trim_space(std::string_view s) {
    while (std::size_t n = space_len(s)) s.remove_prefix(n);
    // Scanned forwards: invalid UTF-8 cannot be decoded reliably backwards.
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t n = space_len(s.substr(i))) {
            i += n;
        } else {
            // Stepping by single bytes cannot mistake the tail of a character for a space, because
            // no space starts with a continuation byte. For "a b  ", end stops at 3 and the inner
            // space is kept.
            ++i;
            end = i;
        }
    }
    return s.substr(0, end);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::size_t n = space_len(text.substr(i))) {
            // start sits just past the last space, so runs of spaces and leading ones yield no
            // empty words.
            if (i > start) out.push_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    if (i > start) out.push_back(text.substr(start, i - start));
    return out;
}


std::u32string code_points(std::string_view s) {
    std::u32string out;
    // Enough for any input, since each code point consumes at least one byte.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t bad = 1;
        std::size_t n = valid_sequence(s, i, bad);
        if (!n) {
            out.push_back(0xFFFD);
            i += bad;
            continue;
        }
        const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
        // The mask strips the length bits from the lead byte, then each continuation byte adds six
        // bits: E2 82 AC gives 0x2, 0x82, 0x20AC.
        char32_t c = n == 1 ? b(0) : n == 2 ? (b(0) & 0x1F) : n == 3 ? (b(0) & 0x0F) : (b(0) & 0x07);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (b(k) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no valid encoding; replacing them keeps the
    // appended bytes acceptable to is_valid_utf8.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Changes ASCII letters only; bytes of multi-byte characters pass through, so valid UTF-8 stays
// valid and the length is unchanged.
std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

template <std::integral T>
std::optional<T> parse_int(std::string_view s, Blanks blanks) {
    if (blanks == Blanks::Trim) s = trim(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // from_chars takes no plus sign, hence the stripping above, but it would read the rest of
        // "+-5" as -5.
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Refuses values outside T, such as 300 for unsigned char, and leftovers, as in "12x".
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// The template body is visible only here, so a caller using another integer type fails to link
// until it is listed.
template std::optional<int> parse_int<int>(std::string_view, Blanks);
template std::optional<long> parse_int<long>(std::string_view, Blanks);
template std::optional<long long> parse_int<long long>(std::string_view, Blanks);
template std::optional<unsigned> parse_int<unsigned>(std::string_view, Blanks);
template std::optional<unsigned long> parse_int<unsigned long>(std::string_view, Blanks);
template std::optional<unsigned long long> parse_int<unsigned long long>(std::string_view, Blanks);
template std::optional<unsigned short> parse_int<unsigned short>(std::string_view, Blanks);
template std::optional<short> parse_int<short>(std::string_view, Blanks);
template std::optional<unsigned char> parse_int<unsigned char>(std::string_view, Blanks);
template std::optional<signed char> parse_int<signed char>(std::string_view, Blanks);

std::optional<double> parse_double(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    // from_chars accepts "inf" and "nan" as text, so finite results need this separate check.
    if (std::isnan(v) || std::isinf(v)) return std::nullopt;
    return v;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 digits.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
    }
    if (const std::size_t rest = bytes.size() - i) {
        // Missing bytes count as zero bits and their digits become "=". "M" (0x4D) gives indexes
        // 19 and 16, hence "TQ==".
        const unsigned v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0u);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace text
