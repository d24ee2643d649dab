// "rigctl -l" output: the model list parser must take any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cat/hamlib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    for (const auto& m : cat::parse_models(in))
        if (m.name.empty() || m.name.front() == ' ' || m.name.back() == ' ') __builtin_trap();
    return 0;
}
