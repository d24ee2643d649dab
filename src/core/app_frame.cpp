// KovApp: the frame's order, the UTC period clock with its boundaries, the
// late start and the toast's life.
#include <exception>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/format.h"
#include "core/frame.h"
#include "engine/util.h"
#include "platform/text.h"

namespace {

// Runs one phase; anything it throws leaves the transmitter unkeyed instead of
// ending the frame loop.
template <class F>
void guarded(KovApp& app, const char* phase, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        app.fail_safe(std::string(phase) + ": " + e.what());
    } catch (...) {
        app.fail_safe(phase);
    }
}

}  // namespace

void KovApp::update() { frame_after(frame_before()); }

double KovApp::frame_before() {
    double t = frame_now;
    const bool drawn_before = frame_now != 0;  // a frame is on screen already
    guarded(*this, "inizio del frame", [&] {
        t = now();
        frame_now = t;
        if (screenshot) shot_frame();
        period_clock(t);
        late_start(t);
        rig_step(t);
        upkeep(t);
        decode_step(t);
        if (drawn_before) audio_start_step();
        if (!screenshot) tx_audio_step(t);
        if (!screenshot) autosave(t);
        tx_marks_step(t);
        feed_step(t);
    });
    return t;
}

void KovApp::frame_after(double t) {
    guarded(*this, "fine del frame", [&] {
        udp_service(t);
        cloud_answers(t);
        log_step();
        // The file dialogs run as children: their answers are taken here,
        // whichever window started them and whether it is still shown.
        export_poll();
        import_poll();
        // Acted on after drawing, so that the lists drawn this frame stay as drawn.
        if (dbl_click) {
            const DecodeRow row = std::move(*dbl_click);
            dbl_click.reset();
            on_double_click(row);
        }
    });
}

void KovApp::period_clock(double t) {
    const std::int64_t k = period_of(t);
    const frame::ClockMove move = frame::clock_move(period, k);
    if (move.kind == frame::ClockMove::Kind::Same) return;
    if (move.kind == frame::ClockMove::Kind::Resync) {
        sim.build_schedule(k, my_call);
        period = k;
        tx_slot.reset();
        tx_played_slot.reset();
        tx_audio_slot.reset();
        return;
    }
    for (std::int64_t i = 0; i < move.boundaries; ++i) boundary(period, k, t);
}

void KovApp::boundary(std::int64_t p, std::int64_t k, double t) {
    const double len = period_len();
    const std::string label = app::fmt_time(static_cast<double>(p) * len, "%H%M%S");
    // Only the period that has just ended is live: older ones a stalled frame
    // catches up on are history, shown but never answered.
    const bool live = p + 1 == k;
    if (audio_source == RxSource::Sim && sim.period == p) add_decodes(sim.decode(label), p, !live);

    // A period counts as sent only when its audio went to playback: one
    // planned and then skipped by a stall was never on the air.
    if (tx_slot == p && tx_played_slot == p) {
        std::vector<std::pair<std::string, float>> sent = tx_plan;
        if (sent.empty()) sent.emplace_back(tx_text, tx_freq_);
        for (const auto& [text, hz] : sent) {
            Decode row;
            row.time = label;
            row.text = text;
            row.period = p;
            row.freq = hz;
            row.is_tx = true;
            rx_rows.push_back(std::move(row));
        }
        if (audio_source == RxSource::Sim) sim.hear_me(tx_text, static_cast<unsigned>(frame::parity(p)), tx_freq_);
        // A queue plan logs its own stations; its joined text would pass for
        // the partner's RR73 and log a stale one.
        if (tx_plan.empty()) {
            const auto step = util::message_step(tx_text);
            if (step == util::Step{4}) {
                log_qso();
            } else if (step == util::Step{5}) {
                log_qso();
                tx_enabled = false;
                tx_index = 5;
            }
        }
    }

    tx_slot.reset();
    tx_played_slot.reset();
    period = p + 1;
    // Only the running period is planned, and only while it may still start:
    // a plan for a period that is over would log and key for nothing.
    if (tx_enabled && !tune && frame::parity(p + 1) == tx_parity && p + 1 == k && frame::may_start(elapsed(t), ft4) &&
        plan_tx())
        tx_slot = p + 1;
    sim.build_schedule(p + 1, my_call);
}

void KovApp::late_start(double t) {
    if (!tx_enabled || tune || tx_slot || frame::parity(period) != tx_parity) return;
    if (!frame::may_start(elapsed(t), ft4)) return;
    if (tx_index >= tx_msgs.size() || text::trim_space(tx_msgs[tx_index]).empty()) return;
    if (plan_tx()) tx_slot = period;
}

std::optional<float> KovApp::toast_alpha(double t) {
    if (!current_toast) return std::nullopt;
    const auto alpha = frame::toast_alpha(t - current_toast->start);
    if (!alpha) current_toast.reset();
    return alpha;
}
