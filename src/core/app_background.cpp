// KovApp and its background workers: the answers of the UDP host lookups,
// the forwarded records and the jt9 thread probe, taken in once per frame.
#include "core/app.h"

void KovApp::take_background() {
    auto take = [this](background::Event& ev) {
        if (auto* u = std::get_if<background::UdpTarget>(&ev.v)) {
            // Only the answer for the latest opening counts: the settings
            // may have changed while the name was being looked up.
            if (u->gen != udp_gen || !udp_opening) return;
            udp_opening = false;
            if (u->target) {
                open_udp(*u->target);
                jtalert_check(true);
            }
        } else if (auto* f = std::get_if<background::Forwarded>(&ev.v)) {
            if (!f->test) return;  // a logged QSO's forwarding is not told
            auto [text, color] = background::test_toast(f->host, f->port, f->sent);
            toast(std::move(text), color);
        } else if (auto* p = std::get_if<background::Jt9Probed>(&ev.v)) {
            if (mt_probing == p->jt9) mt_probing.reset();
            mt_probe.emplace(std::move(p->jt9), p->multithread);
        }
    };
    for (background::Event& ev : net_jobs.take()) take(ev);
    for (background::Event& ev : fwd_jobs.take()) take(ev);
}
