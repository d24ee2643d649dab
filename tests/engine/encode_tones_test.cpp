// CRC, LDPC codeword and channel tones, checked against known vectors and
// against the reference encoders ft8code and ft4code of the wsjtx package.
#include "engine/encode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/support.h"
#include "platform/proc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes digits(std::string_view s) {
    Bytes out;
    for (char c : s)
        if (c >= '0' && c <= '9') out.push_back(static_cast<std::uint8_t>(c - '0'));
    return out;
}

Bytes tones_ok(std::string_view text, bool ft4) {
    auto t = encode::tones(text, ft4);
    EXPECT_TRUE(t.has_value()) << text << ": " << (t ? "" : t.error());
    return t ? *t : Bytes{};
}

TEST(Coding, KnownVectors) {
    const auto bits = encode::pack77("CQ Q1AAA FN42").value();
    EXPECT_EQ(encode::crc14(bits), 2161);
    const auto code = encode::encode174(bits);
    ASSERT_EQ(code.size(), 174u);
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), code.begin()));
    EXPECT_EQ(Bytes(code.begin() + 77, code.begin() + 91), digits("00100001110001"));

    EXPECT_EQ(tones_ok("CQ Q1AAA FN42", false),
              digits("3140652 00000000100622416150602153307 3140652 "
                     "07106031006610176632762073314 3140652"));

    auto scrambled = bits;
    const Bytes scramble = digits(
        "01001010010111101000100110110100101100001000101001111001010101011011111000101");
    for (std::size_t i = 0; i < 77; ++i) scrambled[i] ^= scramble[i];
    EXPECT_EQ(encode::crc14(scrambled), 14651);
    EXPECT_EQ(tones_ok("CQ Q1AAA FN42", true),
              digits("0132 10331123303131102313123221221 1023 12233123312031212012102002102 "
                     "2310 02022223112120133120020211000 3201"));

    EXPECT_EQ(encode::encode174(Bytes(77, 0)), Bytes(174, 0));
    // Shorter input counts as zeros, longer input is cut at 77 bits.
    EXPECT_EQ(encode::encode174(Bytes{}), Bytes(174, 0));
    Bytes longer = bits;
    longer.resize(100, 1);
    EXPECT_EQ(encode::encode174(longer), code);
}

TEST(Coding, RefusalsPassThrough) {
    EXPECT_EQ(encode::tones("", false).error(), "messaggio vuoto");
    EXPECT_EQ(encode::tones("HELLO_WORLD", true).error(), "carattere non ammesso: _");
}

// Messages of every type the packer produces, with real calls so that the
// reference encoders treat them as we do.
const char* const kReferenceMessages[] = {
    "CQ K1ABC FN42",          "K1ABC W9XYZ EN37",         "W9XYZ K1ABC -11",
    "K1ABC W9XYZ R-09",       "W9XYZ K1ABC RRR",          "PJ4/K1ABC <W9XYZ> RR73",
    "W9XYZ K1ABC 73",         "K1ABC W9XYZ R FN42",       "K1ABC W9XYZ R -05",
    "K1ABC W9XYZ -50",        "K1ABC W9XYZ +49",          "CQ DX G4ABC IO91",
    "CQ 145 JA1XYZ",          "CQ POTA K1ABC FN42",       "CQ DX 3D2AG",
    "QRZ W9XYZ",              "DE G4ABC 73",              "3D2AG JA1XYZ PM95",
    "CQ 3D2AG RG48",          "K1ABC G4ABC/P IO91",       "CQ K1ABC/P FN42",
    "K1ABC/R W9XYZ R-12",     "<PJ4/K1ABC> W9XYZ -10",    "W9XYZ <PJ4/K1ABC> -03",
    "<PJ4/K1ABC> W9XYZ",      "CQ PJ4/K1ABC",             "PJ4/K1ABC <W9XYZ> 73",
    "<W9XYZ> PJ4/K1ABC RRR",  "TNX 73 GL",                "HELLO WORLD",
    "73 GL ES 88",            "K1ABC RR73; W9XYZ <KH1/KH7Z> -08",
    "G4ABC RR73; JA1XYZ <3D2AG> +05",
};

// The channel symbols printed by the reference encoder: the line of digits
// after the "Channel symbols" heading and its column titles.
Bytes reference_symbols(const std::filesystem::path& tool, const std::string& text) {
    auto run = proc::run({tool.string(), text});
    EXPECT_TRUE(run.has_value()) << text;
    if (!run) return {};
    const std::string& out = run->out;
    const auto at = out.find("Channel symbols");
    EXPECT_NE(at, std::string::npos) << out;
    if (at == std::string::npos) return {};
    std::size_t line = out.find('\n', at);
    line = out.find('\n', line + 1);
    const std::size_t end = out.find('\n', line + 1);
    return digits(out.substr(line + 1, end - line - 1));
}

TEST(Coding, AgreesWithFt8code) {
    KOV_REQUIRE_PEER(tool, "ft8code");
    for (const char* text : kReferenceMessages) {
        const Bytes ours = tones_ok(text, false);
        ASSERT_EQ(ours.size(), 79u) << text;
        EXPECT_EQ(ours, reference_symbols(tool, text)) << text;
    }
}

TEST(Coding, AgreesWithFt4code) {
    KOV_REQUIRE_PEER(tool, "ft4code");
    for (const char* text : kReferenceMessages) {
        const Bytes ours = tones_ok(text, true);
        ASSERT_EQ(ours.size(), 103u) << text;
        Bytes ref = reference_symbols(tool, text);
        // The reference prints a ramp symbol before and after the 103 tones.
        ASSERT_EQ(ref.size(), 105u) << text;
        EXPECT_EQ(ours, Bytes(ref.begin() + 1, ref.end() - 1)) << text;
    }
}

// The reference encoders send "RR73" at the end of a standard message as the
// locator square RR73 (32373); this encoder uses the field's own RR73 code
// (32403), which every receiver shows as "RR73" too. The rest agrees bit for
// bit.
TEST(Coding, Rr73DiffersFromFt8codeOnlyInItsCode) {
    KOV_REQUIRE_PEER(tool, "ft8code");
    for (const char* text : {"K1ABC W9XYZ RR73", "W9XYZ <PJ4/K1ABC> RR73", "K1ABC W9XYZ R RR73"}) {
        auto run = proc::run({tool.string(), text});
        ASSERT_TRUE(run.has_value());
        const auto at = run->out.find("77 bits:");
        ASSERT_NE(at, std::string::npos) << run->out;
        const Bytes ref = digits(run->out.substr(at + 8, run->out.find('\n', at + 10) - at - 8));
        ASSERT_EQ(ref.size(), 77u) << text;
        Bytes ours = encode::pack77(text).value();
        auto g15 = [](const Bytes& b) {
            unsigned v = 0;
            for (int i = 59; i < 74; ++i) v = (v << 1) | b[static_cast<std::size_t>(i)];
            return v;
        };
        EXPECT_EQ(g15(ref), 32373u) << text;
        EXPECT_EQ(g15(ours), 32403u) << text;
        std::copy(ref.begin() + 59, ref.begin() + 74, ours.begin() + 59);
        EXPECT_EQ(ours, ref) << text;
    }
}

TEST(Coding, SyncAndRangeForAnyText) {
    const Bytes costas = {3, 1, 4, 0, 6, 5, 2};
    const Bytes sync4[] = {{0, 1, 3, 2}, {1, 0, 2, 3}, {2, 3, 1, 0}, {3, 2, 0, 1}};
    for (const char* text : {"CQ Q1AAA FN42", "A", "Q1AAA RR73; Q2BBB <Q3/Q4DD> -08", "CQ Q3/Q1AAA",
                             "?????????????"}) {
        const Bytes t8 = tones_ok(text, false);
        ASSERT_EQ(t8.size(), 79u);
        for (std::size_t at : {0u, 36u, 72u})
            EXPECT_EQ(Bytes(t8.begin() + at, t8.begin() + at + 7), costas) << text << " @" << at;
        EXPECT_TRUE(std::all_of(t8.begin(), t8.end(), [](auto v) { return v <= 7; })) << text;

        const Bytes t4 = tones_ok(text, true);
        ASSERT_EQ(t4.size(), 103u);
        for (std::size_t g = 0; g < 4; ++g)
            EXPECT_EQ(Bytes(t4.begin() + 33 * g, t4.begin() + 33 * g + 4), sync4[g]) << text;
        EXPECT_TRUE(std::all_of(t4.begin(), t4.end(), [](auto v) { return v <= 3; })) << text;
    }
}

}  // namespace
