// Program entry. The command-line tools (artwork files, icon file, the JTAlert
// companion's wait) run here without a window. The station's window is not
// built yet: a normal start says so and ends.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "core/jtalert.h"
#include "ui/art_files.h"
#include "ui/cli.h"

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
    auto s = cli::scan(args);
    if (s.tool != cli::Tool::None) return run_tool(s);

    std::puts("KOV-QUP 0.1.0 — stazione digitale FT8/FT4");
    std::puts("La finestra della stazione non è ancora disponibile: per ora ci sono il motore");
    std::puts("digitale, il controllo della radio, i servizi di rete e il nucleo della stazione");
    std::puts("senza finestra, provati da scripts/test.");
    return 0;
}
