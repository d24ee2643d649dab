// Shared helpers of the test programs: scratch folders, finding the real test
// peers (jt9, rigctld, udp_daemon, ...), writing small fake programs, ports
// for peers and waiting for a condition. The tests run on shared, sometimes
// busy machines and under valgrind: they wait for what they expect to see,
// never for a fixed time.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/proc.h"

namespace testsupport {

/// A fresh scratch folder "kov-test-<pid>-<n>" in the temporary folder,
/// removed with everything in it when the object goes (a failed assertion
/// included). The first one of a test program also removes those of test
/// programs that died without their destructors (a crash, a kill at the
/// time limit): their process is gone.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

/// Sets (or, with nullptr, removes) an environment variable for the life of
/// the object; the old value comes back afterwards.
class EnvVar {
public:
    EnvVar(const char* name, const char* value);
    ~EnvVar();
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

/// A scratch folder that stands for the user's home while it lives: HOME,
/// XDG_DATA_HOME, LOCALAPPDATA and KOV_HOME point into it and APPDATA is
/// unset (settings then go to <home>/.config/KOV-QUP); the old values come
/// back when it goes. The temporary folder (TMPDIR) and the sound library's
/// runtime folder (PULSE_RUNTIME_PATH, made anew for every new home) are a
/// second scratch folder beside it, so neither outlives the test.
class ScratchHome {
public:
    ScratchHome();
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }

private:
    ScratchDir dir_;
    ScratchDir tmp_;
    std::vector<std::unique_ptr<EnvVar>> vars_;
};

/// A child's standard output, line by line (each with its line feed), up to
/// and with the first line containing `until`, or all that came within `limit`.
std::string read_until(proc::Child& child, std::string_view until,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));

/// While it lives, PATH holds only a scratch folder of fake programs (the
/// desktop's opener, the save dialogs), so no real one is ever started.
class FakePath {
public:
    FakePath();
    ~FakePath();
    FakePath(const FakePath&) = delete;
    FakePath& operator=(const FakePath&) = delete;
    const std::filesystem::path& bin() const { return bin_.path(); }
    /// A fake program `name` that records its arguments, one a line, in
    /// "<name>.args" (written whole: a temporary file, then a rename) and
    /// then runs the shell text `tail`.
    void add(const std::string& name, const std::string& tail) const;
    /// The arguments of the last run of `name` (empty before it ran).
    std::vector<std::string> args(const std::string& name) const;
    /// True once `name` has run and recorded its arguments.
    bool ran(const std::string& name) const;

private:
    ScratchDir bin_;
    EnvVar path_;
};

/// The real program `name` on PATH, or nothing.
std::optional<std::filesystem::path> find_peer(std::string_view name);

/// The whole file, bytes as they are ("" when it cannot be read).
std::string read_text(const std::filesystem::path& file);

/// Writes `data` as the whole file (its folder made first), not executable.
void write_text(const std::filesystem::path& file, std::string_view data);

/// Writes an executable shell script (a fake peer program) and returns its path.
std::filesystem::path write_script(const std::filesystem::path& file, std::string_view body);

/// The shell line with which a fake program records its process id in
/// `file`: written under another name and renamed, so that a reader finds
/// either no file or the whole line.
std::string pid_file_line(const std::filesystem::path& file);

/// The process id recorded by pid_file_line(), once the file is there (at
/// most `limit`); nothing when it never came or holds no number.
std::optional<int> wait_pid_file(const std::filesystem::path& file,
                                 std::chrono::milliseconds limit = std::chrono::seconds(30));

/// A TCP or UDP port on 127.0.0.1 that was free a moment ago, for a peer the
/// test starts. Chosen below the range the system picks automatic ports from
/// (a bind to port 0, an outgoing connection), so that nothing else on the
/// machine takes it before the peer binds it; only another caller of this
/// function could, and rarely.
unsigned short free_port(bool udp = false);

/// A TCP port on 127.0.0.1 that refuses connections for as long as the
/// object lives: it is bound but not listening, so nothing else can take it
/// meanwhile (which a port that was free a moment ago does not promise).
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    unsigned short port() const { return port_; }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

/// Polls `pred` every 20 ms for at most `limit`; true once it held. The
/// limit is for a loaded machine or a run under valgrind: a condition that
/// comes true ends the wait at once.
bool eventually(const std::function<bool()>& pred,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace testsupport

/// Skips the current test with a clear reason when the real peer is missing
/// (the set-up script installs it, so this only happens on a bare machine).
#define KOV_REQUIRE_PEER(var, name)                                              \
    auto var##_opt = ::testsupport::find_peer(name);                             \
    if (!var##_opt) GTEST_SKIP() << "program " << (name) << " not installed";    \
    const std::filesystem::path var = *var##_opt
