// The log tab and "Registra QSO" in the real window under Xvfb: the window
// that keeps a refused entry and its edits, the close button, the next entry;
// Cloudlog uploads against a slow fake server; the export through fake save
// dialogs (one that answers, one that sleeps, one that cancels, none at all);
// the notices about the user's files that stay in the left card.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>

#include "core/logbook.h"
#include "core/shot.h"
#include "fakes/http_server.h"
#include "fakes/support.h"
#include "harness.h"
#include "ui/main_window.h"

namespace {

namespace fs = std::filesystem;

constexpr double kStart = 1'800'000'000.0 + 3.0;
// The centre of the close button in the title bar of the window `name`.
std::optional<ImVec2> close_button(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w || !w->WasActive) return std::nullopt;
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImRect bar = w->TitleBarRect();
    const float sz = ImGui::GetFontSize();
    // The button: a font-size square with frame padding around it, ending at the bar's right end.
    return ImVec2(bar.Max.x - st.FramePadding.x - sz / 2, bar.Min.y + st.FramePadding.y + sz / 2);
}

struct LogWindow : ::testing::Test {
    testsupport::ScratchHome home;
    uitest::Harness h{kStart};
    void SetUp() override {
        h.app().load_log();  // no file yet: the first entry creates it
        h.frame();
    }
    // The window sizes itself in its first, hidden frame; the fields stand still after that.
    void settle() { h.frames(4); }
    void type_into(std::string_view field, std::string_view text) {
        h.click(field);
        h.type(text);
        h.key(ImGuiKey_Tab);
    }
};

TEST_F(LogWindow, OpeningTwiceKeepsOneWindowAndItsEdits) {
    h.app().open_log_dialog();
    settle();
    type_into("log_comment", "prima prova");
    h.app().open_log_dialog();
    settle();
    EXPECT_EQ(h.app().log_drafts.size(), 1u);
    EXPECT_EQ(h.app().log_drafts.front().comment, "prima prova");
    EXPECT_TRUE(h.find("log_comment"));
    EXPECT_FALSE(h.find("log_comment", 1));
}

TEST_F(LogWindow, RefusedEntryStaysWithWhatWasTypedThenIsStored) {
    h.app().open_log_dialog();  // no partner: the call is empty
    settle();
    type_into("log_comment", "antenna nuova");
    h.click("Registra");
    ASSERT_TRUE(h.app().current_toast);
    EXPECT_EQ(h.app().current_toast->text, "Manca il nominativo: QSO non registrato");
    EXPECT_EQ(h.app().current_toast->color, theme::RED);
    h.frames(2);
    ASSERT_TRUE(h.find("log_comment")) << "the window closed";
    ASSERT_EQ(h.app().log_drafts.size(), 1u);
    EXPECT_EQ(h.app().log_drafts.front().comment, "antenna nuova");
    EXPECT_TRUE(h.app().log.empty());

    type_into("log_call", "dl1abc");
    EXPECT_EQ(h.app().log_drafts.front().call, "dl1abc");  // kept as typed
    h.click("Registra");
    h.frames(2);
    EXPECT_TRUE(h.app().log_drafts.empty());
    EXPECT_FALSE(h.find("log_comment"));
    ASSERT_EQ(h.app().log.size(), 1u);
    EXPECT_EQ(h.app().log[0].call, "DL1ABC");
    ASSERT_TRUE(h.app().log_settle());  // written by the log's file worker
    const std::string file = testsupport::read_text(*logbook::path());
    EXPECT_NE(file.find("<CALL:6>DL1ABC "), std::string::npos) << file;
    EXPECT_NE(file.find("<COMMENT:13>antenna nuova "), std::string::npos) << file;
}

TEST_F(LogWindow, CloseButtonDiscardsAndTheNextEntryFollows) {
    LogEntry a = h.app().draft_entry(), b = a;
    a.call = "DL1AAA";
    b.call = "DL2BBB";
    h.app().log_drafts = {a, b};
    settle();
    h.click("Registra");  // stores the oldest; the next one shows
    h.frames(2);
    ASSERT_EQ(h.app().log.size(), 1u);
    EXPECT_EQ(h.app().log[0].call, "DL1AAA");
    ASSERT_EQ(h.app().log_drafts.size(), 1u);
    EXPECT_EQ(h.app().log_drafts.front().call, "DL2BBB");
    ASSERT_TRUE(h.find("log_call"));
    auto x = close_button("Registra QSO");
    ASSERT_TRUE(x);
    h.click_at(*x);
    h.frames(2);
    EXPECT_TRUE(h.app().log_drafts.empty());
    EXPECT_EQ(h.app().log.size(), 1u);
    EXPECT_FALSE(h.find("log_call"));
}

LogEntry logged(std::uint64_t id, std::string call) {
    LogEntry e;
    e.id = id;
    e.call = std::move(call);
    e.band = "20 m";
    e.mode = "FT8";
    e.time_on = kStart - 120;
    e.time_off = kStart - 60 + static_cast<double>(id);
    return e;
}

TEST(ListsWindow, CloudlogSendTwiceGivesEachEntryOnce) {
    testsupport::ScratchHome home;
    testsupport::HttpServer srv;
    srv.on("POST", "/index.php/api/qso", {201, R"({"status":"created"})", "application/json", {}, false});
    srv.hold(true);  // a slow server: every answer waits
    uitest::Harness h(kStart);
    KovApp& app = h.app();
    app.load_log();
    app.log = {logged(1, "DL1AAA"), logged(2, "DL2BBB"), logged(3, "DL3CCC"), logged(4, "DL4DDD")};
    app.log[3].cloudlog = true;
    app.next_log_id = 5;
    app.cloudlog.enabled = true;
    app.cloudlog.url = srv.url();
    app.cloudlog.key = "k3y";
    app.left_tab = LeftTab::Log;
    h.frames(2);
    auto button = h.find("Invia a Cloudlog (3)");
    ASSERT_TRUE(button);
    h.click_at(button->centre());
    h.click_at(button->centre());
    EXPECT_TRUE(h.find("Invia a Cloudlog (0)"));
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        return srv.held() == 3;
    }));
    EXPECT_TRUE(h.find("Invia a Cloudlog (0)"));  // nothing left to send while they fly
    srv.hold(false);
    srv.release();
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        return std::ranges::all_of(app.log, [](const LogEntry& e) { return e.cloudlog == true; });
    }));
    h.frames(3);
    EXPECT_EQ(srv.seen().size(), 3u);
    EXPECT_EQ(app.upload_queue.in_flight(), 0u);
    EXPECT_TRUE(h.find("Invia a Cloudlog (0)"));
}

// The visible part of the last frame's text `label` (its `index`-th), if any.
std::optional<ui::Located> shown_text(uitest::Harness& h, std::string_view label, std::size_t index = 0) {
    for (const ui::Located& l : h.shell().context().locator.texts())
        if (l.label == label && index-- == 0) return l;
    return std::nullopt;
}

TEST(LogTable, EveryColumnIsReachedInItsCard) {
    uitest::Harness h(kStart);
    KovApp& app = h.app();
    app.log = {logged(1, "GI4ABC"), logged(2, "DL2BBB")};
    app.log[0].cloudlog = true;
    app.log[0].grid = "IO74AB12CD";  // wider than its column: cut, never over the next one
    app.left_tab = LeftTab::Log;
    h.frames(3);
    // At the default size the table is wider than its card: it scrolls sideways.
    ImGuiWindow* area = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find("/log_table_") != std::string_view::npos) area = w;
    ASSERT_TRUE(area);
    ASSERT_GT(area->ScrollMax.x, 0) << "the columns fit the card: nothing to reach";
    // The operator's sideways wheel (or Shift+wheel) over the table.
    const ImVec2 over = area->InnerRect.GetCenter();
    for (int i = 0; i < 20 && area->Scroll.x < area->ScrollMax.x; ++i)
        h.shell().frame(h.app(), ui::draw_frame, [&](ImGuiIO& io) {
            io.MousePos = over;
            io.MouseWheelH = -5;
        });
    h.frames(2);
    EXPECT_FLOAT_EQ(area->Scroll.x, area->ScrollMax.x);
    // Wholly in view: a text the card cuts ends on the card's edge.
    for (std::string_view whole : {"Cloudlog", "inviato", "Paese", "Irlanda del Nord"}) {
        const auto t = shown_text(h, whole);
        ASSERT_TRUE(t) << whole << " not in view";
        EXPECT_GT(t->min.x, area->InnerRect.Min.x) << whole;
        EXPECT_LT(t->max.x, area->InnerRect.Max.x) << whole;
    }
    // The long locator is cut before the band's column begins.
    std::optional<ui::Located> grid;
    for (const ui::Located& l : h.shell().context().locator.texts())
        if (l.label.starts_with("IO74")) grid = l;
    const auto band = shown_text(h, "20 m");
    ASSERT_TRUE(grid && band);
    EXPECT_TRUE(grid->label.ends_with("…")) << grid->label;
    EXPECT_LT(grid->max.x, band->min.x);
    EXPECT_TRUE(h.overlapping_texts().empty());
}

struct Export : ::testing::Test {
    testsupport::ScratchHome home;
    testsupport::FakePath fakes;
    uitest::Harness h{kStart};
    fs::path out = home / "registro.adi";
    void SetUp() override {
        h.app().log = {logged(1, "DL1AAA"), logged(2, "DL2BBB")};
        h.app().left_tab = LeftTab::Log;
        h.frames(2);
    }
    void click_export() { h.click("Esporta ADIF"); }
};

TEST_F(Export, DialogThatPrintsAPathGetsTheLog) {
    EXPECT_TRUE(h.find("Aggiungi QSO"));
    EXPECT_FALSE(h.find("Invia a Cloudlog (2)"));  // Cloudlog off: no send button
    fakes.add("zenity", "echo '" + out.string() + "'\n");
    click_export();
    // The file is written off the window's thread; its toast comes with the answer.
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        return !h.app().export_dialog && h.app().current_toast;
    }));
    EXPECT_EQ(h.app().current_toast->text, "2 QSO esportati in " + out.string());
    EXPECT_EQ(testsupport::read_text(out), logbook::file_text(h.app().log, h.app().my_call, h.app().my_grid));
    const std::vector<std::string> args = fakes.args("zenity");
    EXPECT_NE(std::ranges::find(args, "--title=Esporta il registro in un file ADIF"), args.end());
}

TEST_F(Export, SlowDialogNeverStopsTheFrame) {
    const fs::path go = home / "go", runs = home / "runs";
    fakes.add("zenity", "echo x >> '" + runs.string() + "'\nwhile [ ! -e '" + go.string() +
                            "' ]; do sleep 0.05; done\necho '" + out.string() + "'\n");
    click_export();
    ASSERT_TRUE(testsupport::eventually([&] { return fakes.ran("zenity"); }));
    const std::int64_t period = h.app().period;
    // 20 s of the clock while the dialog is open, and a second click that opens nothing more.
    for (int i = 0; i < 50; ++i) h.frame(0.4);
    click_export();
    EXPECT_GE(h.app().period, period + 1);
    EXPECT_TRUE(h.app().export_dialog);
    EXPECT_FALSE(fs::exists(out));
    testsupport::write_text(go, "");
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        return !h.app().export_dialog && h.app().current_toast;
    }));
    EXPECT_EQ(testsupport::read_text(out), logbook::file_text(h.app().log, h.app().my_call, h.app().my_grid));
    EXPECT_EQ(testsupport::read_text(runs), "x\n");
}

TEST_F(Export, CancelledDialogWritesNothing) {
    fakes.add("zenity", "exit 1\n");
    h.app().current_toast.reset();
    click_export();
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        return fakes.ran("zenity") && !h.app().export_dialog;
    }));
    EXPECT_FALSE(h.app().current_toast);
    for (const auto& f : fs::recursive_directory_iterator(home.path()))
        EXPECT_NE(f.path().extension(), ".adi") << f.path();
}

TEST_F(Export, NoDialogProgramIsToldInItalian) {
    click_export();
    ASSERT_TRUE(h.app().current_toast);
    EXPECT_EQ(h.app().current_toast->text, "Nessuna finestra di dialogo disponibile: installa zenity o kdialog");
    EXPECT_EQ(h.app().current_toast->color, theme::RED);
    EXPECT_FALSE(h.app().export_dialog);
}
// The label drawn last frame that holds every one of `parts`, or none.
std::optional<std::string> label_with(const uitest::Harness& h, std::initializer_list<std::string_view> parts) {
    for (const std::string& l : h.labels())
        if (std::ranges::all_of(parts, [&](std::string_view p) { return l.find(p) != std::string::npos; })) return l;
    return std::nullopt;
}

// A log and a settings file that are not UTF-8: the start's toasts come and
// go, and each notice keeps a line of its own in the left card, in its
// colour, naming the file and the reason, until the operator closes it.
TEST(NoticeLines, FileNoticesStayInTheLeftCardUntilClosed) {
    testsupport::ScratchHome home;
    const fs::path dir = home / ".config" / "KOV-QUP";
    testsupport::write_text(dir / "settings.ini", "udp_enabled=false\nmy_grid=JN35\xe9\n");
    testsupport::write_text(dir / "kov-qup-log.adi", std::string(logbook::kFileHeader) +
                                                         "<CALL:5>K1ABC <NAME:4>Ren\xe9 <BAND:3>20m <EOR>\n");
    uitest::Harness h(kStart);
    h.set_app(KovApp::start(std::nullopt, h.clock()));
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        return !h.app().log_loading;
    }));
    h.frames(3);
    const auto log_line = label_with(h, {(dir / "kov-qup-log.adi").string(), "non del tutto riconosciuto", "UTF-8"});
    const auto settings_line = label_with(h, {(dir / "settings.ini").string(), "UTF-8", "non verranno salvate"});
    ASSERT_TRUE(log_line) << "the log's notice is not on screen";
    ASSERT_TRUE(settings_line) << "the settings' notice is not on screen";
    EXPECT_EQ(h.app().log_notice->color, theme::AMBER);
    if (const char* shots = std::getenv("KOV_TAB_SHOTS"); shots && *shots) {
        int w = 0, hh = 0;
        auto px = h.pixels(w, hh);
        (void)shot::save_png(fs::path(shots) / "notices.png", px, static_cast<std::uint32_t>(w),
                             static_cast<std::uint32_t>(hh));
    }

    h.click("notice_close_settings");
    h.frames(2);
    EXPECT_FALSE(label_with(h, {(dir / "settings.ini").string()})) << "closed by the operator";
    EXPECT_TRUE(h.find(*log_line)) << "the other one stays";
    h.app().left_tab = LeftTab::Log;
    h.frames(2);
    EXPECT_TRUE(h.find(*log_line)) << "on both tabs";
    h.click("notice_close_log");
    h.frames(2);
    EXPECT_FALSE(h.find(*log_line));
}

}  // namespace
