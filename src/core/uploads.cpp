/*
 * Schedules log entries for Cloudlog, builds the record to send and words the answer. An id goes
 * from waiting to in flight through add() and start(), and finish() drops it whatever the answer
 * was, after which it may be queued again. to_send() reads the log and the scheduler together, so
 * its count leaves out ids already held.
 */
#include "core/uploads.h"

#include <fmt/format.h>

#include "core/logbook.h"
#include "platform/text.h"

namespace uploads {

bool Scheduler::add(std::uint64_t id) {
    // The flying_ test must come first: the insert marks the id as queued, and an id in flight
    // would then sit in queued_ with no place in order_.
    if (flying_.contains(id) || !queued_.insert(id).second) return false;
    order_.push_back(id);
    return true;
}

std::optional<std::uint64_t> Scheduler::start() {
    if (order_.empty() || flying_.size() >= kMaxInFlight) return std::nullopt;
    // order_ and queued_ hold the same ids and change together; the id enters flying_ in the same
    // call, so holds() stays true across the move.
    std::uint64_t id = order_.front();
    order_.pop_front();
    queued_.erase(id);
    flying_.insert(id);
    return id;
}

bool Scheduler::finish(std::uint64_t id) { return flying_.erase(id) > 0; }

std::size_t to_send(std::span<const LogEntry> log, const Scheduler& queue) {
    std::size_t n = 0;
    for (const LogEntry& e : log)
        if (e.cloudlog != true && !queue.holds(e.id)) ++n;
    return n;
}

std::string record(const LogEntry& e, std::string_view my_call, std::string_view my_grid,
                   std::string_view profile_call) {
    // A station call of blanks only still counts as the entry's own: it trims to an empty
    // operator, and the log's record goes out unchanged.
    const std::string_view op = text::trim(e.station_call.empty() ? my_call : std::string_view(e.station_call));
    const std::string_view st = text::trim(profile_call);
    if (st.empty() || op.empty() || st == op) return logbook::record(e, my_call, my_grid);
    LogEntry sent = e;
    sent.station_call = std::string(st);
    std::string rec = logbook::record(sent, my_call, my_grid);
    // The record ends with STATION_CALLSIGN, MY_GRIDSQUARE (when known) and
    // "<EOR>": OPERATOR goes right after STATION_CALLSIGN, found from the end
    // so that no value (a comment) can be mistaken for the field.
    const std::string_view grid = sent.my_grid.empty() ? my_grid : std::string_view(sent.my_grid);
    // These lengths must match byte for byte what logbook::record writes. For the grid JN45 the
    // field "<MY_GRIDSQUARE:4>JN45 " takes 22 bytes and "<EOR>" 5, so OPERATOR goes in 27 bytes
    // before the end.
    std::size_t tail = std::string_view("<EOR>").size();
    if (!grid.empty()) tail += fmt::formatted_size("<MY_GRIDSQUARE:{}>{} ", grid.size(), grid);
    rec.insert(rec.size() - tail, fmt::format("<OPERATOR:{}>{} ", op.size(), op));
    return rec;
}

std::pair<std::string, Rgba> answer_toast(bool ok, std::string_view text) {
    if (ok) return {std::string(text), theme::GREEN};
    if (text::lower(text).find("callsign does not match") != std::string::npos) {
        return {"Cloudlog: ID del profilo stazione o nominativo non corrispondono. Impostazioni > Cloudlog: "
                "premi \"Carica profili\" e scegli il profilo giusto.",
                theme::RED};
    }
    return {fmt::format("Cloudlog: {}", text), theme::RED};
}

}  // namespace uploads
