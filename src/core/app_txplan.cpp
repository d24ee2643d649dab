// KovApp: the transmit planner of each own period (a single message, the
// double answer that closes one QSO and opens the next, or several messages
// from the Fox / double-reply queue), and what a merged or queue plan does
// once it has gone on the air: the queue advances, its QSOs and the one the
// double answer closes are logged, the caller becomes the partner.
#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/app.h"
#include "core/sequencer.h"
#include "core/txplan.h"
#include "engine/encode.h"
#include "engine/util.h"
#include "platform/text.h"

namespace {

std::string upper_trim(std::string_view s) { return text::upper(text::trim(s)); }

}  // namespace

std::optional<txplan::PeriodPlan> KovApp::plan_period() const {
    if (fh_mode == FhMode::Fox) return queue_plan(txplan::fox_streams(fox_streams));
    const bool open_queue = std::any_of(hounds.begin(), hounds.end(),
                                        [](const Hound& h) { return h.state != HoundState::Done; });
    if (fh_mode == FhMode::Off && double_reply && seq::idle(dx_call, tx_index) && open_queue)
        return queue_plan(txplan::kDoubleStreams);
    if (tx_index >= tx_msgs.size()) return std::nullopt;
    const std::string& message = tx_msgs[tx_index];
    if (text::trim_space(message).empty()) return std::nullopt;
    // With Tx4 (RR73) due, the first caller that waited gets its report in
    // the same message.
    const std::string dx = upper_trim(dx_call);
    if (double_reply && fh_mode == FhMode::Off && tx_index == txplan::kRr73Index && !dx.empty()) {
        const std::string me = upper_trim(my_call);
        if (const auto pick = txplan::merge_pick(callers, dx, me)) {
            txplan::PeriodPlan p;
            p.kind = txplan::PlanKind::Merged;
            p.caller = *pick;
            p.report = encode::dxped_report(callers[*pick].snr);
            p.text = txplan::dxped_text(dx, seq::norm_call(callers[*pick].call), me, util::fmt_report(p.report));
            return p;
        }
    }
    txplan::PeriodPlan p;
    p.text = message;
    return p;
}

std::optional<txplan::PeriodPlan> KovApp::queue_plan(std::size_t streams) const {
    txplan::PeriodPlan p;
    p.kind = txplan::PlanKind::Queue;
    p.queue = hounds;
    txplan::QueuePlan plan = txplan::plan_queue(p.queue, upper_trim(my_call), streams, tx_msgs[seq::kCq], tx_freq());
    if (plan.messages.empty()) return std::nullopt;
    p.text = txplan::joined(plan.messages);
    p.messages = std::move(plan.messages);
    p.completed = std::move(plan.completed);
    return p;
}

bool KovApp::plan_tx() {
    tx_plan.clear();
    tx_kind = txplan::PlanKind::Single;
    txplan::drop_stale_callers(callers, period);
    auto p = plan_period();
    if (!p) return false;
    tx_text = std::move(p->text);
    tx_plan = std::move(p->messages);
    tx_kind = p->kind;
    return true;
}

void KovApp::settle_plan(txplan::PeriodPlan p) {
    if (p.kind == txplan::PlanKind::Queue) {
        hounds = std::move(p.queue);
        const txplan::Station st{band_name(), ft4, tx_power_w, dial_mhz() + static_cast<double>(tx_freq()) / 1e6,
                                 fh_mode == FhMode::Fox};
        for (const Hound& h : p.completed) commit_log(txplan::queue_entry(h, st, now()));
        return;
    }
    if (p.kind != txplan::PlanKind::Merged || !p.caller || *p.caller >= callers.size()) return;
    // The QSO being closed is logged first, while its partner is still set;
    // then the caller becomes the partner and gets Tx2 next.
    const std::string dx = upper_trim(dx_call);
    const Caller next = callers[*p.caller];
    callers.erase(callers.begin() + static_cast<std::ptrdiff_t>(*p.caller));
    const std::string next_call = seq::norm_call(next.call);
    log_qso();
    dx_call = next_call;
    dx_grid = next.grid;
    rst_rcvd.clear();
    qso_start = now();
    rpt_sent = p.report;
    gen_msgs();
    tx_index = txplan::kReportIndex;
    toast(fmt::format("Risposta doppia: chiudo con {} e rispondo a {}", dx, next_call), theme::ACCENT);
}
