// Worked-before tables of KovApp: the import file, the merged table and the
// answer per call on the current band. The rules are in core/worked.h.
#include <system_error>

#include <fmt/format.h>

#include "core/app.h"
#include "core/worked.h"
#include "platform/paths.h"
#include "platform/text.h"

void KovApp::load_import() {
    const std::string path(text::trim_space(b4_adif_path));
    imported.clear();
    if (path.empty()) {
        import_status = "Nessun file";
        rebuild_worked();
        return;
    }
    std::error_code ec;
    auto mtime = std::filesystem::last_write_time(path, ec);
    import_mtime = ec ? std::nullopt : std::optional(mtime);
    auto bytes = paths::read_file(path);
    if (!bytes) {
        import_status = fmt::format("Impossibile leggere il file: {}", bytes.error().text);
        rebuild_worked();
        return;
    }
    worked::Import imp = worked::read_import(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();
    import_status = worked::import_status(imp);
    imported = std::move(imp.calls);
    rebuild_worked();
}

void KovApp::choose_import() {
    if (import_dialog || export_dialog) return;  // one dialog at a time
    auto dialog = desktop::OpenDialog::start("File ADIF esportato dal logbook", paths::export_dir(),
                                             {"ADIF", {"adi", "adif"}});
    if (!dialog) {
        toast(dialog.error(), theme::RED);
        return;
    }
    import_dialog.emplace(std::move(*dialog));
}

void KovApp::import_poll() {
    const std::optional<std::filesystem::path> file = desktop::chosen_file(import_dialog);
    if (!file) return;
    const std::string chosen = file->string();
    if (!text::is_valid_utf8(chosen)) {
        // Repairing it would name another file; the old path stays, but its
        // calls no longer stand for the file the operator chose.
        imported.clear();
        import_status = "Impossibile leggere il file: il suo percorso non è testo UTF-8 valido, rinominalo";
        rebuild_worked();
        return;
    }
    b4_adif_path = chosen;
    load_import();
}

void KovApp::rebuild_worked() { worked = worked::merge(imported, log); }

void KovApp::add_worked(const LogEntry& e) { worked::add_entry(worked, e); }

std::optional<cloudlog::Worked> KovApp::worked_status(std::string_view call) const {
    const std::string c = worked::call_key(call);
    const std::string k = worked::band_key(band_name());
    std::optional<cloudlog::Worked> cloud;
    if (auto it = cloud_worked.find(CallBand{c, k}); it != cloud_worked.end()) cloud = it->second;
    const bool lookups = cloudlog.enabled && b4_cloudlog && !text::trim_space(cloudlog.url).empty() &&
                         !text::trim_space(cloudlog.key).empty();
    return worked::best(worked::local_answer(worked, c, k), cloud, lookups);
}
