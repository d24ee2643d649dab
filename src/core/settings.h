// The settings file settings.ini: where it lies, reading it into a map of
// texts and writing an ordered list of pairs. Lines are "key=value", split at
// line feeds, no sections, comments or escapes. Which keys exist and how each
// value is written and read back belongs to KovApp; this module only knows
// the file. Window's thread (and the program entry before the window opens);
// `save` also runs on the station's settings writer (core/filework.h).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace settings {

/// Key text to value text.
using Map = std::unordered_map<std::string, std::string>;

/// One line of the file: (key, value), written in the order given.
using Pair = std::pair<std::string, std::string>;

/// settings.ini in the settings folder ($APPDATA/KOV-QUP, else
/// $HOME/.config/KOV-QUP); none when neither variable is set. The log, the
/// manual copy and the "jtalert" folder lie beside it. Nothing is created.
std::optional<std::filesystem::path> path();

/// The pairs of a settings text. Lines end at line feeds; one carriage
/// return before a line feed (or at the end of the text) is dropped; a last
/// line without a line feed counts. A line without "=" is skipped; else the
/// key is the text before its first "=", the value all after it, both
/// trimmed of white space (Unicode). A key met again replaces the earlier
/// value; unknown keys, even "", are kept. Bytes are taken as they are.
Map parse(std::string_view text);

/// The file text of `pairs`: "key=value\n" each, in order. A carriage return
/// or line feed inside a key or value becomes a blank, so no value can start
/// a line of its own; nothing else is changed.
std::string render(std::span<const Pair> pairs);

/// What reading the file found.
enum class FileState : std::uint8_t {
    NoPath,      ///< neither APPDATA nor HOME: nothing to read or write
    Missing,     ///< no file yet: defaults apply, the first save creates it
    Read,        ///< read whole, valid UTF-8
    Repaired,    ///< read whole, but not UTF-8: bad bytes became U+FFFD
    Unreadable,  ///< exists but cannot be read (a folder in its place, no rights, I/O error)
};

/// The outcome of `load`: the state, the values read (empty unless Read or
/// Repaired) and, for Repaired and Unreadable, an Italian notice naming the
/// file: "Il file {} non è testo UTF-8 valido: i caratteri non leggibili
/// sono stati sostituiti" or "Impossibile leggere {}: {reason}".
/// After Unreadable the caller must not save over the file this run: the
/// values there are unknown, and defaults would replace them.
struct Loaded {
    FileState state = FileState::NoPath;
    Map values;
    std::string notice;
};

/// Reads settings.ini at `path()`.
Loaded load();

/// Writes `pairs` (see `render`) to `path()` whole or not at all: the folder
/// is made when missing (mode 0700, its parents as usual), the text goes to
/// a private temporary file (0600) that then replaces the old file, which
/// stays whole on any failure. Errors: "cartella delle impostazioni non
/// trovata (APPDATA e HOME non impostate)", "Impostazioni non salvate in
/// {path}: {reason}". Values never appear in an error text.
std::expected<void, std::string> save(std::span<const Pair> pairs);

/// One running station per settings folder: the lock on "kov-qup.lock"
/// there (the folder made when missing), held while the result lives. None
/// when there is nothing to guard (no settings folder) or the lock file
/// cannot be made (a read-only folder): the station then runs unguarded.
/// Error, when another station holds it: "KOV-QUP è già aperto con la
/// cartella {folder}: usa quella finestra, oppure chiudila prima di aprirne
/// un'altra".
std::expected<std::optional<paths::FileLock>, std::string> lock_folder();

}  // namespace settings
