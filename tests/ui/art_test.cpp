// Artwork: the hash, the logo, the banner and its text, the artwork files,
// the icon container and the manual's logo. Pixels are compared, never
// encoded bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <stb_image.h>

#include "core/app.h"
#include "core/manual.h"
#include "fakes/support.h"
#include "ui/art.h"
#include "ui/art_files.h"

namespace {

using art::Image;

std::array<std::uint8_t, 4> px(const Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &img.rgba[(std::size_t{y} * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

using testsupport::read_text;

std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// RGBA pixels of a PNG held in memory.
Image decode_png(std::string_view bytes) {
    int w = 0, h = 0, comp = 0;
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                          &w, &h, &comp, 4);
    if (!data) return {};
    Image img{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
              std::vector<std::uint8_t>(data, data + std::size_t(w) * std::size_t(h) * 4)};
    stbi_image_free(data);
    return img;
}

TEST(Hash, MatchesValuesWorkedByHand) {
    // h16(0): 0x85EBCA6B, ^ >>15 gives 0x85EAC1BC, * 0x2C1B3C6D gives 0xC9308D0C,
    // ^ >>12 gives 0xC93C1E04, low 16 bits 0x1E04 = 7684.
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {0, 7684}, {1, 40389}, {0x9E3779B9u, 1768}, {0xFFFFFFFFu, 64548}};
    for (const auto& [seed, want] : cases) EXPECT_EQ(art::h16(seed), want) << seed;
}

TEST(Logo, ZeroAndOnePixel) {
    const Image none = art::render_logo(0);
    EXPECT_EQ(none.width, 0u);
    EXPECT_EQ(none.height, 0u);
    EXPECT_TRUE(none.rgba.empty());
    const Image one = art::render_logo(1);
    ASSERT_EQ(one.rgba.size(), 4u);
    EXPECT_EQ(one.rgba[3], 255);
}

TEST(Logo, TransparentCornersOpaqueCentreAcrossTheSampleSwitch) {
    // 255 takes 16 samples a pixel, 256 nine: both must still give clean
    // corners and a solid middle.
    for (const std::uint32_t size : {16u, 64u, 255u, 256u}) {
        const Image img = art::render_logo(size);
        ASSERT_EQ(img.rgba.size(), std::size_t{size} * size * 4);
        const std::uint32_t e = size - 1, m = size / 2;
        for (const auto& [x, y] : {std::pair{0u, 0u}, {e, 0u}, {0u, e}, {e, e}})
            EXPECT_EQ(px(img, x, y)[3], 0) << size << " corner " << x << "," << y;
        for (const auto& [x, y] : {std::pair{m - 1, m - 1}, {m, m - 1}, {m - 1, m}, {m, m}})
            EXPECT_EQ(px(img, x, y)[3], 255) << size << " centre " << x << "," << y;
    }
}

TEST(Logo, SameSizeSameBytesAndTheSampleSwitch) {
    EXPECT_EQ(art::render_logo(64).rgba, art::render_logo(64).rgba);
    EXPECT_EQ(art::render_logo(300).rgba, art::render_logo(300).rgba);
    EXPECT_EQ(art::logo_samples(255), 16u);
    EXPECT_EQ(art::logo_samples(256), 9u);
}

TEST(Logo, RedDotSitsUpperRight) {
    // Dot centre (0.58, -0.6): pale pink core, red at the rim; rows run top down.
    const Image img = art::render_logo(256);
    const auto core = px(img, 202, 51);
    EXPECT_EQ(core[0], 255);
    EXPECT_GT(core[1], 160);
    EXPECT_GT(core[2], 175);
    const auto mirrored = px(img, 202, 256 - 51);  // same column, lower half: no dot
    EXPECT_LT(mirrored[0], 200);
}

bool is_accent(const std::array<std::uint8_t, 4>& p) { return p[0] == 59 && p[1] == 209 && p[2] == 255; }

// Largest step between neighbouring columns of one row, over [x0, x1).
int max_step(const Image& img, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
    int worst = 0;
    for (std::uint32_t x = x0 + 1; x < x1; ++x)
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(px(img, x, y)[std::size_t(c)]) - int(px(img, x - 1, y)[std::size_t(c)])));
    return worst;
}

TEST(Banner, Geometry) {
    struct Case {
        std::uint32_t w, h;
        float split, scale, top;
        std::uint32_t logo, lx, ly;
        float baseline;
    };
    const Case cases[] = {
        {1600, 400, 0.5f, 400, 0, 248, 64, 76, 208},
        {1200, 630, 0.6f, 300, 165, 186, 48, 222, 321},
    };
    for (const Case& c : cases) {
        const art::BannerLayout lay = art::banner_layout(c.w, c.h);
        EXPECT_FLOAT_EQ(lay.split, c.split) << c.w;
        EXPECT_FLOAT_EQ(lay.scale, c.scale) << c.w;
        EXPECT_FLOAT_EQ(lay.top, c.top) << c.w;
        EXPECT_EQ(lay.logo, c.logo) << c.w;
        EXPECT_EQ(lay.logo_x, c.lx) << c.w;
        EXPECT_EQ(lay.logo_y, c.ly) << c.w;
        EXPECT_FLOAT_EQ(lay.title_baseline, c.baseline) << c.w;

        // Left of the split the background is a smooth gradient; past the
        // fade-in the waterfall's noise shows even on the dimmed bottom row.
        const Image img = art::render_banner(c.w, c.h);
        ASSERT_EQ(img.rgba.size(), std::size_t{c.w} * c.h * 4);
        for (std::size_t i = 3; i < img.rgba.size(); i += 4) ASSERT_EQ(img.rgba[i], 255);
        const auto split_x = static_cast<std::uint32_t>(c.split * float(c.w));
        EXPECT_LE(max_step(img, c.h - 1, 0, split_x), 1) << c.w;
        EXPECT_GT(max_step(img, c.h - 1, split_x + c.w / 5, c.w), 4) << c.w;
        // The logo's middle is the logo's own middle pixel.
        const Image logo = art::render_logo(c.logo);
        EXPECT_EQ(px(img, c.lx + c.logo / 2, c.ly + c.logo / 2), px(logo, c.logo / 2, c.logo / 2)) << c.w;
    }
    for (const auto& [w, h] : {std::pair{0u, 400u}, {1600u, 0u}}) EXPECT_TRUE(art::render_banner(w, h).rgba.empty());
}

TEST(Banner, TitleBarStartsOnItsFloatRow) {
    // 0.58 S in 32-bit floats is row 232 at S = 400 (231 in doubles); the bar
    // is four rows of the accent-to-violet gradient from the text column on.
    const Image img = art::render_banner(1600, 400);
    const auto x = static_cast<std::uint32_t>(art::banner_layout(1600, 400).text_x);
    EXPECT_EQ(x, 352u);
    EXPECT_FALSE(is_accent(px(img, x, 231)));
    for (std::uint32_t y = 232; y < 236; ++y) EXPECT_TRUE(is_accent(px(img, x, y))) << y;
    EXPECT_FALSE(is_accent(px(img, x, 236)));
}

TEST(Banner, WithoutBoldFontNoTextAndNoBar) {
    const auto bold = art::load_font(art::BANNER_BOLD_FONTS);
    const auto regular = art::load_font(art::BANNER_REGULAR_FONTS);
    ASSERT_TRUE(bold && regular);
    const Image full = art::render_banner(1600, 400, &*bold, &*regular);
    EXPECT_EQ(full.rgba, art::render_banner(1600, 400).rgba);
    const Image bare = art::render_banner(1600, 400, nullptr, &*regular);
    EXPECT_FALSE(is_accent(px(bare, 352, 232)));
    // Text and bar change pixels only in the text column, and only there.
    std::size_t changed = 0;
    for (std::uint32_t y = 0; y < 400; ++y)
        for (std::uint32_t x = 0; x < 1600; ++x)
            if (px(full, x, y) != px(bare, x, y)) {
                ++changed;
                ASSERT_GE(x, 345u) << y;
                ASSERT_TRUE(y >= 80 && y < 340) << x << "," << y;
            }
    EXPECT_GT(changed, 1000u);
    // Without a regular face the bold one draws the small lines.
    const Image bold_only = art::render_banner(1600, 400, &*bold, nullptr);
    EXPECT_NE(bold_only.rgba, full.rgba);
}

// The about window shows the banner 160 px high, where the subtitle's share
// of the height would leave it smaller than the window's body text: it is
// drawn at least 16 px high there, and stays clear of the spectrum line.
TEST(Banner, SubtitleReadableInASmallBanner) {
    const auto bold = art::load_font(art::BANNER_BOLD_FONTS);
    const auto regular = art::load_font(art::BANNER_REGULAR_FONTS);
    ASSERT_TRUE(bold && regular);
    const std::uint32_t w = 640, h = 160;
    const Image full = art::render_banner(w, h, &*bold, &*regular);
    const Image bare = art::render_banner(w, h, nullptr, &*regular);
    const art::BannerLayout lay = art::banner_layout(w, h);
    const auto x0 = static_cast<std::uint32_t>(lay.text_x);
    auto inked = [&](std::uint32_t x, std::uint32_t y) { return px(full, x, y) != px(bare, x, y); };
    // The rows the text touches below the bar; the first run is the subtitle.
    std::vector<std::uint32_t> rows;
    for (auto y = static_cast<std::uint32_t>(lay.bar_top) + 3; y < h; ++y)
        for (std::uint32_t x = x0; x < w; ++x)
            if (inked(x, y)) {
                rows.push_back(y);
                break;
            }
    ASSERT_FALSE(rows.empty());
    std::size_t run = 1;
    while (run < rows.size() && rows[run] == rows[run - 1] + 1) ++run;
    std::uint32_t right = 0;
    for (std::size_t i = 0; i < run; ++i)
        for (std::uint32_t x = x0; x < w; ++x)
            if (inked(x, rows[i])) right = std::max(right, x);
    Image scratch{w, 40, std::vector<std::uint8_t>(std::size_t{w} * 40 * 4)};
    const float at_16 = art::draw_text(scratch, *regular, "Stazione digitale FT8 \u00b7 FT4", 0, 30, 16, {1, 1, 1});
    EXPECT_GE(static_cast<float>(right - x0), 0.95f * at_16) << "rows " << rows.front() << " to " << rows[run - 1];
    EXPECT_LT(right, static_cast<std::uint32_t>((lay.split + 0.02f) * float(w))) << "the spectrum line starts there";
}

TEST(Text, FontListsMapToTheBuiltInFaces) {
    const std::array<std::string_view, 2> unknown{"nope.ttf", "C:\\Windows\\Fonts\\arial.ttf"};
    EXPECT_FALSE(art::load_font(unknown));
    EXPECT_FALSE(art::load_font(std::span<const std::string_view>{}));
    const std::array<std::string_view, 2> late{"nope.ttf", "arial.ttf"};
    const auto regular = art::load_font(late);
    const auto bold = art::load_font(art::BANNER_BOLD_FONTS);
    ASSERT_TRUE(regular && bold);
    Image scratch{400, 60, std::vector<std::uint8_t>(400 * 60 * 4)};
    const float wide = art::draw_text(scratch, *bold, "KOV-QUP", 0, 40, 30, {1, 1, 1});
    const float narrow = art::draw_text(scratch, *regular, "KOV-QUP", 0, 40, 30, {1, 1, 1});
    EXPECT_GT(wide, narrow);
    EXPECT_GT(narrow, 50.0f);
}

TEST(Text, ClippedAtEveryEdgeNotWrapped) {
    const auto font = art::load_font(art::BANNER_REGULAR_FONTS);
    ASSERT_TRUE(font);
    const std::string text = "Stazione \xc2\xb7 \xe2\x80\x94 \xff broken";  // invalid byte drawn as a stand-in
    Image big{600, 100, std::vector<std::uint8_t>(600 * 100 * 4)};
    const float full = art::draw_text(big, *font, text, 10, 60, 40, {1, 0, 0});
    for (const auto& [x, y] : {std::pair{-50.0f, 20.0f}, {570.0f, 60.0f}, {10.0f, 115.0f}, {300.0f, 5.0f}}) {
        Image img{600, 100, std::vector<std::uint8_t>(600 * 100 * 4)};
        EXPECT_FLOAT_EQ(art::draw_text(img, *font, text, x, y, 40, {1, 0, 0}), full);
    }
    // Drawn on a transparent picture the text keeps its colour and gains alpha.
    std::size_t solid = 0;
    for (std::size_t i = 0; i < big.rgba.size(); i += 4)
        if (big.rgba[i + 3] == 255) {
            ++solid;
            ASSERT_EQ(big.rgba[i], 255);
            ASSERT_EQ(big.rgba[i + 1], 0);
        }
    EXPECT_GT(solid, 100u);
}

void expect_bmp(const std::string& b, std::uint32_t w, std::uint32_t h, const Image& want) {
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    const std::uint32_t stride = (3 * w + 3) / 4 * 4;
    EXPECT_EQ(le(b, 2, 4), b.size());
    EXPECT_EQ(b.size(), 54 + std::size_t{stride} * h);
    EXPECT_EQ(le(b, 10, 4), 54u);  // pixel data offset
    EXPECT_EQ(le(b, 18, 4), w);
    EXPECT_EQ(le(b, 22, 4), h);  // positive: rows stored bottom up
    EXPECT_EQ(le(b, 28, 2), 24u);
    EXPECT_EQ(le(b, 30, 4), 0u);  // no compression
    ASSERT_EQ(want.width, w);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {w / 2, h / 3}, {w - 1, h - 1}}) {
        const std::size_t at = 54 + std::size_t{h - 1 - y} * stride + std::size_t{x} * 3;
        const auto p = px(want, x, y);
        EXPECT_EQ(static_cast<std::uint8_t>(b[at + 2]), p[0]) << x << "," << y;
        EXPECT_EQ(static_cast<std::uint8_t>(b[at + 1]), p[1]);
        EXPECT_EQ(static_cast<std::uint8_t>(b[at]), p[2]);
    }
}

TEST(ArtFiles, TenFilesInOrderTwice) {
    testsupport::ScratchDir dir;
    const auto target = dir / "nested/art";
    const std::vector<std::string> want(art::ART_FILES.begin(), art::ART_FILES.end());
    const auto first = art::write_all(target.string());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, want);
    const auto again = art::write_all(target.string());  // overwrites every file
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, want);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), {}), 10);

    const std::pair<const char*, std::array<std::uint32_t, 2>> pngs[] = {
        {"logo-1024.png", {1024, 1024}},       {"logo-512.png", {512, 512}},
        {"logo-256.png", {256, 256}},          {"logo-128.png", {128, 128}},
        {"banner-1600x400.png", {1600, 400}}, {"banner-social-1200x630.png", {1200, 630}}};
    for (const auto& [name, size] : pngs) {
        const Image got = decode_png(read_text(target / name));
        EXPECT_EQ(got.width, size[0]) << name;
        EXPECT_EQ(got.height, size[1]) << name;
        EXPECT_TRUE(got.rgba == art::art_image(name).rgba) << name;
    }
    const std::pair<const char*, std::array<std::uint32_t, 2>> bmps[] = {
        {"installer-wizard.bmp", {164, 314}}, {"installer-wizard-2x.bmp", {328, 628}},
        {"installer-small.bmp", {55, 55}},    {"installer-small-2x.bmp", {110, 110}}};
    for (const auto& [name, size] : bmps) {
        SCOPED_TRACE(name);
        expect_bmp(read_text(target / name), size[0], size[1], art::art_image(name));
    }
}

TEST(ArtFiles, PanelsAndSmallBitmaps) {
    // Small bitmaps: white where the logo's corners are transparent.
    const Image small = art::art_image("installer-small.bmp");
    EXPECT_EQ(px(small, 0, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(px(small, 27, 27), px(art::render_logo(55), 27, 27));
    // Wizard panel: the banner's right end, darker at the top, logo at (25, 37).
    const Image panel = art::art_image("installer-wizard.bmp");
    const Image banner = art::render_banner(628, 314);
    const auto top = px(panel, 0, 0), src = px(banner, 628 - 164, 0);
    EXPECT_EQ(top[0], static_cast<std::uint8_t>(0.3f * float(src[0]) + 7.0f));
    EXPECT_EQ(px(panel, 0, 313), px(banner, 628 - 164, 313));
    const Image logo = art::render_logo(114);
    EXPECT_EQ(px(panel, 25 + 57, 37 + 57), px(logo, 57, 57));
    EXPECT_TRUE(art::art_image("other.png").rgba.empty());
}

TEST(ArtFiles, FirstFileThatCannotBeWrittenEndsTheRun) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directory(dir / "logo-1024.png");  // root ignores file modes, not this
    const auto r = art::write_all(dir.path().string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("logo-1024.png: ", 0), 0u) << r.error();
    EXPECT_GT(r.error().size(), std::strlen("logo-1024.png: "));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A target that is a file fails before anything is written.
    std::ofstream(dir / "plain") << "x";
    const auto f = art::write_all((dir / "plain").string());
    ASSERT_FALSE(f);
    EXPECT_FALSE(f.error().empty());
    EXPECT_EQ(read_text(dir / "plain"), "x");
}

TEST(Icon, DirectoryAndPngFrames) {
    const auto bytes = icon::ico_bytes();
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string& b = *bytes;
    EXPECT_EQ(le(b, 0, 2), 0u);
    EXPECT_EQ(le(b, 2, 2), 1u);
    ASSERT_EQ(le(b, 4, 2), 6u);
    std::size_t expect_offset = 102;  // 6-byte header and six 16-byte entries
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::size_t e = 6 + 16 * i;
        const std::uint32_t side = icon::ICON_SIZES[i];
        EXPECT_EQ(le(b, e, 1), side == 256 ? 0u : side);
        EXPECT_EQ(le(b, e + 1, 1), side == 256 ? 0u : side);
        EXPECT_EQ(le(b, e + 2, 2), 0u);  // colours, reserved
        EXPECT_EQ(le(b, e + 4, 2), 0u);  // planes
        EXPECT_EQ(le(b, e + 6, 2), 32u);
        const std::uint32_t size = le(b, e + 8, 4), offset = le(b, e + 12, 4);
        EXPECT_EQ(offset, expect_offset);
        ASSERT_LE(std::size_t{offset} + size, b.size());
        EXPECT_EQ(b.substr(offset, 8), "\x89PNG\r\n\x1a\n");
        const Image frame = decode_png(std::string_view(b).substr(offset, size));
        EXPECT_EQ(frame.width, side);
        EXPECT_TRUE(frame.rgba == art::render_logo(side).rgba);
        expect_offset = std::size_t{offset} + size;
    }
    EXPECT_EQ(expect_offset, b.size());
    EXPECT_EQ(icon::ICON_SIZES[0], 256u);
    EXPECT_EQ(icon::icon_data().rgba, art::render_logo(64).rgba);
}

TEST(Icon, WritesIntoAFolderMadeForIt) {
    testsupport::ScratchDir dir;
    const auto path = dir / "new/folder/kov.ico";
    const auto r = icon::write_ico(path.string());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_text(path), *icon::ico_bytes());
    // A folder in the way of the file: the system's refusal, reported.
    std::filesystem::create_directory(dir / "taken.ico");
    EXPECT_FALSE(icon::write_ico((dir / "taken.ico").string()));
}

// The bytes of a base64 text, decoded here apart from the encoder.
std::string unbase64(std::string_view s) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : s) {
        const int v = value(c);
        if (v < 0) break;
        acc = acc << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// The manual the station writes beside the settings shows the 128 px logo in
// its header, as the window draws it.
TEST(ManualLogo, TheWrittenManualCarriesThe128PixelLogo) {
    testsupport::ScratchHome home;
    testsupport::FakePath bin;
    bin.add("xdg-open", "");
    KovApp app([] { return 1000.0; });
    app.manual_logo = art::manual_logo_png;
    app.open_manual();
    // Opened only once the copy is whole.
    ASSERT_TRUE(testsupport::eventually([&] {
        app.take_files();
        return bin.ran("xdg-open");
    }));
    const std::string html = read_text(home / ".config/KOV-QUP" / manual::kFileName);
    const std::string tag = R"(<img class="logo" id="logo" alt="KOV-QUP" src="data:image/png;base64,)";
    const std::size_t at = html.find(tag);
    ASSERT_NE(at, std::string::npos);
    const std::size_t from = at + tag.size();
    const Image logo = decode_png(unbase64(std::string_view(html).substr(from, html.find('"', from) - from)));
    const Image want = art::render_logo(128);
    EXPECT_EQ(logo.width, 128u);
    EXPECT_EQ(logo.height, 128u);
    EXPECT_EQ(logo.rgba, want.rgba);
    EXPECT_EQ(html.find(R"(<div class="logo" id="logo")"), std::string::npos) << "no empty place left";
}

}  // namespace
