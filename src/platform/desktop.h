// The desktop around the program: opening a web address or a file in the
// user's browser or viewer, and the native save and open dialogs, each run as
// a child that the caller polls once a frame (the window's thread never
// waits for it).
// Window's thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

/// Hands `url` (a web address or a file:// URL) to the desktop's opener
/// ("xdg-open" here, as one argument) without waiting for it; the opener
/// outlives the program. Errors: "indirizzo non valido" (empty, or beginning
/// with "-"), "Nessun programma per aprire l'indirizzo: installa xdg-utils",
/// "avvio di xdg-open non riuscito: {}" (the system's text).
std::expected<void, std::string> open_url(std::string_view url);

/// A native "save as" dialog ("zenity", else "kdialog") running as a child.
class SaveDialog {
public:
    struct Filter {
        std::string name;                     ///< "ADIF"
        std::vector<std::string> extensions;  ///< without dots: "adi", "adif"
    };
    /// Starts the dialog in `folder` proposing `file_name`, asking before it
    /// overwrites a file. Errors: "Nessuna finestra di dialogo disponibile:
    /// installa zenity o kdialog", "finestra di dialogo non avviata: {}".
    static std::expected<SaveDialog, std::string> start(std::string_view title,
                                                        const std::filesystem::path& folder,
                                                        std::string_view file_name, const Filter& filter);
    SaveDialog(SaveDialog&&) noexcept;
    SaveDialog& operator=(SaveDialog&&) noexcept;
    ~SaveDialog();  ///< closes a dialog still open

    /// Never waits. None while the dialog is open; then, at every later call,
    /// the chosen path, or an empty inner optional when the operator
    /// cancelled (or the dialog failed).
    std::optional<std::optional<std::filesystem::path>> poll();

private:
    struct Impl;
    explicit SaveDialog(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// A native "open file" dialog ("zenity", else "kdialog") running as a child.
class OpenDialog {
public:
    using Filter = SaveDialog::Filter;
    /// Starts the dialog in `folder` for an existing file. Errors: as SaveDialog::start.
    static std::expected<OpenDialog, std::string> start(std::string_view title, const std::filesystem::path& folder,
                                                        const Filter& filter);
    OpenDialog(OpenDialog&&) noexcept;
    OpenDialog& operator=(OpenDialog&&) noexcept;
    ~OpenDialog();  ///< closes a dialog still open

    /// As SaveDialog::poll; the path holds the bytes the dialog printed,
    /// unrepaired, so it may not be valid UTF-8.
    std::optional<std::optional<std::filesystem::path>> poll();

private:
    struct Impl;
    explicit OpenDialog(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

/// Polls the dialog that `open` holds, if any (a SaveDialog or an
/// OpenDialog). Once it has returned it is closed (`open` emptied) and the
/// chosen file comes back; none while it is still open, when the operator
/// cancelled, or when there is no dialog. Never waits.
template <class Dialog>
std::optional<std::filesystem::path> chosen_file(std::optional<Dialog>& open) {
    if (!open) return std::nullopt;
    auto answer = open->poll();
    if (!answer) return std::nullopt;
    open.reset();
    return std::move(*answer);
}

}  // namespace desktop
