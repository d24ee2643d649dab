// Message grammar and station arithmetic: message forms, locators, distance
// and bearing, the country table and report texts.
#include "engine/util.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using OptStr = std::optional<std::string>;
using OptCq = std::optional<util::CqCall>;
using OptStep = std::optional<util::Step>;
const auto none = std::nullopt;

TEST(UtilWords, SplitsAtRunsOfUnicodeWhiteSpace) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(text::words(""), V{});
    EXPECT_EQ(text::words(" \t\r\n "), V{});
    EXPECT_EQ(text::words("  Q2BBB\t\tQ1AAA \n RR73  "), (V{"Q2BBB", "Q1AAA", "RR73"}));
    // U+00A0, U+3000, U+2009, U+0085 separate words like blanks do.
    EXPECT_EQ(text::words("A\u00a0B\u3000C\u2009D\u0085E"), (V{"A", "B", "C", "D", "E"}));
    // Invalid or non-space UTF-8 bytes belong to the word: a lone C2 is not
    // the start of a no-break space, U+00E9 is a letter.
    EXPECT_EQ(text::words("Q1\xc2Q2 \xc3\xa9\xff"), (V{"Q1\xc2Q2", "\xc3\xa9\xff"}));
    // A truncated three-byte space at the very end stays a word byte.
    EXPECT_EQ(text::words("Q1 \xe3\x80"), (V{"Q1", "\xe3\x80"}));
}

TEST(UtilCleanCall, StripsAngleBracketsFromBothEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<<Q3/Q1AAA>>", "Q3/Q1AAA"}, {"<Q1AAA", "Q1AAA"}, {"Q1AAA>", "Q1AAA"},
        {"<>Q1<A>A><", "Q1<A>A"},     {"<><>", ""},        {"Q1AAA", "Q1AAA"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(util::clean_call(in), want) << in;
}

struct MessageCase {
    std::string text;
    OptStr to;       // addressee
    OptStr from;     // sender
    OptCq cq;        // cq_caller
    OptStep step;    // message_step
};

TEST(UtilMessage, AddresseeSenderCqAndStep) {
    using util::CqCall;
    const std::vector<MessageCase> cases = {
        // CQ forms: two, three (locator or modifier), four, five words.
        {"CQ Q1AAA FN42", none, "Q1AAA", CqCall{"Q1AAA", "FN42"}, 0},
        {"CQ Q1AAA", none, "Q1AAA", CqCall{"Q1AAA", ""}, 0},
        {"CQ DX Q1AAA", none, "Q1AAA", CqCall{"Q1AAA", ""}, 0},
        {"CQ POTA Q1AAA FN42", none, "Q1AAA", CqCall{"Q1AAA", "FN42"}, 0},
        {"CQ DX Q1AAA XYZ", none, "Q1AAA", CqCall{"Q1AAA", "XYZ"}, 0},
        {"CQ Q1AAA Q2BBB Q3CC Q4DD", none, "Q1AAA", none, 0},
        {"CQ", none, none, none, 0},
        {"CQ <Q3/Q1AAA>", none, "Q3/Q1AAA", CqCall{"Q3/Q1AAA", ""}, 0},
        // A bracketed "CQ" still reads as a CQ for the caller, not for the step.
        {"<CQ> Q1AAA", "CQ", "Q1AAA", CqCall{"Q1AAA", ""}, 1},
        // Standard QSO forms.
        {"Q2BBB Q1AAA FN42", "Q2BBB", "Q1AAA", none, 1},
        {"Q2BBB Q1AAA", "Q2BBB", "Q1AAA", none, 1},
        {"Q2BBB Q1AAA -07", "Q2BBB", "Q1AAA", none, 2},
        {"Q2BBB Q1AAA +12", "Q2BBB", "Q1AAA", none, 2},
        {"Q2BBB Q1AAA R-07", "Q2BBB", "Q1AAA", none, 3},
        {"Q2BBB Q1AAA R+05", "Q2BBB", "Q1AAA", none, 3},
        {"Q2BBB Q1AAA RRR", "Q2BBB", "Q1AAA", none, 4},
        {"Q2BBB Q1AAA RR73", "Q2BBB", "Q1AAA", none, 4},
        {"Q2BBB Q1AAA 73", "Q2BBB", "Q1AAA", none, 5},
        // Near misses: one digit, a bare R, letters past R, three digits.
        {"Q2BBB Q1AAA -7", "Q2BBB", "Q1AAA", none, none},
        {"Q2BBB Q1AAA R FN42", "Q2BBB", "Q1AAA", none, none},
        {"Q2BBB Q1AAA SS42", "Q2BBB", "Q1AAA", none, none},
        {"Q2BBB Q1AAA R-123", "Q2BBB", "Q1AAA", none, none},
        {"Q2BBB Q1AAA RR-7", "Q2BBB", "Q1AAA", none, none},
        {"Q2BBB Q1AAA 74", "Q2BBB", "Q1AAA", none, none},
        // Only the third word counts, not the last.
        {"Q2BBB Q1AAA FN42 XX", "Q2BBB", "Q1AAA", none, 1},
        {"Q2BBB Q1AAA 73 GL", "Q2BBB", "Q1AAA", none, 5},
        // Hashed calls.
        {"<Q3/Q4DD> Q1AAA -08", "Q3/Q4DD", "Q1AAA", none, 2},
        {"Q2BBB <Q3/Q4DD> R-08", "Q2BBB", "Q3/Q4DD", none, 3},
        // DXpedition: the Fox sends, the third word is a call, so no step.
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD> -08", "Q1AAA", "Q3/Q4DD", none, none},
        // Free text and a single word.
        {"TNX FOR QSO", "TNX", "FOR", none, none},
        {"Q1AAA", "Q1AAA", none, none, none},
        // Empty text and white space only.
        {"", none, none, none, none},
        {" \t\n", none, none, none, none},
        // Extra and Unicode white space.
        {"  Q2BBB\t\tQ1AAA   RR73  \n", "Q2BBB", "Q1AAA", none, 4},
        {"Q2BBB\u00a0Q1AAA\u3000-07", "Q2BBB", "Q1AAA", none, 2},
        {" CQ  Q1AAA\tFN42 ", none, "Q1AAA", CqCall{"Q1AAA", "FN42"}, 0},
        // Lower case is not upper-cased: "cq" is no CQ, "fn42" no locator.
        {"cq q1aaa fn42", "cq", "q1aaa", none, none},
        {"q2bbb q1aaa rr73", "q2bbb", "q1aaa", none, none},
        // Non-ASCII and invalid bytes are carried through untouched.
        {"Q2BBB Q1\xff\xfe" "AAA \xc3\xa9\xc3\xa9", "Q2BBB", "Q1\xff\xfe" "AAA", none, none},
        {"Q2BBB\xc2Q1AAA", "Q2BBB\xc2Q1AAA", none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(util::addressee(c.text), c.to);
        EXPECT_EQ(util::sender(c.text), c.from);
        EXPECT_EQ(util::cq_caller(c.text), c.cq);
        EXPECT_EQ(util::message_step(c.text), c.step);
        // Read once, the message gives the same answers.
        const util::Message m = util::parse_message(c.text);
        EXPECT_EQ(m.addressee, c.to);
        EXPECT_EQ(m.sender, c.from);
        EXPECT_EQ(m.cq, c.cq);
        EXPECT_EQ(m.step, c.step);
        EXPECT_EQ(m.dxped, util::parse_dxped(c.text));
        EXPECT_EQ(m.words, text::words(c.text).size());
    }
}

TEST(UtilMessage, ThirdWordLocatorAndReport) {
    struct Row {
        const char* text;
        const char* grid;
        const char* report;
    };
    const Row rows[] = {
        {"Q2BBB Q1AAA FN42", "FN42", ""},
        {"CQ Q1AAA FN42", "FN42", ""},
        {"CQ DX Q1AAA JN45", "", ""},         // the fourth word of a CQ is its locator, not the third
        {"CQ Q1AAA <FN42>", "", ""},          // uncleaned: a bracketed word is no locator
        {"Q2BBB Q1AAA RR73", "", ""},
        {"Q2BBB Q1AAA FN42 XX", "FN42", ""},
        {"Q2BBB Q1AAA -07", "", "-07"},
        {"Q2BBB Q1AAA R+05", "", "+05"},
        {"Q2BBB Q1AAA R-123", "", ""},        // no step, no report
        {"Q1AAA RR73; Q2BBB <Q3> -08", "", ""},
        {"Q2BBB Q1AAA", "", ""},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        const util::Message m = util::parse_message(r.text);
        EXPECT_EQ(m.grid, r.grid) << r.text;
        EXPECT_EQ(m.report, r.report) << r.text;
    }
}

TEST(UtilDxped, FiveWordFoxForm) {
    using util::Dxped;
    const std::vector<std::pair<std::string, std::optional<Dxped>>> cases = {
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD> -08", Dxped{"Q1AAA", "Q2BBB", "Q3/Q4DD", -8}},
        {"<Q1AAA> RR73; <Q2BBB> <...> +12", Dxped{"Q1AAA", "Q2BBB", "...", 12}},
        {"  Q1AAA  RR73;\tQ2BBB <Q3> 08 ", Dxped{"Q1AAA", "Q2BBB", "Q3", 8}},
        // Only the start of the Fox word is tested.
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD -08", Dxped{"Q1AAA", "Q2BBB", "Q3/Q4DD", -8}},
        {"Q1AAA RR73; Q2BBB <Q3> -0", Dxped{"Q1AAA", "Q2BBB", "Q3", 0}},
        {"Q1AAA RR73; Q2BBB <Q3> -2147483648",
         Dxped{"Q1AAA", "Q2BBB", "Q3", std::numeric_limits<std::int32_t>::min()}},
        {"Q1AAA RR73; Q2BBB <Q3> +2147483647",
         Dxped{"Q1AAA", "Q2BBB", "Q3", std::numeric_limits<std::int32_t>::max()}},
        // Refused: wrong separator, Fox without "<", word count, bad numbers.
        {"Q1AAA RR73 Q2BBB <Q3> -08", none},
        {"Q1AAA rr73; Q2BBB <Q3> -08", none},
        {"Q1AAA RR73; Q2BBB Q3/Q4DD -08", none},
        {"Q1AAA RR73; Q2BBB <Q3> -08 X", none},
        {"RR73; Q2BBB <Q3> -08", none},
        {"Q1AAA RR73; Q2BBB <Q3> +-8", none},
        {"Q1AAA RR73; Q2BBB <Q3> 8-", none},
        {"Q1AAA RR73; Q2BBB <Q3> -", none},
        {"Q1AAA RR73; Q2BBB <Q3> 2147483648", none},
        {"Q1AAA RR73; Q2BBB <Q3> -2147483649", none},
        {"Q1AAA RR73; Q2BBB <Q3> 99999999999999999999", none},
        {"Q1AAA RR73; Q2BBB <Q3> 0x1F", none},
        {"", none},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(util::parse_dxped(text), want) << text;
        EXPECT_EQ(util::parse_message(text).dxped, want) << text;
    }
}

TEST(UtilIsFor, AddresseeOrFoxReportReceiver) {
    struct Case {
        std::string text, call;
        bool want;
    };
    const std::vector<Case> cases = {
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD> -08", "Q1AAA", true},
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD> -08", "Q2BBB", true},
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD> -08", "Q3/Q4DD", false},
        {"Q1AAA RR73; Q2BBB <Q3/Q4DD> -08", "q2bbb", false},
        {"<Q1AAA> Q2BBB -05", "Q1AAA", true},
        {"Q1AAA/P Q2BBB -05", "Q1AAA", false},
        {"CQ Q1AAA FN42", "Q1AAA", false},
        {"CQ Q1AAA FN42", "CQ", false},
        {"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(util::is_for(c.text, c.call), c.want) << c.text << " / " << c.call;
}

TEST(UtilGrid, FourCharacterLocatorWords) {
    for (const char* good : {"FN42", "AA00", "RR99", "JN35", "RR72"}) EXPECT_TRUE(util::is_grid(good)) << good;
    for (const char* bad : {"RR73", "fn42", "SN42", "FS42", "FN4", "FN42A", "F N4", "FNA2", "", " FN42",
                            "\xef\xbc\xa6N42"})
        EXPECT_FALSE(util::is_grid(bad)) << bad;
}

TEST(UtilGrid, LatLonOfSquareAndSubsquareCentres) {
    struct Case {
        std::string grid;
        double lat, lon;
    };
    const std::vector<Case> good = {
        {"JN35", 45.5, 7.0},
        {"jn35", 45.5, 7.0},
        {" \tJN35\n", 45.5, 7.0},
        {"\u00a0JN35\u3000", 45.5, 7.0},
        {"JN35XA", 45.0 + 1.0 / 48, 6.0 + 23.0 / 12 + 1.0 / 24},
        {"jn35xa", 45.0 + 1.0 / 48, 6.0 + 23.0 / 12 + 1.0 / 24},
        {"JN35XAZZ", 45.0 + 1.0 / 48, 6.0 + 23.0 / 12 + 1.0 / 24},
        // A fifth or sixth character outside A..X, or only five: the square.
        {"JN35ZZ", 45.5, 7.0},
        {"JN35X", 45.5, 7.0},
        {"JN35X1", 45.5, 7.0},
        {"AA00", -89.5, -179.0},
        {"RR99", 89.5, 179.0},
        {"RR99XX", 89.0 + 23.0 / 24 + 1.0 / 48, 178.0 + 23.0 / 12 + 1.0 / 24},
        // The RR73 exclusion belongs to the locator word test only.
        {"RR73", 83.5, 175.0},
    };
    for (const auto& c : good) {
        const auto p = util::grid_to_latlon(c.grid);
        ASSERT_TRUE(p) << c.grid;
        EXPECT_NEAR(p->lat_deg, c.lat, 1e-12) << c.grid;
        EXPECT_NEAR(p->lon_deg, c.lon, 1e-12) << c.grid;
    }
    for (const char* bad : {"JN3", "", "   ", "SN35", "JS35", "J N35", "JNA5", "JN3A", "\xef\xbc\xaaN35"})
        EXPECT_FALSE(util::grid_to_latlon(bad)) << bad;
}

// Distance by the spherical law of cosines and bearing from the east and north
// components of the target's unit vector: a second route to the same figures.
util::DistBearing reference(double lat1, double lon1, double lat2, double lon2) {
    const double k = std::numbers::pi / 180;
    const double p1 = lat1 * k, p2 = lat2 * k, dl = (lon2 - lon1) * k;
    const double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
    const double east = std::cos(p2) * std::sin(dl);
    const double north = std::sin(p2) * std::cos(p1) - std::cos(p2) * std::sin(p1) * std::cos(dl);
    double b = std::atan2(east, north) / k;
    if (b < 0) b += 360;
    return {6371.0 * std::acos(std::clamp(c, -1.0, 1.0)), b};
}

TEST(UtilDistance, KnownPairs) {
    struct Case {
        std::string a, b;
        double km, deg;
    };
    const std::vector<Case> cases = {
        {"JN35", "JN35", 0, 0},
        {"JN35", "JN45", 155.87, 89.29},
        {"JN45", "JN35", 155.87, 270.71},
        {"JN35", "JO35", 1111.95, 0},
        {"JO35", "JN35", 1111.95, 180},
        {"jn35xa", " JN35XA ", 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = util::distance_bearing(c.a, c.b);
        ASSERT_TRUE(r) << c.a << " " << c.b;
        EXPECT_NEAR(r->km, c.km, 0.005) << c.a << " " << c.b;
        EXPECT_NEAR(r->bearing_deg, c.deg, 0.005) << c.a << " " << c.b;
        EXPECT_LT(r->bearing_deg, 360.0);
    }
}

TEST(UtilDistance, AgreesWithLawOfCosines) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"FN42", "JN45"}, {"JN45", "FN42"}, {"PM95", "JN35"}, {"QF56", "IO91"},
        {"AA00", "RR99"}, {"GG66xx", "KF15ab"}, {"BL11", "QH26"}, {"JN35", "JN36"},
    };
    for (const auto& [a, b] : pairs) {
        const auto pa = util::grid_to_latlon(a);
        const auto pb = util::grid_to_latlon(b);
        const auto r = util::distance_bearing(a, b);
        ASSERT_TRUE(pa && pb && r) << a << " " << b;
        const auto want = reference(pa->lat_deg, pa->lon_deg, pb->lat_deg, pb->lon_deg);
        EXPECT_NEAR(r->km, want.km, 1e-3) << a << " " << b;
        EXPECT_NEAR(r->bearing_deg, want.bearing_deg, 1e-6) << a << " " << b;
    }
}

TEST(UtilDistance, AntipodesAndInvalidLocators) {
    // Exact antipodes: the distance is half the circumference. For AA00AL
    // and JR09AM the haversine term rounds to just above 1, where a plain
    // sqrt(1 - h) gives NaN.
    for (const auto& [a, b] : {std::pair{"AA00", "JR09"}, std::pair{"JR09", "AA00"},
                               std::pair{"AA00AL", "JR09AM"}, std::pair{"JR09AM", "AA00AL"}}) {
        const auto r = util::distance_bearing(a, b);
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->km, 12742.0 * std::numbers::pi / 2, 1e-6) << a;
        EXPECT_TRUE(std::isfinite(r->bearing_deg));
        EXPECT_GE(r->bearing_deg, 0.0);
        EXPECT_LT(r->bearing_deg, 360.0);
    }
    EXPECT_FALSE(util::distance_bearing("JN35", "JN3"));
    EXPECT_FALSE(util::distance_bearing("", "JN35"));
    EXPECT_FALSE(util::distance_bearing("SN35", "JN35"));
}

TEST(UtilCountry, EveryPrefixOfTheTable) {
    // The table as operators read it, country by country.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Sardegna", "IS0"}, {"Sicilia", "IT9"}, {"Pelagie", "IG9"}, {"Italia", "I"},
        {"Liechtenstein", "HB0"}, {"Svizzera", "HB"}, {"Croazia", "9A"}, {"Slovenia", "S5"},
        {"Austria", "OE"}, {"Germania", "DL DK DJ DO DM"}, {"Francia", "F"}, {"Canarie", "EA8"},
        {"Spagna", "EA EC"}, {"Portogallo", "CT"}, {"Inghilterra", "G M 2E"}, {"Scozia", "GM"},
        {"Irlanda del Nord", "GI"}, {"Irlanda", "EI"}, {"Belgio", "ON"}, {"Olanda", "PA PD"},
        {"Danimarca", "OZ"}, {"Norvegia", "LA"}, {"Svezia", "SM"}, {"Finlandia", "OH"},
        {"Estonia", "ES"}, {"Lettonia", "YL"}, {"Lituania", "LY"}, {"Polonia", "SP"},
        {"Rep. Ceca", "OK"}, {"Slovacchia", "OM"}, {"Ungheria", "HA"}, {"Romania", "YO"},
        {"Bulgaria", "LZ"}, {"Grecia", "SV"}, {"Turchia", "TA"}, {"Ucraina", "UR UT"},
        {"Israele", "4X"}, {"Emirati Arabi", "A6"}, {"India", "VU"}, {"Giappone", "JA JH JR"},
        {"Corea del Sud", "HL"}, {"Taiwan", "BV"}, {"Australia", "VK"}, {"Nuova Zelanda", "ZL"},
        {"Sudafrica", "ZS"}, {"Marocco", "CN"}, {"Ceuta e Melilla", "EA9"}, {"Brasile", "PY"},
        {"Argentina", "LU"}, {"Cile", "CE"}, {"Uruguay", "CX"}, {"Colombia", "HK"},
        {"Messico", "XE"}, {"Canada", "VE VA"}, {"Porto Rico", "KP4"}, {"Hawaii", "KH6"},
        {"Alaska", "KL7"}, {"Stati Uniti", "K W N AA AB AC AD AE AF AG AI AJ AK"},
    };
    int rows = 0;
    for (const auto& [country, prefixes] : table) {
        std::istringstream in(prefixes);
        for (std::string p; in >> p; ++rows) EXPECT_EQ(util::country_of(p + "1ZZ"), country) << p;
    }
    EXPECT_EQ(rows, 82);
}

TEST(UtilCountry, LongestPrefixCaseAndMisses) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"IT9ABC", "Sicilia"}, {"IK2XYZ", "Italia"}, {"IS1ABC", "Italia"}, {"IG8X", "Italia"},
        {"KP4AA", "Porto Rico"}, {"KP2AA", "Stati Uniti"}, {"K1ABC", "Stati Uniti"}, {"W9XYZ", "Stati Uniti"},
        {"it9abc", "Sicilia"}, {"kp4aa", "Porto Rico"}, {"g4abc", "Inghilterra"}, {"gm4abc", "Scozia"},
        {"HB9ABC", "Svizzera"}, {"EA8AA", "Canarie"}, {"EA9AA", "Ceuta e Melilla"}, {"EA1AA", "Spagna"},
        {"EA8/DL1ABC", "Canarie"}, {"JA1XYZ", "Giappone"},
        {"Q1AAA", "?"}, {"3D2AG", "?"}, {"AL7X", "?"}, {"", "?"},
        // Nothing is trimmed or cleaned before matching.
        {" IT9ABC", "?"}, {"<IT9ABC>", "?"}, {"\xc3\xa9IT9", "?"},
    };
    for (const auto& [call, want] : cases) EXPECT_EQ(util::country_of(call), want) << call;
}

TEST(UtilReport, ClampedSignedTwoDigits) {
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {-45, "-30"}, {45, "+30"}, {0, "+00"}, {-3, "-03"}, {-7, "-07"}, {12, "+12"},
        {-35, "-30"}, {31, "+30"}, {5, "+05"},
        {-30, "-30"}, {30, "+30"}, {-1, "-01"}, {9, "+09"},
        {std::numeric_limits<std::int32_t>::min(), "-30"}, {std::numeric_limits<std::int32_t>::max(), "+30"},
    };
    for (const auto& [db, want] : cases) EXPECT_EQ(util::fmt_report(db), want) << db;
}

}  // namespace
