/*
 * Gives tests private folders, environment values, fake programs and loopback ports, and undoes
 * them through destructors. ScratchHome and FakePath are built from ScratchDir and EnvVar members,
 * whose declaration order matters: folders exist before variables point at them, and variables are
 * restored before the folders go. Fake programs report through files renamed into place, which
 * eventually() and the readers here rely on.
 */
#include "fakes/support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A socket bound to 127.0.0.1:`port` (0: the system's choice) and not
// listening, or -1 when the port is taken.
int bind_loopback(bool udp, unsigned short port) {
    // Close-on-exec keeps a started child program from inheriting the socket and holding the port
    // after the test closes it.
    int fd = ::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

unsigned short local_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// The lowest port the system hands out by itself; Linux's default when the
// setting cannot be read.
unsigned lowest_automatic_port() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned low = 0;
    // The file holds two numbers, low end first: "32768 60999" gives 32768.
    if (in >> low && low > 1024) return low;
    return 32768;
}

constexpr std::string_view kScratchPrefix = "kov-test-";

// Scratch folders of test programs that are gone: a crash or a kill skips
// every destructor. A folder whose process still runs (or may, when it is
// not ours to ask) stays.
void sweep_dead(const std::filesystem::path& base) {
    std::error_code ec;
    // Stepping with an error code ends the sweep quietly when the folder cannot be read, where a
    // range-based loop could throw.
    for (auto it = std::filesystem::directory_iterator(base, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kScratchPrefix)) continue;
        const std::string_view rest = std::string_view(name).substr(kScratchPrefix.size());
        const std::size_t dash = rest.find('-');
        int pid = 0;
        // Digits build the number from the left: "4321-99" gives 4, 43, 432, 4321. The bound is
        // checked before multiplying, so a long run of digits does not overflow upwards.
        for (char c : rest.substr(0, dash)) pid = c >= '0' && c <= '9' && pid < 100000000 ? pid * 10 + (c - '0') : -1;
        // Only a positive id may reach kill(), because 0 and negative values address process
        // groups. An empty number stays 0 and is skipped here too.
        if (dash == std::string_view::npos || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 delivers nothing and only asks whether the process exists. EPERM means it runs
        // under another user, so ESRCH alone counts as gone.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st{};
        // lstat() looks at the entry itself, so a symbolic link with a matching name is left
        // alone.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        // A separate error code, since a failed removal stored in ec would end the loop.
        std::error_code gone;
        std::filesystem::remove_all(it->path(), gone);
    }
}

}  // namespace

ScratchDir::ScratchDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    static std::once_flag swept;
    std::call_once(swept, [&] { sweep_dead(base); });
    for (int i = 0; i < 100; ++i) {
        std::string name(kScratchPrefix);
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(rd());
        auto p = base / name;
        std::error_code ec;
        // An existing folder yields false without an error, so a name already in use leads to
        // another random one and is not shared.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Only the pointer to the name is kept, so the name must outlive the object, as a literal does.
// The old value is copied, because setenv() may invalidate what getenv() returned.
EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

EnvVar::~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
}

// Both folders are made as members before TMPDIR changes, so the second one lies beside the first
// and not inside it.
ScratchHome::ScratchHome() {
    const std::pair<const char*, std::filesystem::path> vars[] = {
        {"HOME", dir_.path()},
        {"XDG_DATA_HOME", dir_ / "data"},
        {"LOCALAPPDATA", dir_ / "local"},
        {"KOV_HOME", dir_ / "program"},
        {"TMPDIR", tmp_.path()},
        {"PULSE_RUNTIME_PATH", tmp_ / "pulse"},
    };
    for (const auto& [name, value] : vars) vars_.push_back(std::make_unique<EnvVar>(name, value.c_str()));
    vars_.push_back(std::make_unique<EnvVar>("APPDATA", nullptr));
}

ScratchHome::~ScratchHome() = default;

std::string read_until(proc::Child& child, std::string_view until, std::chrono::milliseconds limit) {
    std::string all;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Waiting in slices of 200 ms lets the limit be checked between reads. An empty inner value
    // means no line yet and is retried, while a failed read ends the loop with what was collected.
    while (std::chrono::steady_clock::now() < end) {
        auto line = child.read_line(std::chrono::milliseconds(200));
        if (!line) break;
        if (!*line) continue;
        all += **line + "\n";
        if ((*line)->find(until) != std::string::npos) break;
    }
    return all;
}


FakePath::FakePath() : path_("PATH", bin_.path().c_str()) {}

FakePath::~FakePath() = default;

void FakePath::add(const std::string& name, const std::string& tail) const {
    const std::string args = (bin_ / (name + ".args")).string();
    // The script's own PATH: the test's PATH holds only the fakes.
    write_script(bin_ / name, "PATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > '" + args + ".part'\nmv '" + args + ".part' '" +
                                  args + "'\n" + tail);
}

std::vector<std::string> FakePath::args(const std::string& name) const {
    std::vector<std::string> out;
    std::ifstream in(bin_ / (name + ".args"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

bool FakePath::ran(const std::string& name) const { return std::filesystem::exists(bin_ / (name + ".args")); }

std::optional<std::filesystem::path> find_peer(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // With "/a:/b" the entries start at 0 and 3, then start becomes 6, past the size of 5, and the
    // loop ends.
    while (start <= all.size()) {
        auto end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::filesystem::path dir = all.substr(start, end - start);
        if (dir.is_absolute()) {
            auto p = dir / name;
            // Folders can pass the X_OK test as well, hence the check for a regular file.
            if (::access(p.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(p)) return p;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const std::filesystem::path& file, std::string_view data) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << data;
}

// The inner block closes the stream before the script can be run: Linux refuses to execute a file
// still open for writing, and buffered text would be missing.
std::filesystem::path write_script(const std::filesystem::path& file, std::string_view body) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n" << body;
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

std::string pid_file_line(const std::filesystem::path& file) {
    const std::string f = file.string();
    return "echo $$ > '" + f + ".part' && mv '" + f + ".part' '" + f + "'\n";
}

std::optional<int> wait_pid_file(const std::filesystem::path& file, std::chrono::milliseconds limit) {
    // Existence is enough to read at once, because the rename in pid_file_line() makes the file
    // appear with its line complete.
    if (!eventually([&] { return std::filesystem::exists(file); }, limit)) return std::nullopt;
    std::ifstream in(file);
    int pid = 0;
    if (!(in >> pid) || pid <= 0) return std::nullopt;
    return pid;
}

// With an automatic range from 32768 the choice falls between 10000 and 32767, at random so that
// parallel test programs seldom meet. Binding proves the port free, and it is released again
// before returning.
unsigned short free_port(bool udp) {
    constexpr unsigned kLowest = 10000;
    const unsigned top = lowest_automatic_port();
    if (top > kLowest + 1000) {
        std::mt19937 gen(std::random_device{}());
        std::uniform_int_distribution<unsigned> pick(kLowest, top - 1);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = static_cast<unsigned short>(pick(gen));
            int fd = bind_loopback(udp, port);
            if (fd < 0) continue;
            ::close(fd);
            return port;
        }
    }
    // A system whose automatic range starts low: take its choice.
    int fd = bind_loopback(udp, 0);
    if (fd < 0) throw std::runtime_error("no free port on 127.0.0.1");
    const unsigned short port = local_port(fd);
    ::close(fd);
    return port;
}

// The descriptor stays open without listen(), so the system itself refuses connections to the
// port.
RefusedPort::RefusedPort() : fd_(bind_loopback(false, 0)) {
    if (fd_ < 0) throw std::runtime_error("cannot bind a port on 127.0.0.1");
    port_ = local_port(fd_);
}

RefusedPort::~RefusedPort() { ::close(fd_); }

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the limit catches a condition that came true during the final sleep,
    // and runs pred at least once even with a zero limit.
    return pred();
}

}  // namespace testsupport
