// The station of the PTT tests: a KovApp on a scripted clock with a
// playback nobody plays, connected to a rigctld (real or fake); frames at
// given moments of the period; what a fake rigctld was sent.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"

namespace pttstation {

using testsupport::eventually;

inline constexpr double kStart = 1735689600.0;  // start of an even period, FT8 and FT4

struct Station : testsupport::Station {
    // Playback goes to a record nobody plays: a transmission needs an output.
    explicit Station(double start) : testsupport::Station(start) {
        app.audio_out.emplace(audio::AudioOut::over(std::make_shared<audio::Playback>(), 48000));
    }
    void connect(std::uint16_t port, cat::PttMethod method = cat::PttMethod::Cat) {
        app.cat_config.backend = cat::Backend::HamlibNet;
        app.cat_config.port = port;
        app.cat_config.ptt_method = method;
        app.cat_connect();
        ASSERT_TRUE(eventually([&] { return app.cat->snapshot().connected; }));
        app.update();
    }
    // A frame at `secs` into the running period.
    void at(double secs) {
        t = static_cast<double>(app.period) * app.period_len() + secs;
        app.update();
    }
    void transmit() {
        app.tx_text = "CQ Q1KOV JN35";
        app.tx_enabled = true;
        app.tx_slot = app.period;
    }
};

// Frames (at the same scripted time) until the rig's PTT, as the daemon
// reports it, reads `want`: the wish is given again every frame, as the
// window does.
inline bool ptt_reads(testsupport::RealRigctld& d, Station& s, const char* want) {
    return eventually([&] {
        s.app.update();
        return d.ask("t") == want;
    });
}

// Reads the daemon's PTT `n` times over fresh connections; false if it was ever keyed.
inline bool never_keyed(testsupport::RealRigctld& d, Station& s, int n) {
    for (int i = 0; i < n; ++i) {
        s.app.update();
        if (d.ask("t") == "1") return false;
    }
    return true;
}

// The setting lines a fake rigctld got, polls left out.
inline std::vector<std::string> commands(const testsupport::FakeRigctld& fake) {
    std::vector<std::string> out;
    for (auto& l : fake.lines())
        if (l.starts_with("F ") || l.starts_with("M ") || l.starts_with("T ") || l.starts_with("S ") ||
            l.starts_with("I "))
            out.push_back(l);
    return out;
}

inline std::vector<std::string> since(const std::vector<std::string>& v, std::size_t from) {
    return {v.begin() + static_cast<std::ptrdiff_t>(std::min(from, v.size())), v.end()};
}

}  // namespace pttstation
