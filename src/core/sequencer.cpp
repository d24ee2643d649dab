/*
 * Works out how a contact moves on from a received message or a double click. For a message, to_me
 * tests the address, react picks the reaction, and advance and taken tell what its step changes;
 * partner_of and confirmed serve the double click. Calls are compared in norm_call form, but `own`
 * is used as given and must already have that form. Nothing is stored here: the caller passes its
 * fields in and applies the answers.
 */
#include "core/sequencer.h"

#include <cmath>

#include <fmt/format.h>

#include "core/frame.h"
#include "platform/text.h"

namespace seq {

std::string norm_call(std::string_view call) {
    // The second trim below catches white space that stood inside the brackets, as in "< k1abc >".
    const std::string clean = util::clean_call(text::trim_space(call));
    return text::upper(text::trim_space(clean));
}

bool same_call(std::string_view a, std::string_view b) { return norm_call(a) == norm_call(b); }

bool idle(std::string_view dx_call, std::size_t tx_index) {
    // A partner of nothing but blanks counts as none, because the normalised call is tested.
    return tx_index == kCq || norm_call(dx_call).empty();
}

bool to_me(const util::Message& m, std::string_view own) {
    // Without this test an empty own call would match an addressee that normalises to nothing.
    if (own.empty()) return false;
    if (m.addressee && norm_call(*m.addressee) == own) return true;
    return m.dxped && norm_call(m.dxped->report_call) == own;
}

Reaction react(std::optional<util::Step> step, bool manual, std::string_view sender,
               std::string_view dx_call, std::size_t tx_index, bool auto_seq) {
    if (!step || sender.empty()) return Reaction::Ignore;
    // Tested before auto_seq, so another station calling during a QSO gives Busy even with
    // automatic sequencing off. With partner K1ABC and tx_index 2, W9XYZ gives Busy while K1ABC
    // passes on to the next test.
    if (!manual && !idle(dx_call, tx_index) && !same_call(dx_call, sender)) return Reaction::Busy;
    if (!manual && !auto_seq) return Reaction::Announce;
    return Reaction::Answer;
}

Advance advance(util::Step step, bool hound) {
    switch (step) {
        case 1: return {1, false, false};
        case 2: return {2, false, false};
        case 3: return {3, false, false};
        case 4: return hound ? Advance{0, true, true} : Advance{4, true, false};
        case 5: return {kCq, true, true};
        default: return {};
    }
}

Taken taken(const util::Message& m) {
    switch (m.step.value_or(0)) {
        // A first call of three words or more has a locator as its third.
        case 1: return m.grid.empty() ? Taken{} : Taken{std::nullopt, m.grid};
        case 2:
        case 3: return {m.report, std::nullopt};
        default: return {};
    }
}

// Compared with 0 because the remainder of a negative odd number is -1 in C++: periods 7 and -3
// give 0, -4 gives 1.
std::uint64_t answer_parity(std::int64_t period) { return period % 2 == 0 ? 1 : 0; }

Caller caller_of(std::string_view sender, const util::Message& m, std::int64_t period, std::int32_t snr) {
    return Caller{norm_call(sender), m.grid, period, snr};
}

bool has_caller(const std::vector<Caller>& callers, std::string_view call) {
    const std::string want = norm_call(call);
    for (const Caller& c : callers)
        if (norm_call(c.call) == want) return true;
    return false;
}

std::optional<util::CqCall> partner_of(const util::Message& m, std::string_view own) {
    util::CqCall p;
    if (m.cq) {
        p = {norm_call(m.cq->call), m.cq->grid};
    } else if (m.sender) {
        p = {norm_call(*m.sender), m.grid};
    } else {
        return std::nullopt;
    }
    // Tested after normalising, so a call that was only blanks yields no partner either.
    if (p.call.empty() || p.call == own) return std::nullopt;
    return p;
}

bool confirmed(const std::optional<std::pair<std::string, double>>& b4, std::string_view call,
               double now) {
    // The limit itself is outside: after a first click at 100 s, 107.9 s confirms and 108 s does
    // not.
    return b4 && same_call(b4->first, call) && now - b4->second < kConfirmS;
}

bool refresh_open(std::optional<std::int64_t> tx_slot, std::int64_t period, double now, bool ft4,
                  FhMode mode) {
    // An empty tx_slot differs from every period, so with nothing planned the answer is false.
    if (mode == FhMode::Fox || tx_slot != period) return false;
    // Period 10 starts at 150 s in FT8 and at 75 s in FT4; may_start gets the seconds elapsed
    // since then.
    const double start = static_cast<double>(period) * period_s(ft4);
    return frame::may_start(now - start, ft4);
}

std::string busy_text(std::string_view sender, std::string_view dx_call, bool double_reply) {
    return fmt::format("{} ti chiama (sei in QSO con {}){}", sender, dx_call,
                       double_reply ? " · in coda per la risposta doppia" : "");
}

std::string calls_text(std::string_view sender) { return fmt::format("{} ti chiama", sender); }

std::string answers_text(std::string_view sender, std::string_view message) {
    return fmt::format("{} ti risponde:  {}", sender, message);
}

std::string done_text(std::string_view sender) { return fmt::format("QSO con {} completato", sender); }

std::string worked_text(std::string_view call, std::string_view band) {
    return fmt::format("{} è già collegata su {}: doppio clic di nuovo per chiamarla comunque", call, band);
}

std::string calling_text(std::string_view call, std::string_view tx1) {
    return fmt::format("Chiamo {}:  {}", call, tx1);
}

}  // namespace seq
