/*
 * Presents the program under the WSJT-X name, by a configuration file and by a renamed copy of its
 * own executable. stub_exe prepares that copy, and both ways of starting it depend on it:
 * Companion runs it as a waiting helper, relaunch_as_wsjtx as a full station. The helper is given
 * the parent's process id, and run_stub waits on such an id. Failures travel back as error texts
 * in std::expected, so each step stops at the first one.
 */
#include "core/jtalert.h"

#include <chrono>
#include <climits>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/text.h"

namespace jtalert {

namespace {

namespace fs = std::filesystem;

// Names both the folder and the file inside it, so a change here moves the configuration to a new
// path.
constexpr std::string_view kConfigName = "WSJT-X - KOV-QUP";
constexpr std::string_view kRigName = "--rig-name=KOV-QUP";

std::string one_line(std::string_view v) {
    std::string out(v);
    // Bytes are replaced one for one, so a CR LF pair becomes two blanks and the length stays the
    // same.
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// Whether the copy must be made again: missing, unreadable, another size, or
// older than the program it copies.
bool copy_stale(const fs::path& program, const fs::path& copy) {
    // One code per call, because a later successful call clears the code it is given and would
    // hide an earlier failure.
    std::error_code e1, e2, e3, e4;
    auto size_p = fs::file_size(program, e1);
    auto size_c = fs::file_size(copy, e2);
    auto time_p = fs::last_write_time(program, e3);
    auto time_c = fs::last_write_time(copy, e4);
    if (e1 || e2 || e3 || e4) return true;
    // The time test catches a rebuilt program of unchanged size. Equal times count as fresh.
    return size_p != size_c || time_p > time_c;
}

// Copies `program` to `copy` through a temporary file in the same folder and
// a rename: a running copy cannot be opened for writing, but it can be
// replaced.
std::expected<void, std::string> replace_copy(const fs::path& program, const fs::path& copy) {
    fs::path tmp = copy;
    // The process id keeps two instances from writing the same temporary file. Staying in the
    // target's folder keeps the rename within one file system, where it replaces the old copy in
    // one step.
    tmp += fmt::format(".tmp-{}", ::getpid());
    std::error_code ec;
    // Clears a leftover from an earlier process with the same id; its absence is no error, and
    // copy_file sets the code afresh.
    fs::remove(tmp, ec);
    auto fail = [&](const std::error_code& why) {
        // The clean-up needs its own code: `why` refers to the caller's `ec`, and reusing that
        // would wipe the reason before it is put into the message.
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return std::unexpected(fmt::format("copia di {} non riuscita: {}", paths::program_file("wsjtx"),
                                           why.message()));
    };
    if (!fs::copy_file(program, tmp, fs::copy_options::overwrite_existing, ec)) return fail(ec);
    using fs::perms;
    // Set before the rename, so the copy never appears under its final name without its execute
    // bits.
    fs::permissions(tmp,
                    perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                        perms::others_exec,
                    ec);
    if (ec) return fail(ec);
    fs::rename(tmp, copy, ec);
    if (ec) return fail(ec);
    return {};
}

std::expected<fs::path, std::string> program_or_self(const fs::path& program) {
    if (!program.empty()) return program;
    if (auto self = paths::executable_path()) return *self;
    return std::unexpected(std::string("percorso del programma non disponibile"));
}

}  // namespace

std::string ini_text(const IniFields& f) {
    return fmt::format(
        "[Configuration]\nMyCall={}\nMyGrid={}\nUDPServer={}\nUDPServerPort={}\nUDPInterface=loopback_0\n"
        "UDPTTL=1\nAcceptUDPRequests={}\n\n[Common]\nMode={}\nDialFreq={}\n",
        one_line(f.call), one_line(f.grid), one_line(f.host), f.port, f.accept ? "true" : "false", one_line(f.mode),
        f.dial);
}

std::expected<std::filesystem::path, std::string> write_ini(const IniFields& f) {
    auto base = paths::local_data_dir();
    if (!base) return std::unexpected(std::string("LOCALAPPDATA non trovata"));
    fs::path dir = *base / kConfigName;
    if (auto made = paths::make_private_dir(dir); !made) return std::unexpected(made.error());
    fs::path file = dir / (std::string(kConfigName) + ".ini");
    std::string text = ini_text(f);
    // A missing or unreadable file falls through to the write; an equal one is left untouched,
    // keeping its modification time.
    if (auto old = paths::read_file(file); old && *old == text) return file;
    if (auto w = paths::write_atomic(file, text); !w) return std::unexpected(w.error());
    return file;
}

// The stem drops the extension, so "WSJTX.exe" matches and "wsjtx-2" does not.
bool is_wsjtx_name(const std::filesystem::path& exe) { return text::lower(exe.stem().string()) == "wsjtx"; }

bool running_as_wsjtx() {
    auto self = paths::executable_path();
    return self && is_wsjtx_name(*self);
}

std::optional<std::filesystem::path> home_dir() { return paths::program_dir(); }

std::expected<std::filesystem::path, std::string> stub_exe(const std::filesystem::path& program_in) {
    auto program = program_or_self(program_in);
    if (!program) return std::unexpected(program.error());
    auto settings = paths::settings_dir();
    if (!settings) return std::unexpected(std::string("cartella dati non trovata"));
    // The settings folder holds the API key: it is made private, never left to the umask.
    if (auto made = paths::make_private_dir(*settings); !made) return std::unexpected(made.error());
    fs::path dir = *settings / "jtalert";
    if (auto made = paths::make_private_dir(dir); !made) return std::unexpected(made.error());
    fs::path copy = dir / paths::program_file("wsjtx");
    // A first run takes this path too, since a missing copy counts as stale. When the copy is
    // fresh, nothing is written to it.
    if (copy_stale(*program, copy))
        if (auto r = replace_copy(*program, copy); !r) return std::unexpected(r.error());
    return copy;
}

std::expected<Companion, std::string> Companion::start(const std::filesystem::path& program) {
    auto copy = stub_exe(program);
    if (!copy) return std::unexpected(copy.error());
    return run(*copy);
}

std::expected<Companion, std::string> Companion::run(const std::filesystem::path& copy) {
    proc::Options o;
    o.in = proc::Stream::Null;
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Null;
    o.die_with_program = true;
    // The id passed is that of the calling process, the one whose end the helper waits for. It
    // travels as decimal text, after the flag that selects the helper role.
    auto child = proc::Child::spawn({copy.string(), "--jtalert-stub", std::to_string(::getpid()), std::string(kRigName)},
                                    o);
    if (!child)
        return std::unexpected(fmt::format("avvio di {} non riuscito: {}", paths::program_file("wsjtx"), child.error()));
    return Companion(std::move(*child));
}

bool Companion::alive() { return !child_.try_wait(); }

std::expected<void, std::string> relaunch_as_wsjtx(const std::vector<std::string>& args,
                                                   const std::filesystem::path& program) {
    auto copy = stub_exe(program);
    if (!copy) return std::unexpected(copy.error());
    // Looked up here, in the original process, because the copy lives under the settings folder
    // and would otherwise take that as its program folder. KOV_HOME carries the answer across.
    auto home = home_dir();
    if (!home) return std::unexpected(std::string("cartella del programma non trovata"));
    std::vector<std::string> argv{copy->string()};
    // The caller's arguments keep their order between the executable path and the rig name, which
    // comes last.
    argv.insert(argv.end(), args.begin(), args.end());
    argv.emplace_back(kRigName);
    proc::Options o;
    o.env_extra = {{"KOV_HOME", home->string()}};
    o.in = proc::Stream::Inherit;
    o.out = proc::Stream::Inherit;
    o.err = proc::Stream::Inherit;
    auto pid = proc::spawn_detached(argv, o);
    if (!pid)
        return std::unexpected(fmt::format("avvio come {} non riuscito: {}", paths::program_file("wsjtx"), pid.error()));
    return {};
}

void run_stub(std::uint32_t pid) {
    // Larger ids would turn negative in the cast to int, and 0 and negative ids do not name a
    // single process in POSIX calls.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return;
    for (;;) {
        auto ended = proc::wait_pid(static_cast<int>(pid), std::chrono::hours(1));
        // A wait that merely timed out gives false and starts another hour. An error ends the loop
        // as well, so the helper does not linger beside a process it cannot watch.
        if (!ended || *ended) return;
    }
}

std::string_view window_title() { return "WSJT-X - KOV-QUP   v2.7.0   by Q9QQ et al."; }

}  // namespace jtalert
