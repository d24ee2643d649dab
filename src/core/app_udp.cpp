// KovApp and the WSJT-X UDP link: opening it from the settings.
#include "core/app.h"

void KovApp::udp_apply() {
    udp_applied = udp_config;
    udp.reset();  // the old link's release sends its Close
    if (udp_config.enabled && !screenshot) {
        // An address that does not resolve or a socket that cannot be bound
        // leaves the link closed; the UDP tab shows that no link is open.
        if (auto link = udp::UdpLink::open(udp_config)) {
            link->heartbeat();
            udp = std::move(*link);
            heartbeat_time = now();
            udp_status_key.clear();
        }
    }
    jtalert_check(true);
}
