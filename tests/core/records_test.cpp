// The station's small records, formatting helpers and standard messages.
#include <gtest/gtest.h>

#include <cmath>

#include "core/format.h"
#include "core/messages.h"
#include "core/records.h"
#include "engine/encode.h"

namespace {

// The row index picks the band and the flag picks FT4. An index past the table gives the last
// row's frequency, so 99 reads like 11.
TEST(Bands, RowsThatDifferBetweenModes) {
    // Asserted, not just expected, because the next lines index into the table.
    ASSERT_EQ(BANDS.size(), 12u);
    EXPECT_EQ(BANDS[5].label, "20");
    EXPECT_DOUBLE_EQ(band_mhz(5, false), 14.074);
    EXPECT_DOUBLE_EQ(band_mhz(5, true), 14.080);
    EXPECT_DOUBLE_EQ(band_mhz(0, false), band_mhz(0, true));
    EXPECT_DOUBLE_EQ(band_mhz(3, true), 7.0475);
    EXPECT_LT(band_mhz(11, true), band_mhz(11, false));  // 2 m: FT4 below FT8
    EXPECT_DOUBLE_EQ(band_mhz(99, false), band_mhz(11, false));
}

// A number without a Hound state, such as 4, gives an empty label. NoInput and Sim share the value
// "sim", so that text alone cannot tell them apart.
TEST(Records, HoundStartsWaitingAndSourcesWriteSim) {
    Hound h;
    EXPECT_EQ(h.state, Waiting);
    EXPECT_EQ(h.tries, 0);
    EXPECT_EQ(hound_state_label(Waiting), "in attesa");
    EXPECT_EQ(hound_state_label(Done), "fatto");
    EXPECT_EQ(hound_state_label(4), "");
    EXPECT_EQ(fh_mode_label(FhMode::Off), "Normale");
    EXPECT_EQ(fh_mode_label(FhMode::Fox), "Fox (DXpedition)");
    EXPECT_EQ(fh_mode_label(FhMode::Hound), "Hound");
    EXPECT_EQ(rx_source_value(RxSource::NoInput), "sim");
    EXPECT_EQ(rx_source_value(RxSource::Sim), "sim");
    EXPECT_EQ(rx_source_value(RxSource::SoundCard), "soundcard");
}

// All four channels are multiplied, alpha included, then rounded and held within 0 to 255. Green
// 92 times 0.22 is 20.24 and gives 20; blue 122 times 0.22 is 26.84 and gives 27, where cutting
// off would give 26.
TEST(Records, ScaledColourRoundsAndClamps) {
    EXPECT_EQ(scaled(theme::RED, 0.22f), (Rgba{56, 20, 27, 56}));
    EXPECT_EQ(scaled(theme::RED, 2.0f), (Rgba{255, 184, 244, 255}));
    EXPECT_EQ(scaled(theme::RED, -1.0f), (Rgba{0, 0, 0, 0}));
}

// Times round down, not towards zero: -0.5 is the last second of 1969. NaN counts as 0, and a time
// too large for the calendar gives an empty text. Band keys lose inner blanks too, Unicode ones
// included. The length in short_text counts characters, not bytes, and the ellipsis comes on top
// of it.
TEST(Format, TimesDatesFrequenciesKeysAndShortTexts) {
    EXPECT_EQ(app::fmt_time(1700000000.9, "%H:%M:%S"), "22:13:20");
    EXPECT_EQ(app::fmt_time(-0.5, "%Y%m%d%H%M%S"), "19691231235959");
    EXPECT_EQ(app::fmt_time(std::nan(""), "%Y%m%d"), "19700101");
    EXPECT_EQ(app::fmt_time(1e300, "%Y"), "");
    EXPECT_EQ(app::fmt_mhz(14.074), "14.074 000");
    EXPECT_EQ(app::fmt_mhz(144.174), "144.174 000");
    EXPECT_EQ(app::fmt_mhz(7.0475), "7.047 500");
    EXPECT_EQ(app::band_key("20 m"), "20m");
    EXPECT_EQ(app::band_key("1\t6\u00a00 m\u2003"), "160m");
    EXPECT_EQ(app::italian_date(1735689600), "01 gen 2025");
    EXPECT_EQ(app::italian_date(1741132800), "05 mar 2025");
    EXPECT_EQ(app::italian_date(-1e300), "");
    EXPECT_EQ(app::short_text("abcde", 5), "abcde");
    EXPECT_EQ(app::short_text("àbcdef", 5), "àbcde\u2026");
    EXPECT_EQ(app::short_text("", 0), "");
}

// The first four fields are the arguments of messages::standard; want holds Tx1 to Tx6 at indices
// 0 to 5.
struct MsgCase {
    const char *me, *grid, *dx;
    int report;
    std::array<const char*, 6> want;
};

TEST(Messages, EveryFormForStandardAndNonStandardCalls) {
    // Reports are held within -30 to +30, so -31 goes out as -30 and 45 as +30. Without a partner
    // just the CQ is filled.
    const MsgCase cases[] = {
        {"k1abc", "FN42aa", "  w9xyz ", -7,
         {"W9XYZ K1ABC FN42", "W9XYZ K1ABC -07", "W9XYZ K1ABC R-07", "W9XYZ K1ABC RR73", "W9XYZ K1ABC 73",
          "CQ K1ABC FN42"}},
        {"K1ABC", "FN42", "", 0, {"", "", "", "", "", "CQ K1ABC FN42"}},
        {"PJ4/K1ABC", "FK52", "W9XYZ", -31,
         {"W9XYZ <PJ4/K1ABC>", "W9XYZ <PJ4/K1ABC> -30", "W9XYZ <PJ4/K1ABC> R-30", "<W9XYZ> PJ4/K1ABC RR73",
          "<W9XYZ> PJ4/K1ABC 73", "CQ PJ4/K1ABC"}},
        {"K1ABC", "FN42", "PJ4/W9XYZ", 45,
         {"<PJ4/W9XYZ> K1ABC", "<PJ4/W9XYZ> K1ABC +30", "<PJ4/W9XYZ> K1ABC R+30", "<PJ4/W9XYZ> K1ABC RR73",
          "<PJ4/W9XYZ> K1ABC 73", "CQ K1ABC FN42"}},
        {"K1ABC", "", "W9XYZ", 0,
         {"W9XYZ K1ABC ", "W9XYZ K1ABC +00", "W9XYZ K1ABC R+00", "W9XYZ K1ABC RR73", "W9XYZ K1ABC 73",
          "CQ K1ABC "}},
    };
    for (const auto& c : cases) {
        auto got = messages::standard(c.me, c.grid, c.dx, c.report);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(got[i], c.want[i]) << c.me << " / " << c.dx << " Tx" << i + 1;
            // An empty grid leaves a trailing blank, as in "CQ K1ABC ", so that row is compared as
            // text but not encoded.
            if (!got[i].empty() && std::string_view(c.grid).size() >= 4) {
                for (bool ft4 : {false, true})
                    EXPECT_TRUE(encode::tones(got[i], ft4).has_value()) << got[i];
            }
        }
    }
}

}  // namespace
