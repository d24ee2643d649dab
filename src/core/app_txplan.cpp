// KovApp: the transmit planner of each own period (a single message, the
// double answer that closes one QSO and opens the next, or several messages
// from the Fox / double-reply queue) and the logging of queue QSOs.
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

// With Tx4 (RR73) due: picks up the first caller that waited, sends it its
// report in the same message and makes it the partner; the QSO being closed
// is logged first, while its partner is still set. Returns the merged text.
std::optional<std::string> double_answer(KovApp& app) {
    const std::string dx = upper_trim(app.dx_call);
    const std::string me = upper_trim(app.my_call);
    const auto pick = txplan::merge_pick(app.callers, dx, me);
    if (!pick) return std::nullopt;
    const Caller next = app.callers[*pick];
    app.callers.erase(app.callers.begin() + static_cast<std::ptrdiff_t>(*pick));
    const std::int32_t value = encode::dxped_report(next.snr);
    const std::string next_call = seq::norm_call(next.call);
    std::string merged = txplan::dxped_text(dx, next_call, me, util::fmt_report(value));
    app.log_qso();
    app.dx_call = next_call;
    app.dx_grid = next.grid;
    app.rst_rcvd.clear();
    app.qso_start = app.now();
    app.rpt_sent = value;
    app.gen_msgs();
    app.tx_index = txplan::kReportIndex;
    app.toast(fmt::format("Risposta doppia: chiudo con {} e rispondo a {}", dx, next_call), theme::ACCENT);
    return merged;
}

}  // namespace

bool KovApp::plan_tx() {
    tx_plan.clear();
    txplan::drop_stale_callers(callers, period);
    if (fh_mode == FhMode::Fox) return plan_queue(txplan::fox_streams(fox_streams));
    const bool open_queue = std::any_of(hounds.begin(), hounds.end(),
                                        [](const Hound& h) { return h.state != HoundState::Done; });
    if (fh_mode == FhMode::Off && double_reply && seq::idle(dx_call, tx_index) && open_queue)
        return plan_queue(txplan::kDoubleStreams);
    if (tx_index >= tx_msgs.size()) return false;
    std::string message = tx_msgs[tx_index];
    if (text::trim_space(message).empty()) return false;
    if (double_reply && fh_mode == FhMode::Off && tx_index == txplan::kRr73Index && !upper_trim(dx_call).empty())
        if (auto merged = double_answer(*this)) message = std::move(*merged);
    tx_text = std::move(message);
    return true;
}

bool KovApp::plan_queue(std::size_t streams) {
    const std::string me = upper_trim(my_call);
    txplan::QueuePlan plan = txplan::plan_queue(hounds, me, streams, tx_msgs[seq::kCq], tx_freq_);
    const txplan::Station st{band_name(), ft4, tx_power_w, dial_mhz() + static_cast<double>(tx_freq_) / 1e6,
                             fh_mode == FhMode::Fox};
    for (const Hound& h : plan.completed) commit_log(txplan::queue_entry(h, st, now()));
    if (plan.messages.empty()) return false;
    tx_text = txplan::joined(plan.messages);
    tx_plan = std::move(plan.messages);
    return true;
}
