/*
 * Maps two demonstration texts to start-up choices: a settings tab number, where 0 stands for no
 * match, and a rig preset that is applied whole or not at all.
 */
#include "core/startup.h"

namespace startup {

std::uint8_t settings_tab_of(std::string_view value) {
    constexpr std::string_view names[] = {"audio", "radio", "udp", "cloudlog", "log"};
    for (std::uint8_t i = 0; i < 5; ++i)
        if (value == names[i]) return static_cast<std::uint8_t>(i + 1);
    return 0;
}

void demo_cat(cat::CatConfig& cfg, std::string_view key) {
    auto backend = cat::backend_from_key(key);
    if (!backend) return;
    cfg.backend = *backend;
    cfg.split = cat::Split::Fake;
    cfg.ptt_method = cat::PttMethod::Dtr;
}

}  // namespace startup
