#include "core/feed.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace feed {

void apply_gain(std::span<float> samples, float gain_db) {
    const float g = std::pow(10.0f, gain_db / 20.0f);
    for (float& s : samples) s *= g;
}

void append_ring(std::deque<float>& ring, std::span<const float> fresh, std::size_t max) {
    ring.insert(ring.end(), fresh.begin(), fresh.end());
    if (ring.size() > max) ring.erase(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring.size() - max));
}

SimSpan sim_span(double now, double sim_time) {
    const double start = now - sim_time > 1.0 ? now - 1.0 : sim_time;
    return {start, text::sat_cast<std::size_t>((now - start) * kRate)};
}

std::uint8_t palette_index(float v, float brightness_db, float contrast) {
    const float t = std::clamp((v + brightness_db + 7.0f) / (34.0f / contrast), 0.0f, 1.0f);
    return static_cast<std::uint8_t>(t * 255.0f);
}

namespace {
void put(std::uint8_t* px, const dsp::Rgb& c) {
    px[0] = c[0];
    px[1] = c[1];
    px[2] = c[2];
    px[3] = 255;
}
}  // namespace

void build_image(std::vector<std::uint8_t>& image, const std::deque<dsp::Row>& rows, const dsp::Lut& lut,
                 float brightness_db, float contrast) {
    image.resize(kImageBytes);
    const dsp::Rgb gap{kGapColor.r, kGapColor.g, kGapColor.b};
    std::uint8_t* px = image.data();
    for (std::size_t y = 0; y < kImageH; ++y) {
        if (y >= rows.size()) {
            for (std::size_t x = 0; x < kImageW; ++x, px += 4) put(px, lut[0]);
            continue;
        }
        for (const float v : rows[y].db) {
            put(px, std::isnan(v) ? gap : lut[palette_index(v, brightness_db, contrast)]);
            px += 4;
        }
    }
}

void expire_tags(std::vector<Tag>& tags, double now) {
    const double oldest = now - kTagLifeS;
    std::erase_if(tags, [&](const Tag& t) { return t.time <= oldest; });
}

}  // namespace feed
