// What the window's thread hands to its background workers because it may
// wait: the lookup of the WSJT-X UDP server's name, the forwarding of a
// logged record (a lookup, then one datagram) and the jt9 thread probe (its
// "--help"). Each job is a function of copied values that returns one Event;
// the frame takes the events in (KovApp::take_background). The jobs run on
// the workers' threads, the rest on the window's.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/records.h"
#include "net/udp.h"
#include "platform/sock.h"

namespace background {

/// The answer to one lookup of the UDP link's host.
struct UdpTarget {
    std::uint64_t gen = 0;                            ///< the opening (KovApp::udp_gen) it answers
    std::expected<sock::Endpoint, std::string> target;  ///< the first address, or why there is none
};

/// One record forwarded to the logbook program.
struct Forwarded {
    bool test = false;  ///< the settings' test QSO, whose outcome is told
    std::string host;   ///< as it was sent to (trimmed)
    std::uint16_t port = 0;
    std::expected<void, std::string> sent;
};

/// What one jt9 said about multithreaded FT8.
struct Jt9Probed {
    std::filesystem::path jt9;
    bool multithread = false;
};

struct Event {
    std::variant<UdpTarget, Forwarded, Jt9Probed> v;
};

/// Sends `record` unchanged as one UDP datagram to the first address
/// `resolve` gives for (host, port), IPv4 or IPv6. Waits as long as the
/// lookup does. Errors: the resolver's text, the socket's text.
std::expected<void, std::string> forward(const sock::Resolver& resolve, std::string_view host, std::uint16_t port,
                                         std::string_view record);

/// The job of one forwarding: forward() as a Forwarded event.
Event forward_job(const sock::Resolver& resolve, bool test, std::string host, std::uint16_t port,
                  const std::string& record);

/// The job of one UDP host lookup for the opening `gen`: skipped (the error
/// "sostituita") when `latest` has moved past `gen` before it runs, so only
/// the newest of several quick edits waits on the name servers. Errors as
/// UdpLink::open's: "indirizzo non valido: {reason}", "indirizzo non valido".
Event udp_target_job(const sock::Resolver& resolve, const udp::UdpConfig& cfg, std::uint64_t gen,
                     const std::shared_ptr<const std::atomic<std::uint64_t>>& latest);

/// The toast after the test QSO: "QSO di prova inviato a {}:{}" in ACCENT,
/// or "QSO di prova non inviato a {}:{}: {}" in RED with the reason.
std::pair<std::string, Rgba> test_toast(std::string_view host, std::uint16_t port,
                                        const std::expected<void, std::string>& sent);

}  // namespace background
