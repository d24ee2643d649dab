// The four DejaVu faces, embedded at build time and baked into ImGui's font
// atlas at every size the windows draw, with the glyphs the texts use
// (Latin-1, "—", "…", "■", "♪"). Baked once before the first frame; looked
// up by size, weight and family on the window's thread. No baked font is
// ever scaled, so every size is its own sharp atlas entry.
#pragma once

#include <imgui.h>

#include <map>
#include <stdexcept>
#include <tuple>

namespace fonts {

enum class Family { Sans, Mono };

/// The fonts baked: (size in half pixels, bold, family) -> font of the atlas.
using Table = std::map<std::tuple<int, bool, Family>, ImFont*>;

/// Bakes every face at every size into `io.Fonts` (the atlas must be empty)
/// and fills `t`; the default font becomes Sans 14 (the body text). Call
/// before the renderer builds its font texture.
void bake(ImGuiIO& io, Table& t);

/// The baked font of `px` (of the window's ui::Context) logical pixels. Throws std::out_of_range naming
/// the font when that size was not baked: a missing size is a programming
/// error that must show at once, never a silently scaled neighbour.
ImFont* get(float px, bool bold = false, Family family = Family::Sans);

inline ImFont* mono(float px, bool bold = false) { return get(px, bold, Family::Mono); }

/// True when that size was baked.
bool baked(float px, bool bold, Family family);

}  // namespace fonts
