// The QSO sequencer's rules: how calls compare, when the operator is busy,
// what an answered message changes, whom a double click calls, when a changed
// message replaces the one on the air, and the sequencer's toast texts.
// Pure functions on plain values; KovApp's sequencer methods
// (app_sequencer.cpp) read their fields, call these and write the answer back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "engine/util.h"

namespace seq {

/// Index of the CQ (Tx6) in the six standard messages; the operator is idle there.
inline constexpr std::size_t kCq = 5;
/// Seconds within which a second double click calls an already-worked station anyway.
inline constexpr double kConfirmS = 8.0;

/// A call as every comparison sees it: white space trimmed, the "<" and ">"
/// of a hashed call removed from both ends, ASCII upper-cased
/// (" <k1abc> " gives "K1ABC").
std::string norm_call(std::string_view call);

/// True when the two calls are equal as norm_call gives them.
bool same_call(std::string_view a, std::string_view b);

/// The operator is idle when the next message is the CQ or there is no partner.
bool idle(std::string_view dx_call, std::size_t tx_index);

/// True when the message `m` is addressed to `own` (a norm_call form): its
/// first word, or the report station of a DXpedition message, equals `own`
/// as compared.
bool to_me(const util::Message& m, std::string_view own);

/// What the sequencer does with a message addressed to the operator.
enum class Reaction : std::uint8_t {
    Ignore,    ///< the text has no QSO step, or no sender to answer
    Busy,      ///< in a QSO with another station: keep a caller, amber toast
    Announce,  ///< automatic sequencing off: red toast only
    Answer,    ///< take the sender as partner and advance
};

/// Busy and Announce only for messages that were not double-clicked
/// (`manual` false); busy means a partner that is not `sender` and a next
/// message other than the CQ.
Reaction react(std::optional<util::Step> step, bool manual, std::string_view sender,
               std::string_view dx_call, std::size_t tx_index, bool auto_seq);

/// What answering a message of a given step changes.
struct Advance {
    std::optional<std::size_t> tx_index;  ///< next message 0..5; none leaves it
    bool log = false;                     ///< the contact is logged (log_qso)
    bool done = false;                    ///< transmitting off, "QSO con {} completato", nothing more
    bool operator==(const Advance&) const = default;
};

/// Step 1 -> Tx2, 2 -> Tx3, 3 -> Tx4, 4 -> Tx5 and log (Hound: Tx1, log,
/// done), 5 -> CQ, log, done; step 0 changes nothing.
Advance advance(util::Step step, bool hound);

/// The partner data a received message carries in its third word.
struct Taken {
    std::optional<std::string> rst_rcvd;  ///< step 2: the report; step 3: without its "R"
    std::optional<std::string> dx_grid;   ///< step 1: the locator
    bool operator==(const Taken&) const = default;
};

/// What the message's step takes from it; nothing for texts of fewer than
/// three words.
Taken taken(const util::Message& m);

/// The parity opposite to a period's: (period + 1) mod 2, 0 or 1 also for
/// negative periods.
std::uint64_t answer_parity(std::int64_t period);

/// The record of a station that calls during another QSO: call `sender`
/// (norm_call form), the message's third word as locator when it passes
/// util::is_grid.
Caller caller_of(std::string_view sender, const util::Message& m, std::int64_t period, std::int32_t snr);

/// True when `callers` holds `call` (as compared).
bool has_caller(const std::vector<Caller>& callers, std::string_view call);

/// Whom a double click on a message calls, and the locator to keep ("" when
/// none): the caller of a CQ (with the CQ's locator), else the sender (with
/// the third word when it is a locator). Nothing without a call, or when it
/// is `own` (a norm_call form). The call comes in norm_call form.
std::optional<util::CqCall> partner_of(const util::Message& m, std::string_view own);

/// True when a second double click on `call` comes less than 8 s after the
/// first one recorded in `b4`.
bool confirmed(const std::optional<std::pair<std::string, double>>& b4, std::string_view call,
               double now);

/// True when a changed message may still replace the one on the air: a
/// transmission is planned for `period`, `now` lies less than 6 s (FT8) or
/// 2 s (FT4) after the period's start, and the mode is not Fox.
bool refresh_open(std::optional<std::int64_t> tx_slot, std::int64_t period, double now, bool ft4,
                  FhMode mode);

// ---- Toast texts

/// "{sender} ti chiama (sei in QSO con {dx_call})", plus " · in coda per la
/// risposta doppia" with double reply on (AMBER).
std::string busy_text(std::string_view sender, std::string_view dx_call, bool double_reply);
/// "{sender} ti chiama" (RED).
std::string calls_text(std::string_view sender);
/// "{sender} ti risponde:  {message now due}" (RED).
std::string answers_text(std::string_view sender, std::string_view message);
/// "QSO con {sender} completato" (GREEN).
std::string done_text(std::string_view sender);
/// "{call} è già collegata su {band}: doppio clic di nuovo per chiamarla comunque" (AMBER).
std::string worked_text(std::string_view call, std::string_view band);
/// "Chiamo {call}:  {Tx1}" (ACCENT).
std::string calling_text(std::string_view call, std::string_view tx1);

}  // namespace seq
