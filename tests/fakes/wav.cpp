/*
 * Builds a whole WAV file in one memory string, header first and samples after it, and writes it
 * out in a single call. The multi-byte numbers go through one little-endian helper, so the result
 * does not depend on the host's byte order.
 */
#include "fakes/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

namespace {

void put_le(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool write_wav(const std::filesystem::path& file, std::span<const float> samples, unsigned rate) {
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + data_bytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8 leading bytes, hence 36 and not 44.
    put_le(out, 36 + data_bytes, 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);        // format chunk size
    put_le(out, 1, 2);         // PCM
    put_le(out, 1, 2);         // mono
    put_le(out, rate, 4);
    put_le(out, rate * 2, 4);  // bytes per second
    put_le(out, 2, 2);         // bytes per frame
    put_le(out, 16, 2);        // bits per sample
    out += "data";
    put_le(out, data_bytes, 4);
    for (float s : samples) {
        // NaN would pass through clamp and has no defined rounding, so it becomes silence.
        const float c = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
        const auto v = static_cast<std::int16_t>(std::lround(c * 32767.0f));
        put_le(out, static_cast<std::uint16_t>(v), 2);
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Flushing first brings a late write error into the tested state.
    return static_cast<bool>(f.flush());
}

}  // namespace testsupport
