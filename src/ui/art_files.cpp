/*
 * Turns the procedural pictures into PNG, BMP and ICO bytes, kept in memory or written to disk. A
 * file name picks the picture in art_image; encodable then checks it before stb_image_write sees
 * it, and the encoder passes its output to a callback that appends to a string or writes to an
 * open FILE. write_all repeats this for each listed name and stops at the first failure. The icon
 * code encodes its logo frames in memory first, then builds the container around them. Failures
 * travel back as text in std::expected.
 */
#include "ui/art_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <stb_image_write.h>

namespace art {

namespace {

// The encoder may deliver a picture in several pieces, so each call appends. ctx must be the
// std::string whose address was passed along with this callback.
void append_bytes(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

void write_stream(void* ctx, void* data, int size) {
    auto* out = static_cast<std::FILE*>(ctx);
    // A short write leaves the error flag set; the close step reports it.
    std::fwrite(data, 1, static_cast<std::size_t>(size), out);
}

constexpr std::uint32_t kMaxSide = 1u << 15;  // keeps byte counts and int arguments in range

// A zero side is refused here, which is how the empty image of an unknown name becomes an error.
// The buffer check keeps the encoders from reading past the pixels; a longer buffer is accepted.
bool encodable(const Image& img) {
    return img.width > 0 && img.height > 0 && img.width <= kMaxSide && img.height <= kMaxSide &&
           img.rgba.size() >= std::size_t{img.width} * img.height * 4;
}

// Colours are copied as they stand, without blending by alpha, so a picture with transparency has
// to be laid on an opaque ground before it comes here.
std::vector<std::uint8_t> rgb_of(const Image& img) {
    std::vector<std::uint8_t> rgb(std::size_t{img.width} * img.height * 3);
    for (std::size_t i = 0, n = std::size_t{img.width} * img.height; i < n; ++i)
        std::copy_n(&img.rgba[i * 4], 3, &rgb[i * 3]);
    return rgb;
}

// Source-over of an RGBA picture onto another at an integer offset.
void composite(Image& dst, const Image& src, std::uint32_t ox, std::uint32_t oy) {
    // Both loops stop at the target's edge, so a source that overhangs on the right or bottom is
    // clipped.
    for (std::uint32_t y = 0; y < src.height && oy + y < dst.height; ++y) {
        for (std::uint32_t x = 0; x < src.width && ox + x < dst.width; ++x) {
            const std::uint8_t* s = &src.rgba[(std::size_t{y} * src.width + x) * 4];
            std::uint8_t* d = &dst.rgba[(std::size_t{oy + y} * dst.width + ox + x) * 4];
            const float sa = static_cast<float>(s[3]) / 255.0f, da = static_cast<float>(d[3]) / 255.0f;
            // Alpha is straight, so the weighted colours are divided by the resulting alpha. Black
            // at alpha 102 over opaque white: sa = 0.4, oa = 1, v = 0.6, stored as 153.
            const float oa = sa + da * (1.0f - sa);
            for (int c = 0; c < 3; ++c) {
                const float sc = static_cast<float>(s[c]) / 255.0f, dc = static_cast<float>(d[c]) / 255.0f;
                // Two fully transparent pixels give oa = 0; the test avoids dividing by it.
                const float v = oa > 0.0f ? (sc * sa + dc * da * (1.0f - sa)) / oa : 0.0f;
                d[c] = static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
            }
            d[3] = static_cast<std::uint8_t>(std::clamp(oa * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    }
}

// The right end of a banner twice as wide as high, darker towards the top,
// with the logo at the upper middle.
Image wizard_panel(std::uint32_t w, std::uint32_t h) {
    const Image banner = render_banner(2 * h, h);
    Image panel{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    // Needs w <= 2 * h, or the unsigned subtraction wraps. For 164 x 314 the banner is 628 wide
    // and the panel takes columns 464 to 627.
    const std::uint32_t x0 = banner.width - w;
    for (std::uint32_t y = 0; y < h; ++y) {
        // g climbs from 0 at the top row to 1 at 62.5% of the height, row 197 of 314; below that
        // the banner shows unchanged.
        const float g = std::min(1.0f, 1.6f * static_cast<float>(y) / static_cast<float>(h));
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* s = &banner.rgba[(std::size_t{y} * banner.width + x0 + x) * 4];
            std::uint8_t* d = &panel.rgba[(std::size_t{y} * w + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // At the top (g = 0) a channel keeps 30% and gains 7, so 200 becomes 67 and 0
                // becomes 7.
                const float v = static_cast<float>(s[c]) * (1.0f - 0.7f * (1.0f - g)) + 7.0f * (1.0f - g);
                d[c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
            d[3] = s[3];
        }
    }
    // Truncated to whole pixels: a width of 164 gives a logo of 114, placed 25 from the left and,
    // at height 314, 37 from the top.
    const auto ls = static_cast<std::uint32_t>(0.7f * static_cast<float>(w));
    composite(panel, render_logo(ls), (w - ls) / 2, static_cast<std::uint32_t>(0.12f * static_cast<float>(h)));
    return panel;
}

// The ground starts as opaque white because the BMP drops alpha; wherever the logo is not opaque,
// white shows through.
Image small_bitmap(std::uint32_t side) {
    Image img{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
    composite(img, render_logo(side), 0, 0);
    return img;
}

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Covers the early returns of save; the normal path releases the handle and closes it itself, to
// see the result.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Opens the file, then draws the picture and encodes it straight into the
// file through an 8 KiB buffer (a file that cannot be opened costs no drawing).
std::expected<void, std::string> save(const std::filesystem::path& path, std::string_view name) {
    // Checked before the open, which truncates, so an unsupported extension leaves an existing
    // file untouched.
    const std::string ext = path.extension().string();
    if (ext != ".png" && ext != ".bmp") return std::unexpected(std::string("formato sconosciuto"));
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) return std::unexpected(system_text(errno));
    const Image img = art_image(name);
    if (!encodable(img)) return std::unexpected(std::string("formato sconosciuto"));
    // The buffer has to be set before the first write to the stream.
    std::setvbuf(f.get(), nullptr, _IOFBF, 8192);
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    int ok = 0;
    if (ext == ".png") {
        ok = stbi_write_png_to_func(write_stream, f.get(), w, h, 4, img.rgba.data(), w * 4);
    } else {
        const std::vector<std::uint8_t> rgb = rgb_of(img);
        ok = stbi_write_bmp_to_func(write_stream, f.get(), w, h, 3, rgb.data());
    }
    // Read before the close, since the stream cannot be queried afterwards.
    const bool stream_failed = std::ferror(f.get()) != 0;
    // Closing flushes what is still buffered, so a full disk may show only here. release() keeps
    // FileCloser from closing a second time.
    const int close_rc = std::fclose(f.release());
    if (ok == 0) return std::unexpected(std::string("codifica non riuscita"));
    // EIO stands in when errno is 0, which would otherwise yield a text that reports no error.
    if (stream_failed || close_rc != 0) return std::unexpected(system_text(errno ? errno : EIO));
    return {};
}

}  // namespace

// The names must match ART_FILES: an entry added there without a branch here gives an empty image,
// and write_all stops on it.
Image art_image(std::string_view name) {
    if (name == "logo-1024.png") return render_logo(1024);
    if (name == "logo-512.png") return render_logo(512);
    if (name == "logo-256.png") return render_logo(256);
    if (name == "logo-128.png") return render_logo(128);
    if (name == "banner-1600x400.png") return render_banner(1600, 400);
    if (name == "banner-social-1200x630.png") return render_banner(1200, 630);
    if (name == "installer-wizard.bmp") return wizard_panel(164, 314);
    if (name == "installer-wizard-2x.bmp") return wizard_panel(328, 628);
    if (name == "installer-small.bmp") return small_bitmap(55);
    if (name == "installer-small-2x.bmp") return small_bitmap(110);
    return {};
}

std::expected<std::string, std::string> encode_png(const Image& img) {
    if (!encodable(img)) return std::unexpected(std::string("formato sconosciuto"));
    std::string out;
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    if (stbi_write_png_to_func(append_bytes, &out, w, h, 4, img.rgba.data(), w * 4) == 0 || out.empty())
        return std::unexpected(std::string("codifica non riuscita"));
    return out;
}

std::expected<std::string, std::string> encode_bmp(const Image& img) {
    if (!encodable(img)) return std::unexpected(std::string("formato sconosciuto"));
    std::string out;
    const std::vector<std::uint8_t> rgb = rgb_of(img);
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    if (stbi_write_bmp_to_func(append_bytes, &out, w, h, 3, rgb.data()) == 0 || out.empty())
        return std::unexpected(std::string("codifica non riuscita"));
    return out;
}

std::string manual_logo_png() {
    auto png = encode_png(art_image("logo-128.png"));
    return png ? std::move(*png) : std::string();
}

std::expected<std::vector<std::string>, std::string> write_all(std::string_view folder) {
    const std::filesystem::path dir{std::string(folder)};
    std::error_code ec;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.message());
    std::vector<std::string> written;
    for (const std::string_view name : ART_FILES) {
        if (auto r = save(dir / std::string(name), name); !r)
            return std::unexpected(std::string(name) + ": " + r.error());
        written.emplace_back(name);
    }
    return written;
}

}  // namespace art

namespace icon {

namespace {
// Least significant byte first, as ICO requires: 32 becomes the bytes 20 00 in hex. put32 keeps
// that order by sending the low half first.
void put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
}  // namespace

// Every frame is encoded before the directory is written, because each entry holds its frame's
// length and position.
std::expected<std::string, std::string> ico_bytes() {
    std::vector<std::string> frames;
    for (const std::uint32_t side : ICON_SIZES) {
        auto png = art::encode_png(art::render_logo(side));
        if (!png) return std::unexpected(png.error());
        frames.push_back(std::move(*png));
    }
    std::string out;
    put16(out, 0);  // reserved
    put16(out, 1);  // type: icon
    put16(out, static_cast<std::uint32_t>(frames.size()));
    // Picture data starts after the 6-byte header and one 16-byte entry per frame: with six
    // frames, at byte 102. Each later frame begins where the previous one ends.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto side = static_cast<char>(ICON_SIZES[i] >= 256 ? 0 : ICON_SIZES[i]);  // 0 stands for 256
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);  // colour count
        out.push_back(0);  // reserved
        put16(out, 0);     // planes
        put16(out, 32);    // bits per pixel
        put32(out, static_cast<std::uint32_t>(frames[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(frames[i].size());
    }
    // Must follow the directory's order with nothing in between, or the stored offsets point to
    // the wrong bytes.
    for (const std::string& f : frames) out += f;
    return out;
}

std::expected<void, std::string> write_ico(std::string_view path) {
    // Built before the file is opened, so an encoding failure leaves an existing icon as it was.
    auto bytes = ico_bytes();
    if (!bytes) return std::unexpected(bytes.error());
    const std::filesystem::path file{std::string(path)};
    // A bare file name has no parent and goes into the current folder.
    if (file.has_parent_path()) {
        std::error_code ec;  // a folder that cannot be made shows in the open below
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> f(std::fopen(file.c_str(), "wb"), [](std::FILE* p) {
        if (p) std::fclose(p);
    });
    if (!f) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    const bool wrote = std::fwrite(bytes->data(), 1, bytes->size(), f.get()) == bytes->size();
    // The close result counts too, as buffered bytes may reach the disk only now.
    const int close_rc = std::fclose(f.release());
    if (!wrote || close_rc != 0)
        return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()).message());
    return {};
}

art::Image icon_data() { return art::render_logo(64); }

}  // namespace icon
