// A serial port held open only to drive its modem-control lines (DTR, RTS),
// as a PTT key. Linux: a device path ("/dev/ttyUSB0"), opened exclusively
// (TIOCEXCL and flock), lines through ioctl(TIOCMBIS/TIOCMBIC); nothing is
// read or written and no speed or framing is set. One thread at a time.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace serial {

/// A modem-control line.
enum class Line { Dtr, Rts };

class Port {
public:
    /// Opens the character device at `path` for read and write, without
    /// becoming its controlling terminal and without waiting for carrier,
    /// and takes it exclusively. Error: the system's text ("Device or
    /// resource busy" style when another program holds it; "non è una
    /// porta seriale" for a path that is not a character device).
    static std::expected<Port, std::string> open(std::string_view path);

    Port(Port&& o) noexcept;
    Port& operator=(Port&& o) noexcept;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port();  ///< closes the port (the lines are left as they are)

    /// Raises (true) or drops (false) a line; false when the system refused
    /// (a pseudo-terminal has no modem lines).
    bool set(Line line, bool on);

    int fd() const { return fd_; }

private:
    explicit Port(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace serial
