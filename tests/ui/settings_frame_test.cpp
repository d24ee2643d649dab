// The settings window's frame and its "Stazione" and "Audio" tabs: the
// shared helpers and the faces as tables, then the real window under Xvfb
// (tabs, close button, scroll area, the fields' rules against the real jt9)
// and the built program's picture of every tab.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/audio.h"
#include "fakes/support.h"
#include "harness.h"
#include "ui/audio_select.h"
#include "platform/proc.h"
#include "ui/colors.h"
#include "ui/settings/audio.h"
#include "ui/settings/common.h"
#include "ui/settings/window.h"

namespace {

using ui::settings::Tone;

// ---- Pure helpers

TEST(SettingsCommon, ChoiceTextTable) {
    const ui::Choice stop_bits[] = {{0, "Predefiniti"}, {1, "1"}, {2, "2"}};
    const ui::Choice twice[] = {{4, "primo"}, {4, "secondo"}};
    struct Case {
        std::span<const ui::Choice> choices;
        std::uint8_t value;
        std::string_view face;
    };
    const Case cases[] = {
        {stop_bits, 0, "Predefiniti"},
        {stop_bits, 2, "2"},
        // A code no entry has (an edited settings file) reads as the first entry.
        {stop_bits, 9, "Predefiniti"},
        {stop_bits, 255, "Predefiniti"},
        {twice, 4, "primo"},
        {{}, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::choice_text(c.value, c.choices), c.face) << int(c.value);
}

TEST(SettingsCommon, ActionStyleBordersAndTones) {
    // The rig tab's buttons: fill -> the border its brightening gives.
    struct Case {
        Rgba fill, border;
    };
    const Case cases[] = {
        {ui::hex(0x16463c), ui::hex(0x1f6254)},
        {theme::CARD2, ui::hex(0x243257)},
        {ui::hex(0x781e28), ui::hex(0xa82a38)},
        {ui::hex(0xc0ff10), ui::hex(0xffff16)},  // capped at 255
    };
    for (const Case& c : cases) {
        const ui::ButtonStyle st = ui::settings::action(theme::TEXT, c.fill, ImVec2(150, 32));
        EXPECT_EQ(st.fill, c.fill);
        EXPECT_EQ(st.stroke, c.border);
        EXPECT_EQ(st.radius, 9);
        EXPECT_TRUE(st.bold);
        EXPECT_EQ(st.px, 14);
        EXPECT_EQ(st.min_size.x, 150);
        EXPECT_EQ(st.min_size.y, 32);
    }
    EXPECT_EQ(ui::settings::status_of(StatusLine{true, "Chiave valida (1)"}, Tone::Error),
              (ui::settings::Status{"Chiave valida (1)", Tone::Ok}));
    EXPECT_EQ(ui::settings::status_of(StatusLine{false, "no"}, Tone::Pending), (ui::settings::Status{"no", Tone::Pending}));
    EXPECT_EQ(ui::settings::tone_colour(Tone::Ok), theme::GREEN);
    EXPECT_EQ(ui::settings::tone_colour(Tone::Pending), theme::AMBER);
    EXPECT_EQ(ui::settings::tone_colour(Tone::Error), theme::RED);
    EXPECT_EQ(ui::settings::tone_colour(Tone::Neutral), theme::MUTED);
}

TEST(SettingsFrame, BodyHeightAndTabLooks) {
    const std::pair<float, float> heights[] = {
        {0, 1}, {-5, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}, {200, 200}, {200.2f, 201}, {560, 560},
        {561, 560}, {4000, 560}, {std::numeric_limits<float>::infinity(), 560},
    };
    for (auto [body, want] : heights) EXPECT_EQ(ui::settings::body_height(body), want) << body;

    const ui::ButtonStyle on = ui::settings::tab_style(true), off = ui::settings::tab_style(false);
    EXPECT_EQ(on.fill, theme::ACCENT);
    EXPECT_EQ(on.stroke, theme::ACCENT);
    EXPECT_EQ(on.text, theme::BG);
    EXPECT_EQ(off.fill, theme::CARD2);
    EXPECT_EQ(off.stroke, theme::BORDER);
    EXPECT_EQ(off.text, theme::MUTED);
    for (const auto& st : {on, off}) {
        EXPECT_EQ(st.px, 13);
        EXPECT_TRUE(st.bold);
        EXPECT_EQ(st.radius, 8);
        EXPECT_EQ(st.min_size.y, 28);
    }
}

TEST(SettingsAudio, FacesAndDecoderStatus) {
    // The faces are the main window's selectors', shared by the tab.
    const auto rx_face = [](RxSource s, std::optional<std::string> d) { return audiosel::rx_closed_text(s, d); };
    const auto tx_face = [](std::optional<std::string> d) { return audiosel::tx_closed_text(d); };
    const std::string forty = "USB Audio CODEC analog stereo monitor 01";  // 40 characters
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(rx_face(RxSource::Sim, "x"), "Banda simulata (prova)");
    EXPECT_EQ(rx_face(RxSource::SoundCard, forty), forty.substr(0, 26) + "…");
    EXPECT_EQ(rx_face(RxSource::SoundCard, std::nullopt), "Scheda audio predefinita");
    EXPECT_EQ(rx_face(RxSource::SoundCard, ""), "Scheda audio predefinita");
    // A card that failed keeps its place: the stored name still shows.
    EXPECT_EQ(rx_face(RxSource::NoInput, "Scheda"), "Scegli la scheda audio");
    EXPECT_EQ(tx_face(forty), forty.substr(0, 34) + "…");
    EXPECT_EQ(tx_face("%s ##x"), "%s ##x");
    EXPECT_EQ(tx_face(std::nullopt), "Predefinita di sistema");

    EXPECT_EQ(ui::settings::jt9_status(std::filesystem::path("/opt/wsjtx/bin/jt9")),
              (ui::settings::Status{"Trovato: /opt/wsjtx/bin/jt9", Tone::Ok}));
    EXPECT_EQ(ui::settings::jt9_status(std::nullopt),
              (ui::settings::Status{"jt9 non trovato: installa WSJT-X o indica dove si trova jt9", Tone::Error}));
    EXPECT_EQ(ui::settings::jt9_hint(), "/usr/bin/jt9 (vuoto = cerca da solo)");
}

// A combo box's tooltip: the whole name wherever the face does not show it
// (shortened, or cut by the box), above the box's own hint.
TEST(SettingsCommon, ComboTipShowsWhatTheFaceCuts) {
    uitest::Harness h;
    const std::string forty = "USB Audio CODEC analog stereo monitor 01";
    const std::string hint = "Scegli la scheda audio";
    struct Case {
        std::string face, whole;
        float width;
        std::string hint, want;
    };
    const Case cases[] = {
        {"pulse", "pulse", 420, hint, hint},
        {audiosel::rx_closed_text(RxSource::SoundCard, forty), forty, 420, hint, forty + "\n\n" + hint},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", 110, "", "/dev/ttyUSB0"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", 160, "", ""},
    };
    std::vector<std::string> got;
    h.set_draw([&](KovApp&, double) {
        ImGui::PushFont(fonts::get(14));
        got.clear();
        for (const Case& c : cases) got.push_back(ui::combo_tip_text(c.face, c.whole, c.width, c.hint));
        ImGui::PopFont();
    });
    h.frame();
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], cases[i].want) << cases[i].face << " in " << cases[i].width << " px";
}

// ---- The real window

// Opens the window on `tab` without the Audio tab's device read.
void show(uitest::Harness& h, std::uint8_t tab) {
    h.app().settings_open = true;
    h.app().settings_tab = tab;
    h.frames(4);  // a self-sizing window settles in its second and third frames
}

ImGuiWindow* settings_imgui_window() { return ImGui::FindWindowByName("Impostazioni"); }

TEST(SettingsWindow, AnchoredAtTheTopRightAndClosedByItsButton) {
    uitest::Harness h;
    show(h, 3);
    ImGuiWindow* w = settings_imgui_window();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Pos.x + w->Size.x, 1440 - 20);
    EXPECT_FLOAT_EQ(w->Pos.y, 84);
    EXPECT_FLOAT_EQ(w->Size.x, 470 + 2 * 14);
    ASSERT_TRUE(h.find("Le impostazioni si salvano da sole."));

    // The title bar's close button: its right end, 26 px high.
    h.click_at(ImVec2(w->Pos.x + w->Size.x - 17, w->Pos.y + 13));
    EXPECT_FALSE(h.app().settings_open);
    EXPECT_EQ(h.app().settings_tab, 3);
    h.frames(2);
    EXPECT_FALSE(h.find("Le impostazioni si salvano da sole."));
}

// Frames of the window alone with a body of `height` px, recording the
// scroll area's height and how far it scrolls.
struct BodyProbe {
    float height = 0, area = 0, area_bottom = 0, scroll_max = 0;
    void frames(uitest::Harness& h, int n) {
        for (int i = 0; i < n; ++i)
            h.shell().frame(h.app(), [this](KovApp& app, double now) {
                ui::settings::window(app, now, [this](KovApp&, double) {
                    ImGui::Dummy(ImVec2(300, height));
                    area = ImGui::GetWindowHeight();
                    area_bottom = ImGui::GetWindowPos().y + area;
                    scroll_max = ImGui::GetScrollMaxY();
                });
            });
    }
};

TEST(SettingsWindow, ScrollAreaTakesTheBodyHeightUpTo560) {
    uitest::Harness h;
    h.app().settings_open = true;
    BodyProbe probe;
    probe.height = 900;
    probe.frames(h, 4);
    EXPECT_EQ(probe.area, 560);
    EXPECT_NEAR(probe.scroll_max, 900 - 560, 1);

    // A short body: the area is its height and the footer follows at once.
    probe.height = 200;
    probe.frames(h, 4);
    EXPECT_EQ(probe.area, 200);
    EXPECT_EQ(probe.scroll_max, 0);
    auto footer = h.find("Le impostazioni si salvano da sole.");
    ASSERT_TRUE(footer);
    EXPECT_GE(footer->min.y, probe.area_bottom);
    EXPECT_LE(footer->min.y, probe.area_bottom + 4 + 6 + 1);
}

// The pointer of frames drawn by a test's own function.
struct Pointer {
    ImVec2 at{-1, -1};
    bool down = false;
    void frames(uitest::Harness& h, const shell::Draw& draw, int n = 1) {
        for (int i = 0; i < n; ++i)
            h.shell().frame(h.app(), draw, [this](ImGuiIO& io) {
                io.MousePos = at;
                io.MouseDown[0] = down;
            });
    }
    void click(uitest::Harness& h, const shell::Draw& draw, ImVec2 p) {
        at = p;
        frames(h, draw);
        down = true;
        frames(h, draw);
        down = false;
        frames(h, draw, 4);  // the locator holds the frame before the last; a popup settles
    }
};

TEST(SettingsCommon, ChoiceKeepsAnUnknownCodeUntilAnEntryIsPicked) {
    uitest::Harness h;
    h.app().settings_open = true;
    const ui::Choice stop_bits[] = {{0, "Predefiniti"}, {1, "1"}, {2, "2"}};
    std::uint8_t value = 9;
    int picks = 0;
    const shell::Draw draw = [&](KovApp& app, double now) {
        ui::settings::window(app, now, [&](KovApp&, double) {
            ui::Columns cols;
            cols.next();
            ImGui::Dummy(ImVec2(80, 40));
            cols.next();
            if (ui::choice_u8("stop_bits", "BIT DI STOP", value, stop_bits)) ++picks;
            cols.end();
        });
    };
    Pointer ptr;
    ptr.frames(h, draw, 4);
    EXPECT_EQ(value, 9);
    auto combo = h.find("stop_bits");
    ASSERT_TRUE(combo);
    EXPECT_FLOAT_EQ(combo->max.x - combo->min.x, 110);
    // Beside an 80 px column, the row's top: the caption above the combo.
    auto first = h.find("Le impostazioni si salvano da sole.");
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(combo->min.x, first->min.x + 80 + 8);
    ptr.click(h, draw, combo->centre());
    EXPECT_EQ(value, 9);
    auto two = h.find("2");
    ASSERT_TRUE(two);
    ptr.click(h, draw, two->centre());
    EXPECT_EQ(value, 2);
    EXPECT_EQ(picks, 1);
}

TEST(SettingsWindow, AudioClickedAgainReadsTheDevicesAgain) {
    uitest::Harness h;
    const std::vector<std::string> stale{"scheda di ieri"};
    h.app().input_names = h.app().output_names = stale;
    show(h, 0);
    h.click("Cloudlog");
    EXPECT_EQ(h.app().settings_tab, 4);
    EXPECT_EQ(h.app().input_names, stale);
    h.click("Audio");
    EXPECT_EQ(h.app().settings_tab, 1);
    EXPECT_EQ(h.app().input_names, audio::input_devices());
    EXPECT_EQ(h.app().output_names, audio::output_devices());
    h.app().input_names = h.app().output_names = stale;
    h.frames(2);
    EXPECT_EQ(h.app().input_names, stale);  // drawing the tab reads nothing
    h.click("Audio");
    EXPECT_EQ(h.app().input_names, audio::input_devices());
    EXPECT_EQ(h.app().output_names, audio::output_devices());
    EXPECT_TRUE(h.app().settings_open);
}

TEST(SettingsStation, TypingUpperCasesBothFieldsAndRebuildsTheMessages) {
    uitest::Harness h;
    // Lower case from outside (an old settings file), mended by the next edit.
    h.app().my_call = "q1ko";
    h.app().my_grid = "jn35";
    show(h, 0);
    h.app().tx_msgs[5].clear();
    h.click("my_call");
    h.key(ImGuiKey_End);
    h.type("v");
    EXPECT_EQ(h.app().my_call, "Q1KOV");
    EXPECT_EQ(h.app().my_grid, "JN35");
    EXPECT_EQ(h.app().tx_msgs[5], "CQ Q1KOV JN35");
    h.app().tx_msgs[5].clear();
    h.type(" ");
    EXPECT_EQ(h.app().my_call, "Q1KOV ");  // blanks stay; the message builder trims
    EXPECT_EQ(h.app().tx_msgs[5], "CQ Q1KOV JN35");
    h.click("my_grid");
    h.key(ImGuiKey_End);
    h.app().tx_msgs[5].clear();
    h.type("ab");
    EXPECT_EQ(h.app().my_grid, "JN35AB");
    EXPECT_EQ(h.app().tx_msgs[5], "CQ Q1KOV JN35");
}

TEST(SettingsStation, PowerOutOfRangeIsPulledInAndStoredBack) {
    uitest::Harness h;
    for (auto [seeded, shown] : {std::pair{2500, 2000}, std::pair{-3, 0}, std::pair{100, 100}}) {
        h.app().tx_power_w = seeded;
        show(h, 0);
        EXPECT_EQ(h.app().tx_power_w, shown) << seeded;
    }
    // Typed input (Ctrl+click makes the drag value a text field) is clamped too.
    h.click("tx_power_w", 0, {.ctrl = true});
    h.type("9999");
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(h.app().tx_power_w, 2000);
    // Not while another tab is shown.
    h.app().tx_power_w = 2500;
    show(h, 3);
    EXPECT_EQ(h.app().tx_power_w, 2500);
}

TEST(SettingsAudio, Jt9IsSearchedWhenTheFieldIsLeftOrOnCercaNeverWhileTyping) {
    const auto real = testsupport::find_peer("jt9");
    ASSERT_TRUE(real) << "jt9 of the wsjtx package";
    // With PATH and the local-data folder empty, only the typed path finds it.
    testsupport::ScratchHome home;
    testsupport::FakePath path;
    const std::string found = "Trovato: " + real->string();
    const std::string missing = "jt9 non trovato: installa WSJT-X o indica dove si trova jt9";
    uitest::Harness h;
    h.app().jt9.reset();
    h.app().jt9_path.clear();
    show(h, 1);
    EXPECT_TRUE(h.find(missing));

    h.click("jt9_path");
    const std::string dir = real->parent_path().string();
    for (char c : dir) {
        h.type(std::string(1, c));
        EXPECT_FALSE(h.app().jt9) << "searched while typing " << h.app().jt9_path;
    }
    EXPECT_EQ(h.app().jt9_path, dir);
    h.click("Le impostazioni si salvano da sole.");  // leaves the field
    ASSERT_TRUE(h.app().jt9);
    EXPECT_EQ(*h.app().jt9, *real);
    h.frames(2);  // the locator holds the frame before the last
    EXPECT_TRUE(h.find(found));

    // A wrong path keeps the decoder in use until the field is left, then none.
    h.click("jt9_path");
    h.type("x");
    EXPECT_TRUE(h.app().jt9);
    h.key(ImGuiKey_Enter);  // Enter leaves a one-line field too
    h.frames(2);
    EXPECT_FALSE(h.app().jt9);
    EXPECT_TRUE(h.find(missing));

    // "Cerca" with a path set from elsewhere, the field never touched.
    h.app().jt9_path = "  " + dir + "  ";
    h.frames(3);
    EXPECT_FALSE(h.app().jt9);
    h.click("Cerca");
    ASSERT_TRUE(h.app().jt9);
    EXPECT_EQ(*h.app().jt9, *real);
    h.frames(2);  // the locator holds the frame before the last
    EXPECT_TRUE(h.find(found));
}

TEST(SettingsAudio, SlidersPullOutsideValuesInAndDepthsSelect) {
    uitest::Harness h;
    h.app().rx_gain_db = 45;
    h.app().tx_level_db = -90;
    h.app().decode_depth = 3;
    show(h, 1);
    EXPECT_EQ(h.app().rx_gain_db, 30);
    EXPECT_EQ(h.app().tx_level_db, -40);
    // Dragging moves in steps of 0.5 dB and stops at the ends.
    auto gain = h.find("rx_gain_db");
    ASSERT_TRUE(gain);
    h.drag(gain->centre(), ImVec2(gain->centre().x - 2000, gain->centre().y));
    EXPECT_EQ(h.app().rx_gain_db, -30);
    h.drag(gain->centre(), ImVec2(gain->centre().x + 17, gain->centre().y));
    EXPECT_GT(h.app().rx_gain_db, -30);
    EXPECT_EQ(std::fmod(h.app().rx_gain_db * 2, 1.0f), 0) << h.app().rx_gain_db;
    h.click("Veloce");
    EXPECT_EQ(h.app().decode_depth, 1);
    h.click("Normale", 1);  // the first is the working mode's, in the side panel below
    EXPECT_EQ(h.app().decode_depth, 2);
    // The two combos stand under their fixed ids.
    EXPECT_TRUE(h.find("source420"));
    EXPECT_TRUE(h.find("tx_device"));
}

TEST(SettingsAudio, DeviceCombosChooseAndShowNamesAsText) {
    uitest::Harness h;
    show(h, 1);
    h.click("source420");
    h.frames(3);  // a popup is placed in its second frame
    h.click("Banda simulata (solo prova: decodifiche finte)");
    EXPECT_EQ(h.app().audio_source, RxSource::Sim);

    // The list opened is read afresh; names set while it is open show as
    // entries of their own, "##" and "%" being plain text.
    h.click("source420");
    EXPECT_EQ(h.app().input_names, audio::input_devices());
    const std::string odd = "%s%n ##x";
    h.app().input_names = {odd, odd};
    h.frames(2);
    ASSERT_TRUE(h.find(odd, 1));
    h.click(odd, 1);
    EXPECT_EQ(h.app().audio_device, odd);
    ASSERT_TRUE(h.app().current_toast);  // no such card: the red toast, the choice kept
    EXPECT_EQ(h.app().current_toast->color, theme::RED);

    h.click("tx_device", 1);  // the first is the transmit card's, under the settings window
    h.frames(3);
    h.app().current_toast.reset();
    h.click("Predefinita di sistema");
    EXPECT_FALSE(h.app().tx_device);
    EXPECT_TRUE(h.app().current_toast);  // every choice restarts the output and says so
}

// ---- The built program's pictures

#ifdef KOV_BIN

class SettingsPicture : public testing::TestWithParam<const char*> {};

TEST_P(SettingsPicture, WindowWhereTheAnchorPutsIt) {
    const std::string tab = GetParam();
    testsupport::ScratchHome home;
    const std::filesystem::path shot =
        std::filesystem::path(KOV_TEST_BIN_DIR) / "screenshots" / ("settings-" + tab + ".png");
    proc::Options opts;
    opts.env_extra = {{"KOV_SETTINGS_TAB", tab}};
    if (tab == "radio") opts.env_extra.emplace_back("KOV_DEMO_CAT", "flrig");
    ASSERT_TRUE(uitest::shoot(shot, std::move(opts)));
    const auto pic = uitest::load_png(shot);
    ASSERT_TRUE(pic) << shot;
    ASSERT_EQ(pic->w, 1440);
    ASSERT_EQ(pic->h, 900);
    // The window ends 20 px in from the right edge and starts at y 84: its
    // 14 px margin is CARD just inside the right edge, the side panel's
    // margin outside it is BG (between the cards and the panel's scroll bar,
    // which stands in the last 12 px), and the strip above it is not covered.
    EXPECT_EQ(pic->at(1420 - 7, 150), theme::CARD);
    EXPECT_EQ(pic->at(1420 - 7, 84 + 40), theme::CARD);
    EXPECT_EQ(pic->at(1440 - 13, 150), theme::BG);
    EXPECT_EQ(pic->at(1420 - 7, 84 - 3), theme::BG);
    // Its left margin, 470 + 28 px to the left of the right edge.
    EXPECT_EQ(pic->at(1420 - 498 + 7, 150), theme::CARD);
    // The border: ACCENT at half opacity over the window's fill.
    const Rgba edge = pic->at(1420 - 1, 84 + 60);
    EXPECT_NEAR(edge.b, (theme::ACCENT.b + theme::CARD.b) / 2, 20) << int(edge.r) << "," << int(edge.g);
    EXPECT_NEAR(edge.g, (theme::ACCENT.g + theme::CARD.g) / 2, 20);
}

INSTANTIATE_TEST_SUITE_P(Tabs, SettingsPicture, testing::Values("station", "audio", "radio", "udp", "cloudlog", "log"));

#endif

}  // namespace
