// Shared helpers of the test programs: scratch folders, finding the real test
// peers (jt9, rigctld, udp_daemon, ...), writing small fake programs, ports
// for peers and waiting for a condition. The tests run on shared, sometimes
// busy machines and under valgrind: they wait for what they expect to see,
// never for a fixed time.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace testsupport {

/// A fresh scratch folder, removed with everything in it when the object goes.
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

/// The real program `name` on PATH, or nothing.
std::optional<std::filesystem::path> find_peer(std::string_view name);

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
