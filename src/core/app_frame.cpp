// KovApp: the frame's order, the UTC period clock, the late start.
#include "core/app.h"

void KovApp::update() { frame_after(frame_before()); }

double KovApp::frame_before() {
    const double t = now();
    period_clock(t);
    late_start(t);
    if (fh_mode == FhMode::Hound && tx_freq < 1000) tx_freq = 1000;
    rig_step(t);
    upkeep(t);
    decode_step(t);
    if (!screenshot) tx_audio_step(t);
    if (!screenshot) autosave(t);
    tx_marks_step(t);
    feed_step(t);
    return t;
}

void KovApp::frame_after(double t) {
    udp_service(t);
    cloud_answers(t);
}

void KovApp::period_clock(double) {}
void KovApp::late_start(double) {}
