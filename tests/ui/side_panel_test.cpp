// The side panel: what its cards derive, as tables, then the real window
// under Xvfb (the buttons, the fields that follow the station's rewrites,
// the picture of the panel).
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <imgui_internal.h>

#include "harness.h"
#include "ui/decode_rows.h"
#include "ui/fh_controls.h"
#include "ui/messages_card.h"
#include "ui/partner_card.h"
#include "ui/transmit_card.h"
#include "ui/widgets.h"

namespace {

// ---- Pure tables

TEST(SideMessages, RowFlags) {
    const std::array<std::string, 6> msgs{"IK2ABC Q1KOV JN35", "IK2ABC Q1KOV -10", "IK2ABC Q1KOV R-10",
                                          "IK2ABC Q1KOV RR73", "IK2ABC Q1KOV RR73", "CQ Q1KOV JN35"};
    struct Case {
        std::size_t index;
        std::optional<std::int64_t> slot;
        std::string tx_text;
        std::array<bool, 6> on_air;
    };
    const Case cases[] = {
        {5, 100, "CQ Q1KOV JN35", {false, false, false, false, false, true}},
        // Two equal rows are both on the air.
        {3, 100, "IK2ABC Q1KOV RR73", {false, false, false, true, true, false}},
        // Not the own period: nothing on the air, whatever the text.
        {5, 99, "CQ Q1KOV JN35", {}},
        {5, std::nullopt, "CQ Q1KOV JN35", {}},
        // A joined Fox text marks none; an empty text marks none.
        {5, 100, "CQ Q1KOV JN35  |  IK2ABC Q1KOV -10", {}},
        {0, 100, "", {}},
        // Exact text only: no trimming.
        {5, 100, "CQ Q1KOV JN35 ", {}},
    };
    for (const Case& c : cases) {
        const auto f = txmsgs::row_flags(msgs, c.index, c.slot, 100, c.tx_text);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(f[i].next, i == c.index) << c.tx_text << " row " << i;
            EXPECT_EQ(f[i].on_air, c.on_air[i]) << c.tx_text << " row " << i;
        }
    }
    // An empty message never matches an empty text on the air.
    std::array<std::string, 6> blank{};
    for (const auto& f : txmsgs::row_flags(blank, 0, 100, 100, "")) EXPECT_FALSE(f.on_air);
    EXPECT_EQ(txmsgs::tooltip(2), "R + rapporto");
    EXPECT_EQ(txmsgs::tooltip(6), "");
}

TEST(SideTransmit, ButtonLooks) {
    EXPECT_EQ(ui::switch_look(false), (ui::Look{"Abilita TX", theme::CARD2, theme::TEXT}));
    EXPECT_EQ(ui::switch_look(true).fill, theme::RED);
    EXPECT_EQ(ui::tune_look(true).text, theme::BG);
}

TEST(SideFoxHound, WaitingLineHelpAndCells) {
    std::vector<Caller> callers{{"DL1AAA", "", 0, -5}};
    std::vector<Hound> hounds(3);
    hounds[0].call = "F5BBB";
    hounds[1].call = "EA3CCC";
    hounds[1].state = Done;
    hounds[2].call = "G4DDD";
    hounds[2].state = RReceived;
    EXPECT_EQ(ui::waiting_line(callers, hounds), "In coda: DL1AAA, F5BBB, G4DDD");
    EXPECT_EQ(ui::waiting_line({}, {hounds[1]}), "");
    EXPECT_EQ(ui::waiting_line({}, {}), "");

    EXPECT_EQ(ui::fox_help(1499.9f),
              "TX da 1499 Hz, un segnale ogni 60 Hz. Abilita TX: la Fox risponde da sola alla coda.");
    EXPECT_EQ(ui::fox_help(std::numeric_limits<float>::quiet_NaN()).substr(0, 10), "TX da 0 Hz");
    EXPECT_EQ(rows::snr_text(0), "+0");
    EXPECT_EQ(rows::snr_text(12), "+12");
    EXPECT_EQ(rows::snr_text(-8), "-8");
    EXPECT_EQ(ui::hound_state_colour(Waiting), theme::AMBER);
    EXPECT_EQ(ui::hound_state_colour(ReportSent), theme::ACCENT);
    EXPECT_EQ(ui::hound_state_colour(RReceived), theme::GREEN);
    EXPECT_EQ(ui::hound_state_colour(Done), theme::MUTED);
}

TEST(SidePartner, InfoLineNeedleAndReport) {
    struct Case {
        std::string call, mine, theirs, line;
    };
    const Case cases[] = {
        {"", "JN35", "JN36", "Doppio clic su una stazione per compilare"},
        {"IK2ABC", "JN35", "JN36", "Italia  ·  111 km  ·  azimut 0°"},
        {"W1AW", "JN35", "FN31", "Stati Uniti  ·  6192 km  ·  azimut 297°"},
        // An incomplete locator on either side: the country alone.
        {"IK2ABC", "JN35", "JN3", "Italia"},
        {"IK2ABC", "", "JN36", "Italia"},
        {"Q9ZZZ", "JN35", "JN36", "?  ·  111 km  ·  azimut 0°"},
    };
    for (const Case& c : cases) EXPECT_EQ(partner::info_line(c.call, c.mine, c.theirs), c.line) << c.call;

    const partner::Point c{100, 50};
    const auto north = partner::needle_tip(c, "JN35", "JN36");
    ASSERT_TRUE(north);
    EXPECT_NEAR(north->x, 100, 1e-3);
    EXPECT_NEAR(north->y, 32, 1e-3);
    const auto east = partner::needle_tip(c, "JJ00", "KJ00");  // 89.9°
    ASSERT_TRUE(east);
    EXPECT_NEAR(east->x, 118, 0.01);
    EXPECT_NEAR(east->y, 50, 0.05);
    EXPECT_FALSE(partner::needle_tip(c, "JN35", "XX99"));

    EXPECT_EQ(partner::subtitle(""), "nessuno");
    EXPECT_EQ(partner::subtitle("IK2ABC"), "in QSO");
}

// ---- The real window

// Scrolls the side panel (the working-mode controls lie below the fold of a
// 900 px window; 1e6 is its end); the locator has the new places two frames
// on. The scroll range is the one of the frame before, so one frame first
// lays out what the test has just changed.
void scroll_side(uitest::Harness& h, float y) {
    h.frame();
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).find("##side_scroll") != std::string_view::npos) ImGui::SetScrollY(w, y);
    h.frames(2);
}

// The window is shared by the tests of one program: each starts at the top of the panel.
class SideWindow : public ::testing::Test {
protected:
    void SetUp() override { scroll_side(h, 0); }
    uitest::Harness h;
};
using SideFields = SideWindow;

// A station in a QSO with IK2ABC, 3 s into its own (even) period.
void in_qso(KovApp& app) {
    app.dx_call = "IK2ABC";
    app.dx_grid = "JN45";
    app.gen_msgs();
}

TEST_F(SideWindow, TxButtonSetsTheNextMessageAndPutsItOnTheAir) {
    KovApp& app = h.app();
    in_qso(app);
    app.tx_enabled = true;
    h.frames(2);
    // The late start has planned the CQ for this period.
    ASSERT_EQ(app.tx_slot, app.period);
    ASSERT_EQ(app.tx_text, app.tx_msgs[5]);
    h.click("Tx2");
    EXPECT_EQ(app.tx_index, 1u);
    EXPECT_EQ(app.tx_text, app.tx_msgs[1]);  // refresh_tx_now got the frame's time: still early
    EXPECT_FALSE(app.tx_audio_slot);           // the audio is built again...
    h.frame();
    EXPECT_EQ(app.tx_audio_slot, app.period);  // ...in the next frame

    // Its tooltip shows as soon as the pointer rests on it, without a delay.
    h.hover("Tx4");
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->WasActive);

    // Past 6 s the button only chooses the next message.
    h.t = static_cast<double>(app.period) * 15 + 6.5;
    h.frame();
    h.click("Tx3");
    EXPECT_EQ(app.tx_index, 2u);
    EXPECT_EQ(app.tx_text, app.tx_msgs[1]);
}

TEST_F(SideWindow, TransmitSwitchStopAndTune) {
    KovApp& app = h.app();
    h.frame();
    h.click("Abilita TX");
    EXPECT_TRUE(app.tx_enabled);
    h.frame();
    EXPECT_EQ(app.tx_slot, app.period);  // the CQ went on the air late in this even period
    h.click("TX abilitata");
    EXPECT_FALSE(app.tx_enabled);
    EXPECT_FALSE(app.tx_slot);

    h.click("♪  Tune");
    EXPECT_TRUE(app.tune);
    h.click("Abilita TX");
    app.ptt_test = true;  // "Prova PTT" in the settings
    h.click("■  Ferma TX");
    EXPECT_FALSE(app.ptt_test) << "every stop ends the PTT test";
    EXPECT_FALSE(app.tune);
    EXPECT_FALSE(app.tx_enabled);
    EXPECT_FALSE(app.tx_slot);
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(app.current_toast->text, "Trasmissione fermata");
    EXPECT_EQ(app.current_toast->color, theme::AMBER);

    // Tune on drops a running plan; off again leaves it dropped.
    h.frame();  // the switch shows its new text
    h.click("Abilita TX");
    h.frame();
    ASSERT_EQ(app.tx_slot, app.period);
    h.click("♪  Tune");
    EXPECT_TRUE(app.tune);
    EXPECT_FALSE(app.tx_slot);
    h.click("♪  Tune");
    EXPECT_FALSE(app.tune);
}

TEST_F(SideWindow, PulisciClearsThePartner) {
    KovApp& app = h.app();
    in_qso(app);
    app.rst_rcvd = "-12";
    app.tx_index = 2;
    app.rpt_sent = -7;
    h.frame();
    h.click("Pulisci", 0);
    EXPECT_EQ(app.dx_call, "");
    EXPECT_EQ(app.dx_grid, "");
    EXPECT_EQ(app.rst_rcvd, "");
    EXPECT_EQ(app.tx_index, 5u);
    EXPECT_EQ(app.tx_msgs[0], "");
    EXPECT_EQ(app.rpt_sent, -7);
}

TEST_F(SideWindow, RegistraQsoMakesOneWaitingEntry) {
    KovApp& app = h.app();
    in_qso(app);
    h.frame();
    ASSERT_TRUE(h.find("Registra QSO", 1));  // one in the partner card, one in the transmit card
    for (std::size_t which : {0u, 1u}) {
        app.log_drafts.clear();
        h.click("Registra QSO", which);
        ASSERT_EQ(app.log_drafts.size(), 1u) << which;
        EXPECT_EQ(app.log_drafts.front().call, "IK2ABC");
        app.log_drafts.front().comment = "modificato";
        h.click("Registra QSO", which);
        ASSERT_EQ(app.log_drafts.size(), 1u) << which;
        EXPECT_EQ(app.log_drafts.front().comment, "modificato") << which;
    }
}

TEST_F(SideWindow, ReportOutsideTheRangeIsPulledInAndRebuildsTheMessages) {
    KovApp& app = h.app();
    in_qso(app);
    app.rpt_sent = -35;
    h.frame();
    EXPECT_EQ(app.rpt_sent, -30);
    EXPECT_EQ(app.tx_msgs[1], "IK2ABC Q1KOV -30");
    app.set_freqs(2990, 20);
    h.frame();
    EXPECT_EQ(app.rx_freq(), 2950);
    EXPECT_EQ(app.tx_freq(), 100);
}

TEST_F(SideWindow, GenerateParityCopiesAndHold) {
    KovApp& app = h.app();
    in_qso(app);
    app.tx_msgs[1] = "scritto a mano";
    app.set_freqs(812.5f, app.tx_freq());
    h.frame();
    h.click("Genera messaggi");
    EXPECT_EQ(app.tx_msgs[1], "IK2ABC Q1KOV -10");
    h.click("dispari (2°)");
    EXPECT_EQ(app.tx_parity, 1u);
    h.click("pari (1°)");
    EXPECT_EQ(app.tx_parity, 0u);
    h.click("TX = RX");
    EXPECT_EQ(app.tx_freq(), 812.5f);  // copied exactly
    app.set_freqs(app.rx_freq(), 2000);
    h.click("RX = TX");
    EXPECT_EQ(app.rx_freq(), 2000);
    const bool hold = app.hold_tx;
    h.click("Tieni ferma la frequenza TX");
    EXPECT_EQ(app.hold_tx, !hold);
}

// The chosen entry of a choice row in the theme's accent, and empty
// checkboxes that show on their cards (their frame's own DEEP and BORDER all
// but vanish on CARD).
TEST_F(SideWindow, ChosenParityAndEmptyBoxesStandOut) {
    KovApp& app = h.app();
    app.tx_parity = 0;
    app.auto_seq = false;
    app.solo_cq = false;
    h.frames(3);
    const auto chosen = h.find("pari (1°)"), other = h.find("dispari (2°)");
    const auto seq = h.find("Sequenza automatica"), cq = h.find("Solo CQ");
    ASSERT_TRUE(chosen && other && seq && cq);
    int w = 0, hh = 0;
    const auto px = h.pixels(w, hh);
    const auto at = [&](float x, float y) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
        return Rgba{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    const auto near = [](Rgba a, Rgba b, int by) {
        return std::abs(a.r - b.r) <= by && std::abs(a.g - b.g) <= by && std::abs(a.b - b.b) <= by;
    };
    const auto accent_pixels = [&](const ui::Located& box) {
        int n = 0;
        for (float y = box.min.y; y < box.max.y; ++y)
            for (float x = box.min.x; x < box.max.x; ++x) n += near(at(x, y), theme::ACCENT, 40) ? 1 : 0;
        return n;
    };
    // An outline all round the chosen one, none on the other.
    EXPECT_TRUE(near(at((chosen->min.x + chosen->max.x) / 2, chosen->min.y), theme::ACCENT, 40));
    EXPECT_TRUE(near(at(chosen->min.x, (chosen->min.y + chosen->max.y) / 2), theme::ACCENT, 40));
    EXPECT_EQ(accent_pixels(*other), 0);
    // The empty box's left edge, halfway down, against the card behind it.
    const auto lift = [](Rgba c) { return (c.r + c.g + c.b) - (theme::CARD.r + theme::CARD.g + theme::CARD.b); };
    for (const auto& box : {*seq, *cq}) {
        const float side = box.max.y - box.min.y;  // the box is as high as the frame, and square
        EXPECT_GE(lift(at(box.min.x, box.min.y + side / 2)), 150) << box.label;
        EXPECT_LE(lift(at(box.min.x + side / 2, box.min.y + side / 2)), 60) << box.label << ": filled as if ticked";
    }
}

TEST_F(SideWindow, TypedFrequencyIsKeptInRangeAndANonNumberChangesNothing) {
    KovApp& app = h.app();
    app.set_freqs(app.rx_freq(), 1200);
    h.frame();
    struct Case {
        std::string typed;
        float want;
    };
    for (const Case& c : {Case{"2000", 2000}, Case{"5000", 2950}, Case{"nan", 2950}, Case{"40", 100}}) {
        h.click("TX AUDIO", 0, {false, true});  // Ctrl+click types into a drag field
        h.key(ImGuiKey_A, {false, true});
        h.type(c.typed);
        h.key(ImGuiKey_Enter);
        h.frame();
        EXPECT_EQ(app.tx_freq(), c.want) << c.typed;
    }
}

TEST_F(SideWindow, FoxModeClickMovesTxAndEmptiesTheQueue) {
    KovApp& app = h.app();
    app.set_freqs(app.rx_freq(), 1500);
    h.frame();
    scroll_side(h, 1e6f);
    h.click("Fox (DXpedition)");
    EXPECT_EQ(app.fh_mode, FhMode::Fox);
    EXPECT_EQ(app.tx_freq(), 300);
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(app.current_toast->color, theme::ACCENT);
    app.hounds.push_back(Hound{"DL1AAA", "JO40", "", "", 0, 0, Waiting, 0});
    app.current_toast.reset();
    h.click("Fox (DXpedition)");  // already chosen: nothing
    EXPECT_EQ(app.hounds.size(), 1u);
    EXPECT_FALSE(app.current_toast);
    scroll_side(h, 1e6f);  // the queue made the panel longer
    h.click("Svuota coda");
    EXPECT_TRUE(app.hounds.empty());
}

TEST_F(SideWindow, AvailableWidthInsideACardEndsAtItsMargin) {
    float avail = 0, inner = 0;
    h.shell().frame(h.app(), [&](KovApp&, double) {
        ui::begin_panel("##card_probe", ImVec2(0, 0), ImVec2(400, 400), theme::BG, {}, false);
        ui::card_begin("probe", 300);
        avail = ImGui::GetContentRegionAvail().x;
        inner = ui::card_inner_width();
        ui::card_end();
        ui::end_panel();
    });
    EXPECT_EQ(inner, 276);
    EXPECT_EQ(avail, 276);
}

// ---- Fields that follow the station

TEST_F(SideFields, Tx5RewrittenWhileActiveShowsTheNewTextAndTheNextKeyEditsIt) {
    KovApp& app = h.app();
    in_qso(app);
    h.frame();
    h.click("msg5");
    h.type("!");
    ASSERT_EQ(app.tx_msgs[4], "IK2ABC Q1KOV 73!");
    // A WSJT-X client's Free Text rewrites Tx5 while the operator is in it.
    app.udp_request(udp::Request{udp::Request::FreeText{"TNX 73 GL", false}});
    ASSERT_EQ(app.tx_msgs[4], "TNX 73 GL");
    h.frame();
    EXPECT_EQ(app.tx_msgs[4], "TNX 73 GL");  // the field's old copy was not written back
    h.type("X");
    EXPECT_EQ(app.tx_msgs[4], "TNX 73 GLX");
    // Undo takes back the key, never the text the station replaced.
    h.key(ImGuiKey_Z, {false, true});
    EXPECT_EQ(app.tx_msgs[4], "TNX 73 GL");
    h.key(ImGuiKey_Z, {false, true});
    EXPECT_EQ(app.tx_msgs[4], "TNX 73 GL");
    // Escape keeps the station's text too.
    h.key(ImGuiKey_Escape);
    EXPECT_EQ(app.tx_msgs[4], "TNX 73 GL");
}

TEST_F(SideFields, PartnerFieldsTypeCapitalsAndFollowADoubleClick) {
    KovApp& app = h.app();
    h.frame();
    h.click("partner_call");
    h.type("ik2a");
    EXPECT_EQ(app.dx_call, "IK2A");
    EXPECT_EQ(app.tx_msgs[0], "IK2A Q1KOV JN35");  // rebuilt as the call was typed
    // The station fills the partner (a double click) while the field is active.
    app.dx_call = "DL1ABC";
    h.frame();
    EXPECT_EQ(app.dx_call, "DL1ABC");
    h.type("d");
    EXPECT_EQ(app.dx_call, "DL1ABCD");
}

// ---- The picture

// The side panel of the window's picture, written to build/test/screenshots/{name}.
std::vector<std::uint8_t> side_picture(uitest::Harness& h, const char* name, int& width, int& height) {
    int w = 0, hh = 0;
    const auto px = h.pixels(w, hh);
    EXPECT_EQ(w, 1440);
    const int x0 = w - 372, y0 = 118, y1 = hh - 30;  // below the strip, above the status bar
    std::vector<std::uint8_t> crop;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < w; ++x)
            for (int k = 0; k < 4; ++k) crop.push_back(px[(static_cast<std::size_t>(y) * w + x) * 4 + k]);
    const std::filesystem::path dir = std::filesystem::path(KOV_TEST_BIN_DIR) / "test" / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(stbi_write_png((dir / name).c_str(), 372, y1 - y0, 4, crop.data(), 372 * 4));
    width = 372;
    height = y1 - y0;
    return crop;
}

TEST_F(SideWindow, Picture) {
    KovApp& app = h.app();
    in_qso(app);
    app.rst_rcvd = "-08";
    app.tx_enabled = true;
    h.frames(3);
    int w = 0, hh = 0;
    const auto px = side_picture(h, "side.png", w, hh);
    const auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
        return Rgba{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    // The cards sit on BG from the panel's left edge, 4 px down.
    EXPECT_EQ(at(100, 1), theme::BG);
    EXPECT_EQ(at(100, 30), theme::CARD);

    // The lower part: Fox with a queue.
    app.fh_mode = FhMode::Fox;
    app.hounds = {Hound{"DL1AAA", "JO40", "", "", 0, -12, Waiting, 0}, Hound{"F5BBB", "", "-10", "", 0, 0, ReportSent, 1},
                  Hound{"EA3CCC", "JN11", "-05", "-08", 0, 3, RReceived, 1}};
    scroll_side(h, 1e6f);
    side_picture(h, "side_fox.png", w, hh);
    app.fh_mode = FhMode::Off;
    app.double_reply = true;
    app.callers = {Caller{"G4DDD", "", app.period, -3}};
    h.frames(2);
    side_picture(h, "side_double.png", w, hh);
}

}  // namespace
