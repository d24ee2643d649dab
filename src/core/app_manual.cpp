// The manual: a copy in the program folder wins and is never touched; else
// the built-in page is written beside settings.ini and that copy opened.
#include <system_error>

#include <fmt/format.h>

#include "core/app.h"
#include "core/manual.h"
#include "core/settings.h"
#include "platform/desktop.h"
#include "platform/paths.h"

namespace {
constexpr std::string_view kFailed = "Impossibile aprire il manuale";
}  // namespace

void KovApp::open_manual() {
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
        // Written and flushed off the window's thread; opened once whole (take_manual).
        const bool posted =
            file_jobs.post([target = ini->parent_path() / manual::kFileName,
                            page = manual::page(manual_logo ? manual_logo() : std::string())] {
                return filework::Event{filework::ManualWritten{target, paths::write_atomic(target, page)}};
            });
        if (!posted) toast(fmt::format("{}: troppe scritture in attesa", kFailed), theme::RED);
        return;
    }
    show_manual(*file);
}

void KovApp::take_manual(filework::ManualWritten m) {
    if (!m.done) {
        toast(fmt::format("{}: {}", kFailed, m.done.error()), theme::RED);
        return;
    }
    show_manual(m.file);
}

void KovApp::show_manual(const std::filesystem::path& file) {
    if (auto opened = desktop::open_url(manual::file_url(file)); !opened)
        toast(fmt::format("{}: {}", kFailed, opened.error()), theme::RED);
}
