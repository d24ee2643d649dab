#include "platform/serial.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serial {
namespace {
std::string sys_error(int err) { return std::strerror(err); }
}  // namespace

std::expected<Port, std::string> Port::open(std::string_view path) {
    std::string p(path);
    // O_NONBLOCK: a port without carrier must not hang the open.
    int fd = ::open(p.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(sys_error(errno));
    Port port(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(sys_error(errno));
    if (!S_ISCHR(st.st_mode)) return std::unexpected(std::string("non è una porta seriale"));
    // flock holds against every other opener, TIOCEXCL against those that
    // do not use flock (it does not bind root, so both are needed).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(sys_error(errno));
    if (::ioctl(fd, TIOCEXCL) != 0) return std::unexpected(sys_error(errno));
    return port;
}

Port::Port(Port&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

Port& Port::operator=(Port&& o) noexcept {
    if (this != &o) {
        Port old(std::exchange(fd_, std::exchange(o.fd_, -1)));
    }
    return *this;
}

Port::~Port() {
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

bool Port::set(Line line, bool on) {
    if (fd_ < 0) return false;
    int bits = line == Line::Rts ? TIOCM_RTS : TIOCM_DTR;
    return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

}  // namespace serial
