// The main window's frame: the panel geometry and the state strip as
// tables, then the real window under Xvfb (a drawing that throws, outside
// text drawn as text, the screenshot run of the built program).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include <stb_image.h>

#include "fakes/support.h"
#include "harness.h"
#include "platform/proc.h"
#include "ui/colors.h"
#include "ui/main_window.h"
#include "ui/widgets.h"

namespace {

TEST(FrameLayout, CentralSplitAndPanels) {
    EXPECT_FLOAT_EQ(layout::waterfall_height(900), 468);
    EXPECT_FLOAT_EQ(layout::waterfall_height(500), 300);
    EXPECT_FLOAT_EQ(layout::waterfall_height(1200), 560);
    EXPECT_EQ(layout::list_split(1010), (layout::Split{600, 400}));
    // A narrow row: the right list keeps its narrowest, the left as much; narrower still they halve it.
    EXPECT_EQ(layout::list_split(1010, 317), (layout::Split{600, 400}));
    EXPECT_EQ(layout::list_split(702, 317), (layout::Split{375, 317}));
    EXPECT_EQ(layout::list_split(500, 317), (layout::Split{245, 245}));
    const layout::Panels p = layout::panels(1440, 900);
    EXPECT_EQ(p.header, (layout::Rect{0, 0, 1440, 78}));
    EXPECT_EQ(p.strip, (layout::Rect{0, 78, 1440, 40}));
    EXPECT_EQ(p.status, (layout::Rect{0, 870, 1440, 30}));
    EXPECT_EQ(p.side, (layout::Rect{1068, 118, 372, 752}));
    EXPECT_EQ(p.central, (layout::Rect{0, 118, 1068, 752}));
}

TEST(FrameStrip, Table) {
    const double even = 100000.0 * 15;  // start of the even FT8 period 100000
    struct Case {
        double now;
        std::int64_t period;
        double period_s;
        bool tune, own, tx_enabled;
        std::uint64_t parity;
        std::string state, period_text;
        bool red;
        strip::Keyed keyed = strip::Keyed::No;
    };
    const Case cases[] = {
        {even + 7.3, 100000, 15, false, false, false, 1, "RICEZIONE",
         "periodo pari  ·  07.3 / 15.0 s   ·   tu trasmetti nei periodi dispari", false},
        {even + 15 + 1, 100001, 15, false, false, true, 0, "RICEZIONE  ·  TX abilitata, in attesa del tuo turno",
         "periodo dispari  ·  01.0 / 15.0 s   ·   tu trasmetti nei periodi pari", false},
        {even + 3, 100000, 15, true, false, false, 0, "TUNE  ·  portante in uscita",
         "periodo pari  ·  03.0 / 15.0 s   ·   tu trasmetti nei periodi pari", true},
        // The whole own period is red, also after PTT dropped at 13.34 s.
        {even + 14.2, 100000, 15, false, true, true, 0, "TRASMISSIONE  ·  CQ Q1KOV JN35",
         "periodo pari  ·  14.2 / 15.0 s   ·   tu trasmetti nei periodi pari", true},
        {200000 * 7.5 + 2.5, 200000, 7.5, false, false, true, 1, "RICEZIONE  ·  TX abilitata, in attesa del tuo turno",
         "periodo pari  ·  02.5 / 7.5 s   ·   tu trasmetti nei periodi dispari", false},
        // Keyed outside an own period: by the PTT test, or from elsewhere as the rig reports.
        {even + 7.3, 100000, 15, false, false, true, 1, "TRASMISSIONE  ·  prova PTT",
         "periodo pari  ·  07.3 / 15.0 s   ·   tu trasmetti nei periodi dispari", true, strip::Keyed::PttTest},
        {even + 7.3, 100000, 15, false, false, false, 1, "TRASMISSIONE  ·  radio in trasmissione",
         "periodo pari  ·  07.3 / 15.0 s   ·   tu trasmetti nei periodi dispari", true, strip::Keyed::Rig},
    };
    for (const Case& c : cases) {
        const strip::View v =
            strip::view(c.now, c.period, c.period_s, c.tune, c.own, c.tx_enabled, "CQ Q1KOV JN35", c.parity, c.keyed);
        EXPECT_EQ(v.state, c.state);
        EXPECT_EQ(v.period, c.period_text);
        EXPECT_EQ(v.accent, c.red ? theme::RED : theme::GREEN) << c.state;
        EXPECT_EQ(v.text_colour, c.red ? ui::hex(0xffaab9) : ui::hex(0xaaf0d2));
        EXPECT_EQ(v.ticks, c.period_s == 7.5 ? 7 : 14);
    }
    EXPECT_NEAR(strip::view(even + 7.3, 100000, 15, false, false, false, "", 1).fraction, 0.4867, 0.0001);
    // Outside the period the bar is empty or full, never beyond.
    EXPECT_EQ(strip::view(even - 1, 100000, 15, false, false, false, "", 0).fraction, 0);
    EXPECT_EQ(strip::view(even + 20, 100000, 15, false, false, false, "", 0).fraction, 1);
}

TEST(FrameWindow, DrawingThatThrowsUnkeysAndTheNextFrameDraws) {
    uitest::Harness h;
    h.frame();
    h.app().tune = true;
    h.app().tx_enabled = true;
    int drawn = 0;
    h.shell().frame(h.app(), [&](KovApp& app, double now) {
        ui::draw_frame(app, now);
        ImGui::Begin("half drawn");  // left open by the throw
        throw std::runtime_error("prova");
    });
    EXPECT_FALSE(h.app().tune);
    EXPECT_FALSE(h.app().tx_enabled);
    ASSERT_TRUE(h.app().current_toast);
    EXPECT_NE(h.app().current_toast->text.find("trasmissione fermata"), std::string::npos);
    h.shell().frame(h.app(), [&](KovApp& app, double now) {
        ui::draw_frame(app, now);
        ++drawn;
    });
    EXPECT_EQ(drawn, 1);
}

// Only the declared font sizes are baked: every view, drawn with what fills
// it, asks for none other (the harness fails the test on any size missing).
TEST(FrameWindow, EveryViewDrawsOnlyTheDeclaredFontSizes) {
    uitest::Harness h;
    KovApp& app = h.app();
    app.audio_source = RxSource::Sim;
    app.backfill(h.t);
    LogEntry e;
    e.call = "Q1ABC";
    e.grid = "JN45";
    e.band = "20 m";
    e.time_off = h.t - 60;
    e.time_on = h.t - 120;
    struct View {
        const char* what;
        std::function<void()> show;
    };
    const View views[] = {
        {"band activity", [] {}},
        {"empty log tab", [&] { app.left_tab = LeftTab::Log; }},
        {"log tab", [&] { app.log.push_back(e); }},
        {"notices", [&] {
             app.log_loading = true;
             app.log_notice = logbook::Notice{"Registro x non leggibile", theme::RED};
             app.settings_notice = "Impossibile leggere y";
         }},
        {"about", [&] { app.about_open = true; }},
        {"log window", [&] {
             app.about_open = false;
             app.dx_call = "Q1ABC";
             app.log_drafts.push_back(app.draft_entry());
         }},
        {"Fox", [&] { app.log_drafts.clear(); app.fh_mode = FhMode::Fox; }},
        {"Hound", [&] { app.fh_mode = FhMode::Hound; }},
        {"tune", [&] { app.tune = true; }},
        {"settings 0", [&] { app.tune = false; app.open_settings(0); }},
        {"settings 1", [&] { app.open_settings(1); }},
        {"settings 2", [&] { app.open_settings(2); }},
        {"settings 3", [&] { app.open_settings(3); }},
        {"settings 4", [&] { app.open_settings(4); }},
        {"settings 5", [&] { app.open_settings(5); }},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.what);
        v.show();
        h.frames(3);
    }
}

TEST(FrameWindow, OutsideTextIsDrawnAsText) {
    uitest::Harness h;
    h.app().tx_text = "%s%n%d ##x";
    h.app().tx_slot = h.app().period;
    h.frames(3);
    int w = 0, hh = 0;
    auto px = h.pixels(w, hh);
    EXPECT_EQ(w, 1440);
    EXPECT_EQ(hh, 900);
}

// Pixel (x, y) of an RGBA picture.
Rgba at(const std::vector<std::uint8_t>& px, int w, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    return Rgba{px[i], px[i + 1], px[i + 2], px[i + 3]};
}

TEST(FrameWindow, StripDotAndBarsInTheWindowPicture) {
    uitest::Harness h;
    h.frames(2);
    int w = 0, hh = 0;
    auto px = h.pixels(w, hh);
    ASSERT_EQ(w, 1440);
    EXPECT_EQ(at(px, w, 30, 99), theme::GREEN);
    for (int y = 1; y <= 7; ++y) EXPECT_EQ(at(px, w, 700, y), ui::BAR) << y;
    EXPECT_EQ(at(px, w, 700, hh - 10), ui::BAR);
}

#ifdef KOV_BIN

// Every file and folder under `dir`, relative to it.
std::vector<std::string> tree(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        out.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Png {
    std::vector<std::uint8_t> px;
    int w = 0, h = 0, channels = 0;
};

// The built program's own screenshot at <build>/screenshots/<name>, taken in
// a private home with `env` set; fails the test unless it ran cleanly.
Png screenshot(const std::string& name, std::initializer_list<const char*> env) {
    uitest::require_display();
    testsupport::ScratchHome home;
    std::vector<std::unique_ptr<testsupport::EnvVar>> vars;
    for (const char* v : env) vars.push_back(std::make_unique<testsupport::EnvVar>(v, "1"));
    // The audio library starts in every run, and the sound server's client
    // keeps a folder of its own under XDG_CONFIG_HOME: outside the home
    // looked at below.
    testsupport::ScratchDir sound_client;
    vars.push_back(std::make_unique<testsupport::EnvVar>("XDG_CONFIG_HOME", sound_client.path().c_str()));
    const auto before = tree(home.path());
    const auto file = std::filesystem::path(KOV_TEST_BIN_DIR) / "screenshots" / name;
    proc::Options o;
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Pipe;
    Png png;
    if (!uitest::shoot(file, o, std::chrono::seconds(240))) return png;
    // Nothing loaded or saved: no settings folder, log or copy in the home.
    EXPECT_EQ(tree(home.path()), before);
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    EXPECT_NE(data, nullptr) << file;
    if (data == nullptr) return png;
    png.px.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    png.w = w, png.h = h, png.channels = n;
    return png;
}

bool reddish(Rgba c) { return c.r > 200 && c.g < 140 && c.b < 160; }

// Reddish pixels in [x0, x1) × [y0, y1).
int reds(const Png& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += reddish(at(p.px, p.w, x, y)) ? 1 : 0;
    return n;
}

TEST(FrameProgram, ScreenshotOfTheMainWindow) {
    const Png p = screenshot("main.png", {"KOV_DEMO_BAND", "KOV_DEMO_TX"});
    ASSERT_EQ(p.w, 1440);
    ASSERT_EQ(p.h, 900);
    EXPECT_EQ(p.channels, 4);
    for (int y = 1; y <= 7; ++y) EXPECT_EQ(at(p.px, p.w, 700, y), ui::BAR) << "header row " << y;
    for (int y = p.h - 7; y <= p.h - 2; ++y) EXPECT_EQ(at(p.px, p.w, 1000, y), ui::BAR) << "status row " << y;
    // The demonstration's own CQ is the period before: this one receives.
    EXPECT_EQ(at(p.px, p.w, 30, 99), theme::GREEN);
    // The logo's red dot stands in the upper right of its 50 px box at
    // (18, 14); a picture read bottom row first would show it low.
    EXPECT_GT(reds(p, 43, 14, 68, 39), 4);
    EXPECT_EQ(reds(p, 18, 39, 68, 64), 0);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < p.px.size(); i += 4)
        colours.insert(static_cast<std::uint32_t>(p.px[i]) << 16 | static_cast<std::uint32_t>(p.px[i + 1]) << 8 | p.px[i + 2]);
    EXPECT_GT(colours.size(), 1000u);
}

TEST(FrameProgram, ScreenshotWithTheAboutWindow) {
    const Png p = screenshot("about.png", {"KOV_DEMO_BAND", "KOV_SHOW_ABOUT"});
    ASSERT_EQ(p.w, 1440);
    ASSERT_EQ(p.h, 900);
    // Centred, 640 px of content: the banner's left edge at x 400, and the
    // red dot of the logo in it about 104 px further in.
    EXPECT_GT(reds(p, 480, 200, 530, 420), 4);
    EXPECT_EQ(at(p.px, p.w, 392, 450), theme::CARD);
}

#endif

}  // namespace
