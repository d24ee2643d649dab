/*
 * Maps the station's records to and from the values carried by UDP messages, keeping no state
 * between calls. For a Reply, reply_row searches the listed rows from the newest back, while
 * reply_decode builds a decode from the request alone. The pointers returned by replay_rows are
 * borrowed through `rows` and own nothing, so they must not outlive it.
 */
#include "core/wsjtx.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/format.h"
#include "engine/util.h"
#include "platform/text.h"

namespace wsjtx {

bool transmitting(bool tune, bool own_period, double elapsed_s, bool ft4) {
    return tune || (own_period && elapsed_s < (ft4 ? 5.54 : 13.14));
}

std::uint8_t special(FhMode m) {
    switch (m) {
        case FhMode::Fox: return 6;
        case FhMode::Hound: return 7;
        case FhMode::Off: break;
    }
    return 0;
}

std::string status_key(const udp::UdpStatus& s) {
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", s.dial, s.mode, s.dx_call, s.dx_grid, s.report,
                       s.tx_enabled, s.transmitting, s.rx_df, s.tx_df, s.de_call, s.de_grid, s.tx_msg);
}

std::optional<std::size_t> reply_row(const std::vector<ActRow>& rows, std::string_view message, std::uint32_t df) {
    // The test comes before the decrement, so an empty list ends at once and index 0 is still
    // visited.
    for (std::size_t i = rows.size(); i-- > 0;) {
        const auto* row = std::get_if<DecodeRow>(&rows[i].v);
        if (!row) continue;
        const Decode& d = row->decode();
        // Both frequencies are compared as doubles, so a `df` above the row's cannot wrap: 1500.5
        // against 1502 differs by 1.5 and matches, 1500 against 1502 does not.
        if (d.text == message && std::abs(static_cast<double>(d.freq) - df) < kReplyTolerance_hz) return i;
    }
    return std::nullopt;
}

Decode reply_decode(const udp::Request::Reply& r, double now, double period_s) {
    const double t = std::floor(now / 86400) * 86400 + r.time / 1000.0;
    Decode d;
    d.time = app::fmt_time(t, "%H%M%S");
    d.text = r.message;
    // The 0.1 s keeps a time just short of a boundary out of the earlier period: with 15 s
    // periods, 29.95 gives floor(30.05 / 15) = 2.
    d.period = text::sat_cast<std::int64_t>(std::floor((t + 0.1) / period_s));
    d.snr = r.snr;
    // A datagram's number: a time offset that is not finite, or beyond
    // what a period holds, is not taken as it stands.
    d.dt = std::isfinite(r.dt) ? static_cast<float>(std::clamp(r.dt, -60.0, 60.0)) : 0.0f;
    d.freq = static_cast<float>(r.df);
    return d;
}

std::optional<std::string> location(std::string_view grid) {
    std::string g = text::upper(text::trim(grid));
    if (g.size() < 4 || !util::grid_to_latlon(g)) return std::nullopt;
    return g;
}

std::optional<bool> mode_ft4(std::string_view mode) {
    const std::string_view m = text::trim(mode);
    if (m == "FT4") return true;
    if (m == "FT8") return false;
    return std::nullopt;
}

Clearing clearing(std::uint8_t window) {
    switch (window) {
        case 0: return {true, false};
        case 1: return {false, true};
        case 2: return {true, true};
        default: return {};
    }
}

std::vector<const Decode*> replay_rows(const std::vector<ActRow>& rows) {
    std::vector<const Decode*> newest;
    for (auto it = rows.rbegin(); it != rows.rend() && newest.size() < kReplayMax; ++it)
        if (const auto* row = std::get_if<DecodeRow>(&it->v)) newest.push_back(&row->decode());
    std::reverse(newest.begin(), newest.end());
    // Filtering follows the cap, so if 10 of the newest 100 are own transmissions, 90 are returned
    // and no older rows fill the gap.
    std::erase_if(newest, [](const Decode* d) { return d->is_tx; });
    return newest;
}

}  // namespace wsjtx
