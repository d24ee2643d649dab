// The rig tab: what it derives (choice faces, status line, model filter over
// the real "rigctl -l", button faces, serial ports) as tables; then the tab
// in the real window against a real rigctld (dummy rig), read back over the
// rigctl protocol: connect, PTT test, band follow, split, disconnect and
// reconnect during a "Fake It" transmission.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cat/backends.h"
#include "cat/hamlib.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "harness.h"
#include "tab_host.h"
#include "ui/colors.h"
#include "ui/main_window.h"
#include "ui/settings/rig_view.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace {

using testsupport::eventually;

TEST(RigView, ChoiceFaces) {
    struct Case {
        std::span<const rigtab::Choice> pairs;
        std::uint8_t value;
        std::string_view face;
    };
    const Case cases[] = {
        {rigtab::kDataBits, 8, "8"},
        {rigtab::kDataBits, 5, "Predefiniti"},  // a code from the settings file outside the list
        {rigtab::kStopBits, 3, "Predefiniti"},
        {rigtab::kHandshake, 2, "XON/XOFF"},
        {rigtab::kHandshake, 4, "Predefinito"},
        {rigtab::kLine, 2, "Basso"},
        {rigtab::kLine, 255, "Non forzare"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::choice_text(c.value, c.pairs), c.face) << int(c.value);
    EXPECT_EQ(cat::row_of(cat::Backend::HamlibNet).label, "Hamlib NET rigctl (rigctld già avviato)");
}

TEST(RigView, StatusLine) {
    cat::CatStatus connected;
    connected.connected = true;
    connected.freq = 14074000;
    connected.mode = "USB";
    connected.text = "Collegato a rigctld 127.0.0.1:4532";
    cat::CatStatus no_dial = connected;
    no_dial.freq.reset();
    cat::CatStatus failed;
    failed.text = "Nessuna risposta da rigctld su 127.0.0.1:4532 (Connection refused)";
    failed.error = true;
    cat::CatStatus starting;
    starting.text = "Collegamento in corso…";
    cat::CatStatus after_disconnect;
    after_disconnect.text = "Radio scollegata";
    struct Case {
        bool worker;
        cat::CatStatus status;
        rigtab::Line want;
    };
    const Case cases[] = {
        {true, connected, {"Collegata  ·  14.074 000 MHz  ·  USB", theme::GREEN}},
        {true, no_dial, {"Collegata  ·    ·  USB", theme::GREEN}},
        {true, failed, {failed.text, theme::RED}},
        {true, starting, {"Collegamento in corso…", theme::AMBER}},
        {false, after_disconnect, {"Non collegata", theme::MUTED}},
        {false, connected, {"Non collegata", theme::MUTED}},
    };
    for (const auto& c : cases) EXPECT_EQ(rigtab::status_line(c.worker, c.status), c.want) << c.want.text;
}

TEST(RigView, ModelFilterOverTheRealRigctl) {
    KOV_REQUIRE_PEER(rigctl, "rigctl");
    auto models = cat::list_models_in(rigctl.parent_path());
    ASSERT_TRUE(models) << models.error();
    ASSERT_GT(models->size(), 200u);
    auto names = [&](std::string_view q) {
        std::vector<std::string> out;
        for (std::size_t i : rigtab::filter_models(*models, q)) out.push_back(rigtab::model_row((*models)[i]));
        return out;
    };
    const std::vector<std::string> ic7300{"  3073   Icom IC-7300"};
    EXPECT_EQ(names("3073"), ic7300);  // the number alone, which no name holds
    EXPECT_EQ(names("ic-7300"), ic7300);
    EXPECT_EQ(names("IC-7300"), ic7300);
    EXPECT_TRUE(names("ic-7300 ").empty()) << "the search is not trimmed";
    EXPECT_TRUE(names("307").empty()) << "a number matches whole";
    const auto all = rigtab::filter_models(*models, "");
    ASSERT_EQ(all.size(), 200u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i);
    EXPECT_EQ(rigtab::model_row((*models)[0]), "     1   Hamlib Dummy");
    EXPECT_EQ(rigtab::model_heading("Icom IC-7300", 3073), "Icom IC-7300  (n. 3073)");
}

TEST(RigView, FacesAndLabels) {
    using F = rigtab::ButtonFace;
    EXPECT_EQ(rigtab::connect_button(false), (F{"Collega la radio", ui::hex(0xaaf5d7), ui::hex(0x16463c), 150, 32}));
    EXPECT_EQ(rigtab::connect_button(true), (F{"Ricollega", ui::hex(0xaaf5d7), ui::hex(0x16463c), 150, 32}));
    EXPECT_EQ(rigtab::disconnect_button(), (F{"Scollega", theme::TEXT, theme::CARD2, 110, 32}));
    EXPECT_EQ(rigtab::ptt_button(false), (F{"Prova PTT", theme::TEXT, theme::CARD2, 0, 30}));
    EXPECT_EQ(rigtab::ptt_button(true),
              (F{"In trasmissione: clic per smettere", ui::hex(0xffd2d7), ui::hex(0x781e28), 0, 30}));
    // The derived borders of the Part's table.
    EXPECT_EQ(ui::brightened(ui::hex(0x16463c)), ui::hex(0x1f6254));
    EXPECT_EQ(ui::brightened(theme::CARD2), ui::hex(0x243257));
    EXPECT_EQ(ui::brightened(ui::hex(0x781e28)), ui::hex(0xa82a38));

    EXPECT_EQ(rigtab::ptt_port_face("", "/dev/ttyUSB1"), "come il CAT (/dev/ttyUSB1)");
    EXPECT_EQ(rigtab::ptt_port_face("/dev/ttyACM0", "/dev/ttyUSB1"), "/dev/ttyACM0");
    EXPECT_EQ(rigtab::tune_label(3, false), "Porta la radio a 7.074 000 MHz");
    EXPECT_EQ(rigtab::tune_label(3, true), "Porta la radio a 7.047 500 MHz");
    EXPECT_EQ(rigtab::hamlib_line(std::nullopt), (rigtab::Line{"Hamlib non trovato: reinstalla KOV-QUP.", theme::RED}));
    EXPECT_EQ(rigtab::hamlib_line(std::filesystem::path("/usr/bin")), (rigtab::Line{"Hamlib: /usr/bin", theme::MUTED}));
    EXPECT_EQ(rigtab::models_error("Hamlib non trovato"), "Elenco radio non disponibile: Hamlib non trovato");
}

TEST(RigView, SerialPortsThatExistInNumberOrder) {
    testsupport::ScratchDir dev;
    for (const char* name : {"ttyS10", "ttyS2", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty0", "random", "null"})
        testsupport::write_text(dev / name, "");
    testsupport::write_text(dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0", "");
    EXPECT_EQ(rigtab::serial_ports(dev.path()),
              (std::vector<std::string>{(dev / "serial/by-id/usb-FTDI_FT232R-if00-port0").string(),
                                        (dev / "ttyUSB0").string(), (dev / "ttyUSB1").string(),
                                        (dev / "ttyACM0").string(), (dev / "ttyS2").string(),
                                        (dev / "ttyS10").string()}));
    testsupport::ScratchDir empty;
    EXPECT_TRUE(rigtab::serial_ports(empty / "missing").empty());
}

// ---- The tab in the window

// The main window with the rig tab in a window of its own where the
// settings window stands (470 px of content, anchored 20 px from the right,
// 84 px down), its body tall enough for every control.
void rig_window(KovApp& app, double now) {
    const bool open = app.settings_open;
    app.settings_open = false;
    ui::draw_frame(app, now);
    app.settings_open = open;
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(d.x - 20, 84), ImGuiCond_Always, ImVec2(1, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
    ImGui::Begin("Impostazioni", nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    ImGui::BeginChild("rig_body", ImVec2(470, d.y - 84 - 80), false);
    ui::settings::rig_tab(app, now);
    ImGui::EndChild();
    ImGui::End();
}

struct Tab {
    uitest::Harness h;
    Tab() {
        h.set_draw(rig_window);
        h.app().settings_open = true;
        h.app().settings_tab = 2;
        h.frames(3);  // an auto-sized window finds its place in its first frames
    }
    KovApp& app() { return h.app(); }
    // Frames until `pred` holds (the worker runs on its own thread).
    bool until(const std::function<bool()>& pred) {
        return eventually([&] {
            h.frame();
            return pred();
        });
    }
    // Frames until the rig answers `command` with `want`.
    bool reads(testsupport::RealRigctld& d, const char* command, const std::string& want) {
        return until([&] { return d.ask(command) == want; });
    }
    // Opens a combo box's list and lets it find its place.
    void open_list(const std::string& id) {
        h.click(id);
        h.frames(2);
    }
    bool shown(const std::string& label) {
        return until([&] { return h.find(label).has_value(); });
    }
    // Connects to the dummy rig and waits for its status line.
    bool connect() {
        h.click("Collega la radio");
        return shown("Collegata  ·  14.074 000 MHz  ·  USB");
    }
    void use_rigctld(std::uint16_t port) {
        app().cat_config.backend = cat::Backend::HamlibNet;
        app().cat_config.port = port;
        app().cat_config.ptt_method = cat::PttMethod::Cat;
        app().cat_config.mode_ctl = cat::ModeCtl::None;
        h.frames(2);
    }
};

// A dummy rig on 20 m in USB (it starts on 145 MHz FM), PTT read back from the rig.
std::optional<testsupport::RealRigctld> dummy_rig() {
    auto program = testsupport::find_peer("rigctld");
    if (!program) return std::nullopt;
    auto d = testsupport::RealRigctld::start(*program, {"-P", "RIG"});
    if (!d) return d;
    d->ask("F 14074000");
    d->ask("M USB 3000");
    return d;
}


TEST(RigTab, ConnectPttTestAndBandFollow) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto rig = dummy_rig();
    ASSERT_TRUE(rig);
    Tab tab;
    tab.use_rigctld(rig->port());
    ASSERT_TRUE(tab.shown("Non collegata"));
    EXPECT_FALSE(tab.h.find("Scollega"));
    tab.h.click("Collega la radio");

    EXPECT_TRUE(tab.app().cat_config.enabled);
    ASSERT_TRUE(tab.shown("Collegata  ·  14.074 000 MHz  ·  USB"));
    EXPECT_TRUE(tab.h.find("Ricollega"));
    EXPECT_TRUE(tab.h.find("Porta la radio a 14.074 000 MHz"));

    tab.h.click("Prova PTT");
    EXPECT_TRUE(tab.app().ptt_test);
    EXPECT_TRUE(tab.reads(*rig, "t", "1"));
    tab.h.click("In trasmissione: clic per smettere");
    EXPECT_FALSE(tab.app().ptt_test);
    EXPECT_TRUE(tab.reads(*rig, "t", "0"));

    // The operator turns the dial to 40 m: the station follows.
    tab.h.t = tab.app().cat_holdoff + 1;
    rig->ask("F 7074000");
    ASSERT_TRUE(tab.until([&] { return tab.app().band == 3u; }));
    ASSERT_TRUE(tab.shown("Porta la radio a 7.074 000 MHz"));
    ASSERT_TRUE(tab.shown("Collegata  ·  7.074 000 MHz  ·  USB"));
    rig->ask("F 7080000");
    tab.h.click("Porta la radio a 7.074 000 MHz");
    EXPECT_TRUE(tab.reads(*rig, "f", "7074000"));
    EXPECT_GT(tab.app().cat_holdoff, tab.h.t);
}

TEST(RigTab, RigSplitWhileKeyedAndEveryWayOut) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto rig = dummy_rig();
    ASSERT_TRUE(rig);
    Tab tab;
    tab.use_rigctld(rig->port());
    tab.app().set_freqs(tab.app().rx_freq(), 2600);
    ASSERT_TRUE(tab.connect());
    auto key_with_rig_split = [&] {
        tab.h.click("Radio");
        EXPECT_EQ(tab.app().cat_config.split, cat::Split::Rig);
        tab.h.click("Prova PTT");
        EXPECT_TRUE(tab.reads(*rig, "t", "1"));
        EXPECT_TRUE(tab.reads(*rig, "s", "1"));
        EXPECT_EQ(rig->ask("i"), "14075000");  // dial + 1000
        tab.h.click("In trasmissione: clic per smettere");
        EXPECT_TRUE(tab.reads(*rig, "t", "0"));
        EXPECT_EQ(rig->ask("s"), "1") << "a release leaves the rig's split as it is";
    };
    key_with_rig_split();
    tab.h.click("Nessuno");
    EXPECT_TRUE(tab.reads(*rig, "s", "0"));

    key_with_rig_split();
    tab.h.click("Fake It");
    EXPECT_TRUE(tab.reads(*rig, "s", "0")) << "\"Fake It\" never leaves the rig transmitting on VFO B";

    // Changed while away: sent once the rig is back.
    key_with_rig_split();
    tab.h.click("Scollega");
    ASSERT_TRUE(tab.shown("Non collegata"));
    tab.h.click("Nessuno");
    EXPECT_TRUE(tab.app().split_off_due);
    EXPECT_EQ(rig->ask("s"), "1");
    tab.h.click("Collega la radio");
    EXPECT_TRUE(tab.reads(*rig, "s", "0"));
    EXPECT_FALSE(tab.app().split_off_due);
}

TEST(RigTab, DisconnectAndReconnectDuringAFakeItTest) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto rig = dummy_rig();
    ASSERT_TRUE(rig);
    Tab tab;
    tab.use_rigctld(rig->port());
    tab.app().set_freqs(tab.app().rx_freq(), 2600);
    tab.app().cat_config.split = cat::Split::Fake;
    ASSERT_TRUE(tab.connect());
    auto key_shifted = [&] {
        tab.h.click("Prova PTT");
        EXPECT_TRUE(tab.reads(*rig, "t", "1"));
        EXPECT_TRUE(tab.reads(*rig, "f", "14075000"));
        EXPECT_TRUE(tab.app().saved_dial);
    };
    key_shifted();
    tab.h.click("Scollega");
    // The release runs beside the window: unkeyed, then back on the first dial.
    EXPECT_FALSE(tab.app().cat);
    EXPECT_FALSE(tab.app().saved_dial);
    EXPECT_FALSE(tab.app().cat_config.enabled);
    EXPECT_FALSE(tab.app().cat_ptt);
    EXPECT_FALSE(tab.app().ptt_test) << "leaving the connection ends the PTT test";
    EXPECT_EQ(tab.app().cat_status.text, "Radio scollegata");
    EXPECT_TRUE(tab.shown("Non collegata"));
    EXPECT_TRUE(tab.shown("Prova PTT"));
    EXPECT_TRUE(tab.reads(*rig, "t", "0"));
    EXPECT_TRUE(tab.reads(*rig, "f", "14074000"));

    ASSERT_TRUE(tab.connect());
    key_shifted();
    tab.h.click("Ricollega");
    EXPECT_FALSE(tab.app().saved_dial);
    EXPECT_FALSE(tab.app().ptt_test);
    // The new worker connects once the old one restored the dial and ended.
    ASSERT_TRUE(tab.shown("Collegata  ·  14.074 000 MHz  ·  USB"));
    EXPECT_EQ(rig->ask("f"), "14074000") << "the old worker restored the dial before it ended";
    EXPECT_TRUE(tab.reads(*rig, "t", "0"));
}

TEST(RigTab, ModelListAndChoiceBoxes) {
    KOV_REQUIRE_PEER(rigctl, "rigctl");
    Tab tab;
    tab.app().cat_config.data_bits = 5;  // from a settings file
    tab.h.frame();
    // The list is read beside the window: the frames go on until it is there.
    ASSERT_TRUE(testsupport::eventually([&] {
        tab.h.frame();
        return tab.app().rig_models.has_value();
    }));
    tab.h.frame();
    ASSERT_TRUE(*tab.app().rig_models) << tab.app().rig_models->error();
    ASSERT_TRUE(tab.h.find("     1   Hamlib Dummy"));
    tab.h.click("model_search");
    tab.h.type("ic-7300");
    ASSERT_TRUE(tab.shown("  3073   Icom IC-7300"));
    EXPECT_FALSE(tab.h.find("     1   Hamlib Dummy"));
    tab.h.click("  3073   Icom IC-7300");
    EXPECT_EQ(tab.app().cat_config.model, 3073);
    EXPECT_EQ(tab.app().cat_config.model_name, "Icom IC-7300");

    // The unknown code stays while its list is shown; an entry replaces it.
    tab.open_list("data_bits");
    ASSERT_TRUE(tab.h.find("Predefiniti"));
    tab.h.frames(2);
    EXPECT_EQ(tab.app().cat_config.data_bits, 5);
    tab.h.click("8");
    EXPECT_EQ(tab.app().cat_config.data_bits, 8);

    // The machine's ports are read when the list opens; choosing one stores it.
    tab.app().cat_config.serial = "COM3";
    EXPECT_TRUE(tab.app().serial_names.empty());
    tab.open_list("cat_serial");
    const auto ports = rigtab::serial_ports();
    EXPECT_EQ(tab.app().serial_names, ports);
    if (!ports.empty()) {
        tab.h.click(ports.front());
        EXPECT_EQ(tab.app().cat_config.serial, ports.front());
    }

    // The program's list only stores the choice.
    tab.open_list("cat_backend");
    tab.h.click("FLRig");
    EXPECT_EQ(tab.app().cat_config.backend, cat::Backend::Flrig);
    EXPECT_FALSE(tab.app().cat);
    EXPECT_TRUE(tab.shown("cat_host"));
}

// Rig names and ports come from outside: drawn as text, never a label or
// an id, so "##" and "%" cut nothing and two equal names stay two rows.
TEST(RigTab, OutsideTextIsDrawnAsText) {
    Tab tab;
    tab.app().rig_models = std::vector<cat::RigModel>{{"Evil %s%n ##x", 42}, {"Evil %s%n ##x", 43}, {"###", 44}};
    tab.app().cat_config.serial = "COM##9 %d";
    tab.h.frames(2);
    ASSERT_TRUE(tab.h.find("    42   Evil %s%n ##x"));
    ASSERT_TRUE(tab.h.find("    44   ###"));
    tab.h.click("    43   Evil %s%n ##x");
    EXPECT_EQ(tab.app().cat_config.model, 43);
    EXPECT_EQ(tab.app().cat_config.model_name, "Evil %s%n ##x");
    tab.h.click("    44   ###");
    EXPECT_EQ(tab.app().cat_config.model, 44);
    tab.h.frames(2);
    EXPECT_EQ(tab.app().cat_config.serial, "COM##9 %d");
}

// Linux port paths are longer than "COM3": the boxes grow to show them
// whole within the tab, the speed and data bits move below a path too long
// to leave them room, and a box that still cuts its path shows it on hover.
TEST(RigTab, PortBoxesShowLinuxPathsWhole) {
    Tab tab;
    KovApp& app = tab.app();
    app.cat_config.backend = cat::Backend::Hamlib;
    app.cat_config.ptt_method = cat::PttMethod::Dtr;
    app.cat_config.ptt_port.clear();
    const float tab_right = 1440 - 20 - 14, tab_left = tab_right - 470;
    // Whether a box of the tab's 14 px font shows `face` between its padding and its arrow.
    auto shows_whole = [](const ui::Located& box, std::string_view face) {
        const float room = box.max.x - box.min.x - (box.max.y - box.min.y) - ImGui::GetStyle().FramePadding.x;
        return ui::text_size(face, 14).x <= room;
    };
    auto tip_shown = [&](const std::string& id) {
        tab.h.hover(id);
        const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
        return tip && tip->WasActive;
    };
    struct Case {
        std::string serial;
        bool beside;  // the speed and the data bits on the port's row
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", true},
        {"/dev/ttyACM10", true},
        {"/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0", false},
    };
    for (const Case& c : cases) {
        app.cat_config.serial = c.serial;
        tab.h.frames(3);
        const auto port = tab.h.find("cat_serial"), baud = tab.h.find("cat_baud"), bits = tab.h.find("data_bits");
        const auto ptt = tab.h.find("ptt_port");
        ASSERT_TRUE(port && baud && bits && ptt) << c.serial;
        EXPECT_GE(port->min.x, tab_left - 1) << c.serial;
        EXPECT_LE(port->max.x, tab_right + 1) << c.serial;
        EXPECT_LE(bits->max.x, tab_right + 1) << c.serial;
        EXPECT_LE(ptt->max.x, tab_right + 1) << c.serial;
        if (c.beside) {
            EXPECT_TRUE(shows_whole(*port, c.serial)) << c.serial;
            EXPECT_TRUE(shows_whole(*ptt, "come il CAT (" + c.serial + ")")) << c.serial;
            EXPECT_GE(baud->min.x, port->max.x) << c.serial;
            EXPECT_EQ(baud->min.y, port->min.y) << c.serial;
            EXPECT_FALSE(tip_shown("cat_serial")) << c.serial;
        } else {
            EXPECT_GT(baud->min.y, port->max.y) << c.serial;
            EXPECT_TRUE(tip_shown("cat_serial")) << c.serial;
            EXPECT_TRUE(tip_shown("ptt_port")) << c.serial;
        }
        uitest::save_tab_picture(tab.h, c.beside ? "settings-rig-port" : "settings-rig-port-long");
    }
}

}  // namespace
