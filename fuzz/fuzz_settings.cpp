// Settings text from arbitrary bytes: every pair read is one line's key and
// value, trimmed, and writing the pairs back and reading them again gives
// the same map (with carriage returns inside turned into blanks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "platform/text.h"

namespace {

std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\r') c = ' ';
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const settings::Map got = settings::parse(in);
    std::vector<settings::Pair> pairs;
    settings::Map want;
    for (const auto& [k, v] : got) {
        if (k.find('\n') != std::string::npos || k.find('=') != std::string::npos) std::abort();
        if (v.find('\n') != std::string::npos) std::abort();
        if (text::trim_space(k).size() != k.size() || text::trim_space(v).size() != v.size()) std::abort();
        pairs.emplace_back(k, v);
        want.insert_or_assign(one_line(k), one_line(v));
    }
    if (settings::parse(settings::render(pairs)) != want) std::abort();
    return 0;
}
