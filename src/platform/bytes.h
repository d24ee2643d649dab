// Fixed-width integers written as bytes in a stated order, for the binary
// formats we build: the UDP messages and PSK Reporter packets (big-endian),
// the WAV header and HRD frames (little-endian). Header only, any thread.
#pragma once

#include <concepts>
#include <cstddef>

namespace bytes {

/// Writes the sizeof(T) bytes of `v` to `at[0..sizeof(T))`, most significant
/// first. `B` is char, std::uint8_t or std::byte; the room must be there.
template <std::unsigned_integral T, class B>
void store_be(B* at, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<B>((v >> (8 * (sizeof(T) - 1 - i))) & 0xFF);
}

/// Writes the sizeof(T) bytes of `v` to `at[0..sizeof(T))`, least significant
/// first. `B` is char, std::uint8_t or std::byte; the room must be there.
template <std::unsigned_integral T, class B>
void store_le(B* at, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<B>((v >> (8 * i)) & 0xFF);
}

/// Appends the sizeof(T) bytes of `v` to `out` (a std::string or a vector of
/// bytes), most significant first: network order.
template <std::unsigned_integral T, class Out>
void put_be(Out& out, T v) {
    out.resize(out.size() + sizeof(T));
    store_be(out.data() + out.size() - sizeof(T), v);
}

/// Appends the sizeof(T) bytes of `v` to `out` (a std::string or a vector of
/// bytes), least significant first.
template <std::unsigned_integral T, class Out>
void put_le(Out& out, T v) {
    out.resize(out.size() + sizeof(T));
    store_le(out.data() + out.size() - sizeof(T), v);
}

}  // namespace bytes
