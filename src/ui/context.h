// What the window keeps beside ImGui's own context: the baked fonts, the
// textures by name and the control locator the tests read. One Context per
// window, reached through ImGui's io.UserData (ImGui's context is the only
// global the window code uses). Window's thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/fonts.h"

namespace ui {

/// A control's label and rectangle in the frame it was drawn.
struct Located {
    std::string label;
    ImVec2 min, max;
    ImVec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
};

/// Where the labelled controls of the last frame stood. Filled only while
/// `on` (the tests switch it on); the widget helpers note every control.
class Locator {
public:
    bool on = false;
    /// Called by the shell once a frame is drawn (despite the name): the
    /// controls noted since the last call become the ones find() and all()
    /// answer for, so after a frame they describe that frame, and a fresh
    /// record starts for the next one.
    void begin_frame();
    void note(std::string_view label, ImVec2 min, ImVec2 max);
    /// A text (or a widget that shows one) drawn at [min, max], already cut
    /// to the part its clip rectangle leaves visible.
    void note_text(std::string_view text, ImVec2 min, ImVec2 max);
    /// The `index`-th control of that exact label in the last whole frame.
    std::optional<Located> find(std::string_view label, std::size_t index = 0) const;
    /// Every control of the last whole frame, in drawing order.
    const std::vector<Located>& all() const { return last_; }
    /// Every visible text of the last whole frame, in drawing order.
    const std::vector<Located>& texts() const { return last_texts_; }

private:
    std::vector<Located> current_, last_;
    std::vector<Located> current_texts_, last_texts_;
};

/// OpenGL textures by name ("font", "logo", "banner", "waterfall").
class Textures {
public:
    /// How texture coordinates beyond 0..1 are taken: clamped to the edge,
    /// or, for a picture kept as a ring of rows, wrapping around vertically
    /// (horizontally still clamped).
    enum class Wrap { Clamp, RowRing };

    /// Creates or replaces the texture `name` from RGBA rows (top first),
    /// linear filtering, no mipmaps; returns its id.
    std::uint32_t load(const std::string& name, std::span<const std::uint8_t> rgba, int width, int height,
                       Wrap wrap = Wrap::Clamp);
    /// Rewrites the texture's pixels in place (same size); false when unknown or of another size.
    bool update(const std::string& name, std::span<const std::uint8_t> rgba, int width, int height);
    /// Rewrites `count` whole rows from row `first` in place, taking them
    /// from the same rows of `rgba` (the whole picture); false when unknown,
    /// of another width or the rows lie outside it.
    bool update_rows(const std::string& name, std::span<const std::uint8_t> rgba, int width, int first, int count);
    /// Creates or replaces the texture `name` from one coverage byte a
    /// pixel (rows top first), sampled as white with that coverage as its
    /// alpha (as ImGui's RGBA font atlas reads), at a quarter of the memory;
    /// linear filtering, no mipmaps, coordinates wrapping (as ImGui's own
    /// font texture); returns its id.
    std::uint32_t load_coverage(const std::string& name, std::span<const std::uint8_t> alpha, int width, int height);
    std::optional<std::uint32_t> find(const std::string& name) const;
    /// Pixel bytes handed to OpenGL since the window opened (what the benchmarks count).
    std::size_t uploaded_bytes() const { return uploaded_; }
    /// Deletes every texture (the GL context must still be current).
    void clear();
    ~Textures() = default;

private:
    /// The texture `name` (made when new) bound, with linear filtering and
    /// tightly packed rows to upload.
    std::uint32_t bind(const std::string& name);
    struct Entry {
        std::uint32_t id;
        int width, height;
    };
    std::map<std::string, Entry> entries_;
    std::size_t uploaded_ = 0;
};

/// A card frame being drawn (see ui::card_begin).
struct OpenCard {
    ImDrawListSplitter splitter;
    ImVec2 start;
    float width = 0;
    bool fixed = false;
    float work_max_x = 0, content_max_x = 0;  ///< the window's right edges, restored at card_end
};

struct Context {
    fonts::Table fonts;
    std::deque<OpenCard> cards;  ///< the card frames open, innermost last
    Textures textures;
    Locator locator;
    std::optional<std::uint32_t> wf_texture;  ///< the waterfall's texture, once uploaded
    std::optional<std::uint32_t> logo_tex;    ///< the header's logo, made once
    std::optional<std::uint32_t> banner_tex;  ///< the about window's banner, decoded once
};

/// The Context of the current ImGui context (io.UserData); throws
/// std::logic_error when the window has not set one.
Context& context();

/// Records the last item under `label` for the tests (no effect unless the locator is on).
void note_item(std::string_view label);
/// Records text drawn at [min, max] through `dl`, cut to its clip rectangle
/// (nothing when none of it shows; no effect unless the locator is on).
void note_text(ImDrawList* dl, std::string_view text, ImVec2 min, ImVec2 max);
/// Records the last item as a text (a checkbox, a slider, a combo box): it
/// shows a label or a value that nothing may cover.
void note_item_text(std::string_view label);

/// ImTextureID of a GL texture id.
inline ImTextureID tex_id(std::uint32_t id) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)); }

}  // namespace ui
