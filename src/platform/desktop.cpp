/*
 * Starts external programs for the desktop: xdg-open for an address, zenity or else kdialog for
 * choosing a file. The start of each dialog class builds the arguments for both programs, and
 * DialogChild picks the installed one, spawns it and holds the child. The owner then calls poll
 * until an answer comes; the answer is stored, so later calls repeat it. SaveDialog and OpenDialog
 * differ in their arguments and in whether the printed path is repaired as UTF-8.
 */
#include "platform/desktop.h"

#include <chrono>

#include "platform/paths.h"
#include "platform/proc.h"

namespace desktop {

namespace {

// "*.adi *.adif"
std::string patterns(const SaveDialog::Filter& filter) {
    // Both programs take this list, each in its own wrapping: zenity gets "ADIF | *.adi *.adif",
    // kdialog "ADIF (*.adi *.adif)".
    std::string out;
    for (const auto& ext : filter.extensions) {
        if (!out.empty()) out += ' ';
        out += "*." + ext;
    }
    return out;
}

// The dialog programs, in the order they are tried.
struct DialogArgs {
    std::vector<std::string> zenity, kdialog;  ///< arguments after the program
};

// A dialog program running as a child, polled by its owner: it prints the
// chosen path as its one line and exits 0; anything else is no choice.
struct DialogChild {
    proc::Child child;
    proc::Child::Utf8 utf8;
    // Outer empty: not known to have ended. Inner empty: ended without a choice.
    std::optional<std::optional<std::filesystem::path>> answer;  // once the dialog has ended

    static std::expected<DialogChild, std::string> start(DialogArgs args, proc::Child::Utf8 utf8) {
        std::vector<std::string> argv;
        // kdialog is tried only when zenity is not found; a zenity that is found but fails to
        // start is reported as an error, with no second attempt.
        if (auto z = paths::find_program("zenity")) {
            argv.push_back(z->string());
            argv.insert(argv.end(), args.zenity.begin(), args.zenity.end());
        } else if (auto k = paths::find_program("kdialog")) {
            argv.push_back(k->string());
            argv.insert(argv.end(), args.kdialog.begin(), args.kdialog.end());
        } else {
            return std::unexpected(std::string("Nessuna finestra di dialogo disponibile: installa zenity o kdialog"));
        }
        proc::Options o;
        // The path comes on standard output, so what the dialog writes to standard error is
        // dropped.
        o.err = proc::Stream::Null;
        auto child = proc::Child::spawn(argv, o);
        if (!child) return std::unexpected("finestra di dialogo non avviata: " + child.error());
        return DialogChild{std::move(*child), utf8, std::nullopt};
    }

    std::optional<std::optional<std::filesystem::path>> poll() {
        // The line can be taken from the pipe only once, so the first answer is kept and returned
        // from here on.
        if (answer) return answer;
        auto exit = child.try_wait();
        if (!exit) return std::nullopt;
        std::optional<std::filesystem::path> chosen;
        // A cancelled dialog does not exit with 0, and chosen stays empty. A good exit with no
        // line, or an empty one, counts as no choice too.
        if (exit->ok()) {
            // The child has ended, so its whole output is already in the pipe.
            auto line = child.read_line(std::chrono::milliseconds(0), 64 * 1024, utf8);
            if (line && *line && !(*line)->empty()) chosen = std::filesystem::path(**line);
        }
        answer = chosen;
        return answer;
    }
};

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
    // Success means only that xdg-open was started; whether it opened the address is not known
    // here.
    if (!pid) return std::unexpected("avvio di xdg-open non riuscito: " + pid.error());
    return {};
}

struct SaveDialog::Impl {
    DialogChild dialog;
};

SaveDialog::SaveDialog(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SaveDialog::SaveDialog(SaveDialog&&) noexcept = default;
SaveDialog& SaveDialog::operator=(SaveDialog&&) noexcept = default;
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it and
// the header only declares it.
SaveDialog::~SaveDialog() = default;

std::expected<SaveDialog, std::string> SaveDialog::start(std::string_view title, const std::filesystem::path& folder,
                                                         std::string_view file_name, const Filter& filter) {
    // An absolute file_name replaces the folder, as the path operator does; a plain name is
    // appended to it.
    const std::filesystem::path proposed = folder / std::filesystem::path(std::string(file_name));
    DialogArgs args{{"--file-selection", "--save", "--confirm-overwrite", "--title=" + std::string(title),
                     "--filename=" + proposed.string(), "--file-filter=" + filter.name + " | " + patterns(filter)},
                    {"--getsavefilename", proposed.string(), filter.name + " (" + patterns(filter) + ")", "--title",
                     std::string(title)}};
    auto dialog = DialogChild::start(std::move(args), proc::Child::Utf8::Repair);
    if (!dialog) return std::unexpected(dialog.error());
    return SaveDialog(std::make_unique<Impl>(Impl{std::move(*dialog)}));
}

std::optional<std::optional<std::filesystem::path>> SaveDialog::poll() {
    // A moved-from dialog has no child. It answers as ended without a choice, not as still open,
    // so a caller polling it does not go on forever.
    if (!impl_) return std::optional<std::filesystem::path>();
    return impl_->dialog.poll();
}

struct OpenDialog::Impl {
    DialogChild dialog;
};

OpenDialog::OpenDialog(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OpenDialog::OpenDialog(OpenDialog&&) noexcept = default;
OpenDialog& OpenDialog::operator=(OpenDialog&&) noexcept = default;
OpenDialog::~OpenDialog() = default;

std::expected<OpenDialog, std::string> OpenDialog::start(std::string_view title, const std::filesystem::path& folder,
                                                         const Filter& filter) {
    // zenity opens in the folder of --filename when it ends with "/".
    std::string dir = folder.string();
    // An empty folder stays empty: adding the slash would turn it into the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    DialogArgs args{{"--file-selection", "--title=" + std::string(title), "--filename=" + dir,
                     "--file-filter=" + filter.name + " | " + patterns(filter)},
                    {"--getopenfilename", folder.string(), filter.name + " (" + patterns(filter) + ")", "--title",
                     std::string(title)}};
    // Unrepaired: a repaired name would be another file's.
    auto dialog = DialogChild::start(std::move(args), proc::Child::Utf8::Keep);
    if (!dialog) return std::unexpected(dialog.error());
    return OpenDialog(std::make_unique<Impl>(Impl{std::move(*dialog)}));
}

std::optional<std::optional<std::filesystem::path>> OpenDialog::poll() {
    if (!impl_) return std::optional<std::filesystem::path>();
    return impl_->dialog.poll();
}

}  // namespace desktop
