/*
 * Checks the text helpers from platform/text.h: UTF-8 repair and validation, number parsing,
 * saturating casts, base64, trimming and case. The tests share no state and can run in any order.
 * Most feed fixed inputs, often from a table, and compare against literal results. Some also hold
 * two helpers against each other, so a change to one can fail a test through its partner.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/text.h"

TEST(Text, RepairsInvalidUtf8ByteByByte) {
    struct Case { std::string in, out; };
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string R = "\xEF\xBF\xBD";
    // A truncated but so far well-formed sequence becomes one replacement, while bytes that can't
    // start or continue a valid sequence are replaced singly: E2 82 gives one, ED A0 80 gives
    // three. The stray-byte literal is split because \xFFb would read b as another hex digit.
    const Case cases[] = {
        {"CQ K1ABC FN42", "CQ K1ABC FN42"},
        {"caff\xC3\xA8", "caff\xC3\xA8"},                // valid two-byte
        {"a\xFF" "b", "a" + R + "b"},                    // stray byte
        {"\xC3", R},                                     // cut at the end
        {"\xE2\x82", R},                                 // cut three-byte: one replacement
        {"\xC0\xAF", R + R},                             // overlong
        {"\xED\xA0\x80", R + R + R},                     // surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},             // above U+10FFFF
        {"\xF0\x9F\x93\xBB", "\xF0\x9F\x93\xBB"},        // four-byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::repair_utf8(c.in), c.out) << c.in;
        // Text counts as valid exactly when repair leaves it unchanged.
        EXPECT_EQ(text::is_valid_utf8(c.in), c.in == c.out) << c.in;
        EXPECT_TRUE(text::is_valid_utf8(text::repair_utf8(c.in)));
    }
}

TEST(Text, ParsesNumbersWithoutLocale) {
    EXPECT_EQ(text::parse_int<int>(" 4532 "), 4532);
    EXPECT_EQ(text::parse_int<int>("+7"), 7);
    EXPECT_EQ(text::parse_int<int>("-12"), -12);
    EXPECT_FALSE(text::parse_int<int>("12a"));
    EXPECT_FALSE(text::parse_int<int>("+-5"));
    EXPECT_FALSE(text::parse_double("+-5.0"));
    EXPECT_FALSE(text::parse_int<int>(""));
    // Above the 16-bit maximum of 65535, so it must be refused, not wrapped to 4464.
    EXPECT_FALSE(text::parse_int<unsigned short>("70000"));
    EXPECT_EQ(text::parse_int<unsigned long long>("14074000"), 14074000ULL);
    EXPECT_DOUBLE_EQ(*text::parse_double("14.074"), 14.074);
    EXPECT_FALSE(text::parse_double("14,074"));
    EXPECT_FALSE(text::parse_double("nan"));
    EXPECT_FALSE(text::parse_double("inf"));
}

TEST(Text, ParsesBareIntegersRefusingBlanks) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    // An empty optional marks a text that must be refused. The range is tested on both sides of
    // each limit: 2147483647 parses, 2147483648 doesn't.
    const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
        {"+05", 5}, {"-30", -30}, {"7", 7}, {"-0", 0}, {"0007", 7},
        {"2147483647", kMax}, {"-2147483648", kMin}, {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
        {" 5", std::nullopt}, {"5 ", std::nullopt}, {"5\n", std::nullopt}, {"\t-5", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"+-5", std::nullopt}, {"-+5", std::nullopt},
        {"+ 5", std::nullopt}, {"5a", std::nullopt}, {"0x10", std::nullopt}, {"1e3", std::nullopt}, {"1.0", std::nullopt},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(text::parse_int<std::int32_t>(in, text::Blanks::Refuse), want) << '"' << in << '"';
        // Without blanks around it, a text reads the same either way.
        if (text::trim(in) == in) {
            EXPECT_EQ(text::parse_int<std::int32_t>(in), want) << '"' << in << '"';
        }
    }
    // An unsigned target refuses the minus sign itself, even though the value would be zero; the
    // signed table reads -0 as 0.
    EXPECT_FALSE(text::parse_int<unsigned>("-0", text::Blanks::Refuse));
    EXPECT_EQ(text::parse_int<unsigned>("+4000000000", text::Blanks::Refuse), 4000000000U);
}

TEST(Text, SaturatingCasts) {
    EXPECT_EQ(text::sat_cast<int>(std::nan("")), 0);
    EXPECT_EQ(text::sat_cast<int>(1e20), std::numeric_limits<int>::max());
    EXPECT_EQ(text::sat_cast<int>(-1e20), std::numeric_limits<int>::min());
    // Fractions are cut towards zero; rounding down would give -3.
    EXPECT_EQ(text::sat_cast<int>(-2.7), -2);
    EXPECT_EQ(text::sat_cast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(text::sat_cast<std::uint8_t>(-3.0), 0);
    EXPECT_EQ(text::sat_cast<std::int16_t>(INFINITY), 32767);
}

TEST(Text, Base64OfTheRfcVectors) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (auto [in, out] : cases) EXPECT_EQ(text::base64(in), out) << in;
    // The explicit length keeps the trailing zero byte, which a plain C string would lose. The
    // last three bytes, 47 FF 00, encode to R/8A, covering the slash of the alphabet.
    EXPECT_EQ(text::base64(std::string("\x89PNG\xff\0", 6)), "iVBOR/8A");
}

TEST(Text, TrimAndCase) {
    EXPECT_EQ(text::trim("  \tK1ABC \r\n"), "K1ABC");
    EXPECT_EQ(text::trim("   "), "");
    EXPECT_EQ(text::upper("k1abc/p"), "K1ABC/P");
    EXPECT_EQ(text::lower("PKTUSB"), "pktusb");
}

TEST(Text, CodePointsAndBackAgreeWithRepair) {
    const std::string samples[] = {"CQ K1ABC", "caff\xC3\xA8 \xE2\x80\x94 \xF0\x9F\x93\xBB", "a\xFF\xC3", "\xED\xA0\x80z"};
    for (const auto& s : samples) {
        std::string back;
        // Decoding and encoding again must match repair, so both have to split invalid input into
        // the same number of replacements.
        for (char32_t c : text::code_points(s)) text::append_utf8(back, c);
        EXPECT_EQ(back, text::repair_utf8(s)) << s;
    }
    std::string odd;
    // A surrogate and a value past U+10FFFF have no UTF-8 form, so each appends U+FFFD.
    text::append_utf8(odd, 0xD800);
    text::append_utf8(odd, 0x110000);
    EXPECT_EQ(odd, "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Multi-byte blanks go too: U+3000 in front, the no-break space U+00A0 behind.
    EXPECT_EQ(text::trim_space("\xE3\x80\x80 K1ABC\xC2\xA0"), "K1ABC");
}
