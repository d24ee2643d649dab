// Inside the encoder: the GFSK synthesis with a choice of the build of its
// sample loop. encode::waveform takes the widest build the CPU runs; the
// tests run every build, so that a CPU without the wide one is covered too.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace encode::synth {

enum class Loop {
    Best,      ///< the widest build this CPU runs
    Baseline,  ///< the build for every CPU of the architecture
    Avx2,      ///< x86: AVX2 with FMA
    Avx512,    ///< x86: AVX-512 (F, DQ, VL) with FMA
};

/// True when this CPU runs that build; a build it does not run is replaced
/// by Baseline.
bool available(Loop loop);

/// encode::waveform, its sample loop taken from the given build.
std::vector<float> waveform(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs, Loop loop);
/// The same, written into `out` (its memory used again).
void waveform_into(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs, Loop loop,
                   std::vector<float>& out);

}  // namespace encode::synth
