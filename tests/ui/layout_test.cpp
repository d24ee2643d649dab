// The main window laid out at the sizes it allows and below them: no text
// covers another, with a busy band on screen.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fakes/support.h"
#include "harness.h"

namespace {

// A station on the simulated band with its past periods on screen.
void busy_band(uitest::Harness& h) {
    KovApp& app = h.app();
    app.audio_source = RxSource::Sim;
    app.backfill(h.t);
}

TEST(LayoutWindow, NoTextCoversAnotherAtEverySize) {
    const std::pair<int, int> sizes[] = {{1100, 720}, {1440, 900}, {1920, 1080}, {900, 600}, {700, 500}};
    uitest::Harness h;
    busy_band(h);
    for (auto [w, hh] : sizes) {
        h.resize(w, hh);
        h.frames(3);
        const std::string name = fmt::format("layout-{}x{}.png", w, hh);
        EXPECT_TRUE(h.save_picture(name));
        for (const std::string& o : h.overlapping_texts()) ADD_FAILURE() << w << " x " << hh << ": " << o;
    }
}

}  // namespace
