// KovApp and the WSJT-X UDP link: opening it from the settings. A numeric
// address opens at once; a host name is looked up on `net_jobs` and the link
// opens when the answer comes back (app_background.cpp), so the window's
// thread never waits on a name server.
#include "core/app.h"

void KovApp::udp_apply() {
    udp_applied = udp_config;
    udp.reset();  // the old link's release sends its Close
    udp_opening = false;
    udp_wanted->store(++udp_gen);
    if (udp_config.enabled && !screenshot) {
        if (auto at = sock::numeric(udp_config.host, udp_config.port, sock::Proto::Udp)) {
            open_udp(*at);
        } else {
            udp_opening = net_jobs.post([resolve = resolver, cfg = udp_config, gen = udp_gen,
                                         latest = std::shared_ptr<const std::atomic<std::uint64_t>>(udp_wanted)] {
                return background::udp_target_job(resolve, cfg, gen, latest);
            });
        }
    }
    jtalert_check(true);
}

void KovApp::open_udp(const sock::Endpoint& target) {
    // A socket that cannot be bound leaves the link closed; the UDP tab
    // shows that no link is open.
    if (auto link = udp::UdpLink::open_at(udp_applied, target)) {
        link->heartbeat();
        udp = std::move(*link);
        heartbeat_time = now();
        udp_status_key.clear();
    }
}
