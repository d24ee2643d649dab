// DX Lab Commander replies: finding a tagged element in received bytes and
// reading its kHz text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cat/dxlab.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    for (std::string_view tag : {"CmdFreq", "CmdMode"}) {
        auto found = cat::dx_find(in, tag);
        if (found.complete) {
            if (!text::is_valid_utf8(found.value)) __builtin_trap();
            (void)cat::parse_khz(found.value);
        }
    }
    (void)cat::parse_khz(in);
    return 0;
}
