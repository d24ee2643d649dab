// Message packing, channel coding and tones of the FT8/FT4 encoder.
#include "engine/encode.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bits = std::vector<std::uint8_t>;

// The value of bits [start, start+n) read most significant first.
std::uint64_t field(const Bits& bits, int start, int n) {
    // Each step shifts the earlier bits up, so 1, 0, 1 gives 5. The result keeps only the low 64
    // bits, which is enough for the 71-bit free-text reads below because their values are small.
    std::uint64_t v = 0;
    for (int i = start; i < start + n; ++i) v = (v << 1) | bits.at(static_cast<std::size_t>(i));
    return v;
}

Bits pack_ok(const std::string& text) {
    auto bits = encode::pack77(text);
    EXPECT_TRUE(bits.has_value()) << text << ": " << (bits ? "" : bits.error());
    // The failure is already recorded; 77 zero bits keep the caller's field() reads in range so
    // that the remaining cases still run.
    if (!bits) return Bits(77, 0);
    EXPECT_EQ(bits->size(), 77u) << text;
    return *bits;
}

// The call held in a 58-bit field (base 38, right-aligned in 11 places).
std::string unpack_c58(std::uint64_t n) {
    // A blank is digit 0, so padding shows up as leading spaces and is stripped. At least one
    // character must be nonblank, or substr() gets npos and throws. Eleven places fit because
    // 38^11 is below 2^58.
    const std::string alphabet = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ/";
    std::string s(11, ' ');
    for (int i = 10; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = alphabet[n % 38];
        n /= 38;
    }
    return s.substr(s.find_first_not_of(' '));
}

// Standard calls are padded to six places and numbered from 2063592 + 2^22 = 6257896, just after
// the 22-bit hashes. With Q as 26 and A as 1, (26 * 10 + 1) * 19683 + 729 + 27 + 1 = 5138020,
// which makes 11395916.
constexpr std::uint64_t kQ1AAA = 11395916;  // " Q1AAA"
constexpr std::uint64_t kQ2BBB = 11416356;  // " Q2BBB"

struct StandardCase {
    const char* text;
    std::uint64_t c28a;
    int flag_a;
    std::uint64_t c28b;
    int flag_b;
    int r_flag;
    std::uint64_t g15;
    int i3;
};

TEST(Pack77, StandardMessageFields) {
    const std::uint64_t hashed = 2063592 + encode::hash_call("Q3/Q1AAA", 22);
    // In the first field DE, QRZ and CQ are 0, 1 and 2, a three-digit qualifier is 3 + n, and
    // letters count in base 27 from 1003: DX is 1003 + 4 * 27 + 24 = 1135. In the 15-bit field
    // FN42 is 5 * 1800 + 13 * 100 + 42 = 10342. Other endings start from 32400: nothing is +1, RRR
    // +2, RR73 +3, 73 +4, and a report adds its parse_report() offset, so -05 gives 32430.
    const StandardCase cases[] = {
        {"CQ Q1AAA FN42", 2, 0, kQ1AAA, 0, 0, 10342, 1},
        {"Q1AAA Q2BBB RR73", kQ1AAA, 0, kQ2BBB, 0, 0, 32403, 1},
        {"Q1AAA Q2BBB R FN42", kQ1AAA, 0, kQ2BBB, 0, 1, 10342, 1},
        {"Q1AAA Q2BBB R RR73", kQ1AAA, 0, kQ2BBB, 0, 1, 32403, 1},
        {"Q1AAA Q2BBB R -05", kQ1AAA, 0, kQ2BBB, 0, 0, 32430, 1},
        {"Q1AAA Q2BBB R-05", kQ1AAA, 0, kQ2BBB, 0, 1, 32430, 1},
        {"Q1AAA Q2BBB -35", kQ1AAA, 0, kQ2BBB, 0, 0, 32501, 1},
        {"Q1AAA Q2BBB +12", kQ1AAA, 0, kQ2BBB, 0, 0, 32447, 1},
        {"Q1AAA Q2BBB -50", kQ1AAA, 0, kQ2BBB, 0, 0, 32486, 1},
        {"Q1AAA Q2BBB +49", kQ1AAA, 0, kQ2BBB, 0, 0, 32484, 1},
        {"Q1AAA Q2BBB RRR", kQ1AAA, 0, kQ2BBB, 0, 0, 32402, 1},
        {"Q1AAA Q2BBB 73", kQ1AAA, 0, kQ2BBB, 0, 0, 32404, 1},
        {"Q1AAA Q2BBB", kQ1AAA, 0, kQ2BBB, 0, 0, 32401, 1},
        {"Q1AAA/P Q2BBB FN42", kQ1AAA, 1, kQ2BBB, 0, 0, 10342, 2},
        {"Q1AAA/R Q2BBB FN42", kQ1AAA, 1, kQ2BBB, 0, 0, 10342, 1},
        {"Q1AAA Q2BBB/P R+01", kQ1AAA, 0, kQ2BBB, 1, 1, 32436, 2},
        {"CQ DX Q1AAA FN42", 1135, 0, kQ1AAA, 0, 0, 10342, 1},
        {"CQ 145 Q1AAA", 148, 0, kQ1AAA, 0, 0, 32401, 1},
        {"CQ POTA Q1AAA FN42", 327407, 0, kQ1AAA, 0, 0, 10342, 1},
        {"QRZ Q1AAA", 1, 0, kQ1AAA, 0, 0, 32401, 1},
        {"DE Q1AAA 73", 0, 0, kQ1AAA, 0, 0, 32404, 1},
        {"<Q3/Q1AAA> Q2BBB -10", hashed, 0, kQ2BBB, 0, 0, 32425, 1},
    };
    for (const auto& c : cases) {
        const Bits b = pack_ok(c.text);
        EXPECT_EQ(field(b, 0, 28), c.c28a) << c.text;
        EXPECT_EQ(field(b, 28, 1), static_cast<std::uint64_t>(c.flag_a)) << c.text;
        EXPECT_EQ(field(b, 29, 28), c.c28b) << c.text;
        EXPECT_EQ(field(b, 57, 1), static_cast<std::uint64_t>(c.flag_b)) << c.text;
        // An R counts when it stands before a grid or RR73, or is joined to a report; a detached R
        // before a report is dropped.
        EXPECT_EQ(field(b, 58, 1), static_cast<std::uint64_t>(c.r_flag)) << c.text;
        EXPECT_EQ(field(b, 59, 15), c.g15) << c.text;
        EXPECT_EQ(field(b, 74, 3), static_cast<std::uint64_t>(c.i3)) << c.text;
    }
}

TEST(Pack77, SameBitsForEquivalentTexts) {
    const std::pair<const char*, const char*> same[] = {
        {"cq q1aaa fn42", "CQ Q1AAA FN42"},
        {" \t CQ   Q1AAA\u00a0FN42 \n", "CQ Q1AAA FN42"},
        {"Q1AAA Q2BBB R -05", "Q1AAA Q2BBB -05"},
        {"Q1AAA Q2BBB R 73", "Q1AAA Q2BBB 73"},
        // Letters that upper-case into ASCII ones.
        {"\u0131\u017f", "IS"},
        {"stra\u00dfe", "STRASSE"},
        // Spacing makes a text long, not its message.
        {"cq                                                   q1aaa   fn42", "CQ Q1AAA FN42"},
    };
    // Two refused texts would compare equal as zero bits; the expectation inside pack_ok() is what
    // catches that.
    for (const auto& [a, b] : same) EXPECT_EQ(pack_ok(a), pack_ok(b)) << a;
}

TEST(Pack77, DxpeditionMessage) {
    const Bits b = pack_ok("Q1AAA RR73; Q2BBB <Q3/Q4DD> -08");
    EXPECT_EQ(field(b, 0, 28), kQ1AAA);
    EXPECT_EQ(field(b, 28, 28), kQ2BBB);
    EXPECT_EQ(field(b, 56, 10), encode::hash_call("Q3/Q4DD", 10));
    // The report travels in steps of 2 dB from -30: (-8 + 30) / 2 = 11. The clamped ends, 32 and
    // -30, give 31 and 0.
    EXPECT_EQ(field(b, 66, 5), 11u);
    EXPECT_EQ(field(b, 71, 3), 1u);
    EXPECT_EQ(field(b, 74, 3), 0u);
    // Reports beyond what five bits hold are clamped, not wrapped.
    EXPECT_EQ(field(pack_ok("Q1AAA RR73; Q2BBB <Q3/Q4DD> +99"), 66, 5), 31u);
    EXPECT_EQ(field(pack_ok("Q1AAA RR73; Q2BBB <Q3/Q4DD> -2147483648"), 66, 5), 0u);
}

// This message carries one call as a 12-bit hash and one whole in 58 bits. Bit 70 is 1 when the
// hashed call comes second in the text, the next two bits are 1, 2 or 3 for RRR, RR73 or 73, and
// bit 73 marks a CQ, where both places hold the same call.
struct NonstandardCase {
    const char* text;
    const char* hashed;
    const char* full;
    int h1, r2, c1;
};

TEST(Pack77, NonstandardCallMessage) {
    const NonstandardCase cases[] = {
        {"Q2BBB/P <Q3/Q1AAA>", "Q3/Q1AAA", "Q2BBB/P", 1, 0, 0},
        {"Q3/Q1AAA <Q2BBB> RR73", "Q2BBB", "Q3/Q1AAA", 1, 2, 0},
        {"<Q2BBB> Q3/Q1AAA RRR", "Q2BBB", "Q3/Q1AAA", 0, 1, 0},
        {"<Q3/Q1AAA> <Q2BBB> 73", "Q3/Q1AAA", "Q2BBB", 0, 3, 0},
        {"CQ Q3/Q1AAA", "Q3/Q1AAA", "Q3/Q1AAA", 0, 0, 1},
    };
    for (const auto& c : cases) {
        const Bits b = pack_ok(c.text);
        EXPECT_EQ(field(b, 0, 12), encode::hash_call(c.hashed, 12)) << c.text;
        EXPECT_EQ(unpack_c58(field(b, 12, 58)), c.full) << c.text;
        EXPECT_EQ(field(b, 70, 1), static_cast<std::uint64_t>(c.h1)) << c.text;
        EXPECT_EQ(field(b, 71, 2), static_cast<std::uint64_t>(c.r2)) << c.text;
        EXPECT_EQ(field(b, 73, 1), static_cast<std::uint64_t>(c.c1)) << c.text;
        EXPECT_EQ(field(b, 74, 3), 4u) << c.text;
    }
}

TEST(Pack77, FreeText) {
    for (const char* text : {"TNX 73 GL", "CQ DX", "A", "0123456789+-.", "  ./?  ", "CQ 7 Q1AAA"}) {
        const Bits b = pack_ok(text);
        EXPECT_EQ(field(b, 71, 6), 0u) << text;
    }
    // Base-42 digits right-aligned in 13 places: "A" is 11, "AB" 11*42 + 12.
    EXPECT_EQ(field(pack_ok("A"), 0, 71), 11u);
    EXPECT_EQ(field(pack_ok("AB"), 0, 71), 11u * 42 + 12);
    // Inner spacing is kept as typed.
    EXPECT_NE(pack_ok("TNX  73"), pack_ok("TNX 73"));
}

TEST(Pack77, Refusals) {
    // A text that fits no structured form falls through to free text, so a malformed standard
    // message gets the free-text error. Length is tested before characters: ABCDEFGHIJKL_N has 14
    // characters and is refused for its length, not its underscore. The refused character is named
    // after upper-casing.
    const std::pair<const char*, const char*> cases[] = {
        {"", "messaggio vuoto"},
        {" \t\u3000 ", "messaggio vuoto"},
        {"HELLO_WORLD", "carattere non ammesso: _"},
        {"ciao\u00f2", "carattere non ammesso: \u00d2"},
        {"ABCDEFGHIJKL_N", "testo libero troppo lungo (max 13 caratteri): ABCDEFGHIJKL_N"},
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD> X",
         "testo libero troppo lungo (max 13 caratteri): Q1AAA RR73; Q2BBB <Q3/Q4DD> X"},
        {"Q3/Q1AAA Q2BBB", "testo libero troppo lungo (max 13 caratteri): Q3/Q1AAA Q2BBB"},
        {"CQ Q3/Q1AAA FN42", "testo libero troppo lungo (max 13 caratteri): CQ Q3/Q1AAA FN42"},
        // Reports without a code of their own are not wrapped into another value.
        {"Q1AAA Q2BBB +50", "testo libero troppo lungo (max 13 caratteri): Q1AAA Q2BBB +50"},
        {"Q1AAA Q2BBB R-51", "testo libero troppo lungo (max 13 caratteri): Q1AAA Q2BBB R-51"},
        {"Q1AAA Q2BBB -99999999999",
         "testo libero troppo lungo (max 13 caratteri): Q1AAA Q2BBB -99999999999"},
        // A "/R" call beside a "/P" call would reach the receiver as two "/P" calls.
        {"Q1AAA/R Q2BBB/P FN42", "testo libero troppo lungo (max 13 caratteri): Q1AAA/R Q2BBB/P FN42"},
        // A CQ qualifier of more than four letters has no call-field value.
        {"CQ ABCDEFGHI/P Q1AAA", "testo libero troppo lungo (max 13 caratteri): CQ ABCDEFGHI/P Q1AAA"},
        // Thirteen characters, but one takes two bytes: counted as one.
        {"ABCDEFGHIJKL\u00e9", "carattere non ammesso: \u00c9"},
        // Bytes that are no UTF-8 are repaired, then refused as a character.
        {"AB\xff", "carattere non ammesso: \ufffd"},
    };
    for (const auto& [text, error] : cases) {
        auto bits = encode::pack77(text);
        ASSERT_FALSE(bits.has_value()) << text;
        EXPECT_EQ(bits.error(), error) << text;
    }
}

TEST(CallSigns, BaseCallAndStandardCall) {
    const std::pair<const char*, const char*> accepted[] = {
        {"Q1AAA", "Q1AAA"}, {"Q2BBB/P", "Q2BBB"}, {"Q2BBB/R", "Q2BBB"}, {"QQ3CCC", "QQ3CCC"},
        {"Q1A", "Q1A"},     {"3D2AG", "3D2AG"},   {"JA1XYZ", "JA1XYZ"}, {"2E0ABC", "2E0ABC"},
    };
    for (const auto& [word, base] : accepted) EXPECT_EQ(encode::base_call(word), base) << word;
    // base_call() takes the word as it stands, so lower case fails, and it strips one suffix at
    // most; is_standard_call() trims and upper-cases first.
    for (const char* word : {"Q3/Q1AAA", "QQ1", "1QQ", "QQQ1AAA", "11A", "Q1AAAA", "Q1", "q1aaa", "/P",
                             "Q1A/P/P", ""})
        EXPECT_FALSE(encode::base_call(word)) << word;
    EXPECT_TRUE(encode::is_standard_call("  q1aaa/p "));
    EXPECT_FALSE(encode::is_standard_call("PJ4/K1ABC"));
    EXPECT_FALSE(encode::is_standard_call("<Q1AAA>"));
}

// Any call the messages can name: standard, or a compound call they carry whole.
TEST(CallSigns, IsCallTakesStandardAndCompoundCalls) {
    for (const char* yes : {" q1abc ", "Q1ABC/P", "PJ4/K1ABC", "Q3/Q1AAA", "EA8/Q1ABCD", "3D2AG"})
        EXPECT_TRUE(encode::is_call(yes)) << yes;
    // Q1ABC/PPPPPP has 12 characters, one more than the eleven places of the 58-bit field; ABCDE
    // has no digit and 12345 no letter.
    for (const char* no : {"", "Q1", "ABCDE", "12345", "Q1ABC DE", "<Q1ABC>", "Q1-ABC", "Q1ABC/PPPPPP", "CQ", "DE"})
        EXPECT_FALSE(encode::is_call(no)) << no;
}

TEST(CallSigns, Pack28Refusals) {
    // The underscore joins CQ to its qualifier. The highest letters, ZZZZ, give 532443, still
    // below the hashes that start at 2063592. A /P leaves the call's number unchanged because its
    // flag is a separate bit of the message.
    EXPECT_EQ(encode::pack28("CQ_1234").error(), "CQ non valido: CQ_1234");
    EXPECT_EQ(encode::pack28("CQ_").error(), "CQ non valido: CQ_");
    EXPECT_EQ(encode::pack28("CQ_ABCDE").error(), "CQ non valido: CQ_ABCDE");
    EXPECT_EQ(encode::pack28("Q3/Q1AAA").error(), "nominativo non standard: Q3/Q1AAA");
    EXPECT_EQ(encode::pack28("CQ_000").value(), 3u);
    EXPECT_EQ(encode::pack28("CQ_ZZZZ").value(), 1003u + 26 * 19683 + 26 * 729 + 26 * 27 + 26);
    EXPECT_EQ(encode::pack28("Q1AAA/P").value(), kQ1AAA);
}

TEST(Reports, ParseAndDxpedition) {
    // The offset is the report plus 35, and reports from -50 to -31 gain another 101, which puts
    // them above the 84 of +49: -31 + 35 + 101 = 105. -51 stays negative and so has no code.
    // 2147483612 + 35 just reaches INT32_MAX; one more would overflow and gives nothing.
    const std::pair<const char*, std::optional<std::int32_t>> parsed[] = {
        {"+05", 40}, {"-05", 30}, {"0", 35}, {"-30", 5}, {"-31", 105}, {"-50", 86}, {"-51", -16},
        {"+", std::nullopt}, {"-", std::nullopt}, {"+-5", std::nullopt}, {"5 ", std::nullopt},
        {"R-05", std::nullopt}, {"2147483612", INT32_MAX}, {"2147483613", std::nullopt},
        {"-2147483648", INT32_MIN + 35}, {"99999999999", std::nullopt},
    };
    for (const auto& [word, offset] : parsed) EXPECT_EQ(encode::parse_report(word), offset) << word;

    // Reports are limited to -30..32 and rounded down to an even value: -7 gives 23 / 2 = 11, and
    // 11 * 2 - 30 = -8. The limit has to come first, since INT32_MAX + 30 would overflow.
    const std::pair<std::int32_t, std::int32_t> dx[] = {
        {-30, -30}, {-29, -30}, {-31, -30}, {-100, -30}, {-8, -8}, {-7, -8},
        {0, 0},     {32, 32},   {33, 32},   {INT32_MAX, 32}, {INT32_MIN, -30},
    };
    for (const auto& [r, carried] : dx) EXPECT_EQ(encode::dxped_report(r), carried) << r;
}

}  // namespace
