// Stand-in for the desktop module until it lands on this branch; removed then.
#include "platform/desktop.h"

namespace desktop {
struct SaveDialog::Impl {};
SaveDialog::SaveDialog(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SaveDialog::SaveDialog(SaveDialog&&) noexcept = default;
SaveDialog& SaveDialog::operator=(SaveDialog&&) noexcept = default;
SaveDialog::~SaveDialog() = default;
std::expected<SaveDialog, std::string> SaveDialog::start(std::string_view, const std::filesystem::path&,
                                                         std::string_view, const Filter&) {
    return std::unexpected(std::string("nessuna finestra di dialogo"));
}
std::optional<std::optional<std::filesystem::path>> SaveDialog::poll() { return std::nullopt; }
}  // namespace desktop
