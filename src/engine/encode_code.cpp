// Channel coding: CRC-14, LDPC(174,91) parity and the FT8/FT4 tone maps, on
// packed words: the CRC from a byte table, the parity from one table per
// nibble of the information bits, the tones straight from the codeword bits.
#include "engine/encode.h"
#include "engine/encode_bits.h"

#include <array>

namespace encode {

namespace bits {

namespace {

constexpr int kMsgBits = 77;
constexpr int kInfoBits = 91;  // message + CRC
constexpr int kParityBits = 83;
constexpr int kCodeBits = 174;
constexpr int kHalfBits = kCodeBits / 2;
constexpr std::uint16_t kCrcPoly = 0x2757;
constexpr std::uint16_t kCrcMask = 0x3FFF;

// The generator of the LDPC(174,91) code as the FT8/FT4 protocol publishes
// it: row j gives parity bit j; its first 91 bits (hexadecimal digits most
// significant first) say which information bits are summed.
constexpr std::array<const char*, kParityBits> kGeneratorHex = {
    "8329ce11bf31eaf509f27fc", "761c264e25c259335493132", "dc265902fb277c6410a1bdc",
    "1b3f417858cd2dd33ec7f62", "09fda4fee04195fd034783a", "077cccc11b8873ed5c3d48a",
    "29b62afe3ca036f4fe1a9da", "6054faf5f35d96d3b0c8c3e", "e20798e4310eed27884ae90",
    "775c9c08e80e26ddae56318", "b0b811028c2bf997213487c", "18a0c9231fc60adf5c5ea32",
    "76471e8302a0721e01b12b8", "ffbccb80ca8341fafb47b2e", "66a72a158f9325a2bf67170",
    "c4243689fe85b1c51363a18", "0dff739414d1a1b34b1c270", "15b48830636c8b99894972e",
    "29a89c0d3de81d665489b0e", "4f126f37fa51cbe61bd6b94", "99c47239d0d97d3c84e0940",
    "1919b75119765621bb4f1e8", "09db12d731faee0b86df6b8", "488fc33df43fbdeea4eafb4",
    "827423ee40b675f756eb5fe", "abe197c484cb74757144a9a", "2b500e4bc0ec5a6d2bdbdd0",
    "c474aa53d70218761669360", "8eba1a13db3390bd6718cec", "753844673a27782cc42012e",
    "06ff83a145c37035a5c1268", "3b37417858cc2dd33ec3f62", "9a4a5a28ee17ca9c324842c",
    "bc29f465309c977e89610a4", "2663ae6ddf8b5ce2bb29488", "46f231efe457034c1814418",
    "3fb2ce85abe9b0c72e06fbe", "de87481f282c153971a0a2e", "fcd7ccf23c69fa99bba1412",
    "f0261447e9490ca8e474cec", "4410115818196f95cdd7012", "088fc31df4bfbde2a4eafb4",
    "b8fef1b6307729fb0a078c0", "5afea7acccb77bbc9d99a90", "49a7016ac653f65ecdc9076",
    "1944d085be4e7da8d6cc7d0", "251f62adc4032f0ee714002", "56471f8702a0721e00b12b8",
    "2b8e4923f2dd51e2d537fa0", "6b550a40a66f4755de95c26", "a18ad28d4e27fe92a4f6c84",
    "10c2e586388cb82a3d80758", "ef34a41817ee02133db2eb0", "7e9c0c54325a9c15836e000",
    "3693e572d1fde4cdf079e86", "bfb2cec5abe1b0c72e07fbe", "7ee18230c583cccc57d4b08",
    "a066cb2fedafc9f52664126", "bb23725abc47cc5f4cc4cd2", "ded9dba3bee40c59b5609b4",
    "d9a7016ac653e6decdc9036", "9ad46aed5f707f280ab5fc4", "e5921c77822587316d7d3c2",
    "4f14da8242a8b86dca73352", "8b8b507ad467d4441df770e", "22831c9cf1169467ad04b68",
    "213b838fe2ae54c38ee7180", "5d926b6dd71f085181a4e12", "66ab79d4b29ee6e69509e56",
    "958148682d748a38dd68baa", "b8ce020cf069c32a723ab14", "f4331d6d461607e95752746",
    "6da23ba424b9596133cf9c8", "a636bcbc7b30c5fbeae67fe", "5cb0d86a07df654a9089a20",
    "f11f106848780fc9ecdd80a", "1fbb5364fb8d2c9d730d5ba", "fcb86bc70a50c9d02a5d034",
    "a534433029eac15f322e34c", "c989d9c7c3d3b8c55d75130", "7bb38b2f0186d46643ae962",
    "2644ebadeb44b9467d1f42c", "608cc857594bfbb55d69600",
};

constexpr int hex_value(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
}

// Parity is linear in the information bits, so it is the XOR of one entry
// per nibble of them: entry [g][v] holds the parity bits (parity bit j in
// bit 82 - j) that the set bits of v contribute when v is nibble g, counted
// from the least significant end of the 91 bits (information bit i is bit
// 90 - i). 23 nibbles cover the 91 bits.
constexpr int kNibbles = (kInfoBits + 3) / 4;
using ParityTable = std::array<std::array<Word, 16>, kNibbles>;

constexpr ParityTable make_parity_table() {
    std::array<Word, kInfoBits> column{};  // by information bit
    for (int j = 0; j < kParityBits; ++j)
        for (int i = 0; i < kInfoBits; ++i)
            if ((hex_value(kGeneratorHex[static_cast<std::size_t>(j)][i / 4]) >> (3 - i % 4)) & 1)
                column[static_cast<std::size_t>(i)] |= Word{1} << (kParityBits - 1 - j);
    ParityTable t{};
    for (int g = 0; g < kNibbles; ++g)
        for (int v = 0; v < 16; ++v)
            for (int b = 0; b < 4; ++b) {
                const int i = kInfoBits - 1 - (4 * g + b);
                if (((v >> b) & 1) && i >= 0)
                    t[static_cast<std::size_t>(g)][static_cast<std::size_t>(v)] ^= column[static_cast<std::size_t>(i)];
            }
    return t;
}
constexpr ParityTable kParity = make_parity_table();

// CRC register change for one input byte entering the top of the register.
constexpr std::array<std::uint16_t, 256> make_crc_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned reg = b << 6;
        for (int k = 0; k < 8; ++k) reg = (reg & 0x2000) ? ((reg << 1) ^ kCrcPoly) & kCrcMask : (reg << 1) & kCrcMask;
        t[b] = static_cast<std::uint16_t>(reg);
    }
    return t;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = make_crc_table();

constexpr std::array<std::uint8_t, 7> kCostas = {3, 1, 4, 0, 6, 5, 2};
constexpr std::array<std::uint8_t, 8> kGray8 = {0, 1, 3, 2, 5, 6, 4, 7};
constexpr std::array<std::uint8_t, 4> kGray4 = {0, 1, 3, 2};
constexpr std::array<std::array<std::uint8_t, 4>, 4> kFt4Sync = {{
    {0, 1, 3, 2}, {1, 0, 2, 3}, {2, 3, 1, 0}, {3, 2, 0, 1}}};

// FT4 payloads are XORed with this fixed sequence before the CRC.
constexpr std::array<std::uint8_t, kMsgBits> kFt4Scramble = {
    0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0,
    1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1,
    1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1};
constexpr Word kFt4ScrambleWord = [] {
    Word w = 0;
    for (std::uint8_t b : kFt4Scramble) w = (w << 1) | b;
    return w;
}();

constexpr Word low_bits(int n) { return (Word{1} << n) - 1; }

// `count` symbols of `width` bits each (at most 64 bits in all), read from
// the top of the low `count * width` bits of `v`, through the Gray code.
// Written from the last one back, so that every shift is a constant.
template <std::size_t N>
std::uint8_t* put_symbols(std::uint8_t* out, std::uint64_t v, int count, int width,
                          const std::array<std::uint8_t, N>& gray) {
    for (int k = count - 1; k >= 0; --k) {
        out[k] = gray[v & (N - 1)];
        v >>= width;
    }
    return out + count;
}

// The 29 three-bit FT8 symbols of one 87-bit half: 14 from its top 42 bits,
// 15 from the other 45.
std::uint8_t* put_ft8_half(std::uint8_t* out, Word half) {
    out = put_symbols(out, static_cast<std::uint64_t>(half >> 45), 14, 3, kGray8);
    return put_symbols(out, static_cast<std::uint64_t>(half & low_bits(45)), 15, 3, kGray8);
}

template <std::size_t N>
std::uint8_t* put_sync(std::uint8_t* out, const std::array<std::uint8_t, N>& sync) {
    for (std::uint8_t t : sync) *out++ = t;
    return out;
}

}  // namespace

Word from_array(std::span<const std::uint8_t> bits) {
    Word w = 0;
    for (std::size_t i = 0; i < kMsgBits; ++i) w = (w << 1) | Word{i < bits.size() && bits[i] != 0};
    return w;
}

std::vector<std::uint8_t> to_array(Word value, int n) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((value >> (n - 1 - i)) & 1);
    return out;
}

std::uint16_t crc14(Word msg77) {
    // The register after the 77 bits, 5 zeros and the 14 zeros of the CRC
    // place is the remainder of the 82 bits times x^14; six leading zeros
    // make the 82 bits eleven whole bytes without changing it.
    Word m = (msg77 & low_bits(kMsgBits)) << 5;
    unsigned reg = 0;
    for (int k = 0; k < 11; ++k) {
        const unsigned byte = static_cast<unsigned>(m >> 80) & 0xFF;
        m <<= 8;
        reg = ((reg << 8) ^ kCrcTable[((reg >> 6) ^ byte) & 0xFF]) & kCrcMask;
    }
    return static_cast<std::uint16_t>(reg);
}

Codeword encode174(Word msg77) {
    msg77 &= low_bits(kMsgBits);
    const Word info = (msg77 << 14) | crc14(msg77);
    Word parity = 0;
    Word rest = info;
    for (const auto& nibble : kParity) {
        parity ^= nibble[static_cast<std::size_t>(rest & 0xF)];
        rest >>= 4;
    }
    // 91 + 83 bits split at 87: the first half is the top 87 information
    // bits, the second their last 4 and the parity.
    return {info >> (kInfoBits - kHalfBits), ((info & low_bits(kInfoBits - kHalfBits)) << kParityBits) | parity};
}

std::vector<std::uint8_t> tones(Word msg77, bool ft4) {
    if (!ft4) {
        // Two blocks of 29 three-bit symbols, one per half of the codeword.
        const Codeword c = encode174(msg77);
        std::vector<std::uint8_t> out(79);
        std::uint8_t* o = put_sync(out.data(), kCostas);
        o = put_ft8_half(o, c.first);
        o = put_sync(o, kCostas);
        o = put_ft8_half(o, c.second);
        put_sync(o, kCostas);
        return out;
    }
    // Three blocks of 29 two-bit symbols, one per third (58 bits) of the codeword.
    const Codeword c = encode174(msg77 ^ kFt4ScrambleWord);
    const std::uint64_t thirds[3] = {
        static_cast<std::uint64_t>(c.first >> 29),
        static_cast<std::uint64_t>(((c.first & low_bits(29)) << 29) | (c.second >> 58)),
        static_cast<std::uint64_t>(c.second & low_bits(58))};
    std::vector<std::uint8_t> out(103);
    std::uint8_t* o = out.data();
    for (int block = 0; block < 3; ++block) {
        o = put_sync(o, kFt4Sync[static_cast<std::size_t>(block)]);
        o = put_symbols(o, thirds[block], 29, 2, kGray4);
    }
    put_sync(o, kFt4Sync[3]);
    return out;
}

}  // namespace bits

std::uint16_t crc14(std::span<const std::uint8_t> bits77) { return bits::crc14(bits::from_array(bits77)); }

std::vector<std::uint8_t> encode174(std::span<const std::uint8_t> msg) {
    const bits::Codeword c = bits::encode174(bits::from_array(msg));
    std::vector<std::uint8_t> out = bits::to_array(c.first, bits::kHalfBits);
    const std::vector<std::uint8_t> second = bits::to_array(c.second, bits::kHalfBits);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> tones(std::string_view text, bool ft4) {
    auto packed = bits::pack(text);
    if (!packed) return std::unexpected(std::move(packed.error()));
    return bits::tones(*packed, ft4);
}

}  // namespace encode
