// Cloudlog upload rules of the station log: the record a server receives for
// an entry, the toast for an answer, and the schedule that keeps at most three
// uploads at the server and never queues an entry twice. Pure; the window's
// thread calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/records.h"

namespace uploads {

/// Uploads at the server at once.
inline constexpr std::size_t kMaxInFlight = 3;

/// Entries (by id) waiting for an upload, in order, and those in flight.
class Scheduler {
public:
    /// Queues `id`; false (nothing changes) when it is waiting or in flight already.
    bool add(std::uint64_t id);
    /// The oldest waiting id, now in flight, while fewer than kMaxInFlight are; else none.
    std::optional<std::uint64_t> start();
    /// The answer for `id` came back; false when it was not in flight.
    bool finish(std::uint64_t id);
    /// True while `id` is waiting or in flight.
    bool holds(std::uint64_t id) const { return queued_.contains(id) || flying_.contains(id); }
    std::size_t waiting() const { return order_.size(); }
    std::size_t in_flight() const { return flying_.size(); }

private:
    std::deque<std::uint64_t> order_;
    std::unordered_set<std::uint64_t> queued_;
    std::unordered_set<std::uint64_t> flying_;
};

/// The entries a resend would queue now: not uploaded (failed or never
/// tried) and neither waiting nor in flight.
std::size_t to_send(std::span<const LogEntry> log, const Scheduler& queue);

/// The ADIF record uploaded for an entry. The operator is the entry's own
/// call when it has one, else `my_call`, trimmed. When the station profile's
/// call (trimmed) is set, differs from the operator and the operator is known,
/// STATION_CALLSIGN carries the profile's call and OPERATOR follows it with
/// the operator's; otherwise the record is the log's, unchanged.
std::string record(const LogEntry& e, std::string_view my_call, std::string_view my_grid,
                   std::string_view profile_call);

/// The toast for an upload answer: the answer's text in GREEN on success; on
/// failure in RED "Cloudlog: ID del profilo stazione o nominativo non
/// corrispondono. ..." when the text (any case) holds "callsign does not
/// match", else "Cloudlog: {}" with the text.
std::pair<std::string, Rgba> answer_toast(bool ok, std::string_view text);

}  // namespace uploads
