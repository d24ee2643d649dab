// The artwork and icon files behind "--write-art" and "--write-icon": the
// ten artwork files written into a folder, and the multi-size ICO file.
// Also the encoders they use, as byte strings, and the window icon image.
// Called from the program entry, on its own thread, before any window.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/art.h"

namespace art {

/// The ten artwork files, in the order they are written.
inline constexpr std::array<std::string_view, 10> ART_FILES{
    "logo-1024.png",        "logo-512.png",           "logo-256.png",
    "logo-128.png",         "banner-1600x400.png",    "banner-social-1200x630.png",
    "installer-wizard.bmp", "installer-wizard-2x.bmp", "installer-small.bmp",
    "installer-small-2x.bmp"};

/// The image behind one of ART_FILES (a logo, a banner, a wizard panel, a
/// small bitmap on white), RGBA; an empty image for any other name.
Image art_image(std::string_view name);

/// PNG (RGBA 8-bit) or BMP (24-bit, alpha dropped) bytes of the image;
/// errors: "formato sconosciuto", "codifica non riuscita".
std::expected<std::string, std::string> encode_png(const Image& img);
std::expected<std::string, std::string> encode_bmp(const Image& img);

/// The PNG of "logo-128.png", the logo the manual's header shows; "" when it
/// cannot be encoded.
std::string manual_logo_png();

/// Creates the folder (and missing parents) and writes the ten files in
/// order, each truncated first. Returns the names written. The first failure
/// ends the run and is the result: the system's text when the folder cannot
/// be made, else "<file name>: <reason>"; files written before it stay.
std::expected<std::vector<std::string>, std::string> write_all(std::string_view folder);

}  // namespace art

namespace icon {

/// Frame sizes of the icon file, in directory order.
inline constexpr std::array<std::uint32_t, 6> ICON_SIZES{256, 64, 48, 32, 24, 16};

/// The ICO container with one PNG-encoded logo frame per ICON_SIZES entry.
std::expected<std::string, std::string> ico_bytes();

/// Writes ico_bytes() to the path, creating a missing parent folder first
/// (a failure there shows in the open). Errors: the encoder's or the
/// system's text; a failed write leaves the partial file.
std::expected<void, std::string> write_ico(std::string_view path);

/// The 64 x 64 logo for the window icon.
art::Image icon_data();

}  // namespace icon
