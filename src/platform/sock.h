// The one socket wrapper: name resolution, TCP streams with connect and read
// time limits, a TCP listener (for servers the program or its tests run on
// 127.0.0.1), and UDP sockets. Writes never raise SIGPIPE; a datagram larger
// than the receive buffer is reported as truncated, never silently cut.
// Each object is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

namespace sock {

/// One socket address (IPv4 or IPv6).
struct Endpoint {
    sockaddr_storage addr{};
    socklen_t len = 0;

    std::uint16_t port() const;
    bool is_multicast() const;
    bool is_loopback() const;
    /// "127.0.0.1:2237" or "[::1]:2237".
    std::string to_string() const;
    /// Same address and port.
    bool operator==(const Endpoint& o) const;
    /// Same address, any port.
    bool same_host(const Endpoint& o) const;
};

enum class Proto { Tcp, Udp };

/// The addresses of `host` (a name or a numeric address) and `port`, in the
/// resolver's order. Error: "indirizzo non risolto: {host}: {reason}".
std::expected<std::vector<Endpoint>, std::string> resolve(std::string_view host, std::uint16_t port,
                                                           Proto proto);

/// A name lookup as a value: sock::resolve itself, or a stand-in a test puts
/// in its place. It may wait as long as the system's name servers do, so it
/// runs on a worker, never on the window's thread.
using Resolver = std::function<std::expected<std::vector<Endpoint>, std::string>(
    std::string_view host, std::uint16_t port, Proto proto)>;

/// `host` read as a numeric IPv4 or IPv6 address with `port`, without any
/// lookup (it never waits); none for a name or an address that is not valid.
std::optional<Endpoint> numeric(std::string_view host, std::uint16_t port, Proto proto);

/// Why a read failed, where the caller must tell them apart.
enum class Fail { Timeout, Closed, TooLong, Other };
struct Error {
    Fail kind = Fail::Other;
    std::string text;  ///< "tempo scaduto", "connessione chiusa", "risposta troppo lunga", or the system's text
};

class TcpStream {
public:
    /// Connects within `timeout`; TCP_NODELAY on. Error: the system's text
    /// ("tempo scaduto" when the time ran out).
    static std::expected<TcpStream, std::string> connect(const Endpoint& to,
                                                         std::chrono::milliseconds timeout);
    /// Tries each address in turn, in the given order, until one connects;
    /// `timeout` bounds all the attempts together (a later address gets what
    /// the earlier ones left). Error: the text of the last failure ("tempo
    /// scaduto" when the time ran out first), "nessun indirizzo" for none.
    static std::expected<TcpStream, std::string> connect(std::span<const Endpoint> to,
                                                         std::chrono::milliseconds timeout);
    /// Resolves `host` and connects to its addresses as above, in the
    /// resolver's order (so "localhost" reaches a server on 127.0.0.1 alone
    /// also where ::1 comes first). Error: the resolver's text or as above.
    static std::expected<TcpStream, std::string> connect(std::string_view host, std::uint16_t port,
                                                         std::chrono::milliseconds timeout);

    TcpStream(TcpStream&& o) noexcept;
    TcpStream& operator=(TcpStream&& o) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    ~TcpStream();

    /// Time limit of each read below (default 2 s).
    void set_read_timeout(std::chrono::milliseconds t) { read_timeout_ = t; }

    /// Sends all bytes (bounded by the read timeout per blocked write).
    std::expected<void, Error> write_all(std::span<const std::byte> data);
    std::expected<void, Error> write_all(std::string_view data);

    /// Reads up to "\n" (returned without "\n"; a "\r" before it is kept);
    /// Fail::TooLong past `cap` bytes. Bytes after the line stay buffered.
    std::expected<std::string, Error> read_line(std::size_t cap = 64 * 1024);
    /// Reads exactly n bytes.
    std::expected<std::string, Error> read_exact(std::size_t n);
    /// Reads what is available (waits up to the read timeout for the first
    /// byte); at least one byte, or an error. Buffered bytes come first.
    std::expected<std::string, Error> read_some(std::size_t max = 64 * 1024);
    /// Waits at most `timeout` until bytes can be read (or the peer closed).
    bool wait_readable(std::chrono::milliseconds timeout);

    /// Shuts down both directions (the peer sees end of file).
    void shutdown();
    int fd() const { return fd_; }

private:
    explicit TcpStream(int fd) : fd_(fd) {}
    friend class TcpListener;
    std::expected<void, Error> fill(std::size_t max);
    int fd_ = -1;
    std::chrono::milliseconds read_timeout_{2000};
    std::string buf_;
};

/// A listening TCP socket.
class TcpListener {
public:
    /// Listens on host:port (port 0: a free one). Error: the system's text.
    static std::expected<TcpListener, std::string> bind(std::string_view host, std::uint16_t port);
    TcpListener(TcpListener&& o) noexcept;
    TcpListener& operator=(TcpListener&& o) noexcept;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    std::uint16_t port() const;
    /// Waits at most `timeout` for a connection; nothing on time-out.
    std::optional<TcpStream> accept(std::chrono::milliseconds timeout);

private:
    explicit TcpListener(int fd) : fd_(fd) {}
    int fd_ = -1;
};

/// One received datagram.
struct Datagram {
    std::string data;
    Endpoint from;
    bool truncated = false;  ///< it was larger than the buffer: drop it whole
};

class UdpSocket {
public:
    /// A socket of the family of `like` bound to an ephemeral port on the
    /// any-address, non-blocking. For a multicast `like` (IPv4) TTL 1 and
    /// loopback on are set.
    static std::expected<UdpSocket, std::string> open_for(const Endpoint& like);
    /// A socket bound to host:port (port 0: a free one), non-blocking.
    static std::expected<UdpSocket, std::string> bind(std::string_view host, std::uint16_t port);

    UdpSocket(UdpSocket&& o) noexcept;
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    /// Accept datagrams only from `peer` and send to it by default.
    std::expected<void, std::string> connect(const Endpoint& peer);
    /// Joins an IPv4 multicast group on the default interface.
    std::expected<void, std::string> join_group(const Endpoint& group);

    std::expected<void, std::string> send_to(std::span<const std::byte> data, const Endpoint& to);
    std::expected<void, std::string> send_to(std::string_view data, const Endpoint& to);
    /// On a connected socket.
    std::expected<void, std::string> send(std::string_view data);

    /// One datagram of at most `max` bytes; waits at most `timeout` (0: does
    /// not wait). Nothing when none arrived in time.
    std::expected<std::optional<Datagram>, std::string> receive(std::chrono::milliseconds timeout,
                                                                std::size_t max = 65536);

    std::uint16_t local_port() const;
    int fd() const { return fd_; }

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace sock
