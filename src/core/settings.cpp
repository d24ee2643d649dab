/*
 * Keeps settings as plain key=value text in one file and guards the folder around it with a lock.
 * Everything that touches the disk starts from path(), so load, save and lock_folder agree on one
 * folder and each handles its absence. load turns the file's bytes into a map through parse,
 * repairing bad UTF-8 first; save goes the other way through render.
 */
#include "core/settings.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/paths.h"
#include "platform/text.h"

namespace settings {

namespace {

// A carriage return or line feed would end the line early and turn the rest
// of the value into a line of its own.
void append_one_line(std::string& out, std::string_view s) {
    for (char c : s) out += (c == '\r' || c == '\n') ? ' ' : c;
}

}  // namespace

std::optional<std::filesystem::path> path() {
    auto dir = paths::settings_dir();
    if (!dir) return std::nullopt;
    return *dir / "settings.ini";
}

Map parse(std::string_view text) {
    Map out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed leaves end at npos, where end + 1 would wrap to 0: the
        // text would never shrink and the loop would not end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Only the first equals sign splits, so "a = b=c" stores "b=c" under "a".
        out.insert_or_assign(std::string(text::trim_space(line.substr(0, eq))),
                             std::string(text::trim_space(line.substr(eq + 1))));
    }
    return out;
}

std::string render(std::span<const Pair> pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        append_one_line(out, key);
        out += '=';
        append_one_line(out, value);
        out += '\n';
    }
    return out;
}

Loaded load() {
    auto file = path();
    if (!file) return {};
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link is not Missing but goes on
    // to read_file. The error code keeps this call from throwing; an error other than not-found
    // also falls through to the read.
    auto st = std::filesystem::symlink_status(*file, ec);
    if (st.type() == std::filesystem::file_type::not_found) return {FileState::Missing, {}, {}};
    auto text = paths::read_file(*file);
    if (!text)
        return {FileState::Unreadable, {}, fmt::format("Impossibile leggere {}: {}", file->string(), text.error().text)};
    if (text::is_valid_utf8(*text)) return {FileState::Read, parse(*text), {}};
    return {FileState::Repaired, parse(text::repair_utf8(*text)),
            fmt::format("Il file {} non è testo UTF-8 valido: i caratteri non leggibili sono stati sostituiti",
                        file->string())};
}

std::expected<void, std::string> save(std::span<const Pair> pairs) {
    auto file = path();
    if (!file) return std::unexpected("cartella delle impostazioni non trovata (APPDATA e HOME non impostate)");
    // A folder that cannot be made shows as the write's own failure below.
    (void)paths::make_private_dir(file->parent_path());
    auto done = paths::write_atomic(*file, render(pairs));
    if (!done)
        return std::unexpected(fmt::format("Impostazioni non salvate in {}: {}", file->string(), done.error()));
    return {};
}

std::expected<std::optional<paths::FileLock>, std::string> lock_folder() {
    auto file = path();
    if (!file) return std::nullopt;
    (void)paths::make_private_dir(file->parent_path());
    auto lock = paths::FileLock::take(file->parent_path() / "kov-qup.lock");
    if (lock) return std::optional<paths::FileLock>(std::move(*lock));
    // Only a busy lock is an error here; any other failure comes back as success with an empty
    // optional.
    if (!lock.error().busy) return std::nullopt;
    return std::unexpected(fmt::format(
        "KOV-QUP è già aperto con la cartella {}: usa quella finestra, oppure chiudila prima di aprirne un'altra",
        file->parent_path().string()));
}

}  // namespace settings
