// KovApp and its file writes off the window's thread (core/filework.h): the
// answers of the settings writer and of the file jobs, taken in once per
// frame and told as the station tells them.
#include <fmt/format.h>

#include "core/app.h"

void KovApp::take_files() {
    for (filework::SettingsSaved& s : settings_writer.take())
        if (!s.done) toast(std::move(s.done.error()), theme::RED);
}
