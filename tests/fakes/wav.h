// A tiny WAV writer for tests: mono, 16-bit PCM, any sample rate.
#pragma once

#include <filesystem>
#include <span>

namespace testsupport {

/// Writes `samples` (nominally -1..1; clipped, scaled by 32767 and rounded)
/// as a mono 16-bit PCM WAV file at `rate` Hz. False when it cannot be written.
bool write_wav(const std::filesystem::path& file, std::span<const float> samples, unsigned rate);

}  // namespace testsupport
