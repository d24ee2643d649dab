// jt9 output lines from arbitrary bytes: one line parsed alone, and the whole
// input as a pass's output (sorted, collapsed, every frequency finite).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (auto l = decoder::parse_line(in)) {
        if (!std::isfinite(l->freq) || !std::isfinite(l->dt) || l->text.empty()) std::abort();
    }
    auto d = decoder::collect(in, "000000", 1);
    for (std::size_t i = 1; i < d.size(); ++i) {
        if (!(d[i - 1].freq <= d[i].freq) || d[i - 1].text == d[i].text) std::abort();
    }
    return 0;
}
