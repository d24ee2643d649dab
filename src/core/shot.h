// Screenshot mode's picture file: a window capture (8-bit RGBA, rows top
// first) written as PNG. Called by KovApp when the window delivers its
// capture (app_shot.cpp), on the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace shot {

/// Writes `rgba` (width × height × 4 bytes, rows top first) to `file` as PNG:
/// its folder (and missing parents) made first, the file replaced whole
/// through a temporary one. Errors: "immagine vuota o incompleta" (no pixels,
/// or fewer bytes than the size asks), "codifica PNG non riuscita", the
/// system's text of a failed write.
std::expected<void, std::string> save_png(const std::filesystem::path& file, std::span<const std::uint8_t> rgba,
                                          std::uint32_t width, std::uint32_t height);

}  // namespace shot
