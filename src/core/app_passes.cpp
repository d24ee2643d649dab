// KovApp: the sound card's decode passes, their launch at the fixed points
// of each period and the intake of their results.
#include <thread>

#include <fmt/format.h>

#include "core/app.h"
#include "core/format.h"
#include "core/passes.h"

void KovApp::decode_step(double now_s) {
    while (auto r = decode_rx->try_pop()) take_result(std::move(*r));
    launch_pass(now_s);
}

void KovApp::take_result(DecodeResult r) {
    decoding = false;
    decode_secs = r.secs;
    if (r.error) {
        if (!decode_error_shown) toast(fmt::format("Decodifica non riuscita: {}", *r.error), theme::RED);
        decode_error_shown = true;
        return;
    }
    decode_error_shown = false;
    // The band or mode changed while the pass ran: its signals belong to the
    // old band, whose lists are gone; nothing of it may reach the new one.
    if (pass_gen != band_gen) return;
    if (decoded_slot != r.period) seen_texts.clear();
    const std::string me = passes::norm(my_call);
    const std::string dx = passes::norm(dx_call);
    for (Decode& d : r.decodes) d.text = passes::complete_hash(std::move(d.text), me, dx);
    auto fresh = passes::take_new(std::move(r.decodes), seen_texts);
    if (fresh.empty()) return;
    add_decodes(std::move(fresh), r.period, !passes::is_live(r.period, period));
}

void KovApp::launch_pass(double now_s) {
    if (audio_source != RxSource::SoundCard || screenshot || !jt9) return;
    // Nothing is decoded in a period the station transmits in.
    if (tx_slot == period || decoding) return;
    const double p = period_len();
    const auto i = passes::due_pass(ft4, p, period, decoded_slot, decode_passes, now_s);
    if (!i) return;
    if (decoded_slot != period) seen_texts.clear();
    decoded_slot = period;
    decode_passes = *i + 1;
    const std::uint8_t depth = passes::pass_depth(passes::schedule(ft4)[*i], decode_depth);
    const double start = static_cast<double>(period) * p;
    auto samples = passes::cut_period(rx_ring, last_sample_time, start, passes::period_samples(ft4));
    decoding = true;
    pass_gen = band_gen;
    DecodeHints h = passes::hints(my_call, my_grid, dx_call, dx_grid, rx_freq());
    if (depth >= 2) h.threads = decode_threads();
    decoder::start(*jt9, ft4, period, app::fmt_time(start, "%H%M%S"), std::move(samples), depth, std::move(h),
                   decode_tx);
}

std::size_t KovApp::decode_threads() {
    if (!jt9) return 0;
    // path == compares component by component: "/usr//bin/jt9" is "/usr/bin/jt9".
    if (!mt_probe || mt_probe->first != *jt9) {
        // "--help" can take seconds: it is read on a worker, and passes
        // decode with one thread until its answer is in.
        if (mt_probing != *jt9 && net_jobs.post([path = *jt9] {
                return background::Event{background::Jt9Probed{path, decoder::supports_multithread(path)}};
            }))
            mt_probing = *jt9;
        return 0;
    }
    return mt_probe->second ? passes::thread_count(std::thread::hardware_concurrency()) : 0;
}
