// Message packing: text -> 77 message bits. The usual text (short, ASCII)
// is packed without the heap: the words are views into a fixed buffer and
// every field goes straight into one 128-bit word.
#include "engine/encode.h"
#include "engine/encode_bits.h"

#include <algorithm>
#include <array>
#include <limits>

#include <fmt/format.h>

#include "platform/text.h"

namespace encode {

namespace {

using bits::Word;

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

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

std::string to_upper(std::string_view s) {
    if (is_ascii(s)) return text::upper(s);
    std::string out;
    out.reserve(s.size());
    for (char32_t c : text::code_points(s))
        for (char32_t u : upper_of(c)) text::append_utf8(out, u);
    return out;
}

// `s` without Unicode white space at either end; in ASCII text that is the
// ASCII white space.
std::string_view trim(std::string_view s) { return is_ascii(s) ? text::trim(s) : text::trim_space(s); }

// The text as the packing rules read it: trimmed of white space and upper-
// cased. ASCII is valid UTF-8 as it stands and its white space is ASCII, so a
// short ASCII text needs no repair and no heap.
class UpperText {
public:
    explicit UpperText(std::string_view raw) {
        if (is_ascii(raw)) {
            const std::string_view t = text::trim(raw);
            ascii_ = true;
            if (t.size() <= small_.size()) {
                std::transform(t.begin(), t.end(), small_.begin(), ascii_upper);
                view_ = std::string_view(small_.data(), t.size());
                return;
            }
            large_ = text::upper(t);
        } else {
            large_ = to_upper(text::trim_space(text::repair_utf8(raw)));
            ascii_ = is_ascii(large_);
        }
        view_ = large_;
    }
    UpperText(const UpperText&) = delete;
    UpperText& operator=(const UpperText&) = delete;

    std::string_view view() const { return view_; }
    bool ascii() const { return ascii_; }

private:
    std::array<char, 48> small_;
    std::string large_;
    std::string_view view_;
    bool ascii_ = false;
};

// The words of a text, split at runs of white space. Only the first six are
// kept, all that any form reads (five words and the one that a "CQ"
// qualifier shifts in); the count stays exact.
struct Words {
    static constexpr std::size_t kKept = 6;
    std::array<std::string_view, kKept> w{};
    std::size_t n = 0;

    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    std::string_view operator[](std::size_t i) const { return w[i]; }
    std::string_view back() const { return w[std::min(n, kKept) - 1]; }
};

// The white space of ASCII text: blank, tab, line feed, vertical tab, form
// feed, carriage return.
bool is_ascii_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

Words split(std::string_view s, bool ascii) {
    Words out;
    std::size_t start = 0, i = 0;
    auto add = [&](std::size_t end) {
        if (end == start) return;
        if (out.n < Words::kKept) out.w[out.n] = s.substr(start, end - start);
        ++out.n;
    };
    while (i < s.size()) {
        const std::size_t space =
            ascii ? (is_ascii_blank(s[i]) ? 1 : 0) : text::space_len(s.substr(i));
        if (space) {
            add(i);
            i += space;
            start = i;
        } else {
            ++i;
        }
    }
    add(i);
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

// The m-bit hash of `count` characters given one by one by `at`.
template <class At>
std::uint32_t hash_of(std::size_t count, At at, int m) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 11; ++i) n = n * 38 + static_cast<std::uint64_t>(i < count ? index_hash38(at(i)) : 0);
    m = std::clamp(m, 1, 32);
    return static_cast<std::uint32_t>((kHashMultiplier * n) >> (64 - m));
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

// Position of the area digit: the last digit, looking from the end down to
// the second character; 0 when there is none.
std::size_t area_digit(std::string_view call) {
    for (std::size_t i = call.size() - 1; i >= 1; --i)
        if (is_digit(call[i])) return i;
    return 0;
}

// The base call within an upper-case word, as a view into it.
std::optional<std::string_view> base_view(std::string_view word) {
    if (word.size() >= 2 && (word.ends_with("/R") || word.ends_with("/P")))
        word.remove_suffix(2);
    if (word.size() < 3 || word.size() > 6) return std::nullopt;
    if (!std::all_of(word.begin(), word.end(), [](char c) { return is_letter(c) || is_digit(c); }))
        return std::nullopt;
    const std::size_t area = area_digit(word);
    if (area != 1 && area != 2) return std::nullopt;
    if (!std::any_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(area), is_letter))
        return std::nullopt;
    const std::size_t after = word.size() - area - 1;
    if (after < 1 || after > 3) return std::nullopt;
    return word;
}

// The 28-bit call field, or why a word has none.
enum class C28Fault { None, BadCq, NotStandard, Invalid };
struct C28 {
    std::uint32_t value = 0;
    C28Fault fault = C28Fault::None;
};

C28 c28_of(std::string_view word) {
    if (word.size() >= 2 && word.front() == '<' && word.back() == '>')
        return {kHashBase + hash_call(word.substr(1, word.size() - 2), 22)};
    if (word == "DE") return {0};
    if (word == "QRZ") return {1};
    if (word == "CQ") return {2};
    if (word.starts_with("CQ_")) {
        const std::string_view tail = word.substr(3);
        if (tail.size() == 3 && std::all_of(tail.begin(), tail.end(), is_digit))
            return {kCqDigitBase + static_cast<std::uint32_t>((tail[0] - '0') * 100 + (tail[1] - '0') * 10 +
                                                              (tail[2] - '0'))};
        if (!tail.empty() && tail.size() <= 4 && std::all_of(tail.begin(), tail.end(), is_letter)) {
            std::uint32_t m = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t pad = 4 - tail.size();
                m = m * 27 + static_cast<std::uint32_t>(i < pad ? 0 : index_letter27(tail[i - pad]));
            }
            return {kCqLetterBase + m};
        }
        return {0, C28Fault::BadCq};
    }
    const auto base = base_view(word);
    if (!base) return {0, C28Fault::NotStandard};
    // Six places with the area digit third: one space in front when the digit
    // is second, spaces after.
    std::array<char, 6> call;
    call.fill(' ');
    const std::size_t lead = area_digit(*base) == 1 ? 1 : 0;
    std::copy(base->begin(), base->end(), call.begin() + static_cast<std::ptrdiff_t>(lead));
    const std::array<int, 6> idx{index_pos1(call[0]),     index_pos2(call[1]),
                                 index_pos3(call[2]),     index_letter27(call[3]),
                                 index_letter27(call[4]), index_letter27(call[5])};
    if (std::any_of(idx.begin(), idx.end(), [](int i) { return i < 0; })) return {0, C28Fault::Invalid};
    const std::uint32_t n = 7085880u * static_cast<std::uint32_t>(idx[0]) +
                            196830u * static_cast<std::uint32_t>(idx[1]) +
                            19683u * static_cast<std::uint32_t>(idx[2]) +
                            729u * static_cast<std::uint32_t>(idx[3]) +
                            27u * static_cast<std::uint32_t>(idx[4]) + static_cast<std::uint32_t>(idx[5]);
    return {(kStandardBase + n) & 0x0FFFFFFFu};
}

std::optional<std::uint32_t> c28_value(std::string_view word) {
    const C28 c = c28_of(word);
    if (c.fault != C28Fault::None) return std::nullopt;
    return c.value;
}

// Fields appended most significant bit first, as the message sends them.
class BitWriter {
public:
    BitWriter& put(Word value, int n) {
        v_ = (v_ << n) | (value & ((Word{1} << n) - 1));
        return *this;
    }
    Word value() const { return v_; }

private:
    Word v_ = 0;
};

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
    if (w.starts_with("R+") || w.starts_with("R-")) {
        if (auto code = report_code(w.substr(1))) return std::pair{*code, true};
        return std::nullopt;
    }
    if (w == "RRR") return std::pair{kG15Rrr, false};
    if (w == "73") return std::pair{kG15_73, false};
    return std::nullopt;
}

std::optional<Word> pack_dxpedition(const Words& w) {
    if (w.size() != 5 || w[1] != "RR73;" || !w[3].starts_with("<") || !w[3].ends_with(">"))
        return std::nullopt;
    auto r = parse_i32(w[4]);
    if (!r) return std::nullopt;
    if (!base_view(w[0]) || !base_view(w[2])) return std::nullopt;
    auto c1 = c28_value(w[0]);
    auto c2 = c28_value(w[2]);
    if (!c1 || !c2) return std::nullopt;
    const std::int64_t half = (std::int64_t{*r} + 30) / 2;
    const auto r5 = static_cast<unsigned>(std::clamp<std::int64_t>(half, 0, 31));
    return BitWriter()
        .put(*c1, 28)
        .put(*c2, 28)
        .put(hash_call(w[3].substr(1, w[3].size() - 2), 10), 10)
        .put(r5, 5)
        .put(1, 3)
        .put(0, 3)
        .value();
}

bool first_word_ok(std::string_view w) {
    return base_view(w) || w == "DE" || w == "CQ" || w == "QRZ" || w.starts_with("CQ_") ||
           is_bracketed_call(w);
}

std::optional<Word> pack_standard(const Words& w) {
    if (w.size() < 2 || w.size() > 4) return std::nullopt;
    const std::string_view a = w[0], b = w[1];
    if (!first_word_ok(a)) return std::nullopt;
    if (!base_view(b) && !is_bracketed_call(b)) return std::nullopt;
    if (a.starts_with("<") && b.find('/') != std::string_view::npos) return std::nullopt;
    if (b.starts_with("<") && a.find('/') != std::string_view::npos) return std::nullopt;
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
    const bool a_p = a.ends_with("/P"), b_p = b.ends_with("/P");
    const bool a_r = a.ends_with("/R"), b_r = b.ends_with("/R");
    // One suffix type serves both calls of a message: a "/R" call beside a
    // "/P" call would reach the receiver as "/P", so such a pair is not sent
    // in this form.
    if ((a_p && b_r) || (a_r && b_p)) return std::nullopt;
    auto c1 = c28_value(a);
    auto c2 = c28_value(b);
    if (!c1 || !c2) return std::nullopt;
    return BitWriter()
        .put(*c1, 28)
        .put((a_p || a_r) ? 1 : 0, 1)
        .put(*c2, 28)
        .put((b_p || b_r) ? 1 : 0, 1)
        .put(r_flag ? 1 : 0, 1)
        .put(g15, 15)
        .put((a_p || b_p) ? 2 : 1, 3)
        .value();
}

// Base-38 value of a call right-aligned in 11 places.
std::uint64_t pack_c58(std::string_view call) {
    std::uint64_t n = 0;
    const std::size_t pad = 11 - call.size();
    for (std::size_t i = 0; i < 11; ++i)
        n = n * 38 + static_cast<std::uint64_t>(i < pad ? 0 : index_hash38(call[i - pad]));
    return n;
}

std::optional<Word> pack_nonstandard(const Words& w) {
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
        if (base_view(w1) && base_view(w2)) return std::nullopt;
        if (w[0].starts_with("<")) {
            hashed = w1;
            full = w2;
        } else if (w[1].starts_with("<")) {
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
    return BitWriter()
        .put(hash_call(hashed, 12), 12)
        .put(pack_c58(full), 58)
        .put(h1, 1)
        .put(r2, 2)
        .put(c1, 1)
        .put(4, 3)
        .value();
}

// Free text of `count` characters given one by one by `at`.
template <class At>
std::expected<Word, std::string> free_text_of(std::string_view upper_text, std::size_t count, At at) {
    if (count > 13)
        return std::unexpected(
            fmt::format("testo libero troppo lungo (max 13 caratteri): {}", upper_text));
    unsigned __int128 f71 = 0;
    const std::size_t pad = 13 - count;
    for (std::size_t i = 0; i < 13; ++i) {
        const char32_t c = i < pad ? U' ' : at(i - pad);
        const int v = index_free42(c);
        if (v < 0) return std::unexpected(fmt::format("carattere non ammesso: {}", utf8_of(c)));
        f71 = f71 * 42 + static_cast<unsigned>(v);
    }
    return BitWriter().put(f71, 71).put(0, 3).put(0, 3).value();
}

std::expected<Word, std::string> pack_free_text(std::string_view upper_text, bool ascii) {
    if (ascii)
        return free_text_of(upper_text, upper_text.size(), [&](std::size_t i) {
            return static_cast<char32_t>(upper_text[i]);
        });
    const std::u32string chars = text::code_points(upper_text);
    return free_text_of(upper_text, chars.size(), [&](std::size_t i) { return chars[i]; });
}

// "CQ" and a qualifier before a call become one word "CQ_" + qualifier.
// pack28 takes only three digits or up to four letters after "CQ_", so a
// qualifier is refused there as surely by its first eight characters as by
// all of them; eight are kept.
class CqWord {
public:
    void merge_into(Words& w) {
        if (w.size() < 3 || w[0] != "CQ" || !base_view(w[2]) || base_view(w[1])) return;
        const std::string_view q = w[1].substr(0, buf_.size() - 3);
        std::copy_n("CQ_", 3, buf_.begin());
        std::copy(q.begin(), q.end(), buf_.begin() + 3);
        w.w[0] = std::string_view(buf_.data(), 3 + q.size());
        std::copy(w.w.begin() + 2, w.w.end(), w.w.begin() + 1);
        w.w.back() = {};
        --w.n;
    }

private:
    std::array<char, 11> buf_;
};

}  // namespace

namespace bits {

std::expected<Word, std::string> pack(std::string_view text) {
    const UpperText upper(text);
    Words words = split(upper.view(), upper.ascii());
    if (words.empty()) return std::unexpected(std::string("messaggio vuoto"));
    CqWord cq;
    cq.merge_into(words);
    if (auto b = pack_dxpedition(words)) return *b;
    if (words.size() != 5) {
        if (auto b = pack_standard(words)) return *b;
        if (auto b = pack_nonstandard(words)) return *b;
    }
    return pack_free_text(upper.view(), upper.ascii());
}

}  // namespace bits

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
    const std::string_view t = trim(call);
    if (is_ascii(t)) return hash_of(t.size(), [&](std::size_t i) { return static_cast<char32_t>(ascii_upper(t[i])); }, m);
    const std::u32string chars = text::code_points(to_upper(t));
    return hash_of(chars.size(), [&](std::size_t i) { return chars[i]; }, m);
}

std::optional<std::string> base_call(std::string_view word) {
    if (auto base = base_view(word)) return std::string(*base);
    return std::nullopt;
}

bool is_standard_call(std::string_view call) { return base_view(to_upper(trim(call))).has_value(); }

bool is_call(std::string_view call) {
    const std::string c = to_upper(trim(call));
    return base_view(c).has_value() || is_call_shape(c, 3);
}

std::expected<std::uint32_t, std::string> pack28(std::string_view word) {
    const C28 c = c28_of(word);
    switch (c.fault) {
        case C28Fault::None: return c.value;
        case C28Fault::BadCq: return std::unexpected(fmt::format("CQ non valido: {}", word));
        case C28Fault::NotStandard: return std::unexpected(fmt::format("nominativo non standard: {}", word));
        case C28Fault::Invalid: break;
    }
    return std::unexpected(fmt::format("nominativo non valido: {}", word));
}

std::expected<std::vector<std::uint8_t>, std::string> pack77(std::string_view text) {
    auto packed = bits::pack(text);
    if (!packed) return std::unexpected(std::move(packed.error()));
    return bits::to_array(*packed, 77);
}

}  // namespace encode
