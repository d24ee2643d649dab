// Lines from the OmniRig bridge: the first line, the status and the PTT reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cat/omnirig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)cat::omni_first_line(in);
    auto st = cat::omni_status(in);
    if (st && st->problem && (st->mode || st->freq)) __builtin_trap();
    if (cat::omni_ptt(in) && !in.starts_with("P ")) __builtin_trap();
    return 0;
}
