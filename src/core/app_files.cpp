// KovApp and its file writes off the window's thread (core/filework.h): the
// answers of the settings writer and of the file jobs, taken in once per
// frame and told as the station tells them.
#include <fmt/format.h>

#include "core/app.h"

void KovApp::take_files() {
    for (filework::SettingsSaved& s : settings_writer.take())
        if (!s.done) toast(std::move(s.done.error()), theme::RED);
    for (filework::Event& ev : file_jobs.take()) {
        if (auto* e = std::get_if<filework::Exported>(&ev.v))
            take_exported(std::move(*e));
        else if (auto* m = std::get_if<filework::ManualWritten>(&ev.v))
            take_manual(std::move(*m));
        else if (auto* w = std::get_if<filework::IniWritten>(&ev.v))
            take_ini(*w);
        else if (auto* c = std::get_if<filework::CompanionCopied>(&ev.v))
            take_companion_copy(std::move(*c));
    }
}
