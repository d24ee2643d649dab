// Where things live on this machine: the settings, local-data, export and
// program folders, finding programs and their install folders, the private
// temporary folder and the files made in it, and writing a user's file safely
// (temporary + rename). Any thread; only file-system calls.
#pragma once

#include <cstddef>
#include <cstdint>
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

/// The path `file` comes to once the symbolic links it ends in are followed
/// (a relative target is taken from the link's folder); `file` itself when it
/// is no link. The result need not exist: a link may name a file still to be
/// made. Error: the system's text (a loop of links, an unreadable link).
std::expected<Path, std::string> resolve_links(const Path& file);

/// The error text of a write refused because the user made the file read-only.
inline constexpr std::string_view kReadOnly = "file in sola lettura";

/// Replaces `file` with `data`: writes a private temporary file (mode 0600)
/// beside the file the path leads to (through symbolic links, which stay as
/// they are), flushes it and renames it over that file. The old file stays
/// whole when anything fails. A regular file without its owner's write
/// permission is never replaced (kReadOnly, also for root). Returns the
/// system's error text on failure.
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

/// Appends `data` to the end of the existing `file` (through symbolic links)
/// and flushes it, whole or not at all: a write that fails part-way is cut
/// back to the old length. The file is not created, and one without its
/// owner's write permission is refused (kReadOnly). Returns the system's
/// error text on failure.
std::expected<void, std::string> append_whole(const Path& file, std::string_view data);

/// What can be seen of a file from outside, enough to tell that another
/// program wrote it since: its identity, size, modification time and last
/// (at most 64) bytes.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
    std::string tail;
    bool operator==(const FileStamp&) const = default;
};

/// The stamp of the file the path leads to (links followed); `exists` false
/// when there is none or it cannot be looked at.
FileStamp stamp(const Path& file);

/// True for a regular file whose owner may not write it: the user made it read-only.
bool is_read_only(const Path& file);

/// An exclusive advisory lock (flock) on a file, held while the object lives
/// and never passed on to child processes.
class FileLock {
public:
    /// Why a lock was not taken.
    struct Error {
        bool busy = false;  ///< another process holds it
        std::string text;   ///< the system's error text
    };
    /// Opens (creating it, mode 0600) and locks `file` without waiting.
    static std::expected<FileLock, Error> take(const Path& file);
    FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    FileLock& operator=(FileLock&& o) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace paths
