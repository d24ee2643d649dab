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

namespace {

// The colours of one look, each as its four opaque bytes and the gap colour
// behind them (index 256), so a pixel is one 4-byte copy.
struct Paint {
    std::array<std::array<std::uint8_t, 4>, 257> rgba;
    float offset, span;
    Paint(const dsp::Lut& lut, float brightness_db, float contrast)
        : offset(brightness_db + 7.0f), span(34.0f / contrast) {
        for (std::size_t i = 0; i < lut.size(); ++i) rgba[i] = {lut[i][0], lut[i][1], lut[i][2], 255};
        rgba[256] = {kGapColor.r, kGapColor.g, kGapColor.b, 255};
    }

    // One image row from a waterfall row, or colour 0 where there is none.
    // The division runs first over the whole row, in a loop without branches
    // that the compiler does several bins at a time.
    void row(std::uint8_t* px, const dsp::Row* from) const {
        static_assert(dsp::Waterfall::BINS == kImageW);
        if (from == nullptr) {
            for (std::size_t x = 0; x < kImageW; ++x, px += 4) std::memcpy(px, rgba[0].data(), 4);
            return;
        }
        std::array<float, kImageW> scaled;
        std::array<std::uint16_t, kImageW> idx;
        for (std::size_t x = 0; x < kImageW; ++x) scaled[x] = (from->db[x] + offset) / span;  // NaN stays NaN
        for (std::size_t x = 0; x < kImageW; ++x) {
            const float t = scaled[x];
            idx[x] = std::isnan(t) ? std::uint16_t{256} : static_cast<std::uint16_t>(std::clamp(t, 0.0f, 1.0f) * 255.0f);
        }
        for (std::size_t x = 0; x < kImageW; ++x, px += 4) std::memcpy(px, rgba[idx[x]].data(), 4);
    }
};

std::uint8_t* ring_row(WfImage& image, std::size_t ring) { return image.rgba.data() + ring * kImageW * 4; }

}  // namespace

std::span<const std::uint8_t> WfImage::row(std::size_t y) const {
    return std::span(rgba).subspan((head + y) % kImageH * kImageW * 4, kImageW * 4);
}

void build_image(WfImage& image, const dsp::Waterfall& wf, const dsp::Lut& lut, float brightness_db, float contrast) {
    image.rgba.resize(kImageBytes);
    const Paint paint(lut, brightness_db, contrast);
    for (std::size_t y = 0; y < kImageH; ++y) paint.row(ring_row(image, y), y < wf.rows.size() ? &wf.rows[y] : nullptr);
    image.head = 0;
    image.fresh = kImageH;
    image.added = wf.added;
    image.cleared = wf.cleared;
}

void update_image(WfImage& image, const dsp::Waterfall& wf, const dsp::Lut& lut, float brightness_db,
                  float contrast, bool restyled) {
    const std::uint64_t new_rows = wf.added - image.added;
    if (restyled || wf.cleared != image.cleared || wf.added < image.added || new_rows > kImageH ||
        image.rgba.size() != kImageBytes) {
        build_image(image, wf, lut, brightness_db, contrast);
        return;
    }
    // Oldest first, each into the ring row above the head; the ring row it
    // takes held the picture's oldest row, which has just scrolled off. A
    // waterfall row beyond the ones kept is painted as colour 0.
    const Paint paint(lut, brightness_db, contrast);
    for (std::uint64_t k = new_rows; k-- > 0;) {
        image.head = (image.head + kImageH - 1) % kImageH;
        paint.row(ring_row(image, image.head), k < wf.rows.size() ? &wf.rows[k] : nullptr);
    }
    image.fresh = std::min<std::size_t>(kImageH, image.fresh + static_cast<std::size_t>(new_rows));
    image.added = wf.added;
}

void expire_tags(std::vector<Tag>& tags, double now) {
    const double oldest = now - kTagLifeS;
    std::erase_if(tags, [&](const Tag& t) { return t.time <= oldest; });
}

}  // namespace feed
