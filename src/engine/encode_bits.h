// Inside the encoder: the message and its codeword as packed integers, so that
// text -> tones runs without a bit per byte and without the heap. Shared by
// the packer, the channel coder and the synthesis of the encode module; the
// public functions of encode.h are thin wrappers over these.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace encode::bits {

using Word = unsigned __int128;

/// The 77 message bits of a text, the first transmitted bit in bit 76; the
/// refusals of pack77.
std::expected<Word, std::string> pack(std::string_view text);

/// The first 77 bits of a bit-per-byte array (missing ones 0, any nonzero
/// value 1) as a packed message, and the other way round.
Word from_array(std::span<const std::uint8_t> bits);
std::vector<std::uint8_t> to_array(Word value, int n);

/// CRC-14 of a packed message.
std::uint16_t crc14(Word msg77);

/// The 174-bit codeword in two halves of 87 bits, the first transmitted bit
/// of each half in its bit 86: the message, its CRC, then the parity bits.
struct Codeword {
    Word first;
    Word second;
};
Codeword encode174(Word msg77);

/// The 79 FT8 or 103 FT4 channel tones of a packed message.
std::vector<std::uint8_t> tones(Word msg77, bool ft4);

}  // namespace encode::bits
