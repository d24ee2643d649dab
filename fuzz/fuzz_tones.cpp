// Any text given to the encoder either gives a full tone sequence in the
// mode's range or a refusal text; it never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/encode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bits = encode::pack77(text);
    if (bits && bits->size() != 77) __builtin_trap();
    if (!bits && bits.error().empty()) __builtin_trap();
    for (bool ft4 : {false, true}) {
        const auto t = encode::tones(text, ft4);
        if (t.has_value() != bits.has_value()) __builtin_trap();
        if (!t) continue;
        if (t->size() != (ft4 ? 103u : 79u)) __builtin_trap();
        for (std::uint8_t v : *t)
            if (v > (ft4 ? 3 : 7)) __builtin_trap();
    }
    (void)encode::is_standard_call(text);
    (void)encode::hash_call(text, 22);
    (void)encode::parse_report(text);
    return 0;
}
