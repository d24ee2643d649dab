// The four DejaVu faces, embedded at build time and baked into ImGui's font
// atlas at the sizes the windows draw (the one list below), with the glyphs
// the texts use (Latin-1, "—", "…", "■", "♪"). Baked once while the window
// opens; once the renderer has made its texture of the atlas, the pixels in
// memory go. Looked up by size, weight and family on the window's thread.
// No baked font is ever scaled, so every size is its own sharp atlas entry.
#pragma once

#include <imgui.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace fonts {

enum class Family { Sans, Mono };

/// One face at one size.
struct Size {
    float px;  ///< logical pixels, in half-pixel steps
    bool bold;
    Family family;
};

/// Every font the windows draw, and only those: a size asked for that is
/// missing here is drawn in its nearest neighbour and noted in
/// Table::missed, which fails the window tests. Sans 14 is the body text.
inline constexpr std::array<Size, 29> SIZES{{
    {9, false, Family::Sans},    {10.5f, false, Family::Sans}, {11, false, Family::Sans},
    {11.5f, false, Family::Sans}, {12, false, Family::Sans},   {12.5f, false, Family::Sans},
    {13, false, Family::Sans},   {13.5f, false, Family::Sans}, {14, false, Family::Sans},
    {15, false, Family::Sans},
    {10.5f, true, Family::Sans}, {12, true, Family::Sans},     {13, true, Family::Sans},
    {14, true, Family::Sans},    {15, true, Family::Sans},     {16, true, Family::Sans},
    {22, true, Family::Sans},    {10.5f, false, Family::Mono}, {11, false, Family::Mono},
    {12, false, Family::Mono},   {12.5f, false, Family::Mono}, {13, false, Family::Mono},
    {14, false, Family::Mono},   {15, false, Family::Mono},    {16, false, Family::Mono},
    {18, false, Family::Mono},   {20, false, Family::Mono},    {28, true, Family::Mono},
    {30, true, Family::Mono},
}};

/// (size in half pixels, bold, family).
using Key = std::tuple<int, bool, Family>;

/// The baked fonts of one window.
struct Table {
    std::map<Key, ImFont*> baked;
    std::set<Key> missed;  ///< asked for but not in SIZES (the window tests fail on any)
    ImFont* body = nullptr;  ///< Sans 14, the body text: the window's default font
};

/// Bakes SIZES into `atlas` (empty, and not yet any ImGui context's: it
/// needs none, so it may run on a thread of its own before the window's
/// context exists) and fills `t`. The atlas's pixels are ready, one coverage
/// byte each, for the window's font texture; the copies of the faces it took
/// are freed.
void bake(ImFontAtlas& atlas, Table& t);

/// Frees the atlas's pixels in memory once the renderer has made its
/// texture of them; call after every frame's rendering (never within a
/// frame, where the atlas is locked).
void release_pixels(ImGuiIO& io);

/// The baked font of `px` (of the window's ui::Context) logical pixels.
/// A size that was not baked is noted in Table::missed and answered with the
/// nearest baked size of that face (never scaled): the window tests fail on
/// it, an operator's window still draws.
ImFont* get(float px, bool bold = false, Family family = Family::Sans);

inline ImFont* mono(float px, bool bold = false) { return get(px, bold, Family::Mono); }

/// True when that size was baked.
bool baked(float px, bool bold, Family family);

/// "sans bold 12.5 px", "mono 11 px": a key as the window tests name it.
std::string describe(const Key& k);

}  // namespace fonts
