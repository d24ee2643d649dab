#include "fakes/support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/proc.h"

namespace testsupport {

ScratchDir::ScratchDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        std::string name = "kov-test-";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(rd());
        auto p = base / name;
        std::error_code ec;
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

ScratchHome::ScratchHome() {
    const std::pair<const char*, std::filesystem::path> vars[] = {
        {"HOME", dir_.path()},
        {"XDG_DATA_HOME", dir_ / "data"},
        {"LOCALAPPDATA", dir_ / "local"},
        {"KOV_HOME", dir_ / "program"},
    };
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    const char* app = std::getenv("APPDATA");
    saved_.emplace_back("APPDATA", app ? std::optional<std::string>(app) : std::nullopt);
    ::unsetenv("APPDATA");
}

ScratchHome::~ScratchHome() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
}

EnvVar::~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
}

std::optional<std::filesystem::path> find_peer(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        auto end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::filesystem::path dir = all.substr(start, end - start);
        if (dir.is_absolute()) {
            auto p = dir / name;
            if (::access(p.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(p)) return p;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::filesystem::path write_script(const std::filesystem::path& file, std::string_view body) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n" << body;
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

unsigned short free_port(bool udp) {
    int fd = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string read_until(proc::Child& c, std::string_view until, std::chrono::milliseconds limit) {
    std::string all;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto line = c.read_line(std::chrono::milliseconds(200));
        if (!line) break;
        if (!*line) continue;
        all += **line + "\n";
        if ((*line)->find(until) != std::string::npos) break;
    }
    return all;
}

}  // namespace testsupport
