// KovApp: shutdown, and the safe state after a frame step failed. Both put
// the transmitter's own keying (audio for VOX, a serial line) down before
// anything that may wait on the rig worker.
#include <chrono>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/app.h"

namespace {
// The PSK Reporter worker's last batch goes out in this time after its Flush.
constexpr auto kReporterFlush = std::chrono::milliseconds(400);
// The longest the exit waits for the rig workers to unkey and end.
constexpr auto kRigRelease = std::chrono::milliseconds(8000);
}  // namespace

void KovApp::on_exit() {
    // VOX keys on the audio and a held serial line keys by itself: both stop
    // before the rig workers are waited for, up to 8 s.
    tx_stop_now();
    // PTT off, then the dial back from a "Fake It" retune, then Stop; the
    // workers are waited for (bounded), the released ones included.
    cat_release();
    cat_reaper.wait(kRigRelease);
    serial_ptt.reset();
    serial_ptt_on = false;
    if (reporter) {
        reporter.reset();  // posts Flush and closes the worker's queue
        std::this_thread::sleep_for(kReporterFlush);
    }
    udp.reset();  // sends Close
    audio_out.reset();
    audio_in.reset();
    save_settings(true);  // refused by itself in screenshot mode
}

void KovApp::fail_safe(std::string_view what) noexcept {
    // Each part on its own: one that fails must not keep the others from unkeying.
    try {
        tx_stop_now();
    } catch (...) {
    }
    try {
        if (cat) cat->send(cat::CatCmd{cat::CatCmd::Ptt{false}});
        cat_ptt = false;
    } catch (...) {
    }
    halt_tx();
    tx_played_slot.reset();
    try {
        double t = frame_now;
        try {
            t = now();
        } catch (...) {
        }
        current_toast = Toast{fmt::format("Errore interno ({}): trasmissione fermata", what), t, theme::RED};
    } catch (...) {
    }
}
