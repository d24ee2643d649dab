// The QSO sequencer: answering a message for the operator, acting on a
// double-clicked row, and replacing the message on the air early in an own
// period; the double-reply routing test of decode intake.
#include "core/app.h"
#include "core/intake.h"
#include "core/sequencer.h"
#include "platform/text.h"

namespace {
// The message at `index` of the six (the index is a field others may write).
const std::string& message_at(const std::array<std::string, 6>& msgs, std::size_t index) {
    // A function-local static gives the returned reference something that outlives the call. An
    // index of 6 or more yields this empty text, which refresh_tx_now treats as nothing to send.
    static const std::string none;
    return index < msgs.size() ? msgs[index] : none;
}
}  // namespace

// Answers a message addressed to the operator. The partner's data is set first, then the six
// messages are generated from it, then the next one is chosen, so the refresh at the end sees the
// new text.
void KovApp::handle_to_me(const DecodeRow& row, bool manual) {
    const Decode& d = row.decode();
    const util::Message& m = row.message();
    const std::string sender = seq::norm_call(m.sender.value_or(""));
    const auto step = m.step;
    // The Busy and Answer paths dereference step, so react must return them only for a message
    // that has one.
    switch (seq::react(step, manual, sender, dx_call, tx_index, auto_seq)) {
        case seq::Reaction::Ignore: return;
        case seq::Reaction::Busy:
            // Steps 0 and 1 put the sender in the callers list, once per call; at a later step the
            // operator only gets the toast.
            if (*step <= 1 && !seq::has_caller(callers, sender))
                callers.push_back(seq::caller_of(sender, m, d.period, d.snr));
            toast(seq::busy_text(sender, dx_call, double_reply), theme::AMBER);
            return;
        case seq::Reaction::Announce: toast(seq::calls_text(sender), theme::RED); return;
        case seq::Reaction::Answer: break;
    }
    const double t = now();
    // Compared before dx_call is overwritten. The same station calling again keeps its grid, its
    // report and the QSO's start time.
    if (!seq::same_call(dx_call, sender)) {
        dx_grid.clear();
        rst_rcvd.clear();
        qso_start = t;
    }
    dx_call = sender;
    seq::Taken got = seq::taken(m);
    // A message without a report or grid leaves the value from an earlier one in place.
    if (got.rst_rcvd) rst_rcvd = std::move(*got.rst_rcvd);
    if (got.dx_grid) dx_grid = std::move(*got.dx_grid);
    rpt_sent = d.snr;
    gen_msgs();
    tx_parity = seq::answer_parity(d.period);
    const seq::Advance next = seq::advance(*step, fh_mode == FhMode::Hound);
    if (next.tx_index) tx_index = *next.tx_index;
    if (next.log) log_qso();
    // Returns before the manual enable below, so a double click on a closing message also leaves
    // transmission off.
    if (next.done) {
        tx_enabled = false;
        toast(seq::done_text(sender), theme::GREEN);
        return;
    }
    // An automatic answer leaves tx_enabled as it was; only a double click turns it on.
    if (manual) tx_enabled = true;
    refresh_tx_now(t);
    toast(seq::answers_text(sender, message_at(tx_msgs, tx_index)), theme::RED);
}

void KovApp::on_double_click(const DecodeRow& row) {
    const Decode& d = row.decode();
    const util::Message& m = row.message();
    if (d.is_tx) return;
    set_freqs(d.freq, hold_tx ? tx_freq() : d.freq);
    const std::string own = seq::norm_call(my_call);
    // The check for an empty own call keeps an addressee that normalises to nothing from matching
    // a station with no call set.
    if (const auto& to = m.addressee; to && !own.empty() && seq::norm_call(*to) == own) {
        handle_to_me(row, true);
        return;
    }
    const double t = now();
    if (const auto& from = m.sender) {
        const std::string call = seq::norm_call(*from);
        if (!call.empty() && worked_status(call) == cloudlog::Worked::ThisBand) {
            // The first double click on a call already worked on this band only stores the call
            // and time and warns. A repeat that seq::confirmed accepts goes on to call the
            // station.
            if (!seq::confirmed(b4_confirm, call, t)) {
                b4_confirm = std::pair{call, t};
                toast(seq::worked_text(call, band_name()), theme::AMBER);
                return;
            }
            b4_confirm.reset();
        }
    }
    auto partner = seq::partner_of(m, own);
    // By now the frequencies have already moved to the row, even when it names nobody to call.
    if (!partner) return;
    dx_call = std::move(partner->call);
    dx_grid = std::move(partner->grid);
    rst_rcvd.clear();
    qso_start = t;
    rpt_sent = d.snr;
    gen_msgs();
    tx_index = 0;
    tx_parity = seq::answer_parity(d.period);
    tx_enabled = true;
    refresh_tx_now(t);
    toast(seq::calling_text(dx_call, tx_msgs[0]), theme::ACCENT);
}

void KovApp::refresh_tx_now(double t) {
    if (!seq::refresh_open(tx_slot, period, t, ft4, fh_mode)) return;
    // A merged or queue plan stays whole: the QSOs it closes were logged
    // when it went on the air, and they would never get their RR73.
    if (tx_kind != txplan::PlanKind::Single) return;
    const std::string& due = message_at(tx_msgs, tx_index);
    // Unchanged text returns here, so audio already queued for this period is not built again.
    if (due == tx_text || text::trim_space(due).empty()) return;
    tx_text = due;
    tx_plan.clear();
    // With the slot empty, tx_audio_step sees that this period has no audio yet and queues the new
    // text. The cleared tx_plan makes queue_tx_audio fall back to tx_text.
    tx_audio_slot.reset();
}

// True when a decode belongs to the double-reply queue instead of the single QSO. It applies only
// with double reply on and outside Fox and Hound modes.
bool KovApp::routes_to_queue(const DecodeRow& row) const {
    if (fh_mode != FhMode::Off || !double_reply) return false;
    const std::string call = seq::norm_call(row.message().sender.value_or(""));
    const auto step = row.message().step;
    const bool waiting = !call.empty() && intake::queued(hounds, call);
    const bool recent = step == 5 && !call.empty() && recently_logged(call, now());
    return intake::queue_wanted(waiting, recent, seq::idle(dx_call, tx_index), step);
}
