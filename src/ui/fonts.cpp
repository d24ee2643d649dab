/*
 * Bakes a fixed set of embedded faces and sizes into an ImGui atlas and answers lookups from the
 * resulting table. bake() fills the Table it is handed, while get() and baked() read the one in
 * ui::context(); they all go through key_of(), so a font is found under the same half-pixel key it
 * was stored under. bake() has to run before a lookup can succeed, and release_pixels() drops the
 * pixels only once the atlas has a texture.
 */
#include "ui/fonts.h"

#include <fmt/core.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>

#include "platform/pages.h"
#include "ui/context.h"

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

Key key_of(float px, bool bold, Family family) { return {half_points(px), bold, family}; }

struct Face {
    const unsigned char* data;
    std::size_t size;
};

Face face_of(bool bold, Family family) {
    if (family == Family::Mono)
        return bold ? Face{kov_font_dejavu_mono_bold, kov_font_dejavu_mono_bold_size}
                    : Face{kov_font_dejavu_mono, kov_font_dejavu_mono_size};
    return bold ? Face{kov_font_dejavu_sans_bold, kov_font_dejavu_sans_bold_size}
                : Face{kov_font_dejavu_sans, kov_font_dejavu_sans_size};
}

// Latin-1 and the four signs beyond it that the texts use.
const ImWchar kRanges[] = {0x0020, 0x00ff, 0x2014, 0x2014, 0x2026, 0x2026, 0x25a0, 0x25a0, 0x266a, 0x266a, 0};

constexpr Size kBody{14, false, Family::Sans};

}  // namespace

void bake(ImFontAtlas& atlas, Table& t) {
    t.baked.clear();
    t.missed.clear();
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;  // the bytes are the program's own constants
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    auto add = [&](const Size& s) {
        const Key k = key_of(s.px, s.bold, s.family);
        // kBody is added first and comes up again in SIZES; this check keeps it from being baked
        // twice.
        if (t.baked.contains(k)) return;
        cfg.SizePixels = s.px;
        std::snprintf(cfg.Name, sizeof cfg.Name, "DejaVu %s%s %.1f", s.family == Family::Mono ? "Mono" : "Sans",
                      s.bold ? " Bold" : "", static_cast<double>(s.px));
        const Face f = face_of(s.bold, s.family);
        t.baked[k] = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(f.data), static_cast<int>(f.size), s.px,
                                                &cfg, kRanges);
    };
    // The default font (the first added) is the body text.
    add(kBody);
    for (const Size& s : SIZES) add(s);
    t.body = t.baked.at(key_of(kBody.px, kBody.bold, kBody.family));
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels is what builds the atlas, so this must follow the last add() and come
    // before ClearInputData(), which drops the font data the build reads.
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    // The atlas took a copy of a whole face for every size (16 MB in all);
    // the glyphs are baked, so none of them is read again, nor the faces.
    atlas.ClearInputData();
    for (bool bold : {false, true})
        for (Family family : {Family::Sans, Family::Mono}) {
            const Face f = face_of(bold, family);
            pages::release_readonly(f.data, f.size);
        }
}

void release_pixels(ImGuiIO& io) {
    ImFontAtlas& atlas = *io.Fonts;
    // Without a TexID the pixels are still needed for the upload; with both pointers null there is
    // nothing left to free.
    if (atlas.TexID != ImTextureID{} && (atlas.TexPixelsAlpha8 != nullptr || atlas.TexPixelsRGBA32 != nullptr))
        atlas.ClearTexData();  // the renderer's texture is the only copy
}

bool baked(float px, bool bold, Family family) {
    return ui::context().fonts.baked.contains(key_of(px, bold, family));
}

ImFont* get(float px, bool bold, Family family) {
    Table& t = ui::context().fonts;
    const Key k = key_of(px, bold, family);
    if (auto it = t.baked.find(k); it != t.baked.end()) return it->second;
    t.missed.insert(k);
    // Stays the answer when no font of this weight and family was baked.
    ImFont* nearest = ImGui::GetIO().FontDefault;
    int best = std::numeric_limits<int>::max();
    for (const auto& [other, font] : t.baked) {
        if (std::get<1>(other) != bold || std::get<2>(other) != family) continue;
        const int d = std::abs(std::get<0>(other) - std::get<0>(k));
        // Keys sort by size first, so the strict comparison gives a tie to the smaller size: for
        // regular mono 17 (key 34), 16 (32) and 18 (36) are both 2 away and 16 is kept.
        if (d < best) {
            best = d;
            nearest = font;
        }
    }
    return nearest;
}

std::string describe(const Key& k) {
    return fmt::format("{} {}{} px", std::get<2>(k) == Family::Mono ? "mono" : "sans", std::get<1>(k) ? "bold " : "",
                       static_cast<double>(std::get<0>(k)) / 2.0);
}

}  // namespace fonts
