// Settings keys from arbitrary settings text: every value read stays inside
// its bounds, the list written holds the 65 keys, and from the second
// reading on a written list reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/keys.h"

namespace {

std::vector<settings::Pair> again(const std::vector<settings::Pair>& list) {
    return keys::write(keys::read(settings::parse(settings::render(list)), keys::Values{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const keys::Values v = keys::read(settings::parse(in), keys::Values{});
    if (v.band >= BANDS.size()) std::abort();
    if (!(v.rx_freq >= 100 && v.rx_freq <= 2950 && v.tx_freq >= 100 && v.tx_freq <= 2950)) std::abort();
    if (!(v.tx_level_db >= -40 && v.tx_level_db <= 0 && v.rx_gain_db >= -30 && v.rx_gain_db <= 30)) std::abort();
    if (v.tx_power_w < 0 || v.tx_power_w > 2000) std::abort();
    if (v.fox_streams < 1 || v.fox_streams > 5 || v.decode_depth < 1 || v.decode_depth > 3) std::abort();
    if (v.cat_config.poll < 1 || v.cat_config.poll > 99 || v.cat_config.tx_source > 2) std::abort();
    if (v.audio_device && v.audio_device->empty()) std::abort();
    const auto first = keys::write(v);
    if (first.size() != keys::COUNT) std::abort();
    const auto second = again(first);
    if (again(second) != second) std::abort();
    return 0;
}
