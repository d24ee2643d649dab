// Message packing: text -> 77 message bits.
#include "engine/encode.h"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "platform/text.h"

namespace encode {

namespace {

using Bits = std::vector<std::uint8_t>;
using Words = std::vector<std::string>;

// Ranges of the 28-bit call field.
constexpr std::uint32_t kHashBase = 2063592;        // "<call>": + 22-bit hash
constexpr std::uint32_t kStandardBase = 6257896;    // 2063592 + 2^22
constexpr std::uint32_t kCqLetterBase = 1003;       // "CQ_" + 1..4 letters
constexpr std::uint32_t kCqDigitBase = 3;           // "CQ_" + 3 digits

// Codes of the 15-bit locator-or-report field.
constexpr std::uint32_t kG15Report = 32400;  // + report offset
constexpr std::uint32_t kG15None = 32401;
constexpr std::uint32_t kG15Rrr = 32402;
constexpr std::uint32_t kG15Rr73 = 32403;
constexpr std::uint32_t kG15_73 = 32404;

constexpr std::uint64_t kHashMultiplier = 47055833459ULL;

// ---- Unicode text: trimming, splitting and upper-casing as the operator
// typed the text (any script); the packing rules below work on ASCII only.

// Upper case of one code point, for the scripts an operator may type:
// Latin-1, Latin Extended-A, Greek, Cyrillic and the Latin ligatures (some
// become two or three letters, "ß" -> "SS"). Others stay as they are; they
// are refused by every alphabet of the message format anyway.
std::u32string upper_of(char32_t c) {
    if (c >= 'a' && c <= 'z') return {static_cast<char32_t>(c - 0x20)};
    if (c < 0x80) return {c};
    switch (c) {
        case 0xB5: return {0x39C};
        case 0xDF: return U"SS";
        case 0xFF: return {0x178};
        case 0x131: return U"I";
        case 0x149: return {0x2BC, 'N'};
        case 0x17F: return U"S";
        case 0x3C2: return {0x3A3};
        case 0x3AC: return {0x386};
        case 0x3CC: return {0x38C};
        case 0xFB00: return U"FF";
        case 0xFB01: return U"FI";
        case 0xFB02: return U"FL";
        case 0xFB03: return U"FFI";
        case 0xFB04: return U"FFL";
        case 0xFB05:
        case 0xFB06: return U"ST";
        default: break;
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return {static_cast<char32_t>(c - 0x20)};
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return {static_cast<char32_t>(c & ~char32_t{1})};
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c % 2 == 0))
        return {static_cast<char32_t>(c - 1)};
    if (c >= 0x3AD && c <= 0x3AF) return {static_cast<char32_t>(c - 0x25)};
    if (c == 0x3CD || c == 0x3CE) return {static_cast<char32_t>(c - 0x3F)};
    if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return {static_cast<char32_t>(c - 0x20)};
    if (c >= 0x430 && c <= 0x44F) return {static_cast<char32_t>(c - 0x20)};
    if (c >= 0x450 && c <= 0x45F) return {static_cast<char32_t>(c - 0x50)};
    if (c >= 0xFF41 && c <= 0xFF5A) return {static_cast<char32_t>(c - 0x20)};
    return {c};
}

std::string to_upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : text::code_points(s))
        for (char32_t u : upper_of(c)) text::append_utf8(out, u);
    return out;
}

// `s` without Unicode white space at either end.
std::string trim(std::string_view s) { return std::string(text::trim_space(s)); }

Words split(std::string_view s) {
    Words out;
    for (std::string_view w : text::words(s)) out.emplace_back(w);
    return out;
}

// One code point as UTF-8, for error texts.
std::string utf8_of(char32_t c) {
    std::string out;
    text::append_utf8(out, c);
    return out;
}

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Index in the 37-character alphabet of the first call position.
int index_pos1(char c) {
    if (c == ' ') return 0;
    if (is_digit(c)) return c - '0' + 1;
    if (is_letter(c)) return c - 'A' + 11;
    return -1;
}
int index_pos2(char c) {
    if (is_digit(c)) return c - '0';
    if (is_letter(c)) return c - 'A' + 10;
    return -1;
}
int index_pos3(char c) { return is_digit(c) ? c - '0' : -1; }
int index_letter27(char c) {
    if (c == ' ') return 0;
    if (is_letter(c)) return c - 'A' + 1;
    return -1;
}
// The 38-character hash alphabet; characters outside it count as space.
int index_hash38(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0') + 1;
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A') + 11;
    if (c == '/') return 37;
    return 0;
}
int index_free42(char32_t c) {
    if (c == ' ') return 0;
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0') + 1;
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A') + 11;
    switch (c) {
        case '+': return 37;
        case '-': return 38;
        case '.': return 39;
        case '/': return 40;
        case '?': return 41;
        default: return -1;
    }
}

// A word that is a signed 32-bit number and nothing else: "+05", "-12", "7".
std::optional<std::int32_t> parse_i32(std::string_view w) {
    return text::parse_int<std::int32_t>(w, text::Blanks::Refuse);
}

// min_len..11 characters of letters, digits and "/", with a digit and a letter.
bool is_call_shape(std::string_view s, std::size_t min_len) {
    if (s.size() < min_len || s.size() > 11) return false;
    bool digit = false, letter = false;
    for (char c : s) {
        if (is_digit(c)) digit = true;
        else if (is_letter(c)) letter = true;
        else if (c != '/') return false;
    }
    return digit && letter;
}

bool is_bracketed_call(std::string_view w) {
    return w.size() >= 2 && w.front() == '<' && w.back() == '>' &&
           is_call_shape(w.substr(1, w.size() - 2), 3);
}

std::string_view strip_brackets(std::string_view w) {
    if (w.size() >= 2 && w.front() == '<' && w.back() == '>') return w.substr(1, w.size() - 2);
    return w;
}

bool is_locator_pattern(std::string_view w) {
    return w.size() == 4 && w[0] >= 'A' && w[0] <= 'R' && w[1] >= 'A' && w[1] <= 'R' &&
           is_digit(w[2]) && is_digit(w[3]);
}

std::uint32_t locator_value(std::string_view w) {
    return static_cast<std::uint32_t>((w[0] - 'A') * 1800 + (w[1] - 'A') * 100 + (w[2] - '0') * 10 +
                                      (w[3] - '0'));
}

// Only reports of -50..+49 dB have a code of their own in the 15-bit field;
// a report beyond that makes the standard form fail rather than wrap into
// another report or a locator.
std::optional<std::uint32_t> report_code(std::string_view w) {
    auto r = parse_i32(w);
    if (!r || *r < -50 || *r > 49) return std::nullopt;
    return kG15Report + static_cast<std::uint32_t>(*parse_report(w));
}

// 15-bit field and R flag of the last word of a standard message.
std::optional<std::pair<std::uint32_t, bool>> pack_g15(std::string_view w) {
    if (w == "RR73") return std::pair{kG15Rr73, false};
    if (is_locator_pattern(w)) return std::pair{locator_value(w), false};
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) {
        if (auto code = report_code(w)) return std::pair{*code, false};
        return std::nullopt;
    }
    if (starts_with(w, "R+") || starts_with(w, "R-")) {
        if (auto code = report_code(w.substr(1))) return std::pair{*code, true};
        return std::nullopt;
    }
    if (w == "RRR") return std::pair{kG15Rrr, false};
    if (w == "73") return std::pair{kG15_73, false};
    return std::nullopt;
}

std::optional<Bits> pack_dxpedition(const Words& w) {
    if (w.size() != 5 || w[1] != "RR73;" || !starts_with(w[3], "<") || !ends_with(w[3], ">"))
        return std::nullopt;
    auto r = parse_i32(w[4]);
    if (!r) return std::nullopt;
    if (!is_standard_call(w[0]) || !is_standard_call(w[2])) return std::nullopt;
    auto c1 = pack28(w[0]);
    auto c2 = pack28(w[2]);
    if (!c1 || !c2) return std::nullopt;
    const std::int64_t half = (std::int64_t{*r} + 30) / 2;
    const auto r5 = static_cast<unsigned>(std::clamp<std::int64_t>(half, 0, 31));
    Bits bits;
    push_bits(bits, *c1, 28);
    push_bits(bits, *c2, 28);
    push_bits(bits, hash_call(std::string_view(w[3]).substr(1, w[3].size() - 2), 10), 10);
    push_bits(bits, r5, 5);
    push_bits(bits, 1, 3);
    push_bits(bits, 0, 3);
    return bits;
}

bool first_word_ok(std::string_view w) {
    return base_call(w) || w == "DE" || w == "CQ" || w == "QRZ" || starts_with(w, "CQ_") ||
           is_bracketed_call(w);
}

std::optional<Bits> pack_standard(const Words& w) {
    if (w.size() < 2 || w.size() > 4) return std::nullopt;
    const std::string_view a = w[0], b = w[1];
    if (!first_word_ok(a)) return std::nullopt;
    if (!base_call(b) && !is_bracketed_call(b)) return std::nullopt;
    if (starts_with(a, "<") && b.find('/') != std::string_view::npos) return std::nullopt;
    if (starts_with(b, "<") && a.find('/') != std::string_view::npos) return std::nullopt;
    if (w.size() == 4 && w[2] != "R") return std::nullopt;

    std::uint32_t g15 = kG15None;
    bool r_flag = false;
    if (w.size() >= 3) {
        auto g = pack_g15(w.back());
        if (!g) return std::nullopt;
        std::tie(g15, r_flag) = *g;
        // A separate "R" is carried only before a locator-shaped word.
        if (w.size() == 4 && is_locator_pattern(w.back())) r_flag = true;
    }
    const bool a_p = ends_with(a, "/P"), b_p = ends_with(b, "/P");
    const bool a_r = ends_with(a, "/R"), b_r = ends_with(b, "/R");
    // One suffix type serves both calls of a message: a "/R" call beside a
    // "/P" call would reach the receiver as "/P", so such a pair is not sent
    // in this form.
    if ((a_p && b_r) || (a_r && b_p)) return std::nullopt;
    auto c1 = pack28(a);
    auto c2 = pack28(b);
    if (!c1 || !c2) return std::nullopt;

    Bits bits;
    push_bits(bits, *c1, 28);
    push_bits(bits, (a_p || a_r) ? 1 : 0, 1);
    push_bits(bits, *c2, 28);
    push_bits(bits, (b_p || b_r) ? 1 : 0, 1);
    push_bits(bits, r_flag ? 1 : 0, 1);
    push_bits(bits, g15, 15);
    push_bits(bits, (a_p || b_p) ? 2 : 1, 3);
    return bits;
}

// Base-38 value of a call right-aligned in 11 places.
std::uint64_t pack_c58(std::string_view call) {
    std::uint64_t n = 0;
    const std::size_t pad = 11 - call.size();
    for (std::size_t i = 0; i < 11; ++i)
        n = n * 38 + static_cast<std::uint64_t>(i < pad ? 0 : index_hash38(call[i - pad]));
    return n;
}

std::optional<Bits> pack_nonstandard(const Words& w) {
    if (w.size() < 2 || w.size() > 3) return std::nullopt;
    const std::string_view w1 = strip_brackets(w[0]), w2 = strip_brackets(w[1]);
    std::string_view hashed, full;
    unsigned h1 = 0, r2 = 0, c1 = 0;
    if (w[0] == "CQ") {
        if (w.size() != 2 || !is_call_shape(w2, 5)) return std::nullopt;
        hashed = full = w2;
        c1 = 1;
    } else {
        if (!is_call_shape(w1, 3) || !is_call_shape(w2, 3)) return std::nullopt;
        if (is_standard_call(w1) && is_standard_call(w2)) return std::nullopt;
        if (starts_with(w[0], "<")) {
            hashed = w1;
            full = w2;
        } else if (starts_with(w[1], "<")) {
            hashed = w2;
            full = w1;
            h1 = 1;
        } else {
            return std::nullopt;
        }
        if (w.size() == 3) {
            if (w[2] == "RRR") r2 = 1;
            else if (w[2] == "RR73") r2 = 2;
            else if (w[2] == "73") r2 = 3;
            else return std::nullopt;
        }
    }
    Bits bits;
    push_bits(bits, hash_call(hashed, 12), 12);
    push_bits(bits, pack_c58(full), 58);
    push_bits(bits, h1, 1);
    push_bits(bits, r2, 2);
    push_bits(bits, c1, 1);
    push_bits(bits, 4, 3);
    return bits;
}

std::expected<Bits, std::string> pack_free_text(std::string_view upper_text) {
    const std::u32string chars = text::code_points(upper_text);
    if (chars.size() > 13)
        return std::unexpected(
            fmt::format("testo libero troppo lungo (max 13 caratteri): {}", upper_text));
    unsigned __int128 f71 = 0;
    for (std::size_t i = 0; i < 13; ++i) {
        const std::size_t pad = 13 - chars.size();
        const char32_t c = i < pad ? U' ' : chars[i - pad];
        const int v = index_free42(c);
        if (v < 0) return std::unexpected(fmt::format("carattere non ammesso: {}", utf8_of(c)));
        f71 = f71 * 42 + static_cast<unsigned>(v);
    }
    Bits bits;
    push_bits(bits, f71, 71);
    push_bits(bits, 0, 3);
    push_bits(bits, 0, 3);
    return bits;
}

}  // namespace

void push_bits(std::vector<std::uint8_t>& bits, unsigned __int128 value, int n) {
    for (int i = std::min(n, 128) - 1; i >= 0; --i) bits.push_back(static_cast<std::uint8_t>((value >> i) & 1));
}

std::optional<std::int32_t> parse_report(std::string_view word) {
    auto r = parse_i32(word);
    if (!r) return std::nullopt;
    const std::int64_t offset = (*r >= -50 && *r <= -31) ? std::int64_t{*r} + 136 : std::int64_t{*r} + 35;
    if (offset > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(offset);
}

std::int32_t dxped_report(std::int32_t r) {
    const std::int64_t half = (std::int64_t{r} + 30) / 2;
    return static_cast<std::int32_t>(2 * std::clamp<std::int64_t>(half, 0, 31) - 30);
}

std::uint32_t hash_call(std::string_view call, int m) {
    const std::u32string chars = text::code_points(to_upper(trim(call)));
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 11; ++i)
        n = n * 38 + static_cast<std::uint64_t>(i < chars.size() ? index_hash38(chars[i]) : 0);
    m = std::clamp(m, 1, 32);
    return static_cast<std::uint32_t>((kHashMultiplier * n) >> (64 - m));
}

std::optional<std::string> base_call(std::string_view word) {
    if (word.size() >= 2 && (ends_with(word, "/R") || ends_with(word, "/P")))
        word.remove_suffix(2);
    if (word.size() < 3 || word.size() > 6) return std::nullopt;
    if (!std::all_of(word.begin(), word.end(), [](char c) { return is_letter(c) || is_digit(c); }))
        return std::nullopt;
    std::size_t area = 0;
    for (std::size_t i = word.size() - 1; i >= 1; --i) {
        if (is_digit(word[i])) {
            area = i;
            break;
        }
    }
    if (area != 1 && area != 2) return std::nullopt;
    if (!std::any_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(area), is_letter))
        return std::nullopt;
    const std::size_t after = word.size() - area - 1;
    if (after < 1 || after > 3) return std::nullopt;
    return std::string(word);
}

bool is_standard_call(std::string_view call) {
    return base_call(to_upper(trim(call))).has_value();
}

bool is_call(std::string_view call) {
    const std::string c = to_upper(trim(call));
    return base_call(c).has_value() || is_call_shape(c, 3);
}

std::expected<std::uint32_t, std::string> pack28(std::string_view word) {
    if (word.size() >= 2 && word.front() == '<' && word.back() == '>')
        return kHashBase + hash_call(word.substr(1, word.size() - 2), 22);
    if (word == "DE") return 0u;
    if (word == "QRZ") return 1u;
    if (word == "CQ") return 2u;
    if (starts_with(word, "CQ_")) {
        const std::string_view tail = word.substr(3);
        if (tail.size() == 3 && std::all_of(tail.begin(), tail.end(), is_digit))
            return kCqDigitBase + static_cast<std::uint32_t>((tail[0] - '0') * 100 +
                                                             (tail[1] - '0') * 10 + (tail[2] - '0'));
        if (!tail.empty() && tail.size() <= 4 && std::all_of(tail.begin(), tail.end(), is_letter)) {
            std::uint32_t m = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t pad = 4 - tail.size();
                m = m * 27 + static_cast<std::uint32_t>(i < pad ? 0 : index_letter27(tail[i - pad]));
            }
            return kCqLetterBase + m;
        }
        return std::unexpected(fmt::format("CQ non valido: {}", word));
    }
    auto base = base_call(word);
    if (!base) return std::unexpected(fmt::format("nominativo non standard: {}", word));
    std::string call = *base;
    std::size_t area = 0;
    for (std::size_t i = call.size() - 1; i >= 1; --i) {
        if (is_digit(call[i])) {
            area = i;
            break;
        }
    }
    if (area == 1) call.insert(call.begin(), ' ');
    call.resize(6, ' ');
    const std::array<int, 6> idx{index_pos1(call[0]),     index_pos2(call[1]),
                                 index_pos3(call[2]),     index_letter27(call[3]),
                                 index_letter27(call[4]), index_letter27(call[5])};
    if (std::any_of(idx.begin(), idx.end(), [](int i) { return i < 0; }))
        return std::unexpected(fmt::format("nominativo non valido: {}", word));
    const std::uint32_t n = 7085880u * static_cast<std::uint32_t>(idx[0]) +
                            196830u * static_cast<std::uint32_t>(idx[1]) +
                            19683u * static_cast<std::uint32_t>(idx[2]) +
                            729u * static_cast<std::uint32_t>(idx[3]) +
                            27u * static_cast<std::uint32_t>(idx[4]) + static_cast<std::uint32_t>(idx[5]);
    return (kStandardBase + n) & 0x0FFFFFFFu;
}

std::expected<std::vector<std::uint8_t>, std::string> pack77(std::string_view text) {
    const std::string repaired = text::repair_utf8(text);
    const std::string upper = to_upper(trim(repaired));
    Words words = split(upper);
    if (words.empty()) return std::unexpected(std::string("messaggio vuoto"));

    if (words.size() >= 3 && words[0] == "CQ" && base_call(words[2]) && !base_call(words[1])) {
        words[1] = "CQ_" + words[1];
        words.erase(words.begin());
    }
    if (auto bits = pack_dxpedition(words)) return *bits;
    if (words.size() != 5) {
        if (auto bits = pack_standard(words)) return *bits;
        if (auto bits = pack_nonstandard(words)) return *bits;
    }
    return pack_free_text(upper);
}

}  // namespace encode
