#include "ui/fonts.h"

#include "ui/context.h"

#include <fmt/core.h>

#include <array>
#include <cmath>
#include <cstddef>

extern const unsigned char kov_font_dejavu_sans[];
extern const std::size_t kov_font_dejavu_sans_size;
extern const unsigned char kov_font_dejavu_sans_bold[];
extern const std::size_t kov_font_dejavu_sans_bold_size;
extern const unsigned char kov_font_dejavu_mono[];
extern const std::size_t kov_font_dejavu_mono_size;
extern const unsigned char kov_font_dejavu_mono_bold[];
extern const std::size_t kov_font_dejavu_mono_bold_size;

namespace fonts {
namespace {

int half_points(float px) { return static_cast<int>(std::lround(px * 2.0f)); }

struct Face {
    const unsigned char* data;
    std::size_t size;
    bool bold;
    Family family;
    float from, to;  // px, inclusive, every half point
    std::array<float, 4> extra;  // further sizes outside the range (0 = none)
};

// What the windows use: proportional 9–20, bold 10.5–22 (and the 22 pt
// title), monospace 10.5–20, monospace bold 10.5–20 plus the dial's 28 and
// the clock's 30.
const Face kFaces[] = {
    {kov_font_dejavu_sans, kov_font_dejavu_sans_size, false, Family::Sans, 9.0f, 20.0f, {}},
    {kov_font_dejavu_sans_bold, kov_font_dejavu_sans_bold_size, true, Family::Sans, 10.5f, 22.0f, {}},
    {kov_font_dejavu_mono, kov_font_dejavu_mono_size, false, Family::Mono, 10.5f, 20.0f, {}},
    {kov_font_dejavu_mono_bold, kov_font_dejavu_mono_bold_size, true, Family::Mono, 10.5f, 20.0f, {28.0f, 30.0f}},
};

// Latin-1 and the four signs beyond it that the texts use.
const ImWchar kRanges[] = {0x0020, 0x00ff, 0x2014, 0x2014, 0x2026, 0x2026, 0x25a0, 0x25a0, 0x266a, 0x266a, 0};

}  // namespace

void bake(ImGuiIO& io, Table& t) {
    t.clear();
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;  // the bytes are the program's own constants
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    auto add = [&](const Face& f, float px) {
        cfg.SizePixels = px;
        std::snprintf(cfg.Name, sizeof cfg.Name, "DejaVu %s%s %.1f", f.family == Family::Mono ? "Mono" : "Sans",
                      f.bold ? " Bold" : "", static_cast<double>(px));
        ImFont* font = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(f.data), static_cast<int>(f.size),
                                                      px, &cfg, kRanges);
        t[{half_points(px), f.bold, f.family}] = font;
    };
    // The default font (the first added) is the body text.
    add(kFaces[0], 14.0f);
    for (const Face& f : kFaces) {
        for (int h = half_points(f.from); h <= half_points(f.to); ++h)
            if (!t.contains({h, f.bold, f.family})) add(f, static_cast<float>(h) / 2.0f);
        for (float px : f.extra)
            if (px > 0) add(f, px);
    }
    io.FontDefault = t.at({28, false, Family::Sans});
}

bool baked(float px, bool bold, Family family) {
    return ui::context().fonts.contains({half_points(px), bold, family});
}

ImFont* get(float px, bool bold, Family family) {
    const Table& t = ui::context().fonts;
    auto it = t.find({half_points(px), bold, family});
    if (it == t.end())
        throw std::out_of_range(fmt::format("carattere non preparato: {} {}{} px", family == Family::Mono ? "mono" : "sans",
                                            bold ? "bold " : "", px));
    return it->second;
}

}  // namespace fonts
