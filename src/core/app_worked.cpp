// Worked-before tables of KovApp: the import file (read by the log's file
// worker, its table swapped in whole), the log's own table and the answer
// per call on the current band from both. The rules are in core/worked.h.

#include <fmt/format.h>

#include "core/app.h"
#include "core/worked.h"
#include "platform/paths.h"
#include "platform/text.h"

void KovApp::load_import() {
    const std::string path(text::trim_space(b4_adif_path));
    ++import_gen;  // a reading still under way no longer counts
    if (path.empty()) {
        imported.clear();
        worked_count.reset();
        import_status = "Nessun file";
        return;
    }
    if (!start_log_writer()) return;
    log_writer->send(logfile::Cmd{logfile::Cmd::ReadImport{path, import_gen}});
}

void KovApp::take_import(logfile::Event::Imported im) {
    if (im.gen != import_gen) return;
    import_mtime = im.mtime;
    worked_count.reset();
    if (!im.read) {
        imported.clear();
        import_status = fmt::format("Impossibile leggere il file: {}", im.read.error());
        return;
    }
    import_status = worked::import_status(*im.read);
    imported = std::move(im.read->calls);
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
        worked_count.reset();
        ++import_gen;
        import_status = "Impossibile leggere il file: il suo percorso non è testo UTF-8 valido, rinominalo";
        return;
    }
    b4_adif_path = chosen;
    load_import();
}

void KovApp::rebuild_worked() {
    log_worked = worked::merge({}, log);
    worked_count.reset();
}

void KovApp::add_worked(const LogEntry& e) {
    if (worked_count && !e.call.empty()) {
        const std::string c = text::upper(e.call);
        if (!log_worked.contains(c) && !imported.contains(c)) ++*worked_count;
    }
    worked::add_entry(log_worked, e);
}

std::size_t KovApp::worked_calls() {
    if (!worked_count) {
        std::size_t n = log_worked.size();
        for (const auto& [call, bands] : imported)
            if (!log_worked.contains(call)) ++n;
        worked_count = n;
    }
    return *worked_count;
}

std::optional<cloudlog::Worked> KovApp::worked_status(std::string_view call) const {
    const std::string c = worked::call_key(call);
    const std::string k = worked::band_key(band_name());
    std::optional<cloudlog::Worked> cloud;
    if (auto it = cloud_worked.find(CallBand{c, k}); it != cloud_worked.end()) cloud = it->second;
    const bool lookups = cloudlog.enabled && b4_cloudlog && !text::trim_space(cloudlog.url).empty() &&
                         !text::trim_space(cloudlog.key).empty();
    return worked::best(worked::local_answer(log_worked, imported, c, k), cloud, lookups);
}
