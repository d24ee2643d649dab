// The decode lists and the log cards: the row rules, the activity filter and
// hint, the log cells and window lines as tables; then the real window under
// Xvfb (double click after drawing, separators, "Pulisci", a list that keeps
// to its end) and screenshots of the built program.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "fakes/support.h"
#include "harness.h"
#include "platform/proc.h"
#include "platform/text.h"
#include "core/intake.h"
#include "ui/colors.h"
#include "ui/decode_rows.h"
#include "ui/list_cards.h"
#include "ui/main_window.h"

namespace {

namespace fs = std::filesystem;
using cloudlog::Worked;
using namespace std::chrono_literals;

Decode dec(std::string text, bool is_tx = false, std::int32_t snr = -10, float freq = 1200) {
    Decode d;
    d.time = "203015";
    d.text = std::move(text);
    d.snr = snr;
    d.dt = 0.1f;
    d.freq = freq;
    d.is_tx = is_tx;
    return d;
}

rows::Prepared prepared(rows::Highlights* hl = nullptr) {
    rows::Prepared p;
    p.my_call = "Q1KOV";
    p.dx_call = "DL2BBB";
    p.my_grid = "JN35";
    p.band = "20 m";
    p.highlight = hl;
    p.country = true;
    p.worked = {{"DL5EEE", Worked::ThisBand}, {"DL6FFF", Worked::OtherBand}, {"DL7GGG", Worked::New},
                {"DL8HHH", std::nullopt}};
    return p;
}

TEST(DecodeRows, StyleRulesInOrder) {
    rows::Highlights hl{{"DL2BBB", {udp::Rgb{10, 20, 30}, udp::Rgb{1, 2, 3}}},
                        {"DL4DDD", {udp::Rgb{200, 0, 0}, udp::Rgb{250, 250, 0}}},
                        {"DL5EEE", {std::nullopt, std::nullopt}}};
    const rows::Prepared p = prepared(&hl);
    rows::Prepared rx = p;  // the RX list: no worked-before state
    rx.worked.clear();
    rx.country = false;
    using rows::Kind;
    struct Case {
        Decode d;
        const rows::Prepared* p;
        Kind kind;
    };
    const Case cases[] = {
        {dec("Q1KOV DL2BBB -05", true), &p, Kind::Own},      // own transmission to me stays own
        {dec("Q1KOV DL2BBB R-05"), &p, Kind::ToMe},          // to me over partner
        {dec("DL3CCC DL2BBB -07"), &p, Kind::Partner},       // partner over its highlight
        {dec("DL2BBB DL3CCC RR73"), &p, Kind::Partner},      // a message to the partner
        {dec("CQ DL4DDD JO51"), &p, Kind::Highlighted},      // a highlighted CQ takes the highlight
        {dec("CQ DL5EEE JO51"), &p, Kind::Highlighted},      // highlight over worked here
        {dec("CQ DL5EEE JO51"), &rx, Kind::Highlighted},
        {dec("CQ DL6FFF JO51"), &p, Kind::Cq},               // worked on another band only
        {dec("Q9ZZZ DL6FFF -12"), &p, Kind::Plain},
        {dec("TNX"), &p, Kind::Plain},                        // no sender
        {dec("CQX DL7GGG"), &p, Kind::Plain},                 // "CQ " is three bytes with the blank
    };
    for (const Case& c : cases) EXPECT_EQ(rows::style(c.d, *c.p).kind, c.kind) << c.d.text;

    hl.erase("DL5EEE");
    const rows::Style dimmed = rows::style(dec("CQ DL5EEE JO51"), p);
    EXPECT_EQ(dimmed, (rows::Style{Kind::WorkedHere, std::nullopt, std::nullopt, ui::hex(0x6e7a96)}));
    // The same CQ in the RX list, which has no worked-before state, is green.
    EXPECT_EQ(rows::style(dec("CQ DL5EEE JO51"), rx),
              (rows::Style{Kind::Cq, rows::Tint{theme::GREEN, 7}, theme::GREEN, ui::hex(0xa0f5cd)}));
    EXPECT_EQ(rows::style(dec("CQ DL4DDD JO51"), p),
              (rows::Style{Kind::Highlighted, rows::Tint{Rgba{200, 0, 0, 255}, 55}, Rgba{200, 0, 0, 255},
                           Rgba{250, 250, 0, 255}}));
    hl["DL4DDD"] = {std::nullopt, std::nullopt};
    EXPECT_EQ(rows::style(dec("CQ DL4DDD JO51"), p), (rows::Style{Kind::Highlighted, std::nullopt, std::nullopt, theme::TEXT}));
    EXPECT_EQ(rows::style(dec("Q1KOV DL2BBB -05", true), p),
              (rows::Style{Kind::Own, rows::Tint{theme::AMBER, 10}, theme::AMBER, ui::hex(0xffde96)}));
    // No own call: nothing is "to me", not even a first word that cleans to nothing.
    rows::Prepared anon = p;
    anon.my_call.clear();
    EXPECT_EQ(rows::style(dec("<> DL3CCC -01"), anon).kind, Kind::Plain);
}

TEST(DecodeRows, ColumnTexts) {
    const std::pair<std::int32_t, Rgba> reports[] = {{10, theme::GREEN},  {-5, theme::GREEN},
                                                     {-6, theme::AMBER},  {-15, theme::AMBER},
                                                     {-16, ui::hex(0xff8c78)}, {-30, ui::hex(0xff8c78)}};
    for (const auto& [snr, c] : reports) EXPECT_EQ(rows::snr_colour(snr), c) << snr;
    EXPECT_EQ(rows::snr_text(3), "+3");
    EXPECT_EQ(rows::snr_text(-12), "-12");
    EXPECT_EQ(rows::snr_text(0), "+0");

    const std::pair<float, const char*> dts[] = {{-0.04f, "0.0"}, {0.04f, "0.0"}, {0.26f, "0.3"},
                                                 {-0.26f, "-0.3"}, {1.04f, "1.0"}, {0.0f, "0.0"}};
    for (const auto& [dt, s] : dts) EXPECT_EQ(rows::dt_text(dt), s) << dt;

    EXPECT_EQ(rows::time_text("203015"), "20:30:15");
    EXPECT_EQ(rows::time_text("2030"), "2030");
    EXPECT_EQ(rows::time_text("2030150"), "2030150");
    EXPECT_EQ(rows::time_text(""), "");

    EXPECT_EQ(rows::freq_text(1500.7f), "1500");
    EXPECT_EQ(rows::freq_text(std::numeric_limits<float>::quiet_NaN()), "0");
    EXPECT_EQ(rows::freq_text(1e12f), "2147483647");
    EXPECT_EQ(rows::freq_text(-1e12f), "-2147483648");
}

TEST(DecodeRows, WorkedCacheAsksOncePerSender) {
    const std::vector<ActRow> all{
        {Decode(dec("CQ DL5EEE JO51"))}, {ActRow::Separator{"20:30:15  ·  20 m  ·  FT8"}},
        {Decode(dec("Q1KOV DL5EEE -03"))}, {Decode(dec("CQ DL6FFF"))}, {Decode(dec("TNX"))},
        {Decode(dec("DL6FFF DL5EEE R-05"))}};
    std::vector<rows::Item> items;
    for (const ActRow& r : all) {
        if (auto* d = std::get_if<DecodeRow>(&r.v))
            items.push_back({d, nullptr});
        else
            items.push_back({nullptr, &std::get<ActRow::Separator>(r.v).text});
    }
    std::map<std::string, int> asked;
    const rows::WorkedCache cache = rows::worked_cache(items, [&](std::string_view c) -> std::optional<Worked> {
        ++asked[std::string(c)];
        if (c == "DL5EEE") return Worked::ThisBand;
        return std::nullopt;
    });
    EXPECT_EQ(asked, (std::map<std::string, int>{{"DL5EEE", 1}, {"DL6FFF", 1}}));
    EXPECT_EQ(cache, (rows::WorkedCache{{"DL5EEE", Worked::ThisBand}, {"DL6FFF", std::nullopt}}));
}

TEST(DecodeRows, CountryBadgeAndTooltip) {
    const rows::Prepared p = prepared();
    struct Case {
        Decode d;
        std::optional<std::string> country;
        std::optional<rows::Badge> badge;
        std::optional<std::string> tip;
    };
    const std::string generic = "Doppio clic per rispondere / chiamare questa stazione\nDoppio clic per chiamarla";
    const Case cases[] = {
        {dec("CQ DL7GGG JO51"), "Germania  ·  729 km", rows::Badge{"NUOVO", theme::GREEN},
         "DL7GGG: mai collegata\nDoppio clic per chiamarla"},
        {dec("CQ POTA DL6FFF JN45"), "Germania  ·  156 km", rows::Badge{"B4 altra banda", theme::AMBER},
         "DL6FFF: collegata su altre bande, mai su 20 m\nDoppio clic per chiamarla"},
        {dec("Q1KOV DL5EEE JO51"), "Germania  ·  729 km", rows::Badge{"B4", theme::MUTED},
         "DL5EEE: già collegata su 20 m\nDoppio clic per chiamarla"},
        {dec("Q1KOV DL5EEE -05"), "Germania", rows::Badge{"B4", theme::MUTED},
         "DL5EEE: già collegata su 20 m\nDoppio clic per chiamarla"},
        {dec("CQ DL8HHH"), "Germania", std::nullopt, generic},        // unknown state: no badge
        {dec("CQ Q9ZZZ JO51"), "?  ·  729 km", std::nullopt, generic},  // not in the cache, no known prefix
        {dec("TNX"), std::nullopt, std::nullopt, generic},              // no sender
        {dec("CQ DL7GGG JO51", true), std::nullopt, std::nullopt, std::nullopt},  // own transmission
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rows::country_text(c.d, p), c.country) << c.d.text;
        EXPECT_EQ(rows::row_badge(c.d, p), c.badge) << c.d.text;
        EXPECT_EQ(rows::tooltip(c.d, p), c.tip) << c.d.text;
    }
    // A list without the country column: no country, no badge, the same tooltip everywhere.
    rows::Prepared rx = p;
    rx.country = false;
    rx.worked.clear();
    EXPECT_EQ(rows::country_text(dec("CQ DL7GGG JO51"), rx), std::nullopt);
    EXPECT_EQ(rows::row_badge(dec("CQ DL5EEE JO51"), rx), std::nullopt);
    EXPECT_EQ(rows::tooltip(dec("CQ DL5EEE JO51"), rx), generic);
}

TEST(DecodeRows, NarrowListsGiveWayToTheMessage) {
    // 200 px keep room for the message: the full row needs 430, the compact one 336.
    EXPECT_EQ(rows::columns(430, 200), (rows::Columns{false, rows::kMsgX}));
    EXPECT_EQ(rows::columns(429, 200), (rows::Columns{true, rows::kCompactMsgX}));

    // 7 px a character; the badge is 40 px wide and stands 6 px left of the text.
    auto w7 = [](std::string_view t) { return 7.0f * static_cast<float>(text::code_points(t).size()); };
    const std::string full = "Germania  ·  729 km";  // 19 characters, 133 px
    struct Case {
        float badge_w, room;
        rows::CountryCell want;
    };
    const Case cases[] = {
        {40, 179, {full, true}},
        {40, 178, {"Germania", true}},  // the distance goes whole, never cut to another number
        {40, 102, {"Germania", true}},
        {40, 101, {"German…", true}},
        {40, 60, {"G…", true}},
        {40, 59, {"", true}},           // the badge alone
        {40, 39, {"", false}},
        {0, 56, {"Germania", false}},   // no badge: the text has the whole room
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows::country_cell(full, c.badge_w, c.room, w7), c.want) << c.badge_w << " / " << c.room;
}

TEST(ActivityCard, FilterAndHint) {
    const std::map<std::string, Worked> worked{{"DL5EEE", Worked::ThisBand}, {"DL6FFF", Worked::OtherBand}};
    std::vector<std::string> asked;
    const rows::AskWorked ask = [&](std::string_view c) -> std::optional<Worked> {
        asked.emplace_back(c);
        auto it = worked.find(std::string(c));
        return it == worked.end() ? std::nullopt : std::optional<Worked>(it->second);
    };
    struct Case {
        ActRow row;
        bool solo_cq, hide_b4, kept;
        std::vector<std::string> asked;
    };
    const ActRow sep{ActRow::Separator{"Scheda audio  ·  decodifica reale"}};
    const Case cases[] = {
        {sep, true, true, true, {}},
        {{dec("Q9ZZZ DL7GGG -05")}, true, false, false, {}},
        {{dec("CQ DL7GGG JO51")}, true, false, true, {}},
        {{dec("CQ DL5EEE JO51")}, false, false, true, {}},
        {{dec("CQ DL5EEE JO51")}, false, true, false, {"DL5EEE"}},
        {{dec("Q9ZZZ DL5EEE -05")}, false, true, false, {"DL5EEE"}},
        {{dec("Q1KOV DL5EEE -05")}, false, true, true, {}},  // for the operator: stays, nothing asked
        {{dec("CQ DL6FFF JO51")}, true, true, true, {"DL6FFF"}},
        {{dec("TNX")}, false, true, true, {}},                 // no sender: passes "Nascondi B4"
        {{dec("TNX")}, true, true, false, {}},                 // but not "Solo CQ"
    };
    for (const Case& c : cases) {
        asked.clear();
        const activity::Filter f{c.solo_cq, c.hide_b4, "Q1KOV"};
        EXPECT_EQ(activity::keep(c.row, f, ask), c.kept) << testing::PrintToString(c.solo_cq) << c.hide_b4;
        EXPECT_EQ(asked, c.asked);
    }

    const std::vector<ActRow> all{sep, {dec("Q9ZZZ DL7GGG -05")}, sep};
    const std::vector<rows::Item> seps = activity::filter(all, {true, false, "Q1KOV"}, ask);
    ASSERT_EQ(seps.size(), 2u);
    EXPECT_EQ(seps[0].separator, &std::get<ActRow::Separator>(all[0].v).text);
    const std::vector<rows::Item> with = activity::filter(all, {}, ask);
    ASSERT_EQ(with.size(), 3u);
    EXPECT_EQ(with[1].row, &std::get<DecodeRow>(all[1].v));

    using H = std::optional<std::string_view>;
    EXPECT_EQ(activity::hint(with, RxSource::NoInput, false), H{});
    EXPECT_EQ(activity::hint(seps, RxSource::NoInput, false), H{"Nessuna scheda audio RX: sceglila sopra il waterfall."});
    EXPECT_EQ(activity::hint({}, RxSource::SoundCard, false), H{"Decodificatore non trovato: Impostazioni > Audio."});
    EXPECT_EQ(activity::hint(seps, RxSource::Sim, true),
              H{"In ascolto…\nle stazioni compaiono alla fine di ogni periodo."});
    EXPECT_EQ(activity::log_tab_label(0), "Registro QSO  (0)");
}

TEST(LogTable, CellsAndLabels) {
    LogEntry e;
    e.time_off = 1735689599;  // 2024-12-31 23:59:59 UTC
    e.call = "dl1abc";  // looked up upper-cased, shown as stored
    e.grid = "JO51";
    e.band = "20 m";
    e.mode = "FT4";
    e.rst_sent = "-07";
    e.rst_rcvd = "+02";
    using logtable::Cell;
    const std::array<Cell, 9> want{{{"31/12/2024 23:59", theme::MUTED},
                                    {"dl1abc", theme::ACCENT},
                                    {"JO51", theme::TEXT},
                                    {"20 m", theme::TEXT},
                                    {"FT4", theme::TEXT},
                                    {"-07", theme::TEXT},
                                    {"+02", theme::TEXT},
                                    {"Germania", theme::MUTED},
                                    {"-", theme::MUTED}}};
    EXPECT_EQ(logtable::cells(e), want);
    e.call = "Q9ZZZ";
    e.cloudlog = true;
    EXPECT_EQ(logtable::cells(e)[7], (Cell{"?", theme::MUTED}));
    EXPECT_EQ(logtable::cells(e)[8], (Cell{"inviato", theme::GREEN}));
    e.cloudlog = false;
    EXPECT_EQ(logtable::cells(e)[8], (Cell{"errore", theme::RED}));
    EXPECT_EQ(logtable::send_label(0), "Invia a Cloudlog (0)");

    EXPECT_EQ(rxcard::subtitle(1500.7f), "1500 Hz  ·  e messaggi per te");
    EXPECT_EQ(rxcard::subtitle(std::nanf("")), "0 Hz  ·  e messaggi per te");

    // A QSO across midnight shows the first day's date with both times.
    e.freq_mhz = 14.0815;
    e.time_on = 1735689570;   // 31/12/2024 23:59:30 UTC
    e.time_off = 1735689670;  // 01/01/2025 00:01:10 UTC
    EXPECT_EQ(logwindow::band_line(e), "20 m  ·  FT4  ·  14.081 500 MHz");
    EXPECT_EQ(logwindow::time_line(e), "31/12/2024  dalle 23:59:30 alle 00:01:10 UTC");
}

// ---- The real window

constexpr double kStart = 1'800'000'000.0 + 3.0;

std::vector<ui::Located> all_of(const uitest::Harness& h, std::string_view label) {
    std::vector<ui::Located> out;
    for (std::size_t i = 0; auto l = h.find(label, i); ++i) out.push_back(*l);
    return out;
}

// The "Pulisci" of the activity toolbar (right of "Nascondi B4") and of the RX card (same row, further right).
std::pair<ui::Located, ui::Located> clear_buttons(const uitest::Harness& h) {
    auto b4 = h.find("Nascondi B4");
    EXPECT_TRUE(b4);
    std::optional<ui::Located> act, rx;
    for (const ui::Located& l : all_of(h, "Pulisci")) {
        if (!b4 || std::fabs(l.centre().y - b4->centre().y) > 4 || l.min.x < b4->max.x) continue;
        if (!act || l.min.x < act->min.x) act = l;
        if (!rx || l.min.x > rx->min.x) rx = l;
    }
    EXPECT_TRUE(act && rx && act->min.x < rx->min.x);
    return {act.value_or(ui::Located{}), rx.value_or(ui::Located{})};
}

void add_band(KovApp& app) {
    std::vector<Decode> ds{dec("CQ DL7GGG JO51", false, -5, 700), dec("Q9ZZZ DL6FFF -12", false, -12, 1490)};
    app.add_decodes(ds, app.period, true);
}

// What a double click at `p` left in `dbl_click` while the frame drew, and
// the partner at that moment. The input is our own, so each frame's drawing
// can be watched; ImGui's clock steps 10 ms a frame, so the two presses are a
// double click however slow the machine.
struct Watched {
    std::optional<Decode> drawn;
    std::string partner_then;
};
Watched double_click_watched(uitest::Harness& h, ImVec2 p) {
    Watched w;
    for (bool down : {false, true, false, true, false, false}) {
        h.shell().frame(
            h.app(),
            [&](KovApp& app, double now) {
                ui::draw_frame(app, now);
                if (app.dbl_click && !w.drawn) {
                    w.drawn = app.dbl_click->decode();
                    w.partner_then = app.dx_call;
                }
            },
            [&](ImGuiIO& io) {
                io.MousePos = p;
                io.MouseDown[0] = down;
                io.DeltaTime = 0.01f;
            });
    }
    return w;
}

TEST(ListsWindow, DoubleClickOnAnActivityRowAnswersAfterDrawing) {
    uitest::Harness h(kStart);
    add_band(h.app());
    h.frames(2);
    auto row = h.find("CQ DL7GGG JO51");
    ASSERT_TRUE(row);
    const Watched w = double_click_watched(h, row->centre());
    ASSERT_TRUE(w.drawn) << "the double click was not recorded";
    EXPECT_EQ(w.drawn->text, "CQ DL7GGG JO51");
    EXPECT_EQ(w.partner_then, "");  // nothing acted on while the lists were drawn
    EXPECT_FALSE(h.app().dbl_click);
    EXPECT_EQ(h.app().dx_call, "DL7GGG");
    EXPECT_EQ(h.app().rx_freq(), 700);
    EXPECT_EQ(h.app().tx_freq(), 1500);  // "Tieni ferma la frequenza TX" is on
    EXPECT_TRUE(h.app().tx_enabled);
}

// The row double-clicked while a frame drew (and acted on after it), for
// left-button changes with these times (s) at `p` that all reach the window
// before the next frame, as they do when a frame takes longer than the
// clicks; each frame then counts `frame_s` on ImGui's own clock.
std::optional<Decode> clicks_on_a_slow_frame(uitest::Harness& h, ImVec2 p, double base_s,
                                             std::initializer_list<double> times, float frame_s) {
    bool down = true;
    for (double t : times) {
        h.shell().mouse_button({0, down, base_s + t, p});
        down = !down;
    }
    std::optional<Decode> seen;
    for (int i = 0; i < 8; ++i)
        h.shell().frame(
            h.app(),
            [&](KovApp& app, double now) {
                ui::draw_frame(app, now);
                if (app.dbl_click && !seen) seen = app.dbl_click->decode();
            },
            [&](ImGuiIO& io) { io.DeltaTime = frame_s; });
    return seen;
}

TEST(ListsWindow, DoubleClicksCountByTheirOwnTimesNotTheFrames) {
    struct Case {
        const char* what;
        std::initializer_list<double> times;  // press, release, press, release
        float frame_s;
        bool doubled;
    };
    const Case cases[] = {
        // On frames of 200 ms the second press is 400 ms later by ImGui's clock.
        {"90 ms apart (press 20, gap 70) on slow frames", {0, 0.02, 0.09, 0.11}, 0.2f, true},
        {"150 ms apart (press 50, gap 100)", {0, 0.05, 0.15, 0.2}, 0.2f, true},
        {"just within the desktop's 0.30 s", {0, 0.02, 0.29, 0.31}, 0.01f, true},
        // Two frames apart on ImGui's clock, yet two single clicks.
        {"0.40 s apart on fast frames", {0, 0.02, 0.40, 0.42}, 0.01f, false},
    };
    double base = 1000;
    for (const Case& c : cases) {
        uitest::Harness h(kStart);
        add_band(h.app());
        h.frames(2);
        const auto row = h.find("CQ DL7GGG JO51");
        ASSERT_TRUE(row);
        const std::optional<Decode> seen = clicks_on_a_slow_frame(h, row->centre(), base += 100, c.times, c.frame_s);
        EXPECT_EQ(seen.has_value(), c.doubled) << c.what;
        if (seen) {
            EXPECT_EQ(seen->text, "CQ DL7GGG JO51") << c.what;
        }
        EXPECT_EQ(h.app().dx_call, c.doubled ? "DL7GGG" : "") << c.what;
    }
}

// The value of `key` in xdotool's "--shell" output ("X=960\nY=540\n…"), or "".
std::string shell_value(const std::string& out, std::string_view key) {
    for (std::string_view line : text::words(out))
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
    return "";
}

TEST(ListsWindow, RealDoubleClickThroughTheXServerAnswersItsRow) {
    KOV_REQUIRE_PEER(xdotool, "xdotool");
    uitest::Harness h(kStart);
    add_band(h.app());
    h.frames(2);
    const auto row = h.find("CQ DL7GGG JO51");
    ASSERT_TRUE(row);
    // The pointer goes back where it was: the other window tests on this
    // display would show hover effects under it.
    const auto was = proc::run({xdotool.string(), "getmouselocation", "--shell"}, {.timeout = 30s});
    ASSERT_TRUE(was && was->exit.ok());
    struct Back {
        std::string tool, x, y;
        ~Back() {
            if (!x.empty() && !y.empty()) (void)proc::run({tool, "mousemove", x, y}, {.timeout = 30s});
        }
    } back{xdotool.string(), shell_value(was->out, "X"), shell_value(was->out, "Y")};
    // Sent to this window itself: CTest runs other window tests on the same
    // display at once, and their windows may stand over this one.
    const std::string win = std::to_string(h.x11_window());
    const std::string x = std::to_string(static_cast<int>(row->centre().x));
    const std::string y = std::to_string(static_cast<int>(row->centre().y));
    // The two clicks are over before the window reads any of them: the
    // longest a frame can take.
    const auto sent = proc::run({xdotool.string(), "mousemove", "--window", win, "--sync", x, y, "mousedown", "--window",
                                 win, "1", "sleep", "0.02", "mouseup", "--window", win, "1", "sleep", "0.07", "mousedown",
                                 "--window", win, "1", "sleep", "0.02", "mouseup", "--window", win, "1"},
                                {.timeout = 30s});
    ASSERT_TRUE(sent && sent->exit.ok()) << (sent ? sent->err : sent.error());
    std::optional<Decode> seen;
    const bool answered = testsupport::eventually([&] {
        glfwPollEvents();
        h.shell().frame(h.app(), [&](KovApp& app, double now) {
            ui::draw_frame(app, now);
            if (app.dbl_click && !seen) seen = app.dbl_click->decode();
        });
        return h.app().dx_call == "DL7GGG";
    });
    EXPECT_TRUE(answered) << "the double click was lost";
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, "CQ DL7GGG JO51");
}

TEST(ListsWindow, SeparatorRowsTakeClicksAndDoNothing) {
    uitest::Harness h(kStart);
    h.app().act_rows.push_back({ActRow::Separator{"Scheda audio  ·  %s %n ##x"}});
    h.app().act_rows.push_back({dec("CQ %s%n ##x JO51")});  // outside text is only ever text
    h.app().solo_cq = true;
    h.frames(2);
    h.hover("CQ %s%n ##x JO51");  // its tooltip too
    auto sep = h.find("Scheda audio  ·  %s %n ##x");
    ASSERT_TRUE(sep);
    EXPECT_FALSE(double_click_watched(h, sep->centre()).drawn);
    EXPECT_FALSE(h.app().dbl_click);
    EXPECT_EQ(h.app().dx_call, "");
    EXPECT_FALSE(h.app().tx_enabled);
    EXPECT_EQ(h.app().act_rows.size(), 2u);
}

TEST(ListsWindow, ClearEmptiesEachListOnly) {
    uitest::Harness h(kStart);
    add_band(h.app());
    h.app().rx_rows.push_back(dec("Q1KOV DL6FFF -12"));
    h.frames(2);
    ASSERT_FALSE(h.app().act_rows.empty());
    auto [act, rx] = clear_buttons(h);
    h.click_at(act.centre());
    h.frame();  // the locator reads the last whole frame
    EXPECT_TRUE(h.app().act_rows.empty());
    EXPECT_FALSE(h.app().rx_rows.empty());
    EXPECT_FALSE(h.find("CQ DL7GGG JO51"));
    h.click_at(rx.centre());
    h.frame();
    EXPECT_TRUE(h.app().rx_rows.empty());
    EXPECT_FALSE(h.find("Q1KOV DL6FFF -12"));
}

// The scroll area whose id is `id`, a child of some card.
ImGuiWindow* scroll_area(const char* id) {
    const std::string tag = std::string("/") + id + "_";
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find(tag) != std::string_view::npos) return w;
    return nullptr;
}

TEST(ListsWindow, ListAtItsEndStaysThereAsRowsArrive) {
    uitest::Harness h(kStart);
    auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i) h.app().act_rows.push_back({dec(fmt::format("CQ Q{}AAA JO51", i))});
    };
    add(0, 200);
    h.frames(3);
    EXPECT_TRUE(h.find("CQ Q199AAA JO51"));
    EXPECT_FALSE(h.find("CQ Q0AAA JO51"));  // virtual: rows out of view are not laid out
    add(200, 205);
    h.frames(3);
    EXPECT_TRUE(h.find("CQ Q204AAA JO51"));
    // Scrolled back to the top, the list stays where the operator put it.
    ImGuiWindow* area = scroll_area("activity");
    ASSERT_TRUE(area);
    ImGui::SetScrollY(area, 0);
    h.frames(2);
    add(205, 210);
    h.frames(3);
    EXPECT_TRUE(h.find("CQ Q0AAA JO51"));
    EXPECT_FALSE(h.find("CQ Q209AAA JO51"));
}


// The activity row under `p` in the last frame ("" when none).
std::string row_at(uitest::Harness& h, ImVec2 p) {
    for (const ui::Located& l : h.shell().context().locator.all())
        if (l.label.starts_with("CQ Q") && p.x >= l.min.x && p.x < l.max.x && p.y >= l.min.y && p.y < l.max.y)
            return l.label;
    return "";
}

// One frame with the pointer at `p`, `dt` s on ImGui's clock, and `down` for the left button.
void frame_at(uitest::Harness& h, ImVec2 p, float dt, bool down = false) {
    h.shell().frame(h.app(), ui::draw_frame, [&](ImGuiIO& io) {
        io.MousePos = p;
        io.MouseDown[0] = down;
        io.DeltaTime = dt;
    });
}

TEST(ListsWindow, RowsUnderThePointerStayPutAsRowsArrive) {
    uitest::Harness h(kStart);
    int n = 0;
    auto add = [&](int count) {
        std::vector<Decode> ds;
        for (int i = 0; i < count; ++i) ds.push_back(dec(fmt::format("CQ Q{}AAA JO51", n++)));
        h.app().add_decodes(std::move(ds), h.app().period, true);
    };
    add(1000);  // more than the list drops when it is full
    h.frames(3);
    const auto newest = h.find("CQ Q999AAA JO51");
    ASSERT_TRUE(newest);
    const ImVec2 aim(newest->centre().x, newest->centre().y - 4 * rows::kRowHeight);
    for (int i = 0; i < 3; ++i) frame_at(h, aim, 0.01f);
    const std::string aimed = row_at(h, aim);
    ASSERT_EQ(aimed, "CQ Q995AAA JO51");

    // A period's rows arrive, and then so many that the oldest are dropped.
    add(25);
    for (int i = 0; i < 3; ++i) frame_at(h, aim, 0.01f);
    EXPECT_EQ(row_at(h, aim), aimed) << "rows arriving moved the row under the pointer";
    while (h.app().act_rows.size() + 30 <= intake::kActMax) add(30);
    const std::size_t before = h.app().act_rows.size();
    add(60);
    ASSERT_LT(h.app().act_rows.size(), before) << "the list was trimmed";
    for (int i = 0; i < 3; ++i) frame_at(h, aim, 0.01f);
    EXPECT_EQ(row_at(h, aim), aimed) << "rows dropped from the front moved the row under the pointer";

    // A click in the list holds it for 1 s after the pointer has left.
    frame_at(h, aim, 0.01f, true);
    frame_at(h, aim, 0.01f);
    const ImVec2 away(5, 5);
    add(5);
    for (int i = 0; i < 10; ++i) frame_at(h, away, 0.05f);
    EXPECT_TRUE(h.find(aimed)) << "held within 1 s of the click";
    const std::string last = fmt::format("CQ Q{}AAA JO51", n - 1);
    EXPECT_FALSE(h.find(last));
    // Then it follows the bottom again.
    for (int i = 0; i < 10; ++i) frame_at(h, away, 0.2f);
    EXPECT_TRUE(h.find(last)) << "the list went back to its end";
}

#ifdef KOV_BIN

// The built program's screenshot run in a private home, with the demonstration variables given.
std::optional<uitest::Picture> shoot(const fs::path& png, std::vector<std::pair<std::string, std::string>> env) {
    testsupport::ScratchDir home;
    proc::Options o;
    o.env_extra = std::move(env);
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "KOV_HOME"})
        o.env_extra.emplace_back(v, (home / "h").string());
    if (!uitest::shoot(png, std::move(o))) return std::nullopt;
    return uitest::load_png(png);
}

TEST(ListsScreenshot, LogWindowPicture) {
    const fs::path png = fs::path(KOV_TEST_BIN_DIR) / "screenshots" / "log.png";
    const auto p = shoot(png, {{"KOV_SHOW_LOG", "1"}});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->w, 1440);
    // The window's green frame stands around the centre of the picture.
    int green = 0;
    for (int x = 400; x < 1040; ++x)
        for (int y = 200; y < 700; ++y)
            if (p->at(x, y) == ui::hex(0x165a46)) ++green;  // the "Registra" button's fill
    EXPECT_GT(green, 150 * 30);
}

TEST(ListsScreenshot, DemoBandHasGreenCqStripes) {
    testsupport::ScratchDir dir;
    const fs::path png = dir / "band.png";
    const auto p = shoot(png, {{"KOV_DEMO_BAND", "1"}});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->w, 1440);
    // The stripes stand at the left edge of the activity rows: 14 px panel margin, 12 px card margin.
    int stripe_px = 0;
    for (int y = p->h / 2; y < p->h - 40; ++y)
        if (p->at(27, y) == theme::GREEN) ++stripe_px;
    EXPECT_GE(stripe_px, 2 * 15) << "fewer than two CQ stripes";
}

#endif

}  // namespace
