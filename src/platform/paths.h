// Where things live on this machine: the settings, local-data, export and
// program folders, finding programs and their install folders, the private
// temporary folder and the files made in it, and writing a user's file safely
// (temporary + rename). Any thread; only file-system calls.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace paths {

using Path = std::filesystem::path;

/// The value of the environment variable `name` when it is present and valid
/// UTF-8 text (the empty text included); nothing otherwise. Switches that
/// count as "set" by their mere presence read it.
std::optional<std::string> env_text(const char* name);

/// $APPDATA/KOV-QUP, else $HOME/.config/KOV-QUP; nothing when neither is set.
/// The folder is not created here.
std::optional<Path> settings_dir();

/// $LOCALAPPDATA, else $XDG_DATA_HOME, else $HOME/.local/share; nothing when
/// none is set.
std::optional<Path> local_data_dir();

/// $USERPROFILE/Documents, else $HOME/Documents when it exists, else the
/// current folder.
Path export_dir();

/// The running executable's path; nothing when it cannot be read.
std::optional<Path> executable_path();

/// $KOV_HOME when set and not empty: the program folder the user chose.
std::optional<Path> kov_home();

/// kov_home(), else the executable's folder; nothing when neither.
std::optional<Path> program_dir();

/// The platform's file name of a program: "jt9" here, "jt9.exe" on Windows.
std::string program_file(std::string_view base);

/// The first regular, executable file named program_file(base) in `dirs`
/// (in order), then in the folders of $PATH. Relative folders are skipped.
std::optional<Path> find_program(std::string_view base, std::span<const Path> dirs = {});

/// The entries of folder `root` whose name is valid UTF-8 and, ASCII
/// lower-cased, begins with `prefix` (given in lower case): the install
/// folders of a program ("wsjtx-2.6.1", "Hamlib-4.5"). In ascending byte order
/// of their paths; none when `root` cannot be read, and those found before a
/// read error when one stops the listing.
std::vector<Path> entries_with_prefix(const Path& root, std::string_view prefix);

/// A folder private to this user under the temporary folder ($TMPDIR, else
/// /tmp): "<name>-<uid>", mode 0700, created when missing. Refused (system's
/// error text) when it exists as a link, belongs to another user or is open
/// to others and cannot be made private.
std::expected<Path, std::string> private_temp_dir(std::string_view name);

/// Creates a new file in `dir` exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode
/// 0600) named "<prefix>-<pid>-<n><suffix>" with the first free n, writes
/// `data` and closes it. Returns its path, or the system's error text.
std::expected<Path, std::string> write_new_file(const Path& dir, std::string_view prefix,
                                                std::string_view suffix,
                                                std::span<const std::byte> data);

/// Replaces `file` with `data`: writes a private temporary file in the same
/// folder (mode 0600), flushes it and renames it over `file`. The old file
/// stays whole when anything fails. Returns the system's error text on failure.
std::expected<void, std::string> write_atomic(const Path& file, std::string_view data);

/// Why a file could not be read.
struct ReadError {
    bool missing = false;  ///< there is no such file (nor a folder of that name)
    std::string text;      ///< the system's error text ("Is a directory" for a folder in its place)
};

/// The whole content of a file, read in one pass (sized from its length first).
std::expected<std::string, ReadError> read_file(const Path& file);

/// Creates `dir` (and its parents) when missing, the last one with mode 0700.
std::expected<void, std::string> make_private_dir(const Path& dir);

/// Appends `data` to the end of the existing `file`, whole or not at all: a
/// write that fails part-way is cut back to the old length. The file is not
/// created. Returns the system's error text on failure.
std::expected<void, std::string> append_whole(const Path& file, std::string_view data);

}  // namespace paths
