/*
 * Decides what happens to a decoded message: how it is labelled, which lists it enters, what it
 * teaches, whether it is reported, and how it changes the queue of callers. Nothing is stored
 * here; the one function that changes anything, file_in_queue, edits the vector its caller passes.
 * Calls are compared in seq::norm_call form on both sides, so a new comparison must normalise too.
 */
#include "core/intake.h"

#include <cmath>

#include <fmt/format.h>

#include "core/format.h"
#include "core/sequencer.h"
#include "platform/text.h"

namespace intake {

namespace {
// The spot and UDP numbers pass through here because a plain cast of a negative, too large or NaN
// double to an unsigned integer is undefined.
std::uint32_t clamp_u32(double v) { return text::sat_cast<std::uint32_t>(v); }

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string separator_text(std::int64_t slot, double period_s, std::string_view band_label, bool ft4) {
    return fmt::format("{}  ·  {}  ·  {}", app::fmt_time(static_cast<double>(slot) * period_s, "%H:%M:%S"),
                       band_label, ft4 ? "FT4" : "FT8");
}

Tag tag_of(const Decode& d, std::string_view sender, std::int64_t slot, bool ft4, bool to_me) {
    const double p = period_s(ft4);
    // With dt 0 the label sits 13.14 s after the period start in FT8 and 5.54 s after it in FT4.
    const double time = static_cast<double>(slot) * p + 0.5 + static_cast<double>(d.dt) + (ft4 ? 5.04 : 12.64);
    Rgba color = kPlain;
    // Tested before the CQ prefix, so a text that is both takes the operator's colour.
    if (to_me)
        color = theme::RED;
    else if (d.text.size() >= 3 && d.text.starts_with("CQ "))
        color = theme::GREEN;
    return Tag{std::string(sender), time, d.freq, color, slot};
}

bool in_rx_list(float freq, float rx_freq, bool to_me, std::string_view dx_call, std::string_view sender) {
    if (std::fabs(freq - rx_freq) <= kRxWindowHz || to_me) return true;
    const std::string partner = seq::norm_call(dx_call);
    // Without the empty test, no chosen partner would equal a missing sender, and such decodes
    // would enter the list at any frequency.
    return !partner.empty() && partner == seq::norm_call(sender);
}

std::optional<std::pair<std::string, std::string>> learnt_locator(const util::Message& m) {
    if (m.cq) {
        // A CQ without a valid locator ends here and does not fall through to the three-word rule.
        if (!util::is_grid(m.cq->grid)) return std::nullopt;
        return std::pair{seq::norm_call(m.cq->call), m.cq->grid};
    }
    // Three words and no CQ: the sender is the second word.
    if (m.words != 3 || m.grid.empty() || !m.sender) return std::nullopt;
    std::string call = seq::norm_call(*m.sender);
    if (call.empty()) return std::nullopt;
    return std::pair{std::move(call), m.grid};
}

bool spot_worthy(std::string_view text, const util::Message& m) {
    // The "<" test reads the raw text, while the remaining tests use the parsed message.
    if (text.find('<') != std::string_view::npos || !m.step) return false;
    const std::optional<std::string>& sender = m.sender;
    if (!sender || sender->size() < 3) return false;
    bool digit = false, letter = false;
    for (char c : *sender) {
        if (ascii_digit(c))
            digit = true;
        else if (ascii_letter(c))
            letter = true;
        else if (c != '/')
            return false;
    }
    // A "/" is accepted but counts as neither kind, so "K1ABC/P" passes while "ABC/DEF" fails for
    // want of a digit.
    return digit && letter;
}

std::uint32_t spot_freq(float audio_hz, double dial_mhz) {
    // The sum is made in double, as a float cannot hold every whole Hz above 16777216. Audio 1500
    // on a 14.074 MHz dial gives 14075500.
    return clamp_u32(std::round(static_cast<double>(audio_hz) + dial_mhz * 1e6));
}

std::uint32_t spot_time(std::int64_t slot, double period_s) { return clamp_u32(static_cast<double>(slot) * period_s); }

std::uint32_t udp_time_ms(std::int64_t period, double period_s) {
    double s = std::fmod(static_cast<double>(period) * period_s, 86400.0);
    // fmod keeps the sign of its dividend: period -1 of 15 s gives -15, which becomes 86385 s, or
    // 86385000 ms.
    if (s < 0) s += 86400.0;
    return clamp_u32(s * 1000.0);
}

std::uint32_t udp_df(float audio_hz) { return clamp_u32(audio_hz); }

bool lookup_worthy(std::string_view call) {
    if (call.size() < 3 || call.find('.') != std::string_view::npos) return false;
    for (char c : call)
        if (ascii_digit(c)) return true;
    return false;
}

bool queue_wanted(bool is_queued, bool recent, bool idle, std::optional<util::Step> step) {
    if (is_queued) return true;
    // An empty step equals no number, so a message without a step gets in only through the queued
    // test above.
    if (step == 5 && recent) return true;
    return idle && step == 1;
}

bool queued(const std::vector<Hound>& hounds, std::string_view call) {
    const std::string want = seq::norm_call(call);
    for (const Hound& h : hounds)
        if (h.state != HoundState::Done && seq::norm_call(h.call) == want) return true;
    return false;
}

void file_in_queue(std::vector<Hound>& hounds, const util::Message& m, std::int32_t snr, double now) {
    if (!m.sender) return;
    const std::string call = seq::norm_call(*m.sender);
    if (call.empty()) return;
    if (m.step == 1) {
        for (Hound& h : hounds) {
            // Returning on a match keeps a repeated first call from adding a second entry; a
            // locator already known is not overwritten.
            if (seq::norm_call(h.call) != call) continue;
            h.snr = snr;
            if (h.grid.empty()) h.grid = m.grid;
            return;
        }
        hounds.push_back(Hound{call, m.grid, "", "", now, snr, HoundState::Waiting, 0});
    } else if (m.step == 3) {
        for (Hound& h : hounds) {
            // Finished entries are passed over so that an old one for the same call does not take
            // the report meant for a later one. With no match, nothing is added.
            if (h.state == HoundState::Done || seq::norm_call(h.call) != call) continue;
            h.state = HoundState::RReceived;
            h.rpt_rcvd = m.report;
            return;
        }
    }
}

std::optional<std::string> dxped_reply(const util::Dxped& dx, std::string_view own, std::string_view dx_call) {
    std::string fox = seq::norm_call(dx.fox_call);
    if (fox.empty() || fox.find('.') != std::string::npos) fox = seq::norm_call(dx_call);
    // An empty own call must stop here, or it would match an empty addressee below.
    if (fox.empty() || own.empty()) return std::nullopt;
    // Tested first, so RR73 wins when both parts of the message name the own call.
    if (seq::norm_call(dx.rr73_call) == own) return fmt::format("{} {} RR73", own, fox);
    if (seq::norm_call(dx.report_call) == own) return fmt::format("{} {} {}", own, fox, util::fmt_report(dx.report));
    return std::nullopt;
}

}  // namespace intake
