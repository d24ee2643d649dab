/*
 * Computes the logo and the banner as RGBA bytes in memory. For a banner, the layout is worked out
 * first, then one set of traces feeds both the waterfall background and the spectrum line, so
 * peaks stand above their streaks. Logo and text come last; spectrum, logo and text blend with
 * pixels already in the image, so the drawing order matters. The irregular parts come from h16
 * with fixed seeds, which makes the same size give the same picture. Geometry is held in -1..1 for
 * the logo and in shares of width, height or scale for the banner.
 */
#include "ui/art.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include <stb_truetype.h>

#include "engine/dsp.h"

// stb_truetype keeps a pointer to these bytes instead of copying them, so they must outlive every
// Font made from them.
extern const unsigned char kov_font_dejavu_sans[];
extern const std::size_t kov_font_dejavu_sans_size;
extern const unsigned char kov_font_dejavu_sans_bold[];
extern const std::size_t kov_font_dejavu_sans_bold_size;

namespace art {

struct Font::Face {
    stbtt_fontinfo info{};
};

namespace {

using Rgbf = std::array<float, 3>;

// Takes channels on the 0..255 scale, fractions allowed, so gradients can be written as byte
// colours with a varying term. Nothing is clamped here.
constexpr Rgbf rgb(float r, float g, float b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

constexpr Rgbf ACCENT = rgb(59, 209, 255);
constexpr Rgbf RED = rgb(255, 92, 122);
constexpr Rgbf VIOLET = rgb(155, 123, 255);
constexpr Rgbf MUTED = rgb(0x82, 0x90, 0xb2);
// The least size of the banner's subtitle, px (font height): a small banner
// (the about window's, 160 px high) keeps it readable. The tagline has no
// room to grow there: the spectrum line starts where it ends.
constexpr float kSubtitleLeastPx = 16;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Channel 0..1 to a byte: clamped, scaled, rounded half up.
std::uint8_t to_byte(float v) {
    // 0.5 becomes 127.5 + 0.5 = 128; 1.0 becomes 255.5 and is held at 255.
    const float b = std::clamp(clamp01(v) * 255.0f + 0.5f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(b);
}

// Linear blend: w = 0 keeps c, w = 1 gives `to`. w is not clamped here, so callers pass a weight
// already within 0..1.
void mix(Rgbf& c, const Rgbf& to, float w) {
    for (int i = 0; i < 3; ++i) c[i] = c[i] * (1.0f - w) + to[i] * w;
}

// Adds light instead of blending, for glows. Each channel stops at 1 by itself, so a strong glow
// shifts towards white rather than overflowing.
void add_capped(Rgbf& c, const Rgbf& add, float w) {
    for (int i = 0; i < 3; ++i) c[i] = std::min(1.0f, c[i] + w * add[i]);
}

float sq(float v) { return v * v; }

// Height v of the logo's signal line at u: a sine under an envelope that shrinks to 0 at |u| =
// 0.82, around v = -0.3, which is above the centre because v grows downwards. The max keeps pow
// from a negative base, which with the exponent 0.7 would give NaN; past 0.82 the line is flat.
float trace(float u) {
    return 0.2f * std::sin(9.0f * u) * std::pow(std::max(0.0f, 1.0f - sq(u / 0.82f)), 0.7f) - 0.3f;
}

// The bar's row is not stored: it follows from the index, column * kBarsPerColumn + row, and bar_v
// gives its centre.
struct Bar {
    float cu;       // centre, u
    float opacity;  // before the edge mask
    Rgbf colour;
};

constexpr int kColumns = 4, kBarsPerColumn = 11;
// With a shift of at most 0.055 and a half width of 0.085, a bar reaches 0.14 from its column
// centre. The closest centres are 0.36 apart, so columns cannot overlap.
constexpr std::array<float, kColumns> kColumnCentre{-0.56f, -0.2f, 0.2f, 0.56f};

// Rows run from v = 0.02 to 0.77. The step of 0.075 against a bar height of 0.05 leaves a gap of
// 0.025; logo_sample relies on that gap.
float bar_v(int k) { return 0.02f + 0.075f * static_cast<float>(k); }

// Builds the bars column by column. They fade and turn from cyan to violet as the row index grows,
// with a small extra colour step per column.
std::array<Bar, kColumns * kBarsPerColumn> make_bars() {
    std::array<Bar, kColumns * kBarsPerColumn> bars{};
    for (std::uint32_t c = 0; c < kColumns; ++c) {
        for (std::uint32_t k = 0; k < kBarsPerColumn; ++k) {
            // Separate seeds for shift and opacity keep the two from moving together. The products
            // may wrap, which is well defined for unsigned values.
            const std::uint32_t sj = c * 0xF3051F19u + k * 0x9E3779B9u;
            const std::uint32_t sb = c * 0x28B7BD67u + k * 0x5384540Fu;
            const float fk = static_cast<float>(k), fc = static_cast<float>(c);
            const float t = std::min(1.0f, fk / 11.0f + 0.08f * fc);
            Bar& b = bars[c * kBarsPerColumn + k];
            // h16 scaled to 0..1, less a half, shifts the bar by -0.055 to 0.055.
            b.cu = kColumnCentre[c] + 0.11f * (static_cast<float>(h16(sj)) / 65535.0f - 0.5f);
            // Row 0 gets 0.41 to 0.75; the last factor brings row 10 down to an eleventh of that.
            b.opacity = (0.55f + 0.45f * static_cast<float>(h16(sb)) / 65535.0f) * 0.75f * (1.0f - fk / 11.0f);
            b.colour = rgb(59.0f + 173.0f * t, 209.0f - 117.0f * t, 255.0f);
        }
    }
    return bars;
}

// Sample coordinate across the image, -1..1.
float sample_coord(std::uint32_t pixel, std::uint32_t sub, std::uint32_t n, float size) {
    // The half step puts samples at the centres of their cells, symmetric about 0. With size 64
    // and n = 4 the first is 0.125 / 64 * 2 - 1 = -0.996, so the ends themselves are not hit.
    return ((static_cast<float>(sub) + 0.5f) / static_cast<float>(n) + static_cast<float>(pixel)) / size * 2.0f - 1.0f;
}

// Colour and alpha of one sample; the row's bar index (or -1) and the
// trace's value and slope at u are worked out once per row and column.
struct Sample {
    // Not multiplied by alpha; render_logo does the weighting.
    Rgbf colour;
    float alpha;
};

// Paints one point in layers, each over the last: gradient, highlight, bars, signal line, red dot,
// rim. Moving a layer changes what covers what.
Sample logo_sample(float u, float v, int bar_row, float fu, float slope,
                   const std::array<Bar, kColumns * kBarsPerColumn>& bars) {
    // The tile is a superellipse, a square with smoothly rounded corners: the sum is 1 on its
    // edge. On an axis the edge lies at 0.95, on the diagonal at about 0.83.
    const float g_tile = std::pow(std::fabs(u / 0.95f), 5.0f) + std::pow(std::fabs(v / 0.95f), 5.0f);
    if (g_tile > 1.0f) return {{0, 0, 0}, 0};

    // Runs from 0 at the bottom left corner to 1 at the top right.
    const float kk = clamp01((u - v) * 0.25f + 0.5f);
    Rgbf c = rgb(7.0f + 36.0f * kk, 18.0f + 6.0f * kk, 46.0f + 56.0f * kk);
    // A soft light centred at the upper left, mixing in at most a quarter of the highlight colour.
    const float l = std::min(1.0f, 0.25f * std::exp(-(sq(u + 0.55f) + sq(v + 0.65f)) / 0.35f));
    const Rgbf highlight = rgb(58, 91, 184);
    for (int i = 0; i < 3; ++i) c[i] = c[i] + l * (highlight[i] - c[i]);

    // Bars of different rows never overlap, so only the row found for v can
    // hold this sample; the four columns are tried in order.
    if (bar_row >= 0) {
        const float dv = std::fabs(v - bar_v(bar_row));
        for (int col = 0; col < kColumns; ++col) {
            const Bar& b = bars[static_cast<std::size_t>(col * kBarsPerColumn + bar_row)];
            const float du = std::fabs(u - b.cu);
            if (!(du < 0.085f)) continue;
            // Full strength inside, fading to 0 over the last 0.012 vertically and 0.02
            // horizontally. A dv of 0.019 gives (0.025 - 0.019) / 0.012 = 0.5.
            const float m = std::max(0.0f, std::min(1.0f, (0.025f - dv) / 0.012f) * std::min(1.0f, (0.085f - du) / 0.02f));
            const float a = clamp01(b.opacity * m);
            if (a > 0.0f) mix(c, b.colour, a);
        }
    }

    if (std::fabs(u) < 0.86f) {
        // Dividing the vertical gap by the slope's length approximates the distance at right
        // angles, so the line keeps its thickness where it is steep. At u = 0 the slope is about
        // 1.8, and a vertical gap of 0.09 counts as about 0.044, still within the line.
        const float d = std::fabs(v - fu) / std::sqrt(slope * slope + 1.0f);
        // The glow goes on before the core, which then covers it near the centre of the line.
        add_capped(c, ACCENT, 0.45f * std::exp(-sq(d / 0.11f)));
        if (d < 0.045f) {
            const float w = clamp01((0.045f - d) / 0.012f);
            if (w > 0.0f) {
                const float q = std::min(1.0f, d / 0.045f);
                // Pale at the centre, reaching ACCENT at the line's edge.
                mix(c, rgb(184.0f - 125.0f * q, 242.0f - 33.0f * q, 255.0f), w);
            }
        }
    }

    // The red dot at the upper right follows the same scheme as the line: a halo first, then a
    // disc that goes from pink to RED at radius 0.085.
    const float dd = std::sqrt(sq(u - 0.58f) + sq(v + 0.6f));
    add_capped(c, RED, 0.5f * std::exp(-sq(dd / 0.16f)));
    if (dd < 0.085f) {
        const float w = clamp01((0.085f - dd) / 0.012f);
        if (w > 0.0f) {
            const float q = std::min(1.0f, dd / 0.085f);
            mix(c, rgb(255.0f, 179.0f - 87.0f * q, 193.0f - 71.0f * q), w);
        }
    }

    // 0 on the tile's edge and 1 at its centre, but not a distance: on an axis, 0.06 is reached at
    // about u = 0.938, so the rim is only some 0.012 wide there.
    const float inside = 1.0f - g_tile;
    if (inside < 0.06f) add_capped(c, rgb(111, 184, 255), 0.35f * (1.0f - inside / 0.06f));
    return {c, std::min(1.0f, inside / 0.03f)};
}

// Decodes the code point at s[i] and moves i past it. i must be below s.size(). Every path moves i
// forward by at least one byte, which is what ends the loop in draw_text; a malformed sequence
// gives U+FFFD.
std::uint32_t next_codepoint(std::string_view s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    int len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) { ++i; return c; }
    // len counts the bytes after the lead byte. For C2 B7 the lead gives 2, and the next step
    // gives (2 << 6) | 0x37 = U+00B7.
    if ((c & 0xE0) == 0xC0) { len = 1; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 2; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 3; cp = c & 0x07; }
    else { ++i; return 0xFFFD; }
    if (i + static_cast<std::size_t>(len) >= s.size()) {  // cut short at the end
        i = s.size();
        return 0xFFFD;
    }
    for (int k = 1; k <= len; ++k) {
        const unsigned char cc = b(i + static_cast<std::size_t>(k));
        // i stops on the byte that broke the sequence, not after it, so a valid character starting
        // there is still read.
        if ((cc & 0xC0) != 0x80) { i += static_cast<std::size_t>(k); return 0xFFFD; }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<std::size_t>(len) + 1;
    return cp;
}

// Parses font data without copying it; nothing when stb_truetype cannot read it.
std::optional<Font> embedded(const unsigned char* data) {
    auto face = std::make_shared<Font::Face>();
    if (stbtt_InitFont(&face->info, data, stbtt_GetFontOffsetForIndex(data, 0)) == 0) return std::nullopt;
    return Font(std::move(face));
}

}  // namespace

// Mixes a seed into 16 bits, the same on every run; callers divide by 65535 for a value in 0..1,
// both ends included. The first xor matters for seed 0, which the first bar uses: shifts and
// multiplications alone would leave it 0.
std::uint16_t h16(std::uint32_t s) {
    s ^= 0x85EBCA6Bu;
    s ^= s >> 15;
    s *= 0x2C1B3C6Du;
    s ^= s >> 12;
    return static_cast<std::uint16_t>(s & 0xFFFFu);
}

// Samples per pixel in total: a 4 × 4 grid below 256 px, 3 × 3 from there on.
std::uint32_t logo_samples(std::uint32_t size) { return size < 256 ? 16 : 9; }

// Averages a grid of logo_sample calls for each pixel. The result has straight alpha, transparent
// outside the tile; size 0 gives an image without pixels.
Image render_logo(std::uint32_t size) {
    Image img{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
    if (size == 0) return img;
    // Side of the sample grid. Any count but 16 is taken as 3 × 3, so a new count in logo_samples
    // needs a case here too.
    const std::uint32_t n = logo_samples(size) == 16 ? 4 : 3;
    const float fsize = static_cast<float>(size);
    const auto bars = make_bars();

    // u of every sample column with the trace there; v of every sample row
    // with the bar row it can fall in.
    std::vector<float> us(std::size_t{size} * n), fus(us.size()), slopes(us.size()), vs(us.size());
    std::vector<int> bar_rows(us.size(), -1);
    for (std::uint32_t p = 0; p < size; ++p) {
        for (std::uint32_t s = 0; s < n; ++s) {
            const std::size_t i = std::size_t{p} * n + s;
            const float c = sample_coord(p, s, n, fsize);
            // The image is square, so one coordinate list serves both directions.
            us[i] = c;
            vs[i] = c;
            fus[i] = trace(c);
            // Slope by central difference, over 0.001 to each side.
            slopes[i] = (trace(c + 0.001f) - trace(c - 0.001f)) / 0.002f;
            for (int k = 0; k < kBarsPerColumn; ++k)
                if (std::fabs(c - bar_v(k)) < 0.025f) bar_rows[i] = k;
        }
    }

    const float count = static_cast<float>(n * n);
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            Rgbf sum{0, 0, 0};
            float alpha_sum = 0;
            for (std::uint32_t sy = 0; sy < n; ++sy) {
                const std::size_t iv = std::size_t{y} * n + sy;
                for (std::uint32_t sx = 0; sx < n; ++sx) {
                    const std::size_t iu = std::size_t{x} * n + sx;
                    const Sample s = logo_sample(us[iu], vs[iv], bar_rows[iv], fus[iu], slopes[iu], bars);
                    // Weighting by alpha keeps the black of samples outside the tile from
                    // darkening its edge.
                    for (int i = 0; i < 3; ++i) sum[i] += s.colour[i] * s.alpha;
                    alpha_sum += s.alpha;
                }
            }
            std::uint8_t* px = &img.rgba[(std::size_t{y} * size + x) * 4];
            // With 4 of 16 samples opaque and the rest outside, the colour is the mean of those 4
            // and alpha is 4 / 16, stored as 64. A pixel with no coverage is set to 0 to avoid
            // dividing by zero.
            for (int i = 0; i < 3; ++i) px[i] = alpha_sum > 0.0f ? to_byte(sum[i] / alpha_sum) : 0;
            px[3] = to_byte(alpha_sum / count);
        }
    }
    return img;
}

// Names select one of the two embedded faces; no font file is opened. The first name found in
// either list whose face loads wins, bold being tried first; unknown names are passed over, and
// nothing is returned if none fits.
std::optional<Font> load_font(std::span<const std::string_view> names) {
    for (const std::string_view name : names) {
        if (std::find(BANNER_BOLD_FONTS.begin(), BANNER_BOLD_FONTS.end(), name) != BANNER_BOLD_FONTS.end())
            if (auto f = embedded(kov_font_dejavu_sans_bold)) return f;
        if (std::find(BANNER_REGULAR_FONTS.begin(), BANNER_REGULAR_FONTS.end(), name) != BANNER_REGULAR_FONTS.end())
            if (auto f = embedded(kov_font_dejavu_sans)) return f;
    }
    return std::nullopt;
}

// Draws UTF-8 text with its baseline at baseline_y, clipped to the image, and returns how far the
// pen moved. That distance includes parts outside the image.
float draw_text(Image& img, const Font& font, std::string_view text, float x, float baseline_y, float size_px,
                std::array<float, 3> colour) {
    const stbtt_fontinfo* info = &font.face().info;
    int ascent = 0, descent = 0, line_gap = 0;
    stbtt_GetFontVMetrics(info, &ascent, &descent, &line_gap);
    // descent is negative below the baseline, so the difference is the full font height. An ascent
    // of 1900 and a descent of -500 make 2400 units, and 24 px gives a scale of 0.01.
    const float scale = size_px / static_cast<float>(ascent - descent);
    float caret = x;
    int prev = -1;
    std::vector<unsigned char> cover;
    // No step here: next_codepoint advances i.
    for (std::size_t i = 0; i < text.size();) {
        // A character the font lacks maps to glyph 0, the font's missing-glyph shape.
        const int glyph = stbtt_FindGlyphIndex(info, static_cast<int>(next_codepoint(text, i)));
        // Kerning belongs to the pair, so it moves the pen before this glyph is placed; prev = -1
        // skips it for the first.
        if (prev >= 0) caret += static_cast<float>(stbtt_GetGlyphKernAdvance(info, prev, glyph)) * scale;
        prev = glyph;
        // A blank has no bitmap but still advances the pen below.
        if (!stbtt_IsGlyphEmpty(info, glyph)) {
            // The whole pixel positions the bitmap and the fraction goes to the rasteriser: a
            // caret of 10.3 gives 10 and 0.3. floor keeps the fraction positive left of 0 too,
            // -0.25 giving -1 and 0.75.
            const float ox = std::floor(caret), oy = std::floor(baseline_y);
            const float shift_x = caret - ox, shift_y = baseline_y - oy;
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            // Scale and shift must match those of the bitmap call below, or the box would not fit
            // the shape drawn. y0 counts from the baseline, negative above it.
            stbtt_GetGlyphBitmapBoxSubpixel(info, glyph, scale, scale, shift_x, shift_y, &x0, &y0, &x1, &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            if (gw > 0 && gh > 0) {
                cover.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
                stbtt_MakeGlyphBitmapSubpixel(info, cover.data(), gw, gh, gw, scale, scale, shift_x, shift_y, glyph);
                for (int gy = 0; gy < gh; ++gy) {
                    const long py = static_cast<long>(oy) + y0 + gy;
                    if (py < 0 || py >= static_cast<long>(img.height)) continue;
                    for (int gx = 0; gx < gw; ++gx) {
                        const long pxx = static_cast<long>(ox) + x0 + gx;
                        if (pxx < 0 || pxx >= static_cast<long>(img.width)) continue;
                        const float m = clamp01(static_cast<float>(cover[static_cast<std::size_t>(gy * gw + gx)]) / 255.0f);
                        if (!(m > 0.0f)) continue;
                        std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(py) * img.width + static_cast<std::size_t>(pxx)) * 4];
                        const float a = static_cast<float>(p[3]) / 255.0f;
                        // "Over" compositing with straight alpha: on an opaque pixel it is a plain
                        // blend, on a transparent one the text colour is taken whole with alpha m.
                        // With a and m both 0.5 the new alpha is 0.75.
                        const float na = a * (1.0f - m) + m;
                        for (int c = 0; c < 3; ++c) {
                            const float v = static_cast<float>(p[c]) / 255.0f;
                            p[c] = to_byte((v * a * (1.0f - m) + colour[static_cast<std::size_t>(c)] * m) / std::max(na, 0.000001f));
                        }
                        p[3] = to_byte(na);
                    }
                }
            }
        }
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(info, glyph, &advance, &bearing);
        caret += static_cast<float>(advance) * scale;
    }
    return caret - x;
}

namespace {

// One signal of the banner, seen as a vertical streak in the background and as a peak in the
// spectrum line.
struct Trace {
    float x, t, d, p;  // position (of width), start and length (of height), strength
};

std::array<Trace, 20> make_traces(float split) {
    std::array<Trace, 20> tr{};
    const auto unit = [](std::uint32_t seed) { return static_cast<float>(h16(seed)) / 65535.0f; };
    for (std::uint32_t i = 0; i < tr.size(); ++i) {
        // Spans split + 0.08 to 0.98 of the width, whatever the split.
        tr[i].x = (split + 0.08f) + (0.90f - split) * unit(i * 0x08D12E65u + 0x9E3779B9u);
        // From -0.3 to 0.8, so some streaks begin above the top edge and are cut by it.
        tr[i].t = -0.3f + 1.1f * unit(i * 0x5384540Fu + 0xDAA66D2Bu);
        tr[i].d = 0.25f + 0.45f * unit(i * 0x1715609Du + 0x8FF34781u);
        tr[i].p = 0.45f + 0.55f * unit(i * 0xCC623AF3u + 0x3C6EF372u);
    }
    return tr;
}

// Makes the pixel opaque, whatever alpha it had.
void store(std::uint8_t* p, const Rgbf& c) {
    for (int i = 0; i < 3; ++i) p[i] = to_byte(c[static_cast<std::size_t>(i)]);
    p[3] = 255;
}

// Drops alpha; banner_logo reads the logo's alpha separately for that reason.
Rgbf load(const std::uint8_t* p) {
    return {static_cast<float>(p[0]) / 255.0f, static_cast<float>(p[1]) / 255.0f, static_cast<float>(p[2]) / 255.0f};
}

// Writes every pixel, so it has to run before the other banner steps. Left of the split there is
// just the gradient; to the right a waterfall fades in over it.
void banner_background(Image& img, float split, const std::array<Trace, 20>& traces) {
    const dsp::Lut lut = dsp::lut(dsp::Palette::Soft);
    const float w = static_cast<float>(img.width), h = static_cast<float>(img.height);
    for (std::uint32_t y = 0; y < img.height; ++y) {
        const float fy = static_cast<float>(y) / h;
        // Dims the waterfall near the top and bottom: 1 at mid-height, 0.4 at the top edge, with
        // the sixth power keeping most of the middle flat.
        const float edge = 1.0f - 0.6f * std::pow(2.0f * std::fabs(fy - 0.5f), 6.0f);
        for (std::uint32_t x = 0; x < img.width; ++x) {
            const float fx = static_cast<float>(x) / w;
            const float t = std::min(1.0f, 0.9f * fx + 0.2f * fy);
            Rgbf c = rgb(6.0f + 15.0f * t, 11.0f + 4.0f * t, 26.0f + 42.0f * t);
            // 0 up to the split, full 0.16 of the width further on.
            const float a = clamp01((fx - split) / 0.16f) * edge;
            if (a > 0.0f) {
                // Dividing by 3 gives each 3 × 3 block of pixels one noise value, a visible grain.
                const float n = static_cast<float>(h16((x / 3) * 0x360E51B7u + (y / 3) * 0x14E37411u)) / 65535.0f;
                float v = 0.12f + 0.22f * n;
                for (const Trace& tr : traces) {
                    if (!(tr.t <= fy && fy <= tr.t + tr.d)) continue;
                    // Every 0.03 of the height the streak gets a new sideways shift of up to 0.004
                    // of the width. Adding j makes the shifts differ between traces. The check
                    // above keeps the value from being negative before the cast.
                    const auto k = static_cast<std::uint32_t>((fy - tr.t) / 0.03f);
                    const auto j = static_cast<std::uint32_t>(tr.x * 1000.0f);
                    const float centre =
                        tr.x + 0.008f * (static_cast<float>(h16((k + j) * 0x9E3779B9u)) / 65535.0f - 0.5f);
                    const float dist = std::fabs(fx - centre);
                    // The strongest trace wins, so crossing streaks do not add up.
                    if (dist < 0.006f) v = std::max(v, std::sqrt(1.0f - dist / 0.006f) * tr.p * (0.8f + 0.2f * n));
                }
                const dsp::Rgb& e = lut[static_cast<std::size_t>(clamp01(v) * 255.0f)];
                const Rgbf entry = rgb(e[0], e[1], e[2]);
                // At most 0.9, so a little of the gradient shows through the waterfall.
                const float m = std::min(1.0f, 0.9f * a);
                for (int i = 0; i < 3; ++i) c[i] = c[i] + m * (entry[i] - c[i]);
            }
            store(&img.rgba[(std::size_t{y} * img.width + x) * 4], c);
        }
    }
}

// Draws the spectrum line column by column, joining each height to the previous one so that steep
// flanks have no gaps. It blends into the background, which must already be there.
void banner_spectrum(Image& img, const BannerLayout& lay, const std::array<Trace, 20>& traces) {
    const float w = static_cast<float>(img.width);
    const float s_scale = lay.scale;
    const float base = lay.top + 0.86f * s_scale;
    float prev = base;
    for (auto x = static_cast<std::uint32_t>((lay.split + 0.02f) * w); x < img.width; ++x) {
        const float fx = static_cast<float>(x) / w;
        float s = 0;
        // A narrow bell around the same tr.x the background uses lines the peak up with its
        // streak.
        for (const Trace& tr : traces) s = std::max(s, tr.p * std::exp(-sq((fx - tr.x) / 0.006f)));
        // Rows grow downwards, so height is subtracted: noise up to 0.012 and peaks up to 0.16 of
        // the scale.
        const float y = base - s_scale * (0.012f * static_cast<float>(h16(x * 0x28B7BD67u)) / 65535.0f + 0.16f * s);
        const float ylo = std::min(y, prev), yhi = std::max(y, prev);
        prev = y;
        const float fade = clamp01((fx - lay.split - 0.02f) / 0.12f);
        // Two more rows on each side hold the soft edge, which ends at 2.5 px. The counter is
        // signed because these rows may lie above the image.
        for (long row = static_cast<long>(ylo) - 2; row <= static_cast<long>(yhi) + 2; ++row) {
            if (row < 0 || row >= static_cast<long>(img.height)) continue;
            const float fr = static_cast<float>(row);
            // 0 between the two heights, else the distance to the nearer one; a row 1 px away is
            // covered by 1 - 1 / 2.5 = 0.6 before the fade.
            const float d = fr < ylo ? ylo - fr : (fr > yhi ? fr - yhi : 0.0f);
            const float cov = clamp01(std::max(0.0f, 1.0f - d / 2.5f) * fade);
            std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(row) * img.width + x) * 4];
            Rgbf c = load(p);
            mix(c, ACCENT, cov);
            store(p, c);
        }
    }
}

// Blends a freshly rendered logo over the banner by its alpha, cutting it at the right and bottom
// edges.
void banner_logo(Image& img, const BannerLayout& lay) {
    const Image logo = render_logo(lay.logo);
    for (std::uint32_t y = 0; y < logo.height && lay.logo_y + y < img.height; ++y) {
        for (std::uint32_t x = 0; x < logo.width && lay.logo_x + x < img.width; ++x) {
            const std::uint8_t* l = &logo.rgba[(std::size_t{y} * logo.width + x) * 4];
            if (l[3] == 0) continue;
            const float a = static_cast<float>(l[3]) / 255.0f;
            std::uint8_t* p = &img.rgba[(std::size_t{lay.logo_y + y} * img.width + lay.logo_x + x) * 4];
            Rgbf c = load(p);
            mix(c, load(l), a);
            store(p, c);
        }
    }
}

void banner_text(Image& img, const BannerLayout& lay, const Font& bold, const Font& regular) {
    const float s = lay.scale;
    // The title is drawn first because its measured width sets the length of the bar below it.
    const float advance = draw_text(img, bold, "KOV-QUP", lay.text_x, lay.title_baseline, lay.title_size, {1, 1, 1});
    const float bar_w = 0.35f * advance;
    // At least two rows: scale 160 gives 1.92 and so 2, scale 400 gives 4.8, cut to 4.
    const auto rows = static_cast<std::uint32_t>(std::max(0.012f * s, 2.0f));
    const auto row0 = static_cast<std::uint32_t>(lay.bar_top);
    for (auto x = static_cast<std::uint32_t>(lay.text_x); x < static_cast<std::uint32_t>(lay.text_x + bar_w); ++x) {
        if (x >= img.width) break;
        Rgbf c = ACCENT;
        mix(c, VIOLET, clamp01((static_cast<float>(x) - lay.text_x) / bar_w));
        for (std::uint32_t y = row0; y < row0 + rows && y < img.height; ++y)
            store(&img.rgba[(std::size_t{y} * img.width + x) * 4], c);
    }
    // At scale 160 the share would be 13.6 px, so the least size of 16 applies.
    draw_text(img, regular, "Stazione digitale FT8 \u00b7 FT4", lay.text_x, lay.top + 0.71f * s,
              std::max(0.085f * s, kSubtitleLeastPx), rgb(0x9f, 0xe8, 0xff));
    draw_text(img, regular, "waterfall integrato \u00b7 CAT Hamlib \u00b7 JTAlert \u00b7 Cloudlog", lay.text_x,
              lay.top + 0.8f * s, 0.058f * s, MUTED);
}

}  // namespace

// Turns a size into positions, in pixels except split, a share of the width. For 640 × 160: scale
// 160, logo 99 px at (25, 30), text from x = 140, title 48 px high.
BannerLayout banner_layout(std::uint32_t width, std::uint32_t height) {
    BannerLayout lay;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Narrower shapes, below 3:1, start the waterfall further right to leave the text more room.
    // The height check avoids dividing by zero.
    lay.split = (height > 0 && w / h < 3.0f) ? 0.6f : 0.5f;
    // The design fits a 4:1 area: 1600 × 400 uses the full height, while 600 × 300 gets scale 150,
    // centred with top = 75.
    lay.scale = std::min(h, w / 4.0f);
    lay.top = (h - lay.scale) / 2.0f;
    lay.logo = static_cast<std::uint32_t>(0.62f * lay.scale);
    lay.logo_x = static_cast<std::uint32_t>(0.16f * lay.scale);
    // The logo is at most 0.62 of the height, so this unsigned subtraction cannot wrap.
    lay.logo_y = (height - lay.logo) / 2;
    lay.text_x = static_cast<float>(lay.logo_x + lay.logo) + 0.1f * lay.scale;
    lay.title_baseline = lay.top + 0.52f * lay.scale;
    lay.title_size = 0.3f * lay.scale;
    lay.bar_top = lay.top + 0.58f * lay.scale;
    return lay;
}

Image render_banner(std::uint32_t width, std::uint32_t height) {
    const std::optional<Font> bold = load_font(BANNER_BOLD_FONTS);
    const std::optional<Font> regular = load_font(BANNER_REGULAR_FONTS);
    // The pointers refer to the local fonts, which live until the call returns.
    return render_banner(width, height, bold ? &*bold : nullptr, regular ? &*regular : nullptr);
}

// Renders with the fonts given, either of which may be null; a zero width or height gives an empty
// image.
Image render_banner(std::uint32_t width, std::uint32_t height, const Font* bold, const Font* regular) {
    if (width == 0 || height == 0) return {};
    Image img{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    const BannerLayout lay = banner_layout(width, height);
    const auto traces = make_traces(lay.split);
    banner_background(img, lay.split, traces);
    banner_spectrum(img, lay, traces);
    banner_logo(img, lay);
    // Without a bold font no text is drawn at all; without a regular one the bold font serves for
    // all lines.
    if (bold) banner_text(img, lay, *bold, regular ? *regular : *bold);
    return img;
}

}  // namespace art
