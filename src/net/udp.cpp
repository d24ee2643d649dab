// The WSJT-X UDP link: opening, the outgoing messages and the request poll.
#include "net/udp.h"

#include <chrono>
#include <mutex>
#include <utility>

#include <fmt/format.h>

namespace udp {

namespace {

// The one process-wide value of this module: the id outgoing messages carry.
struct ClientId {
    // Guards id, which set_client_id and client_id may touch from different threads.
    std::mutex mutex;
    std::string id{ID_PLAIN};
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
ClientId& shared_id() {
    static ClientId id;
    return id;
}

void set_client_id(std::string_view id) {
    auto& c = shared_id();
    std::lock_guard lock(c.mutex);
    c.id = id;
}

// The resolver's own wording already starts "indirizzo non risolto: ";
// keep only its reason after our prefix.
std::string resolve_error(std::string_view platform_text) {
    // A text without this prefix is kept whole, so no reason is lost.
    constexpr std::string_view prefix = "indirizzo non risolto: ";
    if (platform_text.starts_with(prefix)) platform_text.remove_prefix(prefix.size());
    return fmt::format("indirizzo non valido: {}", platform_text);
}

std::expected<sock::UdpSocket, std::string> open_socket(const sock::Endpoint& target) {
    if (target.is_loopback() && !target.is_multicast())
        return sock::UdpSocket::bind(target.addr.ss_family == AF_INET6 ? "::1" : "127.0.0.1", 0);
    return sock::UdpSocket::open_for(target);
}

}  // namespace

// Returns a copy, since a reference would be read after the lock is gone.
std::string client_id() {
    auto& c = shared_id();
    std::lock_guard lock(c.mutex);
    return c.id;
}

// Takes the finished lookup as its argument, so it does no network work itself. The empty list is
// refused before front(), which would be undefined on it.
std::expected<sock::Endpoint, std::string> first_target(
    const std::expected<std::vector<sock::Endpoint>, std::string>& found) {
    if (!found) return std::unexpected(resolve_error(found.error()));
    if (found->empty()) return std::unexpected(std::string("indirizzo non valido"));
    return found->front();
}

std::expected<UdpLink, std::string> UdpLink::open(const UdpConfig& cfg) {
    auto target = first_target(sock::resolve(cfg.host, cfg.port, sock::Proto::Udp));
    // A failed lookup returns before open_at, so the shared client id stays as it was.
    if (!target) return std::unexpected(target.error());
    return open_at(cfg, *target);
}

std::expected<UdpLink, std::string> UdpLink::open_at(const UdpConfig& cfg, const sock::Endpoint& target) {
    const std::string_view id = cfg.jtalert ? ID_JTALERT : ID_PLAIN;
    set_client_id(id);
    auto socket = open_socket(target);
    if (!socket) return std::unexpected(socket.error());
    return UdpLink(target, std::move(*socket), cfg.accept, std::string(id));
}

// A moved-from std::optional still counts as holding a value. The exchange empties the source, so
// its destructor does not send a Close for a link that lives on here.
UdpLink::UdpLink(UdpLink&& o) noexcept
    : target_(o.target_),
      socket_(std::exchange(o.socket_, std::nullopt)),
      accept_(o.accept_),
      opened_id_(std::move(o.opened_id_)) {}

UdpLink& UdpLink::operator=(UdpLink&& o) noexcept {
    if (this != &o) {
        // Close must go out before the members are overwritten, because send uses the old socket_
        // and target_.
        if (socket_) send(Msg(6, opened_id_));  // Close
        target_ = o.target_;
        socket_ = std::exchange(o.socket_, std::nullopt);
        accept_ = o.accept_;
        opened_id_ = std::move(o.opened_id_);
    }
    return *this;
}

UdpLink::~UdpLink() {
    if (socket_) send(Msg(6, opened_id_));  // Close
}

// The other methods send their messages through here. A link that was moved from has no socket,
// and the message is dropped.
void UdpLink::send(const Msg& m) {
    if (socket_) (void)socket_->send_to(std::string_view(m.bytes()), target_);
}

void UdpLink::heartbeat() {
    // The id is read once, so the header and the version below agree even if another thread
    // changes the shared id in between.
    const std::string id = client_id();
    Msg m(0, id);
    m.u32(3);  // highest schema this station understands
    m.utf8(id == ID_JTALERT ? "2.7.0" : "0.1.0");
    m.utf8("kov-qup");
    send(m);
}

// The fields carry no names or tags on the wire, so a reader knows them by position alone. Even
// unused ones must be written, and the order of these calls must not change.
void UdpLink::status(const UdpStatus& s) {
    Msg m(1, client_id());
    m.u64(s.dial);
    m.utf8(s.mode);
    m.utf8(s.dx_call);
    m.utf8(s.report);
    m.utf8(s.mode);  // Tx Mode
    m.boolean(s.tx_enabled);
    m.boolean(s.transmitting);
    m.boolean(s.decoding);
    m.u32(s.rx_df);
    m.u32(s.tx_df);
    m.utf8(s.de_call);
    m.utf8(s.de_grid);
    m.utf8(s.dx_grid);
    m.boolean(false);  // Tx watchdog
    m.utf8("");        // sub-mode
    m.boolean(false);  // fast mode
    m.u8(s.special);
    m.u32(0xFFFFFFFF);  // frequency tolerance: the protocol's null value
    m.u32(s.period);
    m.utf8("Default");  // configuration name
    m.utf8(s.tx_msg);
    send(m);
}

void UdpLink::decode(bool is_new, std::uint32_t time_ms, std::int32_t snr, double dt,
                     std::uint32_t df, std::string_view mode, std::string_view message) {
    Msg m(2, client_id());
    m.boolean(is_new);
    m.u32(time_ms);
    m.i32(snr);
    m.f64(dt);
    m.u32(df);
    m.utf8(mode);
    m.utf8(message);
    m.boolean(false);  // low confidence
    m.boolean(false);  // off air
    send(m);
}

void UdpLink::clear() { send(Msg(3, client_id())); }

// The end time comes first and the start time only after the name. The empty texts hold the places
// of values this station does not have.
void UdpLink::qso_logged(const QsoLogged& q) {
    Msg m(5, client_id());
    m.datetime(q.time_off);
    m.utf8(q.dx_call);
    m.utf8(q.dx_grid);
    m.u64(q.freq_hz);
    m.utf8(q.mode);
    m.utf8(q.rpt_sent);
    m.utf8(q.rpt_rcvd);
    m.utf8(q.tx_power);
    m.utf8(q.comments);
    m.utf8(q.name);
    m.datetime(q.time_on);
    m.utf8("");  // operator call
    m.utf8(q.my_call);
    m.utf8(q.my_grid);
    m.utf8("");  // exchange sent
    m.utf8("");  // exchange received
    m.utf8("");  // ADIF propagation mode
    send(m);
}

void UdpLink::logged_adif(std::string_view adif) {
    Msg m(12, client_id());
    m.utf8(adif);
    send(m);
}

// One id is used for the whole drain, so requests read in the same call are judged alike.
std::vector<Request> UdpLink::poll() {
    std::vector<Request> out;
    if (!socket_) return out;
    const bool any_sender = target_.is_multicast();
    const std::string id = client_id();
    for (;;) {
        auto got = socket_->receive(std::chrono::milliseconds(0), RECEIVE_BUFFER);
        // The outer test catches a receive error, the inner one an empty socket; both end the
        // drain and keep what was collected.
        if (!got || !*got) break;
        const sock::Datagram& d = **got;
        if (d.truncated) continue;  // larger than the buffer: dropped whole
        if (!any_sender && !d.from.same_host(target_)) continue;
        // Tested only after the datagram has been received: leaving early with accepting off would
        // let old requests pile up in the socket.
        if (!accept_) continue;
        if (auto req = parse_request(d.data, id)) out.push_back(std::move(*req));
    }
    return out;
}

}  // namespace udp
