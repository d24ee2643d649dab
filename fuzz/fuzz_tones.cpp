// Any text given to the encoder either gives a full tone sequence in the
// mode's range or a refusal text; it never crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/encode.h"

namespace {

// The only refusals that reach the operator; a call or report that fits no
// form ends as free text instead.
bool known_refusal(const std::string& e) {
    return e == "messaggio vuoto" || e.starts_with("testo libero troppo lungo (max 13 caratteri): ") ||
           e.starts_with("carattere non ammesso: ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bits = encode::pack77(text);
    if (bits && bits->size() != 77) __builtin_trap();
    if (!bits && !known_refusal(bits.error())) __builtin_trap();
    for (bool ft4 : {false, true}) {
        const auto t = encode::tones(text, ft4);
        if (t.has_value() != bits.has_value()) __builtin_trap();
        if (!t) {
            if (t.error() != bits.error()) __builtin_trap();
            continue;
        }
        if (t->size() != (ft4 ? 103u : 79u)) __builtin_trap();
        for (std::uint8_t v : *t)
            if (v > (ft4 ? 3 : 7)) __builtin_trap();
    }
    (void)encode::is_standard_call(text);
    (void)encode::hash_call(text, 22);
    (void)encode::parse_report(text);
    return 0;
}
