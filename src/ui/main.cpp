// Program entry. The command-line tools (artwork files, icon file, the JTAlert
// companion's wait) run here without a window; otherwise the run is either
// handed to the "wsjtx" copy JTAlert expects or the station opens its window
// and runs until it is closed.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "core/app.h"
#include "core/jtalert.h"
#include "core/settings.h"
#include "ui/art_files.h"
#include "ui/cli.h"
#include "ui/main_window.h"
#include "ui/shell.h"

namespace {

int run_tool(const cli::Scan& s) {
    switch (s.tool) {
    case cli::Tool::WriteArt: {
        auto names = art::write_all(s.value);
        if (!names) {
            fmt::print(stderr, "art: {}\n", names.error());
            return 1;
        }
        for (const auto& n : *names) fmt::print("{}\n", n);
        std::fflush(stdout);
        return 0;
    }
    case cli::Tool::WriteIcon: {
        auto done = icon::write_ico(s.value);
        if (!done) {
            fmt::print(stderr, "icon: {}\n", done.error());
            return 1;
        }
        return 0;
    }
    case cli::Tool::JtalertStub:
        jtalert::run_stub(cli::stub_pid(s.value));
        return 0;
    case cli::Tool::None:
        break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    const cli::Scan s = cli::scan(args);
    if (s.tool != cli::Tool::None) return run_tool(s);

    const bool as_wsjtx = jtalert::running_as_wsjtx();
    const cli::Start start = cli::decide(as_wsjtx, s.screenshot.has_value(), [] { return settings::load().values; });
    if (start.relaunch && jtalert::relaunch_as_wsjtx(cli::relaunch_args(args))) return 0;

    shell::Options options;
    if (start.wsjtx_title) options.title = std::string(jtalert::window_title());
    options.screenshot = s.screenshot.has_value();
    // Before the window exists, so that a close asked for during the start
    // still ends the run through the exit hook (rig unkeyed, settings saved).
    shell::install_close_signals();
    // The audio library probes every sound system as it starts: beside the
    // window's opening rather than before it.
    audio::Startup audio = audio::Startup::begin();
    auto window = shell::Shell::open(options);
    if (!window) {
        fmt::print(stderr, "Error: {}\n", window.error());
        return 1;
    }
    std::optional<std::filesystem::path> shot;
    if (s.screenshot) shot = std::filesystem::path(*s.screenshot);
    std::unique_ptr<KovApp> app = KovApp::start(shot, std::move(audio));
    const int code = (*window)->run(*app, ui::draw_frame);
    app.reset();
    return code;
}
