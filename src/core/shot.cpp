#include "core/shot.h"

#include <system_error>

#include <stb_image_write.h>

#include "platform/paths.h"

namespace shot {

namespace {
void append_bytes(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
}  // namespace

std::expected<void, std::string> save_png(const std::filesystem::path& file, std::span<const std::uint8_t> rgba,
                                          std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kMaxSide = 1u << 15;  // far beyond any window; keeps the byte count in range
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        rgba.size() < std::size_t{width} * height * 4)
        return std::unexpected(std::string("immagine vuota o incompleta"));
    std::string png;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    if (stbi_write_png_to_func(append_bytes, &png, w, h, 4, rgba.data(), w * 4) == 0 || png.empty())
        return std::unexpected(std::string("codifica PNG non riuscita"));
    if (file.has_parent_path()) {
        std::error_code ec;  // a folder that cannot be made shows in the write below
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    return paths::write_atomic(file, png);
}

}  // namespace shot
