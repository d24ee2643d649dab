// The WSJT-X UDP link: one open link to one server (a unicast host or a
// multicast group) that sends the station's own messages (Heartbeat, Status,
// Decode, Clear, QSO Logged, Logged ADIF, Close) and reads the requests that
// companion programs (JTAlert, GridTracker, Log4OM, ...) send back to the
// link's own port. No thread: the socket is non-blocking and the GUI thread
// polls it once per frame. Only the client id is shared between threads.
//
// Wire format: Qt QDataStream encoding, big-endian, magic 0xADBCCBDA,
// schema 2 in every header; requests are read whatever their schema number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/sock.h"

namespace udp {

inline constexpr std::uint32_t MAGIC = 0xADBCCBDA;
inline constexpr std::uint32_t SCHEMA = 2;           ///< written in every header
inline constexpr std::size_t RECEIVE_BUFFER = 4096;  ///< bytes; larger datagrams are dropped whole

/// The two ids this station presents itself under.
inline constexpr std::string_view ID_PLAIN = "KOV-QUP";
inline constexpr std::string_view ID_JTALERT = "WSJT-X - KOV-QUP";

/// The process-wide client id carried by every outgoing message (but a
/// link's Close, signed with the id that link was opened with): "KOV-QUP"
/// from process start; set by every UdpLink::open whose host resolves. Any
/// thread (the text is copied under its own lock).
std::string client_id();

/// True when a request carrying `id` is taken while the station's own id is
/// `current`: empty, "WSJT-X", "KOV-QUP", "WSJT-X - KOV-QUP" or `current`
/// itself, compared byte for byte.
bool accepts_id(std::string_view id, std::string_view current);

/// WSJT-X UDP settings.
struct UdpConfig {
    std::string host = "127.0.0.1";  ///< host name, IPv4/IPv6 address or multicast group
    std::uint16_t port = 2237;       ///< server port
    bool enabled = true;             ///< the link is open
    bool accept = true;              ///< requests from clients are acted on (see UdpLink::poll)
    bool jtalert = true;             ///< present the link as "WSJT-X - KOV-QUP"
    bool operator==(const UdpConfig&) const = default;
};

/// The values of one Status message (type 1), filled by the station core.
struct UdpStatus {
    std::uint64_t dial = 0;       ///< dial frequency, Hz
    std::string mode;             ///< "FT8" or "FT4"; sent as Mode and again as Tx Mode
    std::string dx_call;          ///< current partner
    std::string report;           ///< report for the partner, e.g. "-05"
    bool tx_enabled = false;      ///< automatic transmission enabled
    bool transmitting = false;    ///< transmitting now
    bool decoding = false;        ///< a decode pass is running
    std::uint32_t rx_df = 0;      ///< receive audio offset, Hz
    std::uint32_t tx_df = 0;      ///< transmit audio offset, Hz
    std::string de_call;          ///< operator's call
    std::string de_grid;          ///< operator's locator
    std::string dx_grid;          ///< partner's locator
    std::uint8_t special = 0;     ///< 0 normal, 6 Fox, 7 Hound
    std::uint32_t period = 15;    ///< T/R period, whole seconds: 15 FT8, 8 FT4
    std::string tx_msg;           ///< message being (or about to be) transmitted
};

/// One logged contact for the QSO Logged message (type 5).
struct QsoLogged {
    double time_off = 0;          ///< end of the contact, Unix s
    double time_on = 0;           ///< start of the contact, Unix s
    std::string dx_call;
    std::string dx_grid;
    std::uint64_t freq_hz = 0;    ///< transmit frequency, Hz
    std::string mode;             ///< "FT8" or "FT4"
    std::string rpt_sent;
    std::string rpt_rcvd;
    std::string tx_power;
    std::string comments;
    std::string name;
    std::string my_call;
    std::string my_grid;
};

/// An RGB colour of a Highlight Callsign request.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

/// One request accepted from a client. Call sites read:
/// `if (auto* r = std::get_if<udp::Request::Reply>(&req.v)) ...`
struct Request {
    struct Reply {                 ///< type 4: answer a decode as a double click would
        std::uint32_t time = 0;    ///< ms since midnight UTC of the decode
        std::int32_t snr = 0;      ///< dB
        double dt = 0;             ///< time offset, s
        std::uint32_t df = 0;      ///< audio offset, Hz
        std::string mode;
        std::string message;
        bool operator==(const Reply&) const = default;
    };
    struct HaltTx {                ///< type 8
        bool auto_only = false;    ///< false when the datagram has none
        bool operator==(const HaltTx&) const = default;
    };
    struct FreeText {              ///< type 9
        std::string text;
        bool send = false;         ///< false when missing
        bool operator==(const FreeText&) const = default;
    };
    struct Location {              ///< type 11
        std::string grid;
        bool operator==(const Location&) const = default;
    };
    struct Highlight {             ///< type 13
        std::string call;
        std::optional<Rgb> background;  ///< absent when missing, cut short or invalid
        std::optional<Rgb> foreground;  ///< same
        bool highlight_last = false;
        bool operator==(const Highlight&) const = default;
    };
    struct Configure {             ///< type 15; tolerance, sub-mode, fast mode, T/R period ignored
        std::string mode;
        std::optional<std::uint32_t> rx_df;  ///< absent when missing or 0xFFFFFFFF
        std::string dx_call;       ///< empty when missing
        std::string dx_grid;       ///< empty when missing
        bool generate = false;
        bool operator==(const Configure&) const = default;
    };
    struct Clear {                 ///< type 3
        std::uint8_t window = 2;   ///< 0 band activity, 1 RX frequency, 2 both (2 when missing)
        bool operator==(const Clear&) const = default;
    };
    struct Replay {                ///< type 7
        bool operator==(const Replay&) const = default;
    };

    std::variant<Reply, HaltTx, FreeText, Location, Highlight, Configure, Clear, Replay> v;
    bool operator==(const Request&) const = default;
};

/// One outgoing datagram being built: the common header (magic, schema 2,
/// message type, the current client id), then the fields appended in order.
class Msg {
public:
    /// Header with `type` 0..15 and the client id `id`; reserves 256 bytes.
    Msg(std::uint32_t type, std::string_view id);

    void u8(std::uint8_t v);
    void boolean(bool v);                   ///< 0 or 1
    void u32(std::uint32_t v);
    void i32(std::int32_t v);
    void u64(std::uint64_t v);
    void f64(double v);                     ///< the IEEE 754 bit pattern
    /// Byte count, then the bytes; an empty text is count 0 (never the null
    /// marker). A text beyond 0xFFFFFFFE bytes is cut there.
    void utf8(std::string_view s);
    /// QDateTime of Unix time `t` s: Julian day (signed 64-bit), ms since
    /// midnight clamped to 0..4294967295 and truncated, spec 1 (UTC).
    void datetime(double t);

    const std::string& bytes() const { return buf_; }

private:
    std::string buf_;
};

/// A read cursor over one received datagram. Every read either consumes its
/// bytes and returns a value or returns nothing because the datagram ends too
/// early; once a read has come up short every later read does too, so no
/// field is ever taken from the bytes of a text that was cut short.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    std::optional<std::uint8_t> u8();
    std::optional<bool> boolean();          ///< true for any byte but 0
    std::optional<std::uint32_t> u32();
    std::optional<std::int32_t> i32();
    std::optional<std::uint64_t> u64();
    std::optional<double> f64();
    /// Count, then bytes, UTF-8 repaired; the null count 0xFFFFFFFF gives "".
    /// Fewer than 4 bytes left: nothing, nothing consumed. Count past the
    /// end: nothing, the 4 count bytes consumed.
    std::optional<std::string> utf8();
    /// QColor (spec u8, then alpha, red, green, blue, padding as u16: 11
    /// bytes). Outer nothing: cut short (what was there is consumed). Inner
    /// nothing: spec 0, an invalid colour. Otherwise the high bytes of r, g, b.
    std::optional<std::optional<Rgb>> qcolor();
    /// Skips `n` bytes; short when fewer remain (then the rest is consumed).
    bool skip(std::size_t n);

    std::size_t remaining() const { return short_ ? 0 : data_.size() - pos_; }
    std::size_t position() const { return pos_; }

private:
    std::optional<std::string_view> take(std::size_t n);
    std::string_view data_;
    std::size_t pos_ = 0;
    bool short_ = false;
};

/// Reads one datagram as a request. Nothing for a datagram shorter than 12
/// bytes, with another magic, whose Id is cut short or not accepted (see
/// accepts_id with `current_id`), of a type that is no request (Heartbeat,
/// Status, Close, ...), or whose required fields are cut short; optional
/// fields that are cut short take their defaults. The schema is not examined.
std::optional<Request> parse_request(std::string_view datagram, std::string_view current_id);

/// The target UdpLink::open takes from a lookup of the link's host: its
/// first address. Errors: "indirizzo non valido: {reason}" (the lookup's
/// reason), "indirizzo non valido" (no address).
std::expected<sock::Endpoint, std::string> first_target(
    const std::expected<std::vector<sock::Endpoint>, std::string>& found);

/// The open link. Move-only; only the GUI thread uses it. Every send is one
/// datagram written at once to the target; send errors are ignored.
///
/// Whom it listens to: with a unicast target only datagrams from the target's
/// own address are read (a loopback target also binds the socket to the
/// loopback address, so other machines cannot reach it at all); requests
/// can key the transmitter and retune the rig, so nobody else may send
/// them. With a multicast target the servers may be anywhere on the LAN and
/// every sender is heard.
class UdpLink {
public:
    /// Resolves (host, port) and takes the first address as the target, then
    /// open_at. Errors: "indirizzo non valido: {reason}", "indirizzo non
    /// valido" (no address), or those of open_at. The lookup may wait on the
    /// name servers: the station looks names up on a worker and calls
    /// open_at itself.
    static std::expected<UdpLink, std::string> open(const UdpConfig& cfg);
    /// The link to `target` (the address `cfg.host` stands for): sets the
    /// client id ("WSJT-X - KOV-QUP" with `jtalert`, else "KOV-QUP") before
    /// binding, so a later failure leaves the new id in force; binds a
    /// non-blocking socket of the target's family to an ephemeral port (any
    /// address, or the loopback address for a loopback target; TTL 1 and
    /// loopback on for an IPv4 multicast group). Never waits. Error: the
    /// system's socket error text. The link keeps the id it set for its own
    /// Close.
    static std::expected<UdpLink, std::string> open_at(const UdpConfig& cfg, const sock::Endpoint& target);

    UdpLink(UdpLink&& o) noexcept;
    UdpLink& operator=(UdpLink&& o) noexcept;
    UdpLink(const UdpLink&) = delete;
    UdpLink& operator=(const UdpLink&) = delete;
    /// Sends Close (type 6) under the id the link was opened with (not the
    /// shared id, which a newer link may have changed already), then closes
    /// the socket. Assigning over an open link does the same for it first.
    ~UdpLink();

    /// Type 0: maximum schema 3, version "2.7.0" under the id
    /// "WSJT-X - KOV-QUP" (else "0.1.0"), revision "kov-qup".
    void heartbeat();
    /// Type 1: the 21 Status fields (watchdog and fast mode false, sub-mode
    /// "", tolerance 0xFFFFFFFF, configuration "Default").
    void status(const UdpStatus& s);
    /// Type 2. `time_ms` since midnight UTC, `snr` dB, `dt` s, `df` Hz; mode
    /// is the WSJT-X mode character ("~" FT8, "+" FT4). Low confidence and
    /// off air are sent false.
    void decode(bool is_new, std::uint32_t time_ms, std::int32_t snr, double dt, std::uint32_t df,
                std::string_view mode, std::string_view message);
    /// Type 3, the header alone.
    void clear();
    /// Type 5; operator call, exchanges and propagation mode are sent empty.
    void qso_logged(const QsoLogged& q);
    /// Type 12: the ADIF document, unchanged.
    void logged_adif(std::string_view adif);

    /// Drains the socket: reads every waiting datagram until none is left
    /// (or a receive error), so nothing stale piles up; call it every frame.
    /// Returns the accepted requests in arrival order while the `accept`
    /// setting the link was opened with is on, and always nothing while it
    /// is off: requests that arrive while accepting is off are read and
    /// dropped here, never acted on later (the station reopens the link
    /// whenever a UDP setting changes). Skipped: datagrams larger than 4096
    /// bytes (whole; reading goes on with the next), from a foreign sender
    /// (unicast target), or refused by parse_request (which also drops the
    /// server's own Heartbeat, Status and Close).
    std::vector<Request> poll();

    /// The server address the link sends to (the first resolved address).
    const sock::Endpoint& target() const { return target_; }

private:
    UdpLink(sock::Endpoint target, sock::UdpSocket socket, bool accept, std::string opened_id)
        : target_(target), socket_(std::move(socket)), accept_(accept), opened_id_(std::move(opened_id)) {}
    void send(const Msg& m);

    sock::Endpoint target_;
    std::optional<sock::UdpSocket> socket_;  ///< empty once moved from
    bool accept_ = true;
    std::string opened_id_;  ///< the id set by open(); signs the Close
};

}  // namespace udp

using UdpConfig = udp::UdpConfig;
using UdpStatus = udp::UdpStatus;
using UdpLink = udp::UdpLink;
