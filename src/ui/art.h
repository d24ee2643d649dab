// The program's procedural artwork: the logo at any square size, the wide
// banner, and one-line text drawing into an RGBA image with the embedded
// fonts. Pure functions with no window library; called at start, on demand
// and by the artwork file tools, from any thread. All the work is done in
// 32-bit floats, so the same size gives the same bytes on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace art {

/// An 8-bit RGBA picture, rows top to bottom, straight (unmultiplied) alpha.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

/// The artwork's integer hash of a 32-bit seed: 0..65535.
std::uint16_t h16(std::uint32_t seed);

/// The logo, size x size pixels: rounded tile, waterfall bars, sine trace,
/// red dot. 16 samples a pixel below 256 pixels, 9 from 256 up. Size 0
/// gives an empty image.
Image render_logo(std::uint32_t size);

/// Samples a logo pixel averages at that size: 16 below 256 pixels, 9 from
/// 256 up (a square grid of 4 x 4 or 3 x 3).
std::uint32_t logo_samples(std::uint32_t size);

/// A parsed TrueType face; copies share the same font data.
class Font {
public:
    struct Face;
    explicit Font(std::shared_ptr<const Face> face) : face_(std::move(face)) {}
    const Face& face() const { return *face_; }

private:
    std::shared_ptr<const Face> face_;
};

/// The first of the named fonts that is available. The names are the
/// Windows font files the artwork was designed with; they map to the faces
/// built into the program: the bold ones ("seguibl.ttf", "segoeuib.ttf",
/// "bahnschrift.ttf", "arialbd.ttf") to DejaVu Sans Bold, the regular ones
/// ("seguisb.ttf", "segoeui.ttf", "arial.ttf") to DejaVu Sans. No font
/// folder is read; any other name is passed over. Nothing when none maps.
std::optional<Font> load_font(std::span<const std::string_view> names);

/// The two font lists the banner asks for.
inline constexpr std::array<std::string_view, 4> BANNER_BOLD_FONTS{"seguibl.ttf", "segoeuib.ttf",
                                                                  "bahnschrift.ttf", "arialbd.ttf"};
inline constexpr std::array<std::string_view, 3> BANNER_REGULAR_FONTS{"seguisb.ttf", "segoeui.ttf",
                                                                     "arial.ttf"};

/// Draws one line of UTF-8 text with its baseline at y, size_px being the
/// font's full height (ascent - descent), blended over the image in the
/// colour (three channels 0..1); pixels outside the image are skipped.
/// Returns the advance width in pixels.
float draw_text(Image& img, const Font& font, std::string_view text, float x, float baseline_y, float size_px,
                std::array<float, 3> colour);

/// Where the banner puts its parts for a size.
struct BannerLayout {
    float split = 0;          // fraction of the width where the waterfall starts: 0.6 or 0.5
    float scale = 0;          // S = min(H, W / 4)
    float top = 0;            // (H - S) / 2
    std::uint32_t logo = 0;   // logo side in pixels
    std::uint32_t logo_x = 0; // logo's left edge
    std::uint32_t logo_y = 0; // logo's top edge
    float text_x = 0;         // left edge of the text column
    float title_baseline = 0; // title baseline row
    float title_size = 0;     // title size in pixels
    float bar_top = 0;        // first row of the bar under the title (before truncation)
};
BannerLayout banner_layout(std::uint32_t width, std::uint32_t height);

/// The banner, width x height, every pixel opaque: gradient, waterfall with
/// twenty traces, spectrum line, logo, and the title, bar, subtitle and
/// tagline in the fonts of the two banner lists. A zero side gives an empty
/// image.
Image render_banner(std::uint32_t width, std::uint32_t height);

/// The same with the fonts given: without a bold font there is no text and
/// no bar; without a regular font the bold one draws the two small lines.
Image render_banner(std::uint32_t width, std::uint32_t height, const Font* bold, const Font* regular);

}  // namespace art
