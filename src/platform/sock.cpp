/*
 * Turns host names into addresses and carries data over non-blocking TCP and UDP sockets, with
 * poll() supplying the bounded waits. resolve() or numeric() yields Endpoints, which the connect,
 * bind and send calls pass to the kernel through sa(). Every TCP read goes through one path:
 * fill() appends received bytes to buf_, and the read methods cut their results from its front, so
 * what one call leaves over serves the next. Each socket object owns one descriptor, -1 when it
 * has none; moving hands it over and the destructor closes it.
 */
#include "platform/sock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace sock {

namespace {

using Clock = std::chrono::steady_clock;

std::string sys_error(int err) { return std::strerror(err); }

Error fail(Fail kind, std::string text) { return Error{kind, std::move(text)}; }

// Resetting to -1 makes a second call do nothing, so a number the kernel has since given to
// another file is not closed by mistake.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Returns poll()'s result: above 0 when the descriptor is ready, which includes an error or
// hang-up, 0 on time-out, below 0 with errno set.
int wait_fd(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd p{fd, events, 0};
    // The deadline is fixed once, so signals do not stretch the wait: with 500 ms, an interruption
    // after 200 ms polls again for about 300.
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Clamped at 0 because poll() takes a negative time as "wait for ever"; a deadline already
        // passed becomes a single check.
        int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (r < 0 && errno == EINTR) continue;
        return r;
    }
}

const sockaddr* sa(const Endpoint& e) { return reinterpret_cast<const sockaddr*>(&e.addr); }

// A non-blocking socket of `type` bound to `at`: its descriptor, or the
// system's error text.
std::expected<int, std::string> bound_socket(const Endpoint& at, int type, bool reuse_addr) {
    // Non-blocking from the start, since callers wait in wait_fd() and expect EAGAIN rather than a
    // blocked call; close-on-exec keeps the descriptor out of programs started later.
    int fd = ::socket(at.addr.ss_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(sys_error(errno));
    int one = 1;
    // For a listener, this allows binding a port again while old connections on it are still in
    // TIME_WAIT.
    if (reuse_addr) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, sa(at), at.len) != 0) {
        // errno is saved first, because close() may overwrite it.
        int err = errno;
        ::close(fd);
        return std::unexpected(sys_error(err));
    }
    return fd;
}

// Asks the kernel, so a socket bound to port 0 reports the port it was really given. 0 means the
// query failed, as it does for a descriptor of -1.
std::uint16_t local_port_of(int fd) {
    Endpoint e;
    e.len = sizeof e.addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&e.addr), &e.len) != 0) return 0;
    return e.port();
}

}  // namespace

// The port is stored in network byte order, hence ntohs. An address that is neither IPv4 nor IPv6
// gives 0.
std::uint16_t Endpoint::port() const {
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

// IN_MULTICAST expects host byte order, so the IPv4 address goes through ntohl first; the IPv6
// macro works on the bytes as stored.
bool Endpoint::is_multicast() const {
    if (addr.ss_family == AF_INET)
        return IN_MULTICAST(ntohl(reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr.s_addr));
    if (addr.ss_family == AF_INET6)
        return IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr);
    return false;
}

bool Endpoint::is_loopback() const {
    if (addr.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr.s_addr) >> 24) == 127;
    if (addr.ss_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr);
    return false;
}

std::string Endpoint::to_string() const {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, buf, sizeof buf);
        return std::string(buf) + ":" + std::to_string(port());
    }
    if (addr.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr, buf, sizeof buf);
        // Brackets keep the colons of an IPv6 address apart from the one before the port, as in
        // "[::1]:80".
        std::string out = "[";
        out += buf;
        out += "]:";
        out += std::to_string(port());
        return out;
    }
    return "?";
}

// Compares family and address bytes, not the port. An IPv4 address and its IPv6-mapped form differ
// in family, so they are not the same host.
bool Endpoint::same_host(const Endpoint& o) const {
    if (addr.ss_family != o.addr.ss_family) return false;
    if (addr.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&o.addr)->sin_addr.s_addr;
    if (addr.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(&o.addr)->sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

// An endpoint of neither IP family equals nothing, itself included, because same_host() is false
// for it.
bool Endpoint::operator==(const Endpoint& o) const { return same_host(o) && port() == o.port(); }

namespace {

// getaddrinfo with `flags` beside a numeric port: the addresses in the
// resolver's order, or its error code.
std::expected<std::vector<Endpoint>, int> lookup(const std::string& host, std::uint16_t port, Proto proto,
                                                 int flags) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted; the socket type below keeps an address from being
    // listed once per type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = proto == Proto::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    // The service string is a number made from `port`, and AI_NUMERICSERV spares a search for a
    // service name.
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res); rc != 0) return std::unexpected(rc);
    std::vector<Endpoint> out;
    for (addrinfo* a = res; a; a = a->ai_next) {
        // An address that would not fit in e.addr is passed over, which keeps the copy below
        // within bounds.
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Endpoint e;
        std::memcpy(&e.addr, a->ai_addr, a->ai_addrlen);
        e.len = static_cast<socklen_t>(a->ai_addrlen);
        out.push_back(e);
    }
    ::freeaddrinfo(res);
    return out;
}

}  // namespace

// Success means at least one address, and the bind functions rely on this when they take front()
// unchecked.
std::expected<std::vector<Endpoint>, std::string> resolve(std::string_view host, std::uint16_t port, Proto proto) {
    const std::string h(host);
    auto out = lookup(h, port, proto, 0);
    if (!out) return std::unexpected("indirizzo non risolto: " + h + ": " + ::gai_strerror(out.error()));
    if (out->empty()) return std::unexpected("indirizzo non risolto: " + h);
    return *out;
}

// Parses an address literal without asking a name server: AI_NUMERICHOST makes a real host name
// fail, which gives nothing here.
std::optional<Endpoint> numeric(std::string_view host, std::uint16_t port, Proto proto) {
    if (host.empty()) return std::nullopt;
    auto out = lookup(std::string(host), port, proto, AI_NUMERICHOST);
    if (!out || out->empty()) return std::nullopt;
    return out->front();
}

// ---- TCP stream

namespace {

// One connection attempt to `to` within `timeout`: the connected descriptor,
// or the system's text ("tempo scaduto" when the time ran out).
std::expected<int, std::string> connect_one(const Endpoint& to, std::chrono::milliseconds timeout) {
    int fd = ::socket(to.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(sys_error(errno));
    // A non-blocking connect either succeeds at once or reports EINPROGRESS and goes on in the
    // background; any other errno is final.
    if (::connect(fd, sa(to), to.len) != 0) {
        if (errno != EINPROGRESS) {
            int e = errno;
            ::close(fd);
            return std::unexpected(sys_error(e));
        }
        int r = wait_fd(fd, POLLOUT, timeout);
        if (r <= 0) {
            int e = errno;
            ::close(fd);
            return std::unexpected(std::string(r == 0 ? "tempo scaduto" : sys_error(e)));
        }
        // Writable only means that the attempt is over, not that it succeeded; SO_ERROR holds the
        // outcome, 0 when connected.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            ::close(fd);
            return std::unexpected(sys_error(err));
        }
    }
    return fd;
}

}  // namespace

std::expected<TcpStream, std::string> TcpStream::connect(const Endpoint& to, std::chrono::milliseconds timeout) {
    return connect(std::span<const Endpoint>(&to, 1), timeout);
}

// Tries the addresses in order under one shared deadline, each attempt getting all the time left.
// With 3000 ms and a first address that refuses after 200, the second has about 2800. When all
// fail, the last error is returned; an empty list gives "nessun indirizzo".
std::expected<TcpStream, std::string> TcpStream::connect(std::span<const Endpoint> to,
                                                         std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string last = "nessun indirizzo";
    for (std::size_t i = 0; i < to.size(); ++i) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The first address is exempt, so even a zero timeout makes one attempt.
        if (i > 0 && left.count() <= 0) return std::unexpected(std::string("tempo scaduto"));
        auto fd = connect_one(to[i], std::max(left, std::chrono::milliseconds(0)));
        if (!fd) {
            last = std::move(fd.error());
            continue;
        }
        // Turns off Nagle's algorithm, so small writes go out without waiting for earlier ones to
        // be acknowledged.
        int one = 1;
        ::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return TcpStream(*fd);
    }
    return std::unexpected(last);
}

// `timeout` covers the connection attempts only: its deadline is set after resolve() has returned.
std::expected<TcpStream, std::string> TcpStream::connect(std::string_view host, std::uint16_t port,
                                                         std::chrono::milliseconds timeout) {
    auto addrs = resolve(host, port, Proto::Tcp);
    if (!addrs) return std::unexpected(addrs.error());
    return connect(*addrs, timeout);
}

TcpStream::TcpStream(TcpStream&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), read_timeout_(o.read_timeout_), buf_(std::move(o.buf_)) {}

TcpStream& TcpStream::operator=(TcpStream&& o) noexcept {
    // Without this test a self-move would close the very connection it should keep.
    if (this != &o) {
        close_fd(fd_);
        fd_ = std::exchange(o.fd_, -1);
        read_timeout_ = o.read_timeout_;
        // Bytes received but not yet read belong to the connection and must move along with the
        // descriptor, or the next read would start in the middle of the stream.
        buf_ = std::move(o.buf_);
    }
    return *this;
}

TcpStream::~TcpStream() { close_fd(fd_); }

std::expected<void, Error> TcpStream::write_all(std::span<const std::byte> data) {
    return write_all(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// Loops until the kernel has accepted all the data. On an error an earlier part may already have
// been sent, so a caller cannot simply repeat the whole write.
std::expected<void, Error> TcpStream::write_all(std::string_view data) {
    if (fd_ < 0) return std::unexpected(fail(Fail::Closed, "connessione chiusa"));
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, instead of a SIGPIPE that
        // would end the process by default.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The kernel's send buffer is full. The read timeout serves here too, and limits
                // each wait, not the whole write: a slow peer that keeps taking data can hold the
                // call longer.
                if (wait_fd(fd_, POLLOUT, read_timeout_) <= 0) return std::unexpected(fail(Fail::Timeout, "tempo scaduto"));
                continue;
            }
            if (errno == EPIPE || errno == ECONNRESET)
                return std::unexpected(fail(Fail::Closed, "connessione chiusa"));
            return std::unexpected(fail(Fail::Other, sys_error(errno)));
        }
        // send() may take only a part: of 1000 bytes with 600 accepted, the next turn offers the
        // last 400.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Waits for data, then appends the result of one recv() to buf_, at most `max` bytes and at most
// 64 KiB. Callers loop when they need more. On failure buf_ is unchanged, so bytes received
// earlier remain readable.
std::expected<void, Error> TcpStream::fill(std::size_t max) {
    if (fd_ < 0) return std::unexpected(fail(Fail::Closed, "connessione chiusa"));
    int r = wait_fd(fd_, POLLIN, read_timeout_);
    if (r == 0) return std::unexpected(fail(Fail::Timeout, "tempo scaduto"));
    if (r < 0) return std::unexpected(fail(Fail::Other, sys_error(errno)));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::recv(fd_, chunk, std::min(max, sizeof chunk), 0);
        if (n < 0 && errno == EINTR) continue;
        // poll() may report data that recv() then does not find; this is treated as a time-out.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::unexpected(fail(Fail::Timeout, "tempo scaduto"));
        if (n < 0 && errno == ECONNRESET) return std::unexpected(fail(Fail::Closed, "connessione chiusa"));
        if (n < 0) return std::unexpected(fail(Fail::Other, sys_error(errno)));
        // Zero bytes is the peer's orderly end of the stream.
        if (n == 0) return std::unexpected(fail(Fail::Closed, "connessione chiusa"));
        buf_.append(chunk, static_cast<std::size_t>(n));
        return {};
    }
}

// Returns the line without its "\n"; a "\r" before it stays. On a time-out the partial line
// remains in buf_, so a later call can complete it.
std::expected<std::string, Error> TcpStream::read_line(std::size_t cap) {
    // Bytes already searched are not scanned again after each fill().
    std::size_t searched = 0;
    for (;;) {
        auto nl = buf_.find('\n', searched);
        if (nl != std::string::npos) {
            // Reached when an earlier read left more than `cap` + 1 bytes in the buffer; the long
            // line is not removed.
            if (nl > cap) return std::unexpected(fail(Fail::TooLong, "risposta troppo lunga"));
            std::string line = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            return line;
        }
        if (buf_.size() > cap) return std::unexpected(fail(Fail::TooLong, "risposta troppo lunga"));
        searched = buf_.size();
        // Asks for just enough to decide. With `cap` 10 and 4 bytes buffered it requests up to 7:
        // a newline at index 10 still ends a valid 10-byte line, while 11 bytes without one are
        // too long. The size check above keeps the request at 1 or more.
        if (auto r = fill(cap + 1 - buf_.size()); !r) return std::unexpected(r.error());
    }
}

// A failure midway loses nothing: the bytes so far stay in buf_, and a repeated call asks only for
// the rest.
std::expected<std::string, Error> TcpStream::read_exact(std::size_t n) {
    while (buf_.size() < n)
        if (auto r = fill(n - buf_.size()); !r) return std::unexpected(r.error());
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
}

// Buffered bytes are returned at once, even if fewer than `max`; the socket is read only when
// there are none.
std::expected<std::string, Error> TcpStream::read_some(std::size_t max) {
    if (buf_.empty())
        if (auto r = fill(max); !r) return std::unexpected(r.error());
    std::size_t n = std::min(max, buf_.size());
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
}

bool TcpStream::wait_readable(std::chrono::milliseconds timeout) {
    // poll() knows nothing of bytes already moved into buf_, so they are checked first.
    if (!buf_.empty()) return true;
    if (fd_ < 0) return false;
    // Also true when the peer has closed or the connection failed; the next read then reports it.
    return wait_fd(fd_, POLLIN, timeout) > 0;
}

// Ends both directions but keeps the descriptor open, so its number cannot be reused meanwhile. A
// thread waiting in fill() wakes and gets Fail::Closed.
void TcpStream::shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// ---- TCP listener

std::expected<TcpListener, std::string> TcpListener::bind(std::string_view host, std::uint16_t port) {
    auto addrs = resolve(host, port, Proto::Tcp);
    if (!addrs) return std::unexpected(addrs.error());
    // Only the first resolved address is bound, so a name with several addresses listens on one of
    // them.
    auto fd = bound_socket(addrs->front(), SOCK_STREAM, true);
    if (!fd) return std::unexpected(fd.error());
    if (::listen(*fd, 16) != 0) {
        int err = errno;
        ::close(*fd);
        return std::unexpected(sys_error(err));
    }
    return TcpListener(*fd);
}

TcpListener::TcpListener(TcpListener&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
TcpListener& TcpListener::operator=(TcpListener&& o) noexcept {
    if (this != &o) {
        close_fd(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}
TcpListener::~TcpListener() { close_fd(fd_); }

std::uint16_t TcpListener::port() const { return local_port_of(fd_); }

// Nothing stands alike for a time-out, a listener without a descriptor and a failed accept.
std::optional<TcpStream> TcpListener::accept(std::chrono::milliseconds timeout) {
    if (fd_ < 0 || wait_fd(fd_, POLLIN, timeout) <= 0) return std::nullopt;
    // Linux does not pass the listener's flags on to the new socket, so they are given again;
    // TcpStream depends on non-blocking calls.
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return std::nullopt;
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return TcpStream(c);
}

// ---- UDP

std::expected<UdpSocket, std::string> UdpSocket::open_for(const Endpoint& like) {
    const int family = like.addr.ss_family;
    Endpoint any;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&any.addr);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        any.len = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&any.addr);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_ANY);
        any.len = sizeof(sockaddr_in);
    }
    auto bound = bound_socket(any, SOCK_DGRAM, false);
    if (!bound) return std::unexpected(bound.error());
    const int fd = *bound;
    if (like.is_multicast()) {
        // A TTL of 1 keeps multicast datagrams on the local network, as routers do not forward
        // them; loop lets receivers on this same host get them too.
        int ttl = 1, loop = 1;
        if (family == AF_INET) {
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
        } else {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl);
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loop, sizeof loop);
        }
    }
    return UdpSocket(fd);
}

std::expected<UdpSocket, std::string> UdpSocket::bind(std::string_view host, std::uint16_t port) {
    auto addrs = resolve(host, port, Proto::Udp);
    if (!addrs) return std::unexpected(addrs.error());
    // Without SO_REUSEADDR, a port already held by another socket makes the bind fail instead of
    // being shared.
    auto fd = bound_socket(addrs->front(), SOCK_DGRAM, false);
    if (!fd) return std::unexpected(fd.error());
    return UdpSocket(*fd);
}

UdpSocket::UdpSocket(UdpSocket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        close_fd(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}
UdpSocket::~UdpSocket() { close_fd(fd_); }

// Sends nothing: it fixes the destination for send() and makes the kernel drop datagrams from
// other senders.
std::expected<void, std::string> UdpSocket::connect(const Endpoint& peer) {
    if (::connect(fd_, sa(peer), peer.len) != 0) return std::unexpected(sys_error(errno));
    return {};
}

// IPv4 groups only; another family gets the system's text for EAFNOSUPPORT.
std::expected<void, std::string> UdpSocket::join_group(const Endpoint& group) {
    if (group.addr.ss_family != AF_INET) return std::unexpected(sys_error(EAFNOSUPPORT));
    ip_mreq m{};
    m.imr_multiaddr = reinterpret_cast<const sockaddr_in*>(&group.addr)->sin_addr;
    // No particular interface is named, so the kernel chooses one.
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) return std::unexpected(sys_error(errno));
    return {};
}

std::expected<void, std::string> UdpSocket::send_to(std::span<const std::byte> data, const Endpoint& to) {
    return send_to(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), to);
}

// A datagram goes out whole or not at all, so there is no remainder to send. The call does not
// wait: a full send buffer comes back as an error.
std::expected<void, std::string> UdpSocket::send_to(std::string_view data, const Endpoint& to) {
    for (;;) {
        ssize_t n = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, sa(to), to.len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(sys_error(errno));
        return {};
    }
}

// Needs a peer set by connect(), as no address is passed here.
std::expected<void, std::string> UdpSocket::send(std::string_view data) {
    for (;;) {
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(sys_error(errno));
        return {};
    }
}

std::expected<std::optional<Datagram>, std::string> UdpSocket::receive(std::chrono::milliseconds timeout,
                                                                      std::size_t max) {
    // A timeout of zero or less skips the wait and makes one immediate attempt.
    if (timeout.count() > 0 && wait_fd(fd_, POLLIN, timeout) <= 0) return std::optional<Datagram>();
    Datagram d;
    // At least one byte of room, even when `max` is 0; the final resize brings the data back to
    // `max`.
    d.data.resize(std::max<std::size_t>(max, 1));
    d.from.len = sizeof d.from.addr;
    for (;;) {
        // With MSG_TRUNC the result is the datagram's real length, even beyond the buffer. For
        // `max` 512 and a datagram of 700 bytes, n is 700, `truncated` becomes true and 512 bytes
        // are kept.
        ssize_t n = ::recvfrom(fd_, d.data.data(), d.data.size(), MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&d.from.addr), &d.from.len);
        if (n < 0 && errno == EINTR) continue;
        // No datagram waiting; a refused earlier send on a connected socket
        // (ICMP port unreachable) is not a datagram either.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED))
            return std::optional<Datagram>();
        if (n < 0) return std::unexpected(sys_error(errno));
        std::size_t got = static_cast<std::size_t>(n);
        d.truncated = got > max;
        d.data.resize(std::min(got, max));
        return std::optional<Datagram>(std::move(d));
    }
}

std::uint16_t UdpSocket::local_port() const { return local_port_of(fd_); }

}  // namespace sock
