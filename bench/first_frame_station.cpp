// The station's side of the first-frame comparison: what the program does
// from its start to its first frame on screen (the sound library's start
// beside the window's opening, the window and its fonts, KovApp::start with
// the settings of the home it is given, one frame), in the program's order
// (src/ui/main.cpp), then it reports (first_frame.h) and ends without
// tearing anything down.
#include <cstdlib>
#include <optional>

#include <fmt/core.h>

#include "core/app.h"
#include "first_frame.h"
#include "ui/main_window.h"
#include "ui/shell.h"

int main() {
    shell::install_close_signals();
    audio::Startup audio = audio::Startup::begin();
    auto window = shell::Shell::open(shell::Options{});
    if (!window) {
        fmt::print(stderr, "window not opened: {}\n", window.error());
        return 1;
    }
    auto app = KovApp::start(std::nullopt, std::move(audio));
    (*window)->frame(*app, ui::draw_frame);
    firstframe::report();
    std::_Exit(0);
}
