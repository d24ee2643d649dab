// The header and the status bar: what they show as tables, then the real
// window under Xvfb (band and mode buttons against a real rigctld, the
// windows they open, the level sliders, the manual through a fake opener,
// outside text on the pill and in the status bar).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <limits>
#include <memory>

#include "engine/audio.h"
#include "engine/encode.h"
#include "platform/text.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "harness.h"
#include "platform/proc.h"
#include "ui/header.h"
#include "ui/main_window.h"
#include "ui/status_bar.h"

namespace {

using namespace std::chrono_literals;

// Builds the reading that a header::Link carries. `freq` has no default, so each row says outright
// whether the dial is known: {} stands for a dial not read yet.
cat::CatStatus status(bool connected, std::optional<std::uint64_t> freq, std::string mode = "", bool ptt = false,
                      bool error = false, std::string rig = "") {
    cat::CatStatus s;
    s.connected = connected;
    s.freq = freq;
    s.mode = std::move(mode);
    s.ptt = ptt;
    s.error = error;
    s.rig = std::move(rig);
    return s;
}

TEST(HeaderView, BadgeAndPill) {
    // The copy in `net` keeps the model name and changes only the backend. The two rigctld rows
    // therefore also prove that a network backend doesn't show the configured model.
    cat::CatConfig hamlib;  // the program's own daemon: its model names the rig
    hamlib.model_name = "Yaesu FT-991A";
    cat::CatConfig net = hamlib;
    net.backend = cat::Backend::HamlibNet;
    struct Case {
        const char* what;
        header::Link link;
        // Points at `hamlib` or `net` above, which both outlive the table.
        const cat::CatConfig* config;
        // Index into the band list, not metres: 3 reads as 40 m and 5 as 20 m.
        std::size_t band;
        const char* badge;
        header::Pill pill;
    };
    const Case cases[] = {
        {"no link", {}, &hamlib, 5, "20 m  ·  USB", {"Radio", theme::MUTED}},
        {"no link, FT4 on 40 m", {}, &hamlib, 3, "40 m  ·  USB", {"Radio", theme::MUTED}},
        {"connecting", {true, status(false, 7074000, "PKTUSB")}, &hamlib, 5, "20 m  ·  PKTUSB", {"Radio…", theme::AMBER}},
        {"connected, keyed", {true, status(true, 14075500, "USB", true)}, &hamlib, 5, "20 m  ·  USB", {"Radio: Yaesu FT-991A  ·  PTT", theme::GREEN}},
        {"connected, dial not read yet", {true, status(true, {})}, &hamlib, 5, "20 m  ·  USB", {"Radio: Yaesu FT-991A", theme::GREEN}},
        {"error", {true, status(false, 14074000, "", false, true)}, &hamlib, 5, "20 m  ·  USB", {"Radio: errore", theme::RED}},
        // Another backend names the rig by its link's label, else by itself.
        {"rigctld label", {true, status(true, 7074000, "USB", false, false, "IC-7300 at home")}, &net, 3,
         "40 m  ·  USB", {"Radio: IC-7300 at hom…", theme::GREEN}},
        {"rigctld unnamed", {true, status(true, 7074000)}, &net, 3, "40 m  ·  USB",
         {"Radio: rigctld", theme::GREEN}},
    };
    // The badge takes its band from the index and its mode from the link. The connecting row has a
    // dial of 7074000 but band 5, and reads "20 m  ·  PKTUSB". An empty mode falls back to USB,
    // and an error turns the pill red even though the link is also not connected.
    for (const Case& c : cases) {
        EXPECT_EQ(header::badge_text(c.link, c.band), c.badge) << c.what;
        EXPECT_EQ(header::pill(c.link, *c.config), c.pill) << c.what;
    }
}

TEST(HeaderView, RigNameIsCutAfterFourteenCharacters) {
    cat::CatConfig c;
    const header::Link keyed{true, status(true, 14074000, "USB", true)};
    // The mark for PTT is added after the name is shortened, so a long name can't push it off the
    // pill.
    c.model_name = "ABCDEFGHIJKLMN";  // 14: whole
    EXPECT_EQ(header::pill(keyed, c).text, "Radio: ABCDEFGHIJKLMN  ·  PTT");
    c.model_name = "ABCDEFGHIJKLMNO";  // 15: cut, the PTT mark after the cut
    EXPECT_EQ(header::pill(keyed, c).text, "Radio: ABCDEFGHIJKLMN…  ·  PTT");
    // 15 letters of two UTF-8 bytes each. A cut after 14 bytes would leave seven letters, and one
    // at an odd byte would split a letter in two.
    c.model_name = "ÀÈÉÙàèéùÀÈÉÙàèé";  // counted in characters, not bytes
    EXPECT_EQ(header::pill(keyed, c).text, "Radio: ÀÈÉÙàèéùÀÈÉÙàè…  ·  PTT");

    const std::pair<cat::Backend, const char*> names[] = {
        {cat::Backend::HamlibNet, "rigctld"}, {cat::Backend::Hrd, "HRD"},
        {cat::Backend::DxLab, "Commander"},   {cat::Backend::Flrig, "FLRig"},
        {cat::Backend::OmniRig1, "OmniRig 1"}, {cat::Backend::OmniRig2, "OmniRig 2"},
    };
    // `model_name` still holds the 15 letters from above, yet each of these backends answers with
    // its own fixed name when the second argument is empty.
    for (auto [backend, name] : names) {
        c.backend = backend;
        EXPECT_EQ(header::rig_name(c, {}), name);
    }
}

TEST(HeaderView, BandsStationAndClock) {
    // The ends of the band list: index 0 is 160 m and index 11 is 2 m. Buttons write the band
    // without the space that the badge puts in.
    EXPECT_EQ(header::band_button(0), "160m");
    EXPECT_EQ(header::band_button(11), "2m");
    EXPECT_EQ(header::station_text("Q1KOV", "JN35"), "Q1KOV  ·  JN35");
    // The fraction is dropped, not rounded: 7.9 seconds shows as 07, so the clock never runs ahead
    // of the time.
    const double t = 1'797'343'387.9;  // 2026-12-15 14:03:07.9 UTC
    EXPECT_EQ(header::clock_time(t), "14:03:07");
    EXPECT_EQ(header::clock_date(t), "UTC  ·  15 dic 2026");
}

// Widths in proportion to the size, as a font's are: 0.6 em a character.
float fake_width(std::string_view t, float px, bool, bool) {
    // Code points are counted so that "·" and "…" weigh one character each, as they do on screen.
    // "Radio" at 13 px is 5 × 13 × 0.6 = 39 px. The two flags don't change the width here.
    return static_cast<float>(text::code_points(t).size()) * px * 0.6f;
}

TEST(HeaderView, RightBlockGivesWayInOrder) {
    // The station is 22 characters long, with a call of 11, so it is the text with the most to
    // give when room runs out.
    const header::RightTexts t{"08:00:03", "UTC  ·  15 gen 2027", "3DA0/IZ0ABC  ·  JN61FW", "Radio"};
    struct Case {
        const char* what;
        header::Rooms rooms;
        header::RightPlan want;
    };
    // `settings` and `title` come last with defaults because only the final row turns the title
    // off. The order differs from RightPlan's own, where the title is first, so the values are put
    // back in the struct's order below.
    auto plan = [&](bool tiers, float station_px, float button_px, float time_px, float date_px, bool date,
                    std::string station, std::string pill, bool settings = true, bool title = true) {
        return header::RightPlan{title, tiers, station_px, button_px, time_px, date_px, date, std::move(station),
                                 std::move(pill), settings};
    };
    // One row takes 667 px; the buttons 469 px above the bands, 432 in the smaller text.
    const Case cases[] = {
        {"one row", {700, 900, 154}, plan(false, 15, 13, 30, 12, true, t.station, t.pill)},
        {"two tiers", {300, 500, 154}, plan(true, 15, 13, 20, 12, true, t.station, t.pill)},
        {"smaller text", {230, 440, 154}, plan(true, 13, 12, 18, 11, true, t.station, t.pill)},
        {"the station cut at its call", {230, 400, 154}, plan(true, 13, 12, 18, 11, true, "3DA0/IZ0ABC…", t.pill)},
        {"below the minimum the name goes first", {60, 120, 154},
         plan(true, 13, 12, 18, 11, false, "", t.pill, true, false)},
    };
    // Traced with the widths above: 700 holds the 667 px row, 300 doesn't, so the block goes to
    // two tiers. There 500 holds 469 px; 440 holds only the 432 px of the smaller text; 400 holds
    // neither, so the locator is dropped and the call kept. In the last row the title, date and
    // station go, while the pill and the settings button stay.
    for (const Case& c : cases) {
        // The measuring function is passed in, so the plan can be checked with no window and no
        // font loaded.
        const header::RightPlan got = header::plan_right(t, c.rooms, 8, fake_width);
        EXPECT_EQ(got.tiers, c.want.tiers) << c.what;
        EXPECT_EQ(got.title, c.want.title) << c.what;
        EXPECT_EQ(got.station_px, c.want.station_px) << c.what;
        EXPECT_EQ(got.button_px, c.want.button_px) << c.what;
        EXPECT_EQ(got.time_px, c.want.time_px) << c.what;
        EXPECT_EQ(got.date, c.want.date) << c.what;
        EXPECT_EQ(got.station, c.want.station) << c.what;
        EXPECT_EQ(got.pill, c.want.pill) << c.what;
        EXPECT_EQ(got.settings, c.want.settings) << c.what;
    }
}

TEST(StatusBarView, SourceAndDecoderState) {
    struct Case {
        RxSource src;
        // Empty while no device name is known; the text is then a plain "Scheda audio" with no
        // word on the decoder.
        std::optional<std::string> device;
        // When false, the text says decoding is unavailable, whatever `secs` holds (1.2 in that
        // row).
        bool jt9;
        // Zero means no time to show yet and gives "decodifica reale". 1.25 lies exactly between
        // two tenths and prints as 1.2, the even one.
        double secs;
        statusbar::Source want;
    };
    // Cut after 20 characters, which leaves "Microfono USB estern…".
    const std::string long_name = "Microfono USB esterno della radio";
    const Case cases[] = {
        {RxSource::NoInput, {}, true, 0, {"Nessuna scheda audio RX: sceglila sopra il waterfall", theme::RED}},
        {RxSource::Sim, {}, true, 0, {"Banda simulata · decodifiche FINTE di prova", theme::VIOLET}},
        {RxSource::SoundCard, {}, true, 0, {"Scheda audio", theme::GREEN}},
        {RxSource::SoundCard, "USB Audio", false, 1.2, {"RX: USB Audio  ·  decodifica non disponibile", theme::GREEN}},
        {RxSource::SoundCard, "USB Audio", true, 0, {"RX: USB Audio  ·  decodifica reale", theme::GREEN}},
        {RxSource::SoundCard, long_name, true, 1.25, {"RX: Microfono USB estern…  ·  decodifica 1.2 s", theme::GREEN}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusbar::source(c.src, c.device, c.jt9, c.secs), c.want) << c.want.text;
}

TEST(StatusBarView, MeterAndReadouts) {
    struct Case {
        float db;
        float fraction;
        Rgba colour;
    };
    const Case cases[] = {
        {-45, 0.25f, theme::GREEN}, {-10, 50.0f / 60, theme::AMBER}, {-5, 55.0f / 60, theme::RED},
        {-60, 0, theme::GREEN},     {-90, 0, theme::GREEN},          {0, 1, theme::RED},
        {6, 1, theme::RED},         {-15, 0.75f, theme::GREEN},
    };
    // The scale runs from -60 to 0 dB, so the fraction is (db + 60) / 60: -45 gives 15 / 60 =
    // 0.25. Readings beyond either end stay at 0 or 1, as -90 and 6 show.
    for (const Case& c : cases) {
        const statusbar::Meter m = statusbar::meter(c.db);
        // Compared with a tolerance because fractions such as 50 / 60 have no exact float value.
        EXPECT_NEAR(m.fraction, c.fraction, 1e-6) << c.db;
        EXPECT_EQ(m.colour, c.colour) << c.db;
    }
    // No reading: an empty meter, never a bar past its ends.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(statusbar::meter(bad).fraction, 0) << bad;

    // Halves go to the even number: -10.5 becomes -10 but -11.5 becomes -12. By the same rule 0.5
    // becomes 0.
    EXPECT_EQ(statusbar::db_text(-10.5f), "-10 dB");
    EXPECT_EQ(statusbar::db_text(-11.5f), "-12 dB");
    EXPECT_EQ(statusbar::db_text(-26.4f), "-26 dB");
    EXPECT_EQ(statusbar::db_text(0.5f), "0 dB");
    // The gain can go either way, so its tip writes the plus sign too, and keeps the half decibel
    // that db_text rounds off.
    EXPECT_EQ(statusbar::gain_tip(3.5f), "Guadagno RX: +3.5 dB  (porta il livello verso -30 dB, mai nel rosso)");
    EXPECT_EQ(statusbar::gain_tip(-2), "Guadagno RX: -2.0 dB  (porta il livello verso -30 dB, mai nel rosso)");
    EXPECT_EQ(statusbar::tx_tip(-10.5f), "Livello audio verso la radio: -10.5 dB");

    // Rounds to the nearest half decibel, then keeps to the range: 3.26 goes to 3.5, while 0.9
    // would go to 1 and is held at 0. A NaN gives the lower end, the quietest setting.
    EXPECT_EQ(statusbar::slider_value(3.26f, -30, 30), 3.5f);
    EXPECT_EQ(statusbar::slider_value(-31, -30, 30), -30);
    EXPECT_EQ(statusbar::slider_value(0.9f, -40, 0), 0);
    EXPECT_EQ(statusbar::slider_value(std::numeric_limits<float>::quiet_NaN(), -40, 0), -40);
}

TEST(StatusBarView, ReporterAndLog) {
    pskreporter::Status s;
    s.sent = 12;
    s.pending = 3;
    EXPECT_EQ(statusbar::reporter(s), (statusbar::Reporter{"PSK Reporter: 12 spot", theme::GREEN,
                                                           "3 in attesa del prossimo invio"}));
    // The counts are still 12 and 3 here: an error takes the place of the spot count instead of
    // being added to it.
    s.error = "rete";
    EXPECT_EQ(statusbar::reporter(s).text, "PSK Reporter: errore");
    EXPECT_EQ(statusbar::reporter(s).colour, theme::RED);

    std::vector<LogEntry> log;
    EXPECT_EQ(statusbar::log_summary(log), "QSO registrati: 0  ·  nessun QSO");
    LogEntry a, b;
    a.call = "Q2AAA";
    a.band = "40 m";
    b.call = "Q3BBB";
    b.band = "20 m";
    // The last entry counts as the latest QSO, so the log must be kept in the order of the
    // contacts.
    log = {a, b};
    EXPECT_EQ(statusbar::log_summary(log), "QSO registrati: 2  ·  ultimo: Q3BBB (20 m)");
}

// ---- The real window

bool rig_up(uitest::Harness& h) {
    // The status reaches the app in a frame, so each poll has to draw one. Being connected isn't
    // enough for the callers: the dial can still be unread at that point.
    h.frame();
    return h.app().cat_status.connected && h.app().cat_status.freq.has_value();
}

// The dial a real rigctld reports, read by the real rigctl.
std::string rigctl_freq(const std::filesystem::path& rigctl, std::uint16_t port) {
    // Asks the daemon through a second client, so the answer doesn't depend on what the app
    // believes it has sent. Any failure gives "", which equals no frequency, and a polling caller
    // simply tries again.
    auto r = proc::run({rigctl.string(), "-m", "2", "-r", "127.0.0.1:" + std::to_string(port), "f"}, {.timeout = 20s});
    if (!r || !r->exit.ok()) return "";
    std::string out = r->out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(HeaderWindow, BandButtonsChangeTheBandAndRetuneARealRig) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    KOV_REQUIRE_PEER(rigctl, "rigctl");
    // Declared before the harness, so it is destroyed after it: the station goes away while its
    // daemon is still running.
    auto daemon = testsupport::RealRigctld::start(rigctld);
    ASSERT_TRUE(daemon);
    uitest::Harness h;
    h.app().cat_config = testsupport::rigctld_config(daemon->port());
    h.app().cat_connect();
    ASSERT_TRUE(testsupport::eventually([&] { return rig_up(h); }));

    h.click("40m");
    EXPECT_EQ(h.app().band, 3u);
    EXPECT_TRUE(testsupport::eventually([&] { return rigctl_freq(rigctl, daemon->port()) == "7074000"; }));
    // The count after the first band change, used below to tell a real change (one more row) from
    // a repeated click (none).
    const std::size_t rows = h.app().act_rows.size();
    ASSERT_GE(rows, 1u);

    // The current band again: no new separator, the rig is sent its dial anew.
    daemon->ask("F 7100000");
    // The rig must be seen off the band's dial first. Otherwise the 7074000 awaited after the
    // click could be the old value, and the test would pass with nothing sent.
    ASSERT_TRUE(testsupport::eventually([&] { return rigctl_freq(rigctl, daemon->port()) == "7100000"; }));
    h.click("40m");
    EXPECT_EQ(h.app().band, 3u);
    EXPECT_EQ(h.app().act_rows.size(), rows);
    EXPECT_TRUE(testsupport::eventually([&] { return rigctl_freq(rigctl, daemon->port()) == "7074000"; }))
        << rigctl_freq(rigctl, daemon->port());

    // FT4 on the same band: the mode changes and the rig follows to its dial.
    h.click("FT4");
    EXPECT_TRUE(h.app().ft4);
    EXPECT_EQ(h.app().act_rows.size(), rows + 1);
    // The dial depends on band and mode together: 40 m is 7074000 in FT8 and 7047500 in FT4.
    EXPECT_TRUE(testsupport::eventually([&] { return rigctl_freq(rigctl, daemon->port()) == "7047500"; }));
    h.click("FT8");
    EXPECT_FALSE(h.app().ft4);
}

TEST(HeaderWindow, WithoutARigTheButtonsChangeBandAndMode) {
    uitest::Harness h;
    h.frames(2);  // a new window lays out its items from its second frame
    h.click("FT4");
    EXPECT_TRUE(h.app().ft4);
    h.click("160m");
    EXPECT_EQ(h.app().band, 0u);
    // Changing the band must leave the mode alone.
    EXPECT_TRUE(h.app().ft4);
}

TEST(HeaderWindow, LogoAndCloseButtonToggleTheAbout) {
    uitest::Harness h;
    h.frames(2);  // a new window lays out its items from its second frame
    // The 128 px logo, made once into the registry under its name.
    ASSERT_TRUE(h.shell().context().logo_tex);
    EXPECT_EQ(h.shell().context().textures.find("logo"), h.shell().context().logo_tex);
    h.click("logo");
    EXPECT_TRUE(h.app().about_open);
    h.frame();
    ASSERT_TRUE(h.shell().context().banner_tex);
    // Kept to compare after the about window has been closed and opened again; a second decoding
    // would show as another texture id.
    const std::uint32_t banner = *h.shell().context().banner_tex;
    h.click("logo");
    EXPECT_FALSE(h.app().about_open);
    h.click("logo");
    ASSERT_TRUE(h.app().about_open);
    h.frames(3);  // the window sizes itself to its content, then stands centred
    h.click("about_close");
    EXPECT_FALSE(h.app().about_open);
    h.click("logo");
    h.frame();
    EXPECT_EQ(h.shell().context().banner_tex, banner);  // decoded once, kept
}

TEST(HeaderWindow, SettingsStationAndPillOpenTheirTabs) {
    uitest::Harness h;
    h.frames(2);  // a new window lays out its items from its second frame
    // A tab that neither the station nor the pill opens, so the check below proves that the
    // settings button leaves the tab as it was.
    h.app().settings_tab = 4;
    h.click("Impostazioni");
    EXPECT_TRUE(h.app().settings_open);
    EXPECT_EQ(h.app().settings_tab, 4);
    h.click("Impostazioni");
    EXPECT_FALSE(h.app().settings_open);

    // The station button is found by the text it shows, so the label is built from the app's own
    // call and locator.
    h.click(header::station_text(h.app().my_call, h.app().my_grid));
    EXPECT_TRUE(h.app().settings_open);
    EXPECT_EQ(h.app().settings_tab, 0);
    h.click("Impostazioni");
    EXPECT_FALSE(h.app().settings_open);
    // With no link the pill reads just "Radio", which is also its label.
    h.click("Radio");
    EXPECT_TRUE(h.app().settings_open);
    EXPECT_EQ(h.app().settings_tab, 2);
    // Reopened on the last tab used.
    h.click("Impostazioni");
    // The window was open, so the click before this one closed it and this one opens it again.
    h.click("Impostazioni");
    EXPECT_TRUE(h.app().settings_open);
    EXPECT_EQ(h.app().settings_tab, 2);
}

bool on_half_db_grid(float v) { return std::fmod(v * 2.0f, 1.0f) == 0.0f; }

TEST(StatusBarWindow, LevelSlidersStepHalfDecibelsWithinTheirRanges) {
    uitest::Harness h;
    h.frames(2);
    auto gain = h.find("##rx_gain");
    ASSERT_TRUE(gain);
    // The rectangle is read once and serves all the drags on this slider, which stays in place
    // while its value changes.
    const ImVec2 c = gain->centre();
    h.drag(c, ImVec2(c.x + 13, c.y));
    const float moved = h.app().rx_gain_db;
    EXPECT_GT(moved, 0);
    EXPECT_TRUE(on_half_db_grid(moved)) << moved;
    // Starts 1 px inside the edge so that the press lands on the slider, then goes 300 px past the
    // other end: the value must stop at its limit although the pointer doesn't.
    h.drag(ImVec2(gain->min.x + 1, c.y), ImVec2(gain->max.x + 300, c.y));
    EXPECT_EQ(h.app().rx_gain_db, 30);
    h.drag(ImVec2(gain->max.x - 1, c.y), ImVec2(gain->min.x - 300, c.y));
    EXPECT_EQ(h.app().rx_gain_db, -30);

    auto tx = h.find("##tx_level");
    ASSERT_TRUE(tx);
    const ImVec2 t = tx->centre();
    h.drag(t, ImVec2(t.x - 7, t.y));
    EXPECT_TRUE(on_half_db_grid(h.app().tx_level_db)) << h.app().tx_level_db;
    h.drag(ImVec2(tx->min.x + 1, t.y), ImVec2(tx->max.x + 300, t.y));
    EXPECT_EQ(h.app().tx_level_db, 0);
}

TEST(HeaderWindow, ManualButtonReachesTheOpener) {
    // The scratch home and the fake path come before the harness, so they are in place when the
    // station is built and outlast it.
    testsupport::ScratchHome home;
    testsupport::FakePath fake;
    fake.add("xdg-open", "");
    uitest::Harness h;
    h.frames(2);  // a new window lays out its items from its second frame
    h.hover("?");
    h.click("?");
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();  // the copy's answer is taken by a frame
        return fake.ran("xdg-open");
    }));
    const auto args = fake.args("xdg-open");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_NE(args[0].find("Manuale"), std::string::npos) << args[0];

    // The about window's own manual button opens it too and leaves the window open.
    std::filesystem::remove(fake.bin() / "xdg-open.args");
    h.click("logo");
    h.frames(3);  // the window sizes itself to its content, then stands centred
    h.click("Apri il manuale (italiano / English)");
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        return fake.ran("xdg-open");
    }));
    // Same arguments as before: both buttons open the same manual.
    EXPECT_EQ(fake.args("xdg-open"), args);
    EXPECT_TRUE(h.app().about_open);
}

TEST(HeaderWindow, TheLongestCallNeverCoversTheBandRow) {
    // The call grammar's longest call (11 characters) with a portable prefix.
    const std::string call = "3DA0/IZ0ABC";
    // Ties the test's data to the grammar: should longer calls be allowed one day, this fails and
    // asks for a longer example.
    ASSERT_TRUE(encode::is_call(call));
    ASSERT_FALSE(encode::is_call(call + "D")) << "no longer call is a call";
    uitest::Harness h;
    h.app().my_call = call;
    for (const char* grid : {"JN61FW", "JN61FW12AB"}) {
        // Set before the resize, whose frames then lay out the new text.
        h.app().my_grid = grid;
        const std::string whole = header::station_text(call, grid);
        for (int w : {1100, 1160, 1240, 1320, 1440, 1560, 1700, 1920}) {
            h.resize(w, 900);
            const auto bands_end = h.find("2m"), manual = h.find("?"), station = h.find("station");
            ASSERT_TRUE(bands_end && manual && station) << w;
            // Not a drawn control, just a rectangle for the overlap check: only texts lying wholly
            // within the top 78 px are compared.
            const ui::Located bar{"header", ImVec2(0, 0), ImVec2(static_cast<float>(w), 78)};
            for (const std::string& o : h.overlapping_texts(bar)) ADD_FAILURE() << grid << " at " << w << ": " << o;
            EXPECT_LE(station->max.x, static_cast<float>(w) - 18) << "inside the bar at " << w;
        }
        // At the smallest size the station gives way with "…" and tells the whole in its tooltip.
        h.resize(1100, 720);
        EXPECT_TRUE(h.save_picture(std::string("header-long-call-") + grid + ".png"));
        const auto station = h.find("station");
        ASSERT_TRUE(station);
        // The full station text is among the labels only when it was drawn uncut, so an exact
        // match tells the two cases apart.
        const std::vector<std::string> labels = h.labels();
        const bool whole_shown = std::find(labels.begin(), labels.end(), whole) != labels.end();
        if (!whole_shown) {
            h.hover("station");
            h.frames(3);
            ImGuiContext& g = *ImGui::GetCurrentContext();
            bool told = false;
            // ImGui keeps windows from earlier frames in this list, so a tooltip counts only while
            // it is active.
            for (ImGuiWindow* win : g.Windows)
                told = told || (win->Active && std::string_view(win->Name).starts_with("##Tooltip"));
            EXPECT_TRUE(told) << grid << ": the cut station has a tooltip";
        }
        // The 6-character locator may or may not fit at this width and either is accepted; the
        // 10-character one makes 26 characters and must be cut.
        if (std::string_view(grid).size() == 10) {
            EXPECT_FALSE(whole_shown) << "a 10-character locator is cut at 1100 px";
        }
    }
}

TEST(HeaderWindow, OutsideTextOnThePillAndInTheStatusBar) {
    // Printf conversions would be acted on if the text were used as a format, and ImGui hides what
    // follows "##" in a label. At 10 characters it is under the pill's limit of 14, so it must
    // appear whole.
    const std::string nasty = "%s%n%d ##x";
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    uitest::Harness h;
    h.app().cat_config = testsupport::rigctld_config(fake.port());
    h.app().cat_connect();
    ASSERT_TRUE(testsupport::eventually([&] { return rig_up(h); }));
    auto buffer = std::make_shared<audio::CaptureBuffer>();
    h.app().audio_in = audio::AudioIn::over(buffer, nasty);
    h.app().audio_source = RxSource::SoundCard;
    h.app().my_call = nasty;
    // The rig's own label as a link reports it (a network rig names itself),
    // set after the frame has copied the worker's status.
    auto draw = [&](KovApp& app, double now) {
        app.cat_status.rig = nasty;
        app.cat_status.ptt = true;
        ui::draw_frame(app, now);
    };
    // Goes to the shell directly to draw with the function above; the harness clock stands still
    // meanwhile.
    for (int i = 0; i < 3; ++i) h.shell().frame(h.app(), draw);
    // Read before pixels() below, whose frame uses the default drawing and copies the worker's
    // status over the label set here.
    const std::string pill = header::pill({true, h.app().cat_status}, h.app().cat_config).text;
    EXPECT_EQ(pill, "Radio: %s%n%d ##x  ·  PTT");
    EXPECT_TRUE(h.find(pill));
    EXPECT_TRUE(h.find(header::station_text(nasty, h.app().my_grid)));
    int w = 0, hh = 0;
    // One more whole frame is drawn and read back at the default size: 1440 × 900 × 4 = 5184000
    // bytes.
    EXPECT_EQ(h.pixels(w, hh).size(), 1440u * 900u * 4u);
}

}  // namespace
