// The manual: a copy in the program folder wins and is never touched; else
// the built-in page is written beside settings.ini and that copy opened.
#include <system_error>

#include <fmt/format.h>

#include "core/app.h"
#include "core/manual.h"
#include "core/settings.h"
#include "platform/desktop.h"
#include "platform/paths.h"

void KovApp::open_manual() {
    static constexpr std::string_view kFailed = "Impossibile aprire il manuale";
    std::optional<std::filesystem::path> file;
    std::error_code ec;
    if (auto home = paths::program_dir(); home && std::filesystem::is_regular_file(*home / manual::kFileName, ec))
        file = *home / manual::kFileName;
    if (!file) {
        auto ini = settings::path();
        if (!ini) {
            toast(std::string(kFailed), theme::RED);
            return;
        }
        // A folder that cannot be made shows as the write's own failure.
        (void)paths::make_private_dir(ini->parent_path());
        auto target = ini->parent_path() / manual::kFileName;
        if (auto written = paths::write_atomic(target, manual::page(manual_logo ? manual_logo() : std::string()));
            !written) {
            toast(fmt::format("{}: {}", kFailed, written.error()), theme::RED);
            return;
        }
        file = target;
    }
    if (auto opened = desktop::open_url(manual::file_url(*file)); !opened)
        toast(fmt::format("{}: {}", kFailed, opened.error()), theme::RED);
}
