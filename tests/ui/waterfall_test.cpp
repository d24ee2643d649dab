// The spectrum and waterfall card and the sound-card selectors: the view's
// rules as tables (clicks, rows and times, period lines, label lanes,
// markers, closed combo texts), then the real window under Xvfb (click to
// tune, the palette, the receive and transmit combos on the null sink) and
// the screenshot of the built program with the simulated band.
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "fakes/sound.h"
#include "fakes/support.h"
#include "harness.h"
#include "platform/proc.h"
#include "ui/audio_select.h"
#include "ui/colors.h"
#include "ui/main_window.h"
#include "ui/waterfall_card.h"
#include "ui/widgets.h"

namespace {

using wfview::Freqs;
using wfview::View;

// `n` rows 0.1 s apart, the newest at `newest`.
void fill_rows(dsp::Waterfall& wf, double newest, int n) {
    for (int i = 0; i < n; ++i) {
        dsp::Row r;
        r.time = newest - 0.1 * i;
        wf.rows.push_back(r);
    }
}

void add_row(dsp::Waterfall& wf, double t) {
    dsp::Row r;
    r.time = t;
    wf.rows.push_back(r);
}

TEST(WaterfallClick, EdgesAndModifiers) {
    const View v{100, 50, 1100, 650};  // 1000 px for 3000 Hz: x 300 is 600 Hz
    EXPECT_FLOAT_EQ(wfview::click_hz(v, 100, false), 100);
    EXPECT_FLOAT_EQ(wfview::click_hz(v, 1100, false), 2950);
    EXPECT_FLOAT_EQ(wfview::click_hz(v, 1100, true), 2916.6667f);
    EXPECT_FLOAT_EQ(wfview::click_hz(v, 1400, true), 2916.6667f);
    EXPECT_FLOAT_EQ(wfview::click_hz(v, 300.2f, false), 601);  // rounded to whole Hz
    EXPECT_FLOAT_EQ(wfview::click_hz(View{5, 0, 5, 300}, 5, false), 100) << "a view of no width gives a number";

    struct Case {
        const char* what;
        bool left, right, shift, ctrl, hold;
        Freqs want;
    };
    const Case cases[] = {
        {"plain, TX held", true, false, false, false, true, {600, 1200}},
        {"plain, TX free", true, false, false, false, false, {600, 600}},
        {"Ctrl, TX held", true, false, false, true, true, {600, 600}},
        {"Shift, TX held", true, false, true, false, true, {1500, 600}},
        {"Shift, TX free", true, false, true, false, false, {1500, 600}},
        {"Shift+Ctrl", true, false, true, true, true, {1500, 600}},
        {"right", false, true, false, false, true, {1500, 600}},
        {"right, TX free", false, true, false, false, false, {1500, 600}},
        {"right with Ctrl", false, true, false, true, true, {1500, 600}},
        {"no click", false, false, true, true, false, {1500, 1200}},
    };
    for (const Case& c : cases) {
        wfview::Click k;
        if (c.left) k.primary_x = 300;
        if (c.right) k.secondary_x = 300;
        k.shift = c.shift;
        k.ctrl = c.ctrl;
        EXPECT_EQ(wfview::apply_click({1500, 1200}, k, v, false, c.hold), c.want) << c.what;
    }
}

TEST(WaterfallGeometry, ViewsBelowAndAbove480Rows) {
    struct Case {
        float height, image_h, rows, row_px;
    };
    const Case cases[] = {
        {200, 108, 108, 1},       // the smallest view: the newest 108 rows, one pixel each
        {400, 308, 308, 1},
        {572, 480, 480, 1},
        {700, 608, 480, 608.0f / 480},  // taller: all 480 rows stretched
    };
    for (const Case& c : cases) {
        const wfview::Image img = wfview::image_of(View{10, 100, 1010, 100 + c.height});
        EXPECT_FLOAT_EQ(img.top, 192) << c.height;
        EXPECT_FLOAT_EQ(img.height, c.image_h);
        EXPECT_FLOAT_EQ(img.rows, c.rows);
        EXPECT_FLOAT_EQ(img.row_px, c.row_px);
    }
    const View v{10, 0, 1010, 300};
    EXPECT_FLOAT_EQ(wfview::x_of(v, 1500), 510);
    EXPECT_FLOAT_EQ(wfview::signal_width(false), 50);
    EXPECT_FLOAT_EQ(wfview::signal_width(true), 83.333336f);
    EXPECT_EQ(wfview::readout(v, 510.9f), "1502 Hz");
    EXPECT_EQ(wfview::readout(v, 0), "0 Hz");
    EXPECT_EQ(wfview::readout(v, 2000), "3000 Hz");
}

TEST(WaterfallRows, PositionOfATime) {
    dsp::Waterfall wf;
    const wfview::Image one{200, 300, 300, 1}, stretched{200, 960, 480, 2};
    EXPECT_FALSE(wfview::time_y(wf, one, 1000)) << "no rows";
    fill_rows(wf, 1000, 10);  // 1000.0 … 999.1
    add_row(wf, 990);         // a pause between 999.1 and 990
    struct Case {
        double t;
        std::optional<float> y_one, y_stretched;
    };
    const Case cases[] = {
        {1000, 200, 200},
        {999.95, 200.5f, 201},         // between the two newest rows
        {1001, 190, 180},              // 1 s after the newest row: 10 rows above the image
        {994.55, 209.5f, 219},         // halfway through the pause
        {990, 210, 220},               // the oldest row
        {989.9, std::nullopt, std::nullopt},  // older than every row
    };
    for (const Case& c : cases) {
        const auto a = wfview::time_y(wf, one, c.t), b = wfview::time_y(wf, stretched, c.t);
        ASSERT_EQ(a.has_value(), c.y_one.has_value()) << c.t;
        if (!a) continue;
        EXPECT_NEAR(*a, *c.y_one, 1e-3) << c.t;
        EXPECT_NEAR(*b, *c.y_stretched, 1e-3) << c.t;
    }
}

TEST(WaterfallPeriodLines, NewestFirstThreePixelRuleAndCap) {
    const double k = 120'000'000;  // an FT8 period index; 15 k is its start
    const View v{0, 0, 1000, 92 + 480};
    const wfview::Image img = wfview::image_of(v);
    auto starts = [](const std::vector<wfview::PeriodLine>& lines) {
        std::vector<double> out;
        for (const auto& l : lines) out.push_back(l.start);
        return out;
    };
    {   // 48 s of rows: the newest period's start 7.2 s back, then every 15 s
        dsp::Waterfall wf;
        fill_rows(wf, 15 * k + 7.2, 480);
        const auto lines = wfview::period_lines(wf, v, img, 15);
        EXPECT_EQ(starts(lines), (std::vector<double>{15 * k, 15 * (k - 1), 15 * (k - 2)}));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NEAR(lines[0].y, img.top + 72, 1e-3);
        EXPECT_NEAR(lines[2].y, img.top + 372, 1e-3);
        // A shorter image stops at its bottom.
        const View low{0, 0, 1000, 92 + 300};
        EXPECT_EQ(wfview::period_lines(wf, low, wfview::image_of(low), 15).size(), 2u);
        EXPECT_EQ(wfview::period_lines(wf, v, img, 7.5).front().start, 15 * k) << "FT4 periods";
    }
    {   // A pause from 15 (k − 3) + 2 to 15 k: three boundaries fall between two rows.
        dsp::Waterfall wf;
        fill_rows(wf, 15 * k + 5, 50);
        add_row(wf, 15 * (k - 3) + 2);
        add_row(wf, 15 * (k - 3) + 2);
        fill_rows(wf, 15 * (k - 3) + 1.9, 300);
        const auto lines = wfview::period_lines(wf, v, img, 15);
        EXPECT_EQ(starts(lines), (std::vector<double>{15 * k, 15 * (k - 3), 15 * (k - 4)}));
        EXPECT_GE(lines[1].y - lines[0].y, 3);
    }
    // A pause of `gap` periods: lines beyond it only while fewer than 200 periods were looked at.
    for (const int gap : {150, 198, 199, 250}) {
        dsp::Waterfall wf;
        add_row(wf, 15 * k + 1);
        const double paused = 15 * (k - gap) + 7;
        add_row(wf, paused);
        add_row(wf, paused);
        fill_rows(wf, paused - 0.1, 300);
        const auto lines = wfview::period_lines(wf, v, img, 15);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().start, 15 * k);
        // Period k − gap is the (gap + 1)-th looked at; its line lies 70 rows down.
        EXPECT_EQ(lines.size() > 1, gap + 1 <= wfview::kMaxPeriods) << gap;
    }
}

// True when two drawn labels' boxes cross, with the message naming them.
testing::AssertionResult no_crossing(const std::vector<wfview::LabelSpot>& spots, std::span<const wfview::Size> sizes,
                                     std::span<const wfview::Box> keep_clear = {}) {
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if (!spots[i].drawn) continue;
        const wfview::Box a = wfview::label_box(spots[i].x, spots[i].y, sizes[spots[i].tag]);
        for (const wfview::Box& k : keep_clear)
            if (a.crosses(k)) return testing::AssertionFailure() << "label #" << spots[i].tag << " covers a kept box";
        for (std::size_t j = i + 1; j < spots.size(); ++j)
            if (spots[j].drawn && a.crosses(wfview::label_box(spots[j].x, spots[j].y, sizes[spots[j].tag])))
                return testing::AssertionFailure() << "labels #" << spots[i].tag << " and #" << spots[j].tag << " cross";
    }
    return testing::AssertionSuccess();
}

TEST(WaterfallLabels, LanesOfAPeriodNeverCross) {
    dsp::Waterfall wf;
    const double t0 = 1'800'000'000;
    fill_rows(wf, t0, 480);
    const View v{0, 0, 3000, 92 + 480};  // one pixel a hertz, one a row (0.1 s)
    const wfview::Image img = wfview::image_of(v);
    const float it = img.top;
    auto tag = [](double t, float f, std::int64_t slot = 7) { return Tag{"Q1ABC", t, f, theme::GREEN, slot}; };
    struct Want {
        float x, y;
        int lane;
        bool drawn;
    };
    struct Case {
        const char* what;
        std::vector<Tag> tags;
        std::vector<Want> want;  // in placing order: newest period first, then by frequency
    };
    const double mid = t0 - 10;  // row 100
    const Case cases[] = {
        {"four of one period climb a lane each",
         {tag(mid, 1030), tag(mid, 1000), tag(mid, 1010), tag(mid, 1020)},
         {{1000, it + 100, 0, true}, {1010, it + 85, 1, true}, {1020, it + 70, 2, true}, {1030, it + 55, 3, true}}},
        {"clear of the box, and the newer period first",
         {tag(mid, 1000), tag(mid, 1051), tag(mid + 3, 1000, 8)},
         {{1000, it + 70, 0, true}, {1000, it + 100, 0, true}, {1051, it + 100, 0, true}}},
        // Their time offsets put these rows 13 px apart: on rows of their own
        // the second (lane 1) and the third (lane 0) would cross.
        {"one line for a period whose time offsets differ",
         {tag(mid, 1000), tag(mid + 0.1, 1040), tag(mid + 1.3, 1060)},
         {{1000, it + 87, 0, true}, {1040, it + 72, 1, true}, {1060, it + 87, 0, true}}},
        {"no lane left below the image's top: not drawn",
         {tag(t0 - 2, 1000), tag(t0 - 2, 1010), tag(t0 - 2, 1020)},
         {{1000, it + 20, 0, true}, {1010, it + 20, 0, false}, {1020, it + 20, 0, false}}},
        {"older than every row: no spot", {tag(t0 - 60, 1000), tag(mid, 1000)}, {{1000, it + 100, 0, true}}},
        {"at the right edge the box stays inside the view", {tag(mid, 2990)}, {{3000 - 48, it + 100, 0, true}}},
    };
    for (const Case& c : cases) {
        const std::vector<wfview::Size> sizes(c.tags.size(), wfview::Size{40, 12});
        const auto spots = wfview::place_labels(c.tags, sizes, wf, v, img);
        ASSERT_EQ(spots.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < spots.size(); ++i) {
            EXPECT_FLOAT_EQ(spots[i].x, c.want[i].x) << c.what << " #" << i;
            EXPECT_NEAR(spots[i].y, c.want[i].y, 1e-3) << c.what << " #" << i;
            EXPECT_EQ(spots[i].lane, c.want[i].lane) << c.what << " #" << i;
            EXPECT_EQ(spots[i].drawn, c.want[i].drawn) << c.what << " #" << i;
        }
        EXPECT_TRUE(no_crossing(spots, sizes)) << c.what;
    }
    EXPECT_TRUE(wfview::place_labels(cases[0].tags, std::vector<wfview::Size>(4), dsp::Waterfall{}, v, img).empty());

    // A period time at the view's right edge on the label's line: the label climbs over it.
    const std::vector<Tag> edge{tag(mid, 2990)};
    const std::vector<wfview::Size> one{{40, 12}};
    const wfview::Box time_box{2940, it + 90, 2996, it + 101};
    const auto lifted = wfview::place_labels(edge, one, wf, v, img, std::span(&time_box, 1));
    ASSERT_EQ(lifted.size(), 1u);
    EXPECT_EQ(lifted[0].lane, 1);
    EXPECT_TRUE(no_crossing(lifted, one, std::span(&time_box, 1)));
}

TEST(WaterfallLabels, TenCallsWithin300HzOfABusyPeriod) {
    dsp::Waterfall wf;
    const double t0 = 1'800'000'000;
    fill_rows(wf, t0, 480);
    // The view of the smallest window: 300 Hz are 70 px, a label some 50.
    const View v{0, 0, 700, 92 + 480};
    const wfview::Image img = wfview::image_of(v);
    std::vector<Tag> tags;
    for (int i = 0; i < 10; ++i)  // offsets spread as real decodes have them
        tags.push_back({fmt::format("Q{}ABC", i), t0 - 25 + 0.17 * (i % 4), 1000.0f + 30.0f * static_cast<float>(9 - i),
                        theme::GREEN, 5});
    // The period before: its labels stand 150 px lower.
    for (int i = 0; i < 4; ++i)
        tags.push_back({fmt::format("Q{}OLD", i), t0 - 40, 1000.0f + 40.0f * static_cast<float>(i), theme::TEXT, 4});
    const std::vector<wfview::Size> sizes(tags.size(), wfview::Size{33, 13});
    const auto spots = wfview::place_labels(tags, sizes, wf, v, img);
    ASSERT_EQ(spots.size(), tags.size());
    EXPECT_TRUE(no_crossing(spots, sizes));
    int drawn = 0;
    for (const auto& s : spots) {
        drawn += s.drawn ? 1 : 0;
        EXPECT_GE(s.x, v.left);
        EXPECT_LE(s.x + sizes[s.tag].w + 8, v.right);
    }
    EXPECT_GE(drawn, 10) << "the lanes hold most of them";
}

TEST(WaterfallMarkers, TxBandBrighterOnlyWhileTransmitting) {
    for (const bool tx : {false, true}) {
        const auto m = wfview::markers(1500, 1234.9f, tx);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0], (wfview::Marker{1500, theme::GREEN, "RX 1500", 4, 8}));
        EXPECT_EQ(m[1], (wfview::Marker{1234.9f, theme::RED, "TX 1234", 22, tx ? 22.0f : 8.0f}));
    }
    EXPECT_EQ(wfview::markers(std::numeric_limits<float>::quiet_NaN(), 1e12f, false)[0].label, "RX 0");
}

TEST(AudioSelectTexts, ClosedCombosAndIds) {
    const std::string long_name = "Microfono (USB Audio CODEC) analogico st";  // 40 characters
    ASSERT_EQ(long_name.size(), 40u);
    struct Case {
        RxSource source;
        std::optional<std::string> device;
        std::string face;
    };
    const Case cases[] = {
        {RxSource::Sim, std::nullopt, "Banda simulata (prova)"},
        {RxSource::Sim, "pulse", "Banda simulata (prova)"},
        {RxSource::SoundCard, long_name, "Microfono (USB Audio CODEC…"},
        {RxSource::SoundCard, "a##b %n", "a##b %n"},
        {RxSource::SoundCard, std::nullopt, "Scheda audio predefinita"},
        {RxSource::NoInput, "pulse", "Scegli la scheda audio"},
    };
    for (const Case& c : cases) EXPECT_EQ(audiosel::rx_closed_text(c.source, c.device), c.face);
    EXPECT_EQ(audiosel::tx_closed_text(std::nullopt), "Predefinita di sistema");
    EXPECT_EQ(audiosel::tx_closed_text(long_name), "Microfono (USB Audio CODEC) analog…");
    EXPECT_EQ(audiosel::rx_combo_id(220), "source220");
    EXPECT_EQ(audiosel::rx_combo_id(420.4f), "source420");
}

// ---- The real window

// The station on the simulated band with its history drawn, as at a demonstration start.
void simulated_band(uitest::Harness& h) {
    h.app().audio_source = RxSource::Sim;
    h.app().backfill(h.t);
    h.frames(3);
}

// Texts of the last frame that the view `v` shows cut (touching its edge) or not at all.
bool wholly_inside(const ui::Located& t, const ui::Located& v) {
    return t.min.x > v.min.x && t.max.x < v.max.x && t.min.y > v.min.y && t.max.y < v.max.y;
}

TEST(WaterfallWindow, ABusyPeriodsLabelsNeverCrossAndTheTextsStayInTheView) {
    uitest::Harness h;
    h.resize(1100, 720);  // the narrowest view: 300 Hz are some 70 px
    KovApp& app = h.app();
    fill_rows(app.waterfall, h.t, 480);
    const auto slot = static_cast<std::int64_t>(std::floor(h.t / 15)) - 1;
    const double end = static_cast<double>(slot) * 15 + 13.14;  // where the previous period's signals end
    std::vector<std::string> calls;
    for (int i = 0; i < 10; ++i) {  // within 300 Hz, time offsets spread as real decodes have them
        calls.push_back(fmt::format("Q{}ABC", i));
        app.tags.push_back({calls.back(), end + 0.2 * (i % 4), 1000.0f + 30.0f * static_cast<float>(i), theme::GREEN, slot});
    }
    calls.push_back("IZ0ABC/P");  // at the right edge, where the period times stand
    app.tags.push_back({calls.back(), end, 2990, theme::GREEN, slot});
    h.frames(3);
    const auto view = h.find("waterfall");
    ASSERT_TRUE(view);
    for (const std::string& o : h.overlapping_texts(view)) ADD_FAILURE() << o;
    int drawn = 0;
    for (const ui::Located& t : h.shell().context().locator.texts()) {
        if (std::find(calls.begin(), calls.end(), t.label) == calls.end()) continue;
        ++drawn;
        EXPECT_TRUE(wholly_inside(t, *view)) << t.label << " is cut by the view";
    }
    EXPECT_GE(drawn, 3) << "a lane each at the least";

    // The pointer's readout near the view's top and right edges stays in the view.
    for (const ImVec2 at : {ImVec2(view->min.x + 200, view->min.y + 4), ImVec2(view->max.x - 8, view->min.y + 100)}) {
        h.move_to(at);
        h.frame();
        std::optional<ui::Located> readout;
        for (const ui::Located& t : h.shell().context().locator.texts())
            if (t.label.ends_with(" Hz") && t.min.y < view->max.y && t.max.y > view->min.y && t.min.x < view->max.x)
                readout = t;
        ASSERT_TRUE(readout) << "no readout at " << at.x << ", " << at.y;
        EXPECT_TRUE(wholly_inside(*readout, *view)) << readout->label << " cut at " << at.x << ", " << at.y;
    }
}

// A popup is laid out where it finally stands only from its second frame on.
void open_popup(uitest::Harness& h, std::string_view combo) {
    h.click(combo);
    h.frame();
}

ImVec2 at_hz(const ui::Located& view, float hz) {
    return {view.min.x + hz / 3000 * (view.max.x - view.min.x), (view.min.y + view.max.y) / 2 + 40};
}

TEST(WaterfallWindow, ClickMovesRxAndTxByTheModifiers) {
    uitest::Harness h;
    simulated_band(h);
    ASSERT_FALSE(h.app().waterfall.rows.empty());
    ASSERT_TRUE(h.app().wf_texture);
    EXPECT_EQ(h.app().wf_image.fresh, 0u) << "the new rows were taken";
    const auto texture = *h.app().wf_texture;
    const auto view = h.find("waterfall");
    ASSERT_TRUE(view);
    EXPECT_GE(view->max.y - view->min.y, 200);

    struct Step {
        const char* what;
        float hz;
        uitest::Mods mods;
        int button;
        bool hold;
        Freqs want;
    };
    const Step steps[] = {
        {"plain", 1000, {}, 0, true, {1000, 1500}},
        {"Shift", 2000, {.shift = true}, 0, true, {1000, 2000}},
        {"Ctrl", 700, {.ctrl = true}, 0, true, {700, 700}},
        {"Shift+Ctrl", 900, {.shift = true, .ctrl = true}, 0, true, {700, 900}},
        {"right", 2500, {}, 1, true, {700, 2500}},
        {"plain, TX free", 1200, {}, 0, false, {1200, 1200}},
    };
    // ImGui floors the pointer to whole pixels: one pixel is about 3 Hz here.
    const float px_hz = 3000 / (view->max.x - view->min.x) + 0.01f;
    for (const Step& s : steps) {
        h.app().hold_tx = s.hold;
        h.click_at(at_hz(*view, s.hz), s.mods, s.button);
        EXPECT_NEAR(h.app().rx_freq(), s.want.rx, px_hz) << s.what;
        EXPECT_NEAR(h.app().tx_freq(), s.want.tx, px_hz) << s.what;
    }
    // New rows came meanwhile: the same texture took them in place.
    EXPECT_EQ(h.app().wf_texture, texture);
    EXPECT_EQ(h.app().wf_image.fresh, 0u);
}

// The texture holds the picture as a ring that takes one row at a time and
// is drawn from its head, wrapping past its last row. On screen that is,
// pixel for pixel, what the whole picture in display order drew: with the
// head where the image shows no wrap, where it wraps inside the image, and
// after rows taken in several frames.
TEST(WaterfallWindow, RingTextureDrawsWhatTheWholePictureDrew) {
    uitest::Harness h;
    simulated_band(h);
    KovApp& app = h.app();
    app.audio_source = RxSource::NoInput;  // from here on only the rows below
    ui::Textures& textures = h.shell().context().textures;
    std::uint32_t seed = 3;
    auto add_rows = [&](int n) {
        std::vector<float> block(1200 * static_cast<std::size_t>(n));
        for (float& x : block) {
            seed = seed * 1664525u + 1013904223u;
            x = 0.05f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
        }
        app.waterfall.push(block, h.t);
    };
    const auto view = h.find("waterfall");
    ASSERT_TRUE(view);
    const float shown = std::min(view->max.y - view->min.y - 92, 480.0f);
    bool wrapped = false;
    for (int rows : {0, 130, 1, 1, 1, 200, 60}) {
        add_rows(rows);
        h.frame(0);  // taken into the ring and uploaded
        const double t0 = h.t;
        int w = 0, ht = 0;
        const auto ring = h.pixels(w, ht);
        h.t = t0;
        // The same picture as one whole image in display order, clamped at its edges.
        feed::WfImage whole;
        feed::build_image(whole, app.waterfall, app.palette_lut, app.wf_brightness, app.wf_contrast);
        const auto ring_texture = *app.wf_texture;
        const std::size_t head = app.wf_image.head;
        wrapped = wrapped || static_cast<float>(head) + shown > 480;
        app.wf_texture = textures.load("waterfall-whole", whole.rgba, 512, 480);
        app.wf_image.head = 0;
        const auto reference = h.pixels(w, ht);
        h.t = t0;
        app.wf_texture = ring_texture;
        app.wf_image.head = head;
        ASSERT_EQ(ring.size(), reference.size());
        std::size_t differ = 0, first = ring.size();
        for (std::size_t i = 0; i < ring.size(); ++i)
            if (ring[i] != reference[i]) {
                ++differ;
                first = std::min(first, i);
            }
        EXPECT_EQ(differ, 0u) << "head " << head << ": first at pixel (" << first / 4 % static_cast<std::size_t>(w)
                              << ", " << first / 4 / static_cast<std::size_t>(w) << ")";
    }
    EXPECT_TRUE(wrapped) << "no head made the image wrap";
}

TEST(WaterfallWindow, ToolbarSetsTheLook) {
    uitest::Harness h;
    simulated_band(h);
    for (const char* id : {"##contrast", "##brightness"}) {
        const auto s = h.find(id);
        ASSERT_TRUE(s) << id;
        h.drag(s->centre(), ImVec2(s->max.x + 100, s->centre().y));
    }
    EXPECT_EQ(h.app().wf_contrast, 2.5f);
    EXPECT_EQ(h.app().wf_brightness, 14.0f);
    open_popup(h, "palette");
    h.click("Ghiaccio");
    h.frame();
    EXPECT_EQ(h.app().palette, dsp::Palette::Ghiaccio);
    EXPECT_EQ(h.app().palette_lut, dsp::lut(dsp::Palette::Ghiaccio));
    // The rebuilt image's empty rows take the new palette's lowest colour.
    const auto last = h.app().wf_image.row(479);
    const auto c0 = dsp::lut(dsp::Palette::Ghiaccio)[0];
    EXPECT_EQ((std::array<std::uint8_t, 3>{last[0], last[1], last[2]}), c0);
}

TEST(AudioSelectWindow, ReceiveComboListsTheNullSinkAndChoosesIt) {
    KOV_REQUIRE_SOUND(sink);
    uitest::Harness h;
    simulated_band(h);
    h.app().input_names.clear();
    open_popup(h, "source220");
    ASSERT_TRUE(h.find("pulse")) << "the opening click reads the devices";
    ASSERT_TRUE(h.find("Predefinita di sistema"));
    h.app().input_names.clear();
    h.frame();
    EXPECT_FALSE(h.find("pulse"));
    h.click("Aggiorna elenco");
    h.frame();
    ASSERT_TRUE(h.find("pulse")) << "refreshed";
    h.click("pulse");
    EXPECT_EQ(h.app().audio_source, RxSource::SoundCard);
    EXPECT_EQ(h.app().audio_device, "pulse");
    ASSERT_TRUE(h.app().current_toast);
    EXPECT_TRUE(h.app().current_toast->text.starts_with("Audio: pulse (")) << h.app().current_toast->text;
    EXPECT_TRUE(h.app().audio_in);
}

TEST(AudioSelectWindow, DeviceNamesAreOnlyText) {
    uitest::Harness h;
    simulated_band(h);
    open_popup(h, "source220");
    h.app().input_names = {"Scheda##doppia", "Scheda##doppia", "%n%s%n"};
    h.frame();
    const auto first = h.find("Scheda##doppia", 0), second = h.find("Scheda##doppia", 1);
    ASSERT_TRUE(first && second) << "two devices of one name are two entries";
    EXPECT_GT(second->min.y, first->min.y);
    EXPECT_GE(first->max.x - first->min.x, 290) << "the popup is at least 320 wide";
    ASSERT_TRUE(h.find("%n%s%n"));
    h.click("Scheda##doppia", 1);
    // The choice went to the station with the whole name (no such card here).
    EXPECT_EQ(h.app().audio_device, "Scheda##doppia");
    EXPECT_EQ(h.app().audio_source, RxSource::Sim);
    ASSERT_TRUE(h.app().current_toast);
    EXPECT_TRUE(h.app().current_toast->text.starts_with("Scheda audio non disponibile: ")) << h.app().current_toast->text;
}

TEST(AudioSelectWindow, TransmitComboChoosesTheNullSinkEveryTime) {
    KOV_REQUIRE_SOUND(sink);
    uitest::Harness h;
    h.draw = [](KovApp& app, double) {
        ImGui::SetNextWindowPos(ImVec2(400, 300));
        ImGui::SetNextWindowSize(ImVec2(360, 200));
        ImGui::Begin("tx_test", nullptr, ImGuiWindowFlags_NoDecoration);
        ui::card_begin("tx_card", 300);
        ui::tx_audio_controls(app);
        ui::card_end();
        ImGui::End();
    };
    h.frames(2);
    const auto combo = h.find("tx_device");
    ASSERT_TRUE(combo);
    EXPECT_FLOAT_EQ(combo->max.x - combo->min.x, 300 - 24 - 8) << "as wide as the card's content less 8";
    const auto level = h.find("Livello TX");
    ASSERT_TRUE(level);
    const float mid_y = (level->min.y + level->max.y) / 2;
    h.drag(level->centre(), ImVec2(level->max.x + 200, mid_y));
    EXPECT_EQ(h.app().tx_level_db, 0);
    h.drag(level->centre(), ImVec2(level->min.x - 200, mid_y));
    EXPECT_EQ(h.app().tx_level_db, -40);
    h.drag(level->centre(), ImVec2(level->min.x + 0.37f * (level->max.x - level->min.x), mid_y));
    EXPECT_GT(h.app().tx_level_db, -40);
    EXPECT_EQ(std::fmod(h.app().tx_level_db * 2, 1.0f), 0) << "steps of 0.5 dB: " << h.app().tx_level_db;
    for (int round = 0; round < 2; ++round) {
        h.app().current_toast.reset();
        open_popup(h, "tx_device");
        ASSERT_TRUE(h.find("pulse")) << round;
        h.click("pulse");
        EXPECT_EQ(h.app().tx_device, "pulse");
        ASSERT_TRUE(h.app().current_toast) << "the device in use is opened again: round " << round;
        EXPECT_TRUE(h.app().current_toast->text.starts_with("Uscita TX: pulse (")) << h.app().current_toast->text;
        EXPECT_TRUE(h.app().audio_out);
    }
    open_popup(h, "tx_device");
    h.click("Predefinita di sistema");
    EXPECT_EQ(h.app().tx_device, std::nullopt);
}

// ---- The built program's picture

#ifdef KOV_BIN

using uitest::Picture;

bool near(Rgba a, Rgba b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Share of the pixels of the rows [y0, y1) (every other one, and every other
// column of [x0, x1)) within `tol` of a palette colour, leaving out the rows
// [skip0, skip1).
double palette_share(const Picture& p, const dsp::Lut& lut, int x0, int x1, int y0, int y1, int skip0, int skip1) {
    int in = 0, all = 0;
    for (int y = y0; y < y1; y += 2) {
        if (y >= skip0 && y < skip1) continue;
        for (int x = x0; x < x1; x += 2) {
            ++all;
            const Rgba c = p.at(x, y);
            if (std::any_of(lut.begin(), lut.end(), [&](const dsp::Rgb& e) { return near(c, Rgba{e[0], e[1], e[2]}, 6); }))
                ++in;
        }
    }
    return all ? static_cast<double>(in) / all : 0;
}

// The y of the gap rows: a line of #962840 across the image (the labels of
// the period before, standing on it, and the markers cover much of it: the
// row with the most of that colour, when that is a long stretch), or -1.
int gap_row(const Picture& p, int left) {
    const Rgba gap = ui::hex(0x962840);
    int best = -1, most = 150;
    for (int y = 200; y < 700; ++y) {
        int n = 0;
        for (int x = left + 1; x < left + 1040; ++x) n += near(p.at(x, y), gap, 2) ? 1 : 0;
        if (n > most) best = y, most = n;
    }
    return best;
}

TEST(WaterfallPicture, DemoBandWithItsOwnTransmission) {
    testsupport::ScratchHome home;
    const auto shot = std::filesystem::path(KOV_TEST_BIN_DIR) / "screenshots" / "waterfall.png";
    // The view's left edge: the central panel's margin and the card's (14 + 12 px).
    const int left = 26;
    // The own period is the last one before the start; its gap scrolls off
    // the image about 24 s after it ended. The run starts early in an FT8
    // period, so that its gap is as young as it can be; a run slow enough
    // for it to scroll off all the same is tried again rather than read as a
    // missing gap.
    std::optional<Picture> pic;
    int gap_y = -1;
    for (int attempt = 0; attempt < 3 && gap_y < 0; ++attempt) {
        ASSERT_TRUE(testsupport::eventually([] {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            return ms.count() % 15000 < 1000;
        }));
        proc::Options o;
        o.env_extra = {{"KOV_DEMO_BAND", "1"}, {"KOV_DEMO_TX", "1"}};
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(uitest::shoot(shot, std::move(o)));
        pic = uitest::load_png(shot);
        ASSERT_TRUE(pic);
        ASSERT_EQ(pic->w, 1440);
        ASSERT_EQ(pic->h, 900);
        gap_y = gap_row(*pic, left);
        if (std::chrono::steady_clock::now() - began < std::chrono::seconds(8)) break;
    }
    ASSERT_GE(gap_y, 0) << "no gap rows in the picture";

    // The image between the scale strip above and the view's outline below.
    int top = gap_y, bottom = gap_y;
    // (A column clear of the rounded corners.)
    while (top > 150 && !near(pic->at(left + 200, top - 1), ui::hex(0x10162a), 1)) --top;
    while (bottom < 880 && !near(pic->at(left + 200, bottom), theme::BORDER, 1)) ++bottom;
    EXPECT_GT(gap_y - top, 5);
    EXPECT_GT(bottom - top, 200);

    // The "TX  CQ" mark stands on the row above the gap at the left: a dark
    // red box holding pink text.
    int box = 0, ink = 0;
    for (int y = gap_y - 16; y < gap_y - 1; ++y)
        for (int x = left + 6; x < left + 120; ++x) {
            const Rgba c = pic->at(x, y);
            if (c.r > 2 * c.g && c.r > c.b && c.r < 120) ++box;
            if (c.r > 200 && c.g > 140 && c.b > 150) ++ink;
        }
    EXPECT_GT(box, 300) << "mark box";
    EXPECT_GT(ink, 40) << "mark text";

    // Lines, labels and markers cover little: the image is in the Soft palette, not another one.
    const double soft = palette_share(*pic, dsp::lut(dsp::Palette::Soft), left + 2, left + 1040, top, bottom - 1, gap_y - 1, gap_y + 3);
    const double grey = palette_share(*pic, dsp::lut(dsp::Palette::Grigio), left + 2, left + 1040, top, bottom - 1, gap_y - 1, gap_y + 3);
    EXPECT_GT(soft, 0.8) << "Soft share";
    EXPECT_LT(grey, 0.3) << "Grigio share";
}

#endif

}  // namespace
