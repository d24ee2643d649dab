// The FT8/FT4 transmit encoder: message text -> 77 message bits -> CRC-14 and
// LDPC(174,91) codeword -> channel tones -> GFSK audio. Pure functions with no
// state; the station core calls them on the window's thread at the start of
// every own transmit period, the message builder calls is_standard_call.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace encode {

// ---- Message packing (77 bits, shared by FT8 and FT4)

/// The 77 message bits (each 0 or 1, first transmitted bit first) of a
/// message text. The text is trimmed, upper-cased and tried, in this order,
/// as a DXpedition message, a standard message, a message with one
/// nonstandard and one hashed call, and free text. Refusals (the only ones):
/// "messaggio vuoto", "testo libero troppo lungo (max 13 caratteri): {text}",
/// "carattere non ammesso: {char}". A report outside -50..+49 dB, or a "/R"
/// call beside a "/P" call, has no standard form and ends as free text.
std::expected<std::vector<std::uint8_t>, std::string> pack77(std::string_view text);

/// The 28-bit call field of one upper-case word: "DE" 0, "QRZ" 1, "CQ" 2,
/// "CQ_nnn" 3+nnn, "CQ_" + 1..4 letters 1003+base-27, "<call>" 2063592 + the
/// 22-bit hash, a standard call 6257896 + its value. Refusals: "CQ non valido:
/// {}", "nominativo non standard: {}", "nominativo non valido: {}".
std::expected<std::uint32_t, std::string> pack28(std::string_view word);

/// The base call (without a "/R" or "/P" suffix) when the upper-case word is a
/// standard call: 3..6 letters and digits, the area digit second or third with
/// a letter before it and 1..3 letters after it. Lower case is not accepted.
std::optional<std::string> base_call(std::string_view word);

/// True when the call, trimmed and upper-cased, is a standard call (fits the
/// 28-bit call field); other calls can be sent only hashed, between "<" ">".
bool is_standard_call(std::string_view call);

/// True when the call, trimmed and upper-cased, is a call the messages can
/// name: a standard call, or 3..11 letters, digits and "/" with at least one
/// letter and one digit (the form the nonstandard-call message carries whole).
bool is_call(std::string_view call);

/// The m-bit hash of a call (m = 10, 12 or 22; clamped to 1..32):
/// the call trimmed, upper-cased and left-aligned in 11 places.
std::uint32_t hash_call(std::string_view call, int m);

/// The report offset of a signed decimal word ("+05", "-12"): r+136 for
/// -50 <= r <= -31, else r+35. Nothing for text that is not exactly an
/// optional sign and digits, or a value beyond a signed 32-bit integer.
std::optional<std::int32_t> parse_report(std::string_view word);

/// The report a DXpedition message carries for an SNR r in dB:
/// 2*clamp(trunc((r+30)/2), 0, 31) - 30, i.e. -30, -28, ..., +32.
std::int32_t dxped_report(std::int32_t r);

/// Appends the n (0..128; more count as 128) low bits of `value` to `bits`, most significant first.
void push_bits(std::vector<std::uint8_t>& bits, unsigned __int128 value, int n);

// ---- Channel coding and tones

/// The 174-bit codeword of 77 message bits: the bits, their CRC-14 (polynomial
/// 0x2757, most significant first), then the 83 LDPC parity bits. Input bits
/// beyond the 77th are ignored, missing ones count as 0; any nonzero value
/// counts as 1.
std::vector<std::uint8_t> encode174(std::span<const std::uint8_t> bits);

/// The CRC-14 of 77 message bits (the register after the bits and 19 zeros).
std::uint16_t crc14(std::span<const std::uint8_t> bits77);

/// The channel tones of a message: 79 tones 0..7 (FT8) or 103 tones 0..3
/// (FT4), sync included. Refusals: those of pack77, unchanged.
std::expected<std::vector<std::uint8_t>, std::string> tones(std::string_view text, bool ft4);

// ---- GFSK waveform

/// The Gaussian-smoothed frequency pulse at t symbols from the middle of a
/// symbol, for a bandwidth-time product bt (2.0 FT8, 1.0 FT4). Symmetric in t.
double gfsk_pulse(double bt, double t);

/// The transmit audio of a tone sequence: mono, peak 1.0, tone k at
/// f0 + k * baud Hz (baud 6.25 FT8, 20.833 FT4), at fs samples per second.
/// FT8: 79 symbols of 0.16 s with 1/8-symbol ramps; FT4: 103 symbols of
/// 0.048 s plus one ramp symbol before and after. A rate whose symbol is not
/// a whole number of samples is built at 12000 Hz and resampled linearly.
/// Empty for empty tones, an f0 beyond +-1e9 Hz (or NaN) or an fs outside
/// 1..1e6 Hz (or NaN).
std::vector<float> waveform(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs);
/// waveform() written into `out`, whose memory is used again when it holds
/// enough: a transmission's 2.4 MB at 48000 Hz then costs no fresh pages.
void waveform_into(std::span<const std::uint8_t> tones, bool ft4, double f0, double fs, std::vector<float>& out);

}  // namespace encode
