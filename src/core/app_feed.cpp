// KovApp: the receive feed (capture or simulated band), the waterfall image
// and the expiry of the waterfall's call labels.
#include <vector>

#include "core/app.h"
#include "core/feed.h"

void KovApp::feed_step(double now_s) {
    if (audio_source == RxSource::SoundCard && audio_in) {
        std::vector<float> fresh = audio_in->take();
        if (!fresh.empty()) {
            feed::apply_gain(fresh, rx_gain_db);
            // The chunk is taken to end now.
            waterfall.push(fresh, now_s - static_cast<double>(fresh.size()) / feed::kRate);
            feed::append_ring(rx_ring, fresh);
            last_sample_time = now_s;
        }
    } else if (audio_source == RxSource::Sim) {
        const auto span = feed::sim_span(now_s, sim_time);
        sim_time = span.start;
        if (span.n > 0) {
            std::vector<float> block(span.n, 0.0f);
            sim.generate(span.start, block);
            feed::apply_gain(block, rx_gain_db);
            waterfall.push(block, span.start);
            sim_time += static_cast<double>(span.n) / feed::kRate;
        }
    }
    if (wf_dirty || waterfall.dirty) {
        feed::update_image(wf_image, waterfall, palette_lut, wf_brightness, wf_contrast, wf_dirty);
        wf_dirty = false;
        waterfall.dirty = false;
    }
    feed::expire_tags(tags, now_s);
}
