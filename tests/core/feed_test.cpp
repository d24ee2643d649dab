// The receive feed's rules as tables: RX gain, the 40 s ring, the simulated
// audio of one frame, the waterfall image and the call labels' expiry; then
// the feed step of a station on a scripted clock.
#include "core/feed.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/station.h"
#include "fakes/support.h"

namespace {

constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();

TEST(FeedRules, GainScalesInPlace) {
    struct Case {
        float db, factor;
    };
    for (const auto& c : {Case{0, 1}, Case{-6, 0.501187f}, Case{20, 10}, Case{-30, 0.0316228f}}) {
        std::vector<float> s{0.5f, -0.25f, 0.0f};
        feed::apply_gain(s, c.db);
        EXPECT_NEAR(s[0], 0.5f * c.factor, 1e-5f) << c.db;
        EXPECT_NEAR(s[1], -0.25f * c.factor, 1e-5f) << c.db;
        EXPECT_EQ(s[2], 0.0f);
    }
    std::vector<float> same{0.123f, -0.987f};
    feed::apply_gain(same, 0);
    EXPECT_EQ(same, (std::vector<float>{0.123f, -0.987f}));  // exactly unchanged at 0 dB
}

TEST(FeedRules, RingKeepsTheNewest40Seconds) {
    std::deque<float> ring;
    std::vector<float> chunk(feed::kRingMax);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(i);
    feed::append_ring(ring, chunk);
    ASSERT_EQ(ring.size(), 480000u);
    std::vector<float> more(1200, -1.0f);
    feed::append_ring(ring, more);
    EXPECT_EQ(ring.size(), 480000u);
    EXPECT_EQ(ring.front(), 1200.0f);  // the 1200 oldest went
    EXPECT_EQ(ring[480000 - 1201], 479999.0f);
    EXPECT_EQ(ring.back(), -1.0f);

    // A chunk longer than the ring keeps only its own newest part.
    std::deque<float> small{1, 2};
    feed::append_ring(small, std::vector<float>{3, 4, 5, 6}, 3);
    EXPECT_EQ(small, (std::deque<float>{4, 5, 6}));
    feed::append_ring(small, std::vector<float>{}, 3);
    EXPECT_EQ(small.size(), 3u);
}

TEST(FeedRules, SimulatedAudioOfOneFrame) {
    const double t = 1'700'000'000.0;
    struct Case {
        double now, sim_time;
        feed::SimSpan want;
    };
    const Case cases[] = {
        {t + 0.25, t, {t, 3000}},
        {t + 1.0, t, {t, 12000}},         // exactly one second is made whole
        {t + 3.0, t, {t + 2.0, 12000}},   // a stall: only the last second
        {t, t, {t, 0}},
        {t - 0.5, t, {t, 0}},             // the clock went back
        {t + 0.5 / 12000, t, {t, 0}},     // less than one sample
    };
    for (const auto& c : cases) EXPECT_EQ(feed::sim_span(c.now, c.sim_time), c.want) << c.now - t;
}

TEST(FeedRules, PaletteIndexFromBrightnessAndContrast) {
    struct Case {
        float v, brightness, contrast;
        int want;
    };
    const Case cases[] = {
        {-7, 0, 1, 0},   {-20, 0, 1, 0},  {27, 0, 1, 255}, {60, 0, 1, 255},
        {10, 0, 1, 127}, {10, 0, 2, 255}, {1.5f, 0, 2, 127},
        {-21, 14, 1, 0}, {13, 14, 1, 255},   // brightness shifts the scale
        {5, -12, 0.5f, 0}, {39, -12, 0.5f, 127}, {73, -12, 0.5f, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(feed::palette_index(c.v, c.brightness, c.contrast), c.want)
            << c.v << " dB, brightness " << c.brightness << ", contrast " << c.contrast;
}

TEST(FeedRules, ImageRowsNewestOnTopGapsAndEmptyRows) {
    dsp::Lut lut;
    for (std::size_t i = 0; i < lut.size(); ++i)
        lut[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
    dsp::Waterfall wf;
    auto& rows = wf.rows;
    rows.resize(100);
    for (auto& r : rows) r.db.fill(-7);
    rows[0].db.fill(27);
    rows[1].db.fill(NaNf);  // a pause's gap row
    rows[2].db[300] = 10;
    feed::WfImage image;
    feed::build_image(image, wf, lut, 0, 1);
    ASSERT_EQ(image.rgba.size(), 512u * 480u * 4u);
    auto px = [&](std::size_t x, std::size_t y) {
        const std::uint8_t* p = &image.row(y)[x * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    struct Case {
        std::size_t x, y;
        std::array<int, 4> want;
    };
    const Case cases[] = {
        {0, 0, {255, 0, 7, 255}},     {511, 0, {255, 0, 7, 255}},  // newest row at the top
        {17, 1, {0x96, 0x28, 0x40, 255}},                          // gap row
        {300, 2, {127, 128, 7, 255}}, {299, 2, {0, 255, 7, 255}},  // one bin per column
        {5, 99, {0, 255, 7, 255}},
        {0, 100, {0, 255, 7, 255}},   {511, 479, {0, 255, 7, 255}},  // no waterfall row: colour 0, not black
    };
    for (const auto& c : cases) EXPECT_EQ(px(c.x, c.y), c.want) << c.x << "," << c.y;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255) << "opaque everywhere";
}

// The picture kept row by row in its ring shows, image row by image row,
// what a whole build of the same waterfall shows, through every way rows
// come: one or several a frame, a pause's gap, more than the ring holds
// between two looks, a clear, a change of look. Only what was written since
// the window's last look counts as fresh.
TEST(FeedRules, RingOfRowsShowsWhatAWholeBuildShows) {
    dsp::Waterfall wf;
    std::uint32_t seed = 5;
    auto noise = [&](std::size_t n) {
        std::vector<float> v(n);
        for (float& x : v) {
            seed = seed * 1664525u + 1013904223u;
            x = 0.05f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
        }
        return v;
    };
    double t = 1'700'000'000.0;
    auto rows = [&](std::size_t n) {
        wf.push(noise(1200 * n), t);
        t += 0.1 * static_cast<double>(n);
    };
    dsp::Lut lut = dsp::lut(dsp::Palette::Soft);
    float brightness = 0, contrast = 1;
    feed::WfImage ring;
    feed::build_image(ring, wf, lut, brightness, contrast);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool restyled;
        std::size_t fresh;
        bool taken = true;  // the window took the previous step's rows
    };
    const Step steps[] = {
        {"one row", [&] { rows(1); }, false, 1},
        {"three rows in one frame", [&] { rows(3); }, false, 3},
        {"a pause's two gap rows, then a row", [&] { wf.set_paused(true, t); wf.set_paused(false, t); rows(1); }, false, 3},
        {"the ring fills and turns over", [&] { rows(470); }, false, 470},
        {"past its end again", [&] { rows(300); }, false, 300},
        {"more rows than it holds", [&] { rows(481); }, false, 480},
        {"a clear", [&] { wf.clear(); rows(2); }, false, 480},
        {"a new look", [&] { brightness = 6; contrast = 2; lut = dsp::lut(dsp::Palette::Ghiaccio); rows(1); }, true, 480},
        {"rows in the new look", [&] { rows(5); }, false, 5},
        {"two more before the window looks", [&] { rows(2); }, false, 7, false},
        {"and past the whole ring", [&] { rows(476); }, false, 480, false},
    };
    for (const Step& s : steps) {
        if (s.taken) ring.fresh = 0;
        s.act();
        feed::update_image(ring, wf, lut, brightness, contrast, s.restyled);
        EXPECT_EQ(ring.fresh, s.fresh) << s.what;
        feed::WfImage whole;
        feed::build_image(whole, wf, lut, brightness, contrast);
        for (std::size_t y = 0; y < feed::kImageH; ++y)
            ASSERT_TRUE(std::ranges::equal(ring.row(y), whole.row(y))) << s.what << ": image row " << y;
    }
}

TEST(FeedRules, CallLabelsExpireAt120Seconds) {
    const double now = 1'700'000'000.0;
    auto tag = [](const char* text, double t) { return Tag{text, t, 1000, {}}; };
    std::vector<Tag> tags{tag("A", now - 300), tag("B", now - 119.9), tag("C", now - 120), tag("D", now),
                          tag("E", now - 120.5), tag("F", now + 5)};
    feed::expire_tags(tags, now);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].text, "B");
    EXPECT_EQ(tags[1].text, "D");
    EXPECT_EQ(tags[2].text, "F");
}

// ---- The feed step

using testsupport::Station;

TEST(FeedStep, SimulatedBandSkipsAStallAndLeavesTheRingAlone) {
    const double t = 1'700'000'000.0;
    Station s(t);
    s.app.set_source(RxSource::Sim, std::nullopt);
    s.app.sim.build_schedule(s.app.period_of(t), s.app.my_call);
    s.app.feed_step(t + 0.5);
    EXPECT_EQ(s.app.waterfall.rows.size(), 5u);
    EXPECT_EQ(s.app.sim_time, t + 0.5);
    s.app.feed_step(t + 3.5);  // 3 s later: only the last second is made
    EXPECT_EQ(s.app.waterfall.rows.size(), 15u);
    EXPECT_NEAR(s.app.waterfall.rows.front().time, t + 3.5, 1e-3);
    EXPECT_NEAR(s.app.waterfall.rows[9].time, t + 2.6, 1e-3);
    EXPECT_NEAR(s.app.waterfall.rows[10].time, t + 0.5, 1e-3);
    EXPECT_EQ(s.app.sim_time, t + 3.5);
    EXPECT_TRUE(s.app.rx_ring.empty());
}

TEST(FeedStep, ImageRebuiltOnlyWhenSomethingShownChanged) {
    const double t = 1'700'000'000.0;
    Station s(t);
    s.app.audio_source = RxSource::NoInput;
    feed::WfImage& img = s.app.wf_image;
    s.app.feed_step(t);  // the first frame always builds it
    EXPECT_EQ(img.fresh, 480u);
    EXPECT_FALSE(s.app.wf_dirty);
    EXPECT_FALSE(s.app.waterfall.dirty);
    EXPECT_EQ(img.rgba[3], 255);
    img.fresh = 0;  // the window uploaded it
    s.app.feed_step(t + 0.1);
    EXPECT_EQ(img.fresh, 0u) << "nothing changed";
    s.app.wf_brightness = 14;
    s.app.wf_dirty = true;  // the card changed the look
    s.app.feed_step(t + 0.2);
    EXPECT_EQ(img.fresh, 480u);
    img.fresh = 0;
    s.app.waterfall.push(std::vector<float>(1200, 0.01f), t + 0.2);  // a new row
    s.app.feed_step(t + 0.3);
    EXPECT_EQ(img.fresh, 1u) << "only the new row";
    const dsp::Rgb c0 = s.app.palette_lut[0];
    EXPECT_EQ(img.row(479)[0], c0[0]);  // below the one row: colour 0
    s.app.tags = {Tag{"K1ABC", t - 200, 900, {}}, Tag{"W9XYZ", t, 1200, {}}};
    s.app.feed_step(t + 0.4);
    ASSERT_EQ(s.app.tags.size(), 1u);
    EXPECT_EQ(s.app.tags[0].text, "W9XYZ");
}

}  // namespace
