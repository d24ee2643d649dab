#include "core/feed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

void build_image(std::vector<std::uint8_t>& image, const std::deque<dsp::Row>& rows, const dsp::Lut& lut,
                 float brightness_db, float contrast) {
    static_assert(dsp::Waterfall::BINS == kImageW);
    image.resize(kImageBytes);
    // Each colour as its four opaque bytes, the gap colour behind them, so a
    // pixel is one 4-byte copy. The division runs first over the whole row,
    // in a loop without branches that the compiler does several bins at a time.
    std::array<std::array<std::uint8_t, 4>, 257> rgba;
    for (std::size_t i = 0; i < lut.size(); ++i) rgba[i] = {lut[i][0], lut[i][1], lut[i][2], 255};
    rgba[256] = {kGapColor.r, kGapColor.g, kGapColor.b, 255};
    const float offset = brightness_db + 7.0f;
    const float span = 34.0f / contrast;
    std::array<float, kImageW> scaled;
    std::array<std::uint16_t, kImageW> idx;
    std::uint8_t* px = image.data();
    for (std::size_t y = 0; y < kImageH; ++y) {
        if (y >= rows.size()) {
            for (std::size_t x = 0; x < kImageW; ++x, px += 4) std::memcpy(px, rgba[0].data(), 4);
            continue;
        }
        const auto& db = rows[y].db;
        for (std::size_t x = 0; x < kImageW; ++x) scaled[x] = (db[x] + offset) / span;  // NaN stays NaN
        for (std::size_t x = 0; x < kImageW; ++x) {
            const float t = scaled[x];
            idx[x] = std::isnan(t) ? std::uint16_t{256}
                                   : static_cast<std::uint16_t>(std::clamp(t, 0.0f, 1.0f) * 255.0f);
        }
        for (std::size_t x = 0; x < kImageW; ++x, px += 4) std::memcpy(px, rgba[idx[x]].data(), 4);
    }
}

void expire_tags(std::vector<Tag>& tags, double now) {
    const double oldest = now - kTagLifeS;
    std::erase_if(tags, [&](const Tag& t) { return t.time <= oldest; });
}

}  // namespace feed
