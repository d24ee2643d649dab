/*
 * Runs the lookups and datagram sends that may block, and packs each outcome, failure included,
 * into an Event for the window's thread. Forwarding resolves, opens a socket and sends, stopping
 * at the first error; the other job only resolves.
 */
#include "core/background.h"

#include <fmt/format.h>

namespace background {

std::expected<void, std::string> forward(const sock::Resolver& resolve, std::string_view host, std::uint16_t port,
                                         std::string_view record) {
    auto to = resolve(host, port, sock::Proto::Udp);
    if (!to) return std::unexpected(to.error());
    // A lookup can succeed with no addresses, and front() on an empty list would be undefined.
    if (to->empty()) return std::unexpected(fmt::format("indirizzo non risolto: {}", host));
    auto socket = sock::UdpSocket::open_for(to->front());
    if (!socket) return std::unexpected(socket.error());
    return socket->send_to(record, to->front());
}

Event forward_job(const sock::Resolver& resolve, bool test, std::string host, std::uint16_t port,
                  const std::string& record) {
    // Send before host is moved into the event, since forward only views it.
    auto sent = forward(resolve, host, port, record);
    return Event{Forwarded{test, std::move(host), port, std::move(sent)}};
}

Event udp_target_job(const sock::Resolver& resolve, const udp::UdpConfig& cfg, std::uint64_t gen,
                     const std::shared_ptr<const std::atomic<std::uint64_t>>& latest) {
    // Checked once, before the lookup: gen 3 with latest at 5 is skipped, but a change during the
    // lookup still yields an answer, marked with its gen. A null latest turns the check off.
    if (latest && latest->load() != gen) return Event{UdpTarget{gen, std::unexpected(std::string("sostituita"))}};
    return Event{UdpTarget{gen, udp::first_target(resolve(cfg.host, cfg.port, sock::Proto::Udp))}};
}

std::pair<std::string, Rgba> test_toast(std::string_view host, std::uint16_t port,
                                        const std::expected<void, std::string>& sent) {
    if (sent) return {fmt::format("QSO di prova inviato a {}:{}", host, port), theme::ACCENT};
    return {fmt::format("QSO di prova non inviato a {}:{}: {}", host, port, sent.error()), theme::RED};
}

}  // namespace background
