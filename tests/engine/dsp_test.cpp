/*
 * Feeds synthetic audio to the waterfall and checks the rows it leaves, then checks the palettes'
 * colour tables. Blocks of sine, noise or constant samples go through push() with the time of
 * their first sample, and the tests read the public rows, avg, floor, level_db and dirty. The
 * sample counter, floor and level carry over from one push to the next, so the order of calls
 * within a test matters. The expected numbers rest on 12000 samples per second and 1200 samples
 * per row.
 */
#include "engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dsp::Palette;
using dsp::Waterfall;

// Near 1.7e9 a double still resolves about 2.4e-7 s, far finer than the 83 microseconds between
// samples; a float would step by 128 s.
constexpr double T0 = 1'700'000'000.0;

std::vector<float> sine(std::size_t n, double hz, float amp = 0.5f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 12000.0));
    return v;
}

std::vector<float> noise(std::size_t n, float amp, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> d(0.0f, amp);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen);
    return v;
}

// Works on a copy because nth_element reorders its input. The row must hold more than 256 values
// and no NaN, which would break the ordering nth_element relies on, so gap rows don't belong here.
float median_of(const dsp::Row& r) {
    std::vector<float> v(r.db.begin(), r.db.end());
    std::nth_element(v.begin(), v.begin() + 256, v.end());
    return v[256];
}

bool is_gap(const dsp::Row& r) {
    return std::all_of(r.db.begin(), r.db.end(), [](float x) { return std::isnan(x); });
}

TEST(Waterfall, SineAt1500HzPeaksInBin256) {
    Waterfall wf;
    wf.push(sine(4800, 1500.0), T0);
    ASSERT_EQ(wf.rows.size(), 4u);
    const auto& db = wf.rows.front().db;
    EXPECT_EQ(std::max_element(db.begin(), db.end()) - db.begin(), 256);
    EXPECT_GT(db[256], 60.0f);  // far above the median floor of an otherwise empty spectrum
    EXPECT_TRUE(std::isfinite(wf.floor));
}

TEST(Waterfall, RowsComeEveryHopSamplesWithTheTimeOfTheirNewestSample) {
    Waterfall wf;
    EXPECT_TRUE(wf.dirty);
    // One sample short of a row. The 1199 samples stay counted, so the next single sample
    // completes it; that sample is the first of its own block, hence the time T0 + 5.0.
    wf.push(noise(1199, 0.1f, 1), T0);
    EXPECT_TRUE(wf.rows.empty());
    wf.push(noise(1, 0.1f, 2), T0 + 5.0);
    ASSERT_EQ(wf.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(wf.rows[0].time, T0 + 5.0);

    Waterfall two;
    two.push(noise(2400, 0.1f, 3), T0);
    ASSERT_EQ(two.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(two.rows[0].time, T0 + 2399.0 / 12000.0);
    EXPECT_DOUBLE_EQ(two.rows[1].time, T0 + 1199.0 / 12000.0);

    // Ten rows per second whatever the block size.
    Waterfall blocks;
    const auto second = noise(12000, 0.1f, 4);
    for (std::size_t at = 0; at < second.size(); at += 700) {
        const std::size_t n = std::min<std::size_t>(700, second.size() - at);
        blocks.push(std::span(second).subspan(at, n), T0 + static_cast<double>(at) / 12000.0);
    }
    EXPECT_EQ(blocks.rows.size(), 10u);
}

TEST(Waterfall, FloorStartsAtTheFirstMedianThenMovesByEightPercent) {
    Waterfall wf;
    wf.push(noise(1200, 0.01f, 5), T0);
    ASSERT_EQ(wf.rows.size(), 1u);
    EXPECT_FLOAT_EQ(median_of(wf.rows[0]), 0.0f);  // normalised by its own median
    for (std::size_t k = 0; k < Waterfall::BINS; ++k)
        EXPECT_FLOAT_EQ(wf.avg[k], 0.2f * wf.rows[0].db[k]);

    const float floor1 = wf.floor;
    wf.push(noise(1200, 1.0f, 6), T0 + 0.1);  // 40 dB louder
    const float floor2 = wf.floor;
    // A row is stored relative to the floor it has just updated, so adding floor2 back gives the
    // raw median. The floor closes 8 percent of the distance: a full 40 dB jump would move it by
    // 3.2 dB, which leaves room above the 1.0 below.
    const float raw_median2 = median_of(wf.rows[0]) + floor2;
    EXPECT_NEAR(floor2 - floor1, 0.08f * (raw_median2 - floor1), 1e-3f);
    EXPECT_GT(floor2 - floor1, 1.0f);
}

TEST(Waterfall, KeepsAtMost480Rows) {
    Waterfall wf;
    // Makes 500 rows, so the 20 oldest are dropped. The two gap rows of the pause must also
    // displace old rows.
    wf.push(noise(1200 * 500, 0.1f, 7), T0);
    ASSERT_EQ(wf.rows.size(), Waterfall::MAX_ROWS);
    EXPECT_DOUBLE_EQ(wf.rows.front().time, T0 + (1200.0 * 500 - 1) / 12000.0);
    wf.set_paused(true, T0 + 100);
    EXPECT_EQ(wf.rows.size(), Waterfall::MAX_ROWS);
}

TEST(Waterfall, PauseLeavesOneTwoRowGapAndStopsRows) {
    Waterfall wf;
    wf.push(noise(1200, 0.1f, 8), T0);
    wf.dirty = false;
    wf.set_paused(true, T0 + 1);
    wf.set_paused(true, T0 + 2);
    ASSERT_EQ(wf.rows.size(), 3u);
    EXPECT_TRUE(wf.dirty);
    EXPECT_TRUE(is_gap(wf.rows[0]) && is_gap(wf.rows[1]));
    EXPECT_DOUBLE_EQ(wf.rows[0].time, T0 + 1);

    // While paused: the level still follows, the counter still wraps, no rows.
    const float level = wf.level_db;
    // 1800 = 1200 + 600: one row's worth passes without a row and 600 samples remain counted.
    wf.push(std::vector<float>(1800, 0.0f), T0 + 3);
    EXPECT_EQ(wf.rows.size(), 3u);
    EXPECT_LT(wf.level_db, level);

    // Resuming adds nothing; the counter kept running, so 600 samples make a row.
    wf.set_paused(false, T0 + 4);
    EXPECT_EQ(wf.rows.size(), 3u);
    wf.push(noise(600, 0.1f, 9), T0 + 5);
    ASSERT_EQ(wf.rows.size(), 4u);
    EXPECT_FALSE(is_gap(wf.rows[0]));

    wf.set_paused(true, T0 + 6);
    EXPECT_EQ(wf.rows.size(), 6u);
}

TEST(Waterfall, LevelFollowsEachBlockBy30Percent) {
    Waterfall wf;
    // The level starts at -90, so this block gives -54 - 63 = -117 and the next 0.7 * -117 =
    // -81.9. An empty block must leave it exactly unchanged.
    wf.push(std::vector<float>(100, 0.0f), T0);  // rms limited to 1e-9: -180 dBFS
    EXPECT_NEAR(wf.level_db, 0.3f * -180.0f + 0.7f * -90.0f, 1e-4f);
    wf.push(std::vector<float>(100, 1.0f), T0);  // full scale: 0 dBFS
    EXPECT_NEAR(wf.level_db, 0.7f * (0.3f * -180.0f + 0.7f * -90.0f), 1e-3f);
    const float before = wf.level_db;
    wf.push({}, T0);
    EXPECT_EQ(wf.level_db, before);
}

TEST(Waterfall, SamplesThatAreNotNumbersNeverReachTheRows) {
    Waterfall wf;
    auto block = noise(2400, 0.1f, 10);
    block[5] = std::numeric_limits<float>::quiet_NaN();
    block[700] = std::numeric_limits<float>::infinity();
    // Finite, but its square, 1e60, overflows a float, so a test for NaN and infinity alone would
    // let it spoil the sums.
    block[1900] = -1e30f;
    wf.push(block, T0);
    // Ordinary noise follows because floor, level and avg are running values: a NaN let into them
    // would persist in later results.
    wf.push(noise(1200, 0.1f, 11), T0 + 0.2);
    ASSERT_EQ(wf.rows.size(), 3u);
    EXPECT_TRUE(std::isfinite(wf.level_db));
    EXPECT_TRUE(std::isfinite(wf.floor));
    for (const auto& r : wf.rows)
        for (float v : r.db) ASSERT_TRUE(std::isfinite(v));
    for (float v : wf.avg) ASSERT_TRUE(std::isfinite(v));
}

TEST(Waterfall, RowOfTime) {
    Waterfall wf;
    EXPECT_FALSE(wf.row_of_time(T0).has_value());
    wf.push(noise(1200 * 6, 0.1f, 12), T0);  // rows at T0 + (1200 k - 1) / 12000, newest first
    const double newest = wf.rows[0].time;
    struct Case {
        double t;
        std::optional<float> want;
    };
    // The result is a fractional row index at 0.1 s per row: it grows towards older rows, is
    // negative after the newest and is empty before the oldest.
    const Case cases[] = {
        {newest, 0.0f},
        {newest + 0.1, -1.0f},
        {newest + 0.05, -0.5f},
        {wf.rows[3].time, 3.0f},
        {(wf.rows[3].time + wf.rows[4].time) / 2, 3.5f},
        {wf.rows[5].time, 5.0f},   // the first i whose next row is at or before t, f = 1
        {wf.rows[5].time - 0.001, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = wf.row_of_time(c.t);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.t - newest;
        if (c.want) {
            EXPECT_NEAR(*got, *c.want, 1e-3f) << c.t - newest;
        }
    }
    // Two rows of the same time (a gap) count as one whole row.
    wf.set_paused(true, newest + 1);
    // Rows 0 and 1 now share newest + 1 and row 2 holds newest. At the shared time the spacing is
    // zero, so the answer must be 0 without dividing by it; half a second earlier lies halfway
    // from row 1 to row 2, hence 1.5.
    EXPECT_NEAR(*wf.row_of_time(newest + 1), 0.0f, 1e-6f);
    EXPECT_NEAR(*wf.row_of_time(newest + 0.5), 1.5f, 1e-3f);
}

TEST(Waterfall, ClearDropsRowsAndSpectrumButKeepsFloorAndLevel) {
    Waterfall wf;
    wf.push(noise(2400, 0.1f, 13), T0);
    const float floor = wf.floor, level = wf.level_db;
    wf.dirty = false;
    wf.clear();
    EXPECT_TRUE(wf.rows.empty());
    EXPECT_TRUE(wf.dirty);
    EXPECT_TRUE(std::all_of(wf.avg.begin(), wf.avg.end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(wf.floor, floor);
    EXPECT_EQ(wf.level_db, level);
    // The counter was not reset: 1200 more samples make exactly one row.
    wf.push(noise(1200, 0.1f, 14), T0 + 1);
    EXPECT_EQ(wf.rows.size(), 1u);
}

TEST(Palettes, TablesFollowTheirStops) {
    struct Case {
        Palette p;
        const char* name;
        dsp::Rgb first, last;
    };
    const Case cases[] = {
        {Palette::Soft, "Soft", {4, 6, 18}, {255, 255, 240}},
        {Palette::Classico, "Classico", {0, 0, 24}, {255, 255, 255}},
        {Palette::Ghiaccio, "Ghiaccio", {2, 6, 12}, {232, 251, 255}},
        {Palette::Grigio, "Grigio", {0, 0, 0}, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        const auto t = dsp::lut(c.p);
        EXPECT_EQ(t[0], c.first) << c.name;
        EXPECT_EQ(t[255], c.last) << c.name;
        EXPECT_EQ(dsp::palette_name(c.p), c.name);
        EXPECT_EQ(dsp::palette_from_name(c.name), c.p);
        // c refers into the array, so the pointer difference is its index; the enumerators must
        // keep the values 0 to 3.
        EXPECT_EQ(static_cast<int>(c.p), &c - cases);
    }
    EXPECT_FALSE(dsp::palette_from_name("soft").has_value());

    const auto grey = dsp::lut(Palette::Grigio);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        ASSERT_EQ(grey[i], (dsp::Rgb{v, v, v})) << i;
    }
    // Inside a segment: Soft 0.22..0.42 at i = 80 (x = 0.3137): f = 0.4686.
    const auto soft = dsp::lut(Palette::Soft);
    // Channels are truncated, not rounded: 16 + 36 * 0.4686 = 32.87 gives 32, and 80 + 70 * 0.4686
    // = 112.8 gives 112.
    EXPECT_EQ(soft[80], (dsp::Rgb{32, 33, 112}));
    // Classico from (0, 40, 160) at 0.35 to (0, 160, 255) at 0.60; i = 128, x = 0.50196.
    EXPECT_EQ(dsp::lut(Palette::Classico)[128], (dsp::Rgb{0, 112, 217}));
}

// Every entry of every table against the palettes' stops, interpolated here
// in double precision (so a channel may differ by one where truncation flips).
TEST(Palettes, EveryEntryLiesBetweenItsStops) {
    struct Stop {
        double pos;
        int r, g, b;
    };
    const std::pair<Palette, std::vector<Stop>> palettes[] = {
        {Palette::Soft,
         {{0.00, 4, 6, 18}, {0.22, 16, 28, 80}, {0.42, 52, 40, 150}, {0.58, 150, 60, 180}, {0.72, 255, 92, 122},
          {0.86, 255, 200, 87}, {1.00, 255, 255, 240}}},
        {Palette::Classico,
         {{0.00, 0, 0, 24}, {0.35, 0, 40, 160}, {0.60, 0, 160, 255}, {0.80, 255, 255, 64}, {1.00, 255, 255, 255}}},
        {Palette::Ghiaccio, {{0.00, 2, 6, 12}, {0.40, 10, 61, 92}, {0.70, 59, 209, 255}, {1.00, 232, 251, 255}}},
        {Palette::Grigio, {{0.00, 0, 0, 0}, {1.00, 255, 255, 255}}},
    };
    for (const auto& [p, stops] : palettes) {
        const auto t = dsp::lut(p);
        for (int i = 0; i < 256; ++i) {
            const double x = i / 255.0;
            // k is the upper stop of the segment. An x equal to a stop stays in the segment ending
            // there, with f = 1, and the loop's bound keeps k within the list.
            std::size_t k = 1;
            while (k + 1 < stops.size() && x > stops[k].pos) ++k;
            const Stop& lo = stops[k - 1];
            const Stop& hi = stops[k];
            const double f = (x - lo.pos) / (hi.pos - lo.pos);
            const double want[3] = {lo.r + (hi.r - lo.r) * f, lo.g + (hi.g - lo.g) * f, lo.b + (hi.b - lo.b) * f};
            for (int ch = 0; ch < 3; ++ch) {
                // The 1e-9 keeps a value that should be whole but came out slightly low from being
                // floored to the number below.
                ASSERT_NEAR(t[i][ch], std::floor(want[ch] + 1e-9), 1.0)
                    << dsp::palette_name(p) << " entry " << i << " channel " << ch;
            }
        }
    }
}

}  // namespace
