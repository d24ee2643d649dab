/*
 * Builds folder paths from environment variables, looks for programs, and does its file work
 * mostly through direct system calls, whose errno becomes the error text of the result. New files
 * come from one exclusive create step, which serves both a plain new file and the temporary one
 * that replaces a user's file. A replacement follows links, checks the owner's write permission,
 * writes, flushes, closes and renames, in that order, so a failure before the rename leaves the
 * old file untouched. Appending works in place and cuts the file back when a write fails. A lock
 * lasts as long as the descriptor its object owns.
 */
#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace paths {

namespace {

// An empty variable counts as unset, so the callers fall through to their next candidate; env_text
// keeps the empty text instead.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Takes the number as an argument because a close or unlink made before the text is built may
// change errno.
std::string sys_error(int err) { return std::strerror(err); }

// Shared by all threads, so that simultaneous calls draw different numbers; the process id in the
// name keeps processes apart.
std::atomic<unsigned> file_counter{0};

// Opens a new file exclusively in `dir`; returns the descriptor and its path.
std::expected<std::pair<int, Path>, std::string> create_exclusive(const Path& dir, std::string_view prefix,
                                                                   std::string_view suffix) {
    // Only a taken name is worth another try, with the next number; any other error ends the
    // search at once. Prefix ".log", process 812, number 3 and suffix ".tmp" give
    // ".log-812-3.tmp".
    for (int attempt = 0; attempt < 1000; ++attempt) {
        unsigned n = file_counter.fetch_add(1);
        std::string name = std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + std::to_string(n) +
                           std::string(suffix);
        Path p = dir / name;
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return std::pair{fd, p};
        if (errno != EEXIST) return std::unexpected(sys_error(errno));
    }
    return std::unexpected(sys_error(EEXIST));
}

// One write may take less than it was given, so the loop moves on by what was taken: 4096 of 10000
// bytes leaves 5904 for the next round. After false, errno still names the cause, and callers must
// save it before their next system call.
bool write_fd(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !text::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

std::optional<Path> settings_dir() {
    if (auto a = env("APPDATA")) return Path(*a) / "KOV-QUP";
    if (auto h = env("HOME")) return Path(*h) / ".config" / "KOV-QUP";
    return std::nullopt;
}

std::optional<Path> local_data_dir() {
    if (auto a = env("LOCALAPPDATA")) return Path(*a);
    if (auto x = env("XDG_DATA_HOME")) return Path(*x);
    if (auto h = env("HOME")) return Path(*h) / ".local" / "share";
    return std::nullopt;
}

Path export_dir() {
    if (auto u = env("USERPROFILE")) return Path(*u) / "Documents";
    if (auto h = env("HOME")) {
        // This folder must exist to be chosen; the one under USERPROFILE is returned unchecked.
        Path d = Path(*h) / "Documents";
        std::error_code ec;
        if (std::filesystem::is_directory(d, ec)) return d;
    }
    std::error_code ec;
    Path cur = std::filesystem::current_path(ec);
    return ec ? Path(".") : cur;
}

std::optional<Path> executable_path() {
    std::error_code ec;
    Path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

std::optional<Path> kov_home() {
    if (auto k = env("KOV_HOME")) return Path(*k);
    return std::nullopt;
}

std::optional<Path> program_dir() {
    if (auto k = kov_home()) return k;
    if (auto e = executable_path()) return e->parent_path();
    return std::nullopt;
}

std::string program_file(std::string_view base) {
#ifdef _WIN32
    return std::string(base) + ".exe";
#else
    return std::string(base);
#endif
}

std::optional<Path> find_program(std::string_view base, std::span<const Path> dirs) {
    const std::string file = program_file(base);
    // The absolute-path test also drops the empty and "." entries of PATH, which would mean the
    // current folder. The regular-file test is needed beside access, because folders carry execute
    // permission too.
    auto usable = [&](const Path& dir) -> std::optional<Path> {
        if (dir.empty() || !dir.is_absolute()) return std::nullopt;
        Path p = dir / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0) return p;
        return std::nullopt;
    };
    for (const auto& d : dirs)
        if (auto p = usable(d)) return p;
    std::string all = env("PATH").value_or("");
    std::size_t start = 0;
    // "/usr/bin::/bin" is cut into "/usr/bin", "" and "/bin". The last piece has no colon, so its
    // end is the text's length and the next start lies past it, which ends the loop.
    while (start < all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        if (auto p = usable(Path(all.substr(start, end - start)))) return p;
        start = end + 1;
    }
    return std::nullopt;
}

std::vector<Path> entries_with_prefix(const Path& root, std::string_view prefix) {
    std::vector<Path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (text::is_valid_utf8(name) && text::lower(name).starts_with(prefix)) found.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the result repeatable. The order is by
    // bytes, not by version: "wsjtx-2.10" comes before "wsjtx-2.6".
    std::sort(found.begin(), found.end(), [](const Path& a, const Path& b) { return a.native() < b.native(); });
    return found;
}

std::expected<Path, std::string> private_temp_dir(std::string_view name) {
    Path base = "/tmp";
    if (auto t = env("TMPDIR"); t && Path(*t).is_absolute()) base = *t;
    Path dir = base / (std::string(name) + "-" + std::to_string(::getuid()));
    // An existing entry is no error yet; the checks below decide whether it will do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(sys_error(errno));
    struct stat st{};
    // lstat looks at the entry itself, so a link fails the folder test even when it leads to a
    // folder.
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(sys_error(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::unexpected(sys_error(EPERM));
    // Mode 0755 leaves 055 under the mask and is narrowed; 0700 leaves 0 and needs no call.
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(sys_error(errno));
    return dir;
}

std::expected<Path, std::string> write_new_file(const Path& dir, std::string_view prefix, std::string_view suffix,
                                                std::span<const std::byte> data) {
    auto made = create_exclusive(dir, prefix, suffix);
    if (!made) return std::unexpected(made.error());
    auto [fd, path] = *made;
    bool ok = write_fd(fd, reinterpret_cast<const char*>(data.data()), data.size());
    // Saved before close can overwrite it; it matters only when the write failed.
    int err = errno;
    // Some file systems report a failed write only at close, so that counts as a failure too and
    // the file is removed.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        return std::unexpected(sys_error(err));
    }
    return path;
}

std::expected<Path, std::string> resolve_links(const Path& file) {
    Path p = file;
    // As the kernel does: a chain longer than 40 links counts as a loop.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) return p;
            return std::unexpected(sys_error(errno));
        }
        if (!S_ISLNK(st.st_mode)) return p;
        // A link's size is the length of its target, but some file systems report 0, hence the
        // fallback of 255. The extra byte reveals a cut target: for size 12 the buffer holds 13,
        // and a result of 13 means that the link grew meanwhile.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
        if (n < 0) return std::unexpected(sys_error(errno));
        if (static_cast<std::size_t>(n) >= target.size()) return std::unexpected(sys_error(ENAMETOOLONG));
        target.resize(static_cast<std::size_t>(n));
        Path next(target);
        // "/a/b/log" leading to "../x/log" becomes "/a/b/../x/log". The ".." stays for the kernel
        // to resolve, since "b" may itself be a link.
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return std::unexpected(sys_error(ELOOP));
}

std::expected<void, std::string> write_atomic(const Path& link, std::string_view data) {
    // Written where the link leads: renaming over the link itself would turn
    // it into a plain file and leave the real one behind.
    auto resolved = resolve_links(link);
    if (!resolved) return std::unexpected(resolved.error());
    const Path& file = *resolved;
    // Needed because rename asks for write permission on the folder, not on the file it replaces.
    if (is_read_only(file)) return std::unexpected(std::string(kReadOnly));
    // The temporary file must share the target's folder, as rename cannot cross file systems.
    Path dir = file.parent_path();
    if (dir.empty()) dir = ".";
    std::string prefix = ".";
    prefix += file.filename().string();
    auto made = create_exclusive(dir, prefix, ".tmp");
    if (!made) return std::unexpected(made.error());
    auto [fd, tmp] = *made;
    // Flushed before the rename, or a crash could leave the name on a file whose data never
    // reached the disk.
    bool ok = write_fd(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return std::unexpected(sys_error(err));
    }
    return {};
}

std::expected<std::string, ReadError> read_file(const Path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(ReadError{errno == ENOENT, sys_error(errno)});
    struct stat st{};
    // The length is only a first guess, 0 for anything but a regular file. With one byte added, a
    // 100-byte file is read into 101, and the read that finds the end still has room without
    // doubling the buffer.
    std::size_t want = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
    // Read straight into the text; a file that grows meanwhile is read to its end.
    std::string out(want + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        // A read into no room would return 0 and pass for the end of the file.
        if (got == out.size()) out.resize(out.size() * 2);
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return std::unexpected(ReadError{false, sys_error(err)});
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

std::expected<void, std::string> make_private_dir(const Path& dir) {
    std::error_code ec;
    // An error here is dropped because mkdir then fails on the missing parent and reports it.
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0) {
        if (errno != EEXIST) return std::unexpected(sys_error(errno));
        struct stat st{};
        // stat follows links, so a link to a folder is accepted here, unlike in private_temp_dir.
        if (::stat(dir.c_str(), &st) != 0) return std::unexpected(sys_error(errno));
        if (!S_ISDIR(st.st_mode)) return std::unexpected(sys_error(ENOTDIR));
        if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
    }
    return {};
}

std::expected<void, std::string> append_whole(const Path& file, std::string_view data) {
    // With O_APPEND each write lands at the end the file has at that moment.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return std::unexpected(sys_error(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = ::fstat(fd, &st) != 0 ? errno : EINVAL;
        ::close(fd);
        return std::unexpected(sys_error(err));
    }
    if ((st.st_mode & S_IWUSR) == 0) {  // root may write it; the user said not to
        ::close(fd);
        return std::unexpected(std::string(kReadOnly));
    }
    bool ok = write_fd(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // Kept now, since the cut back below makes calls that may change errno.
    int err = errno;
    if (!ok) {
        // A part of the data may have landed: the file goes back to its old end.
        if (::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return std::unexpected(sys_error(err));
    return {};
}

FileStamp stamp(const Path& file) {
    FileStamp s;
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // A file that cannot be opened still gets its stamp, with an empty tail.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s;
    // A 1000-byte file is read from offset 936, a 10-byte one from 0. The tail can show a rewrite
    // that left size and time alike.
    const off_t n = std::min<off_t>(st.st_size, 64);
    s.tail.resize(static_cast<std::size_t>(n));
    const ssize_t got = ::pread(fd, s.tail.data(), s.tail.size(), st.st_size - n);
    s.tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(fd);
    return s;
}

// Reads the mode bit because access would let root through. A missing file gives false, so
// write_atomic can still create one.
bool is_read_only(const Path& file) {
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

std::expected<FileLock, FileLock::Error> FileLock::take(const Path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(Error{false, sys_error(errno)});
    for (;;) {
        // flock belongs to this one opening of the file, so a second take in the same process is
        // also told busy.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        return std::unexpected(Error{err == EWOULDBLOCK, sys_error(err)});
    }
}

FileLock& FileLock::operator=(FileLock&& o) noexcept {
    // Assigning to itself must not close the descriptor. Otherwise the old lock is let go first,
    // and the source is left at -1 so that its destructor closes nothing.
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace paths
