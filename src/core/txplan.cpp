/*
 * Plans what one period transmits when several stations are worked at once, and builds the texts
 * and log entries that go with it. plan_queue runs three steps over the same hounds in a fixed
 * order: close finished contacts, repeat reports, answer new stations. The steps share one
 * Planning record, whose room limits the messages and whose list of addressed calls stops a later
 * step from writing again to a station an earlier one served. Only then is the queue pruned and
 * the audio frequencies are given out.
 */
#include "core/txplan.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/messages.h"
#include "core/sequencer.h"
#include "engine/encode.h"
#include "engine/util.h"
#include "platform/text.h"

namespace txplan {

namespace {

// The calls given a message in one planning, and the messages so far.
struct Planning {
    std::size_t room;
    std::vector<std::string> addressed;
    QueuePlan plan;

    bool has_room() const { return plan.messages.size() < room; }
    bool addressed_now(const std::string& call) const {
        return std::find(addressed.begin(), addressed.end(), call) != addressed.end();
    }
    // The frequency stays 0 until plan_queue knows the final order and fills it in.
    void add(std::string text) { plan.messages.emplace_back(std::move(text), 0.0f); }
};

// Moves a waiting station to ReportSent and counts this report as its first try. It must run
// before the message is built, since the text takes rpt_sent from the Hound.
void first_report(Hound& h, Planning& p) {
    h.rpt_sent = dxped_report_text(h.snr);
    h.state = HoundState::ReportSent;
    h.tries = 1;
    p.addressed.push_back(h.call);
}

// Step one: every station that sent its R-report is sent RR73, with the
// first waiting station's report riding along when both calls allow it.
void close_answered(std::vector<Hound>& hounds, std::string_view me, Planning& p) {
    const bool me_standard = encode::is_standard_call(me);
    for (std::size_t i = 0; i < hounds.size() && p.has_room(); ++i) {
        if (hounds[i].state != HoundState::RReceived) continue;
        // A copy, because the completed list must hold the station as it was before its state
        // becomes Done.
        const Hound h = hounds[i];
        auto next = hounds.end();
        if (me_standard && encode::is_standard_call(h.call))
            next = std::find_if(hounds.begin(), hounds.end(), [&](const Hound& r) {
                return r.state == HoundState::Waiting && !p.addressed_now(r.call) &&
                       encode::is_standard_call(r.call);
            });
        if (next != hounds.end()) {
            first_report(*next, p);
            // One message serves two stations but uses one place: with room for 1, an RR73 and a
            // first report still both go out.
            p.add(dxped_text(h.call, next->call, me, next->rpt_sent));
        } else {
            p.add(messages::closing_form(h.call, me, "RR73"));
        }
        p.addressed.push_back(h.call);
        p.plan.completed.push_back(h);
        hounds[i].state = HoundState::Done;
    }
}

// Step two: a report again to each station that has not answered yet.
void repeat_reports(std::vector<Hound>& hounds, std::string_view me, Planning& p) {
    for (Hound& h : hounds) {
        if (!p.has_room()) return;
        // Stations given their first report in close_answered are already in ReportSent here; the
        // addressed check keeps them from getting a second one in the same period.
        if (h.state != HoundState::ReportSent || p.addressed_now(h.call) || h.tries >= kMaxTries) continue;
        p.add(messages::report_form(h.call, me, h.rpt_sent));
        ++h.tries;
        p.addressed.push_back(h.call);
    }
}

// Step three: the first report to new stations, strongest first.
void answer_new(std::vector<Hound>& hounds, std::string_view me, Planning& p) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < hounds.size(); ++i)
        if (hounds[i].state == HoundState::Waiting && !p.addressed_now(hounds[i].call)) order.push_back(i);
    // Equal SNRs keep queue order (the index breaks the tie).
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // For SNRs -5, 3, 3 at indexes 0, 1, 2 the order is 1, 2, 0. Sorting indexes leaves the
        // queue itself in arrival order.
        return hounds[a].snr != hounds[b].snr ? hounds[a].snr > hounds[b].snr : a < b;
    });
    for (std::size_t i : order) {
        if (!p.has_room()) return;
        first_report(hounds[i], p);
        p.add(messages::report_form(hounds[i].call, me, hounds[i].rpt_sent));
    }
}

}  // namespace

void drop_stale_callers(std::vector<Caller>& callers, std::int64_t period) {
    std::erase_if(callers, [&](const Caller& c) { return period - c.slot > kCallerPeriods; });
}

std::size_t fox_streams(std::size_t setting) { return std::clamp<std::size_t>(setting, 1, kMaxStreams); }

std::string dxped_report_text(std::int32_t snr) { return util::fmt_report(encode::dxped_report(snr)); }

std::string dxped_text(std::string_view dx, std::string_view next, std::string_view me,
                       std::string_view report) {
    return fmt::format("{} RR73; {} <{}> {}", dx, next, me, report);
}

std::optional<std::size_t> merge_pick(const std::vector<Caller>& callers, std::string_view dx,
                                      std::string_view me) {
    if (!encode::is_standard_call(dx) || !encode::is_standard_call(me)) return std::nullopt;
    for (std::size_t i = 0; i < callers.size(); ++i)
        if (!seq::same_call(callers[i].call, dx) && encode::is_standard_call(callers[i].call)) return i;
    return std::nullopt;
}

QueuePlan plan_queue(std::vector<Hound>& hounds, std::string_view me, std::size_t streams,
                     std::string_view cq, float tx_freq) {
    Planning p{std::clamp<std::size_t>(streams, 1, kMaxStreams), {}, {}};
    close_answered(hounds, me, p);
    repeat_reports(hounds, me, p);
    answer_new(hounds, me, p);
    // A station whose third report goes out in this plan has tries at 3 but is addressed, so it
    // stays and can still answer. If it is still in ReportSent at the next planning, it gets no
    // message and is removed there.
    std::erase_if(hounds, [&](const Hound& h) {
        return h.state == HoundState::Done ||
               (h.state == HoundState::ReportSent && h.tries >= kMaxTries && !p.addressed_now(h.call));
    });
    if (p.plan.messages.empty() && !text::trim_space(cq).empty()) p.add(std::string(cq));
    // With tx_freq 300 three messages go at 300, 360 and 420 Hz; a lone CQ goes at tx_freq.
    for (std::size_t i = 0; i < p.plan.messages.size(); ++i)
        p.plan.messages[i].second = static_cast<float>(i) * kStreamStepHz + tx_freq;
    // The move is needed because plan is a member of p, which a plain return would copy.
    return std::move(p.plan);
}

std::string joined(const std::vector<Planned>& plan) {
    std::string out;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i > 0) out += kJoin;
        out += plan[i].first;
    }
    return out;
}

LogEntry queue_entry(const Hound& h, const Station& st, double now) {
    LogEntry e;
    e.call = h.call;
    e.grid = h.grid;
    e.band = st.band;
    e.rst_sent = h.rpt_sent;
    e.rst_rcvd = h.rpt_rcvd;
    e.tx_pwr = fmt::format("{}", st.power_w);
    e.comment = st.fox ? "Fox" : "";
    e.mode = st.ft4 ? "FT4" : "FT8";
    e.time_off = now;
    e.time_on = h.time_on;
    e.freq_mhz = st.freq_mhz;
    return e;
}

}  // namespace txplan
