#include "platform/desktop.h"

#include <chrono>

#include "platform/paths.h"
#include "platform/proc.h"

namespace desktop {

namespace {

// "*.adi *.adif"
std::string patterns(const SaveDialog::Filter& filter) {
    std::string out;
    for (const auto& ext : filter.extensions) {
        if (!out.empty()) out += ' ';
        out += "*." + ext;
    }
    return out;
}

std::vector<std::string> zenity_args(const std::filesystem::path& program, std::string_view title,
                                     const std::filesystem::path& proposed, const SaveDialog::Filter& filter) {
    return {program.string(),
            "--file-selection",
            "--save",
            "--confirm-overwrite",
            "--title=" + std::string(title),
            "--filename=" + proposed.string(),
            "--file-filter=" + filter.name + " | " + patterns(filter)};
}

std::vector<std::string> kdialog_args(const std::filesystem::path& program, std::string_view title,
                                      const std::filesystem::path& proposed, const SaveDialog::Filter& filter) {
    return {program.string(), "--getsavefilename", proposed.string(),
            filter.name + " (" + patterns(filter) + ")", "--title", std::string(title)};
}

}  // namespace

std::expected<void, std::string> open_url(std::string_view url) {
    // A leading "-" would be taken as an option of the opener.
    if (url.empty() || url.front() == '-') return std::unexpected(std::string("indirizzo non valido"));
    auto opener = paths::find_program("xdg-open");
    if (!opener) return std::unexpected(std::string("Nessun programma per aprire l'indirizzo: installa xdg-utils"));
    proc::Options o;
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Null;
    auto pid = proc::spawn_detached({opener->string(), std::string(url)}, o);
    if (!pid) return std::unexpected("avvio di xdg-open non riuscito: " + pid.error());
    return {};
}

struct SaveDialog::Impl {
    proc::Child child;
    std::optional<std::optional<std::filesystem::path>> answer;  // once the dialog has ended
};

SaveDialog::SaveDialog(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SaveDialog::SaveDialog(SaveDialog&&) noexcept = default;
SaveDialog& SaveDialog::operator=(SaveDialog&&) noexcept = default;
SaveDialog::~SaveDialog() = default;

std::expected<SaveDialog, std::string> SaveDialog::start(std::string_view title, const std::filesystem::path& folder,
                                                         std::string_view file_name, const Filter& filter) {
    std::filesystem::path proposed = folder / std::filesystem::path(std::string(file_name));
    std::vector<std::string> argv;
    if (auto z = paths::find_program("zenity")) argv = zenity_args(*z, title, proposed, filter);
    else if (auto k = paths::find_program("kdialog")) argv = kdialog_args(*k, title, proposed, filter);
    else return std::unexpected(std::string("Nessuna finestra di dialogo disponibile: installa zenity o kdialog"));
    proc::Options o;
    o.err = proc::Stream::Null;
    auto child = proc::Child::spawn(argv, o);
    if (!child) return std::unexpected("finestra di dialogo non avviata: " + child.error());
    return SaveDialog(std::make_unique<Impl>(Impl{std::move(*child), std::nullopt}));
}

std::optional<std::optional<std::filesystem::path>> SaveDialog::poll() {
    if (!impl_) return std::optional<std::filesystem::path>();
    if (impl_->answer) return impl_->answer;
    auto exit = impl_->child.try_wait();
    if (!exit) return std::nullopt;
    std::optional<std::filesystem::path> chosen;
    if (exit->ok()) {
        // The child has ended, so its whole output is already in the pipe.
        auto line = impl_->child.read_line(std::chrono::milliseconds(0));
        if (line && *line && !(*line)->empty()) chosen = std::filesystem::path(**line);
    }
    impl_->answer = chosen;
    return impl_->answer;
}

}  // namespace desktop
