// The main window laid out at the sizes it allows and below them: no text
// covers another, with a busy band on screen.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <variant>

#include "fakes/support.h"
#include "harness.h"
#include "platform/text.h"
#include "ui/fit.h"

namespace {

// 7 px a character, as a monospace font.
float mono7(std::string_view s) { return 7.0f * static_cast<float>(text::code_points(s).size()); }

TEST(LayoutFit, TextsCutWithAnEllipsis) {
    struct Case {
        std::string_view text;
        float room;
        std::string_view want;
    };
    const Case cases[] = {
        {"IZ0ABC/P", 56, "IZ0ABC/P"},          // fits exactly
        {"IZ0ABC/P", 55, "IZ0ABC…"},
        {"Q1KOV  ·  JN35", 70, "Q1KOV…"},       // no spaces or separator before the "…"
        {"Èòù àèì", 21, "Èò…"},                 // whole characters, not bytes
        {"Q1KOV", 13, ""},                      // a lone "…" tells nothing
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fit::cut(c.text, c.room, mono7), c.want) << c.text << " in " << c.room;
}

TEST(LayoutFit, ToolbarLines) {
    struct Case {
        const char* what;
        std::vector<float> widths;
        float first, room;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"all beside the title", {50, 50, 50}, 170, 300, {0, 0, 0}},
        {"together on the next line", {50, 50, 50}, 120, 300, {1, 1, 1}},
        {"wrapping in order", {100, 100, 100}, 230, 230, {0, 0, 1}},
        {"none beside the title", {100, 100, 100}, 50, 230, {1, 1, 2}},
        {"wider than any line: alone", {100, 400, 100}, 120, 300, {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(fit::lines(c.widths, 10, c.first, c.room), c.want) << c.what;
}

// A station on the simulated band with its past periods on screen.
void busy_band(uitest::Harness& h) {
    KovApp& app = h.app();
    app.audio_source = RxSource::Sim;
    app.backfill(h.t);
}

// The inner rectangle of the card whose child area is named `id`.
std::optional<ImRect> card(const char* id) {
    const std::string tag = std::string("/") + id + "_";
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find(tag) != std::string_view::npos && w->WasActive) return w->InnerRect;
    return std::nullopt;
}

// Messages of `texts` shown in `r` that it cuts (they touch its edge).
std::vector<std::string> cut_messages(uitest::Harness& h, const ImRect& r, const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const ui::Located& t : h.shell().context().locator.texts()) {
        if (std::find(texts.begin(), texts.end(), t.label) == texts.end()) continue;
        if (t.min.x < r.Min.x || t.max.x > r.Max.x || t.min.y < r.Min.y || t.max.y > r.Max.y) continue;
        if (t.max.x >= r.Max.x - 0.5f) out.push_back(t.label);
    }
    return out;
}

TEST(LayoutWindow, NoTextCoversAnotherAtEverySize) {
    struct Size {
        int w, h;
        bool allowed;  // at or above the window's minimum size
    };
    // Without a window manager the minimum is not enforced: below it the
    // window may clip, never overlap.
    const Size sizes[] = {{1100, 720, true}, {1440, 900, true}, {1920, 1080, true}, {900, 600, false}, {700, 500, false}};
    uitest::Harness h;
    busy_band(h);
    std::vector<std::string> rx, activity;
    for (const DecodeRow& r : h.app().rx_rows) rx.push_back(r.decode().text);
    for (const ActRow& r : h.app().act_rows)
        if (const DecodeRow* d = std::get_if<DecodeRow>(&r.v)) activity.push_back(d->decode().text);
    ASSERT_GT(activity.size(), 30u) << "a busy band";
    for (const Size& s : sizes) {
        h.resize(s.w, s.h);
        h.frames(3);
        EXPECT_TRUE(h.save_picture(fmt::format("layout-{}x{}.png", s.w, s.h)));
        for (const std::string& o : h.overlapping_texts()) ADD_FAILURE() << s.w << " x " << s.h << ": " << o;
        if (!s.allowed) continue;
        // 8 px between the waterfall card's frame and the two list cards' frames
        // (each card's child area lies 12 px inside its frame).
        const auto wf = card("waterfall"), lists = card("left_card");
        ASSERT_TRUE(wf && lists);
        EXPECT_NEAR((lists->Min.y - 12) - (wf->Max.y + 12), 8.0f, 0.5f) << s.w << " x " << s.h;
        // Every message of both lists is read whole in its card.
        for (auto [id, texts] : {std::pair{"rxfreq", &rx}, std::pair{"activity", &activity}}) {
            const auto r = card(id);
            ASSERT_TRUE(r) << id;
            for (const std::string& m : cut_messages(h, *r, *texts))
                ADD_FAILURE() << s.w << " x " << s.h << ": \"" << m << "\" is cut in " << id;
        }
    }
}

}  // namespace
