/*
 * Works out receive-source changes, operator texts, rig modes and simulated time spans purely from
 * its arguments. No state is kept, so the functions can be called in any order. Opening a capture
 * is left to the caller, which passes the outcome in as a flag.
 */
#include "core/audio_rig.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/format.h"
#include "engine/audio.h"
#include "platform/text.h"

namespace audio_rig {

RxSource source_after(RxSource from, RxSource want, bool opened) {
    if (want != RxSource::SoundCard || opened) return want;
    return from == RxSource::SoundCard ? RxSource::NoInput : from;
}

bool source_unchanged(RxSource from, RxSource want, const std::optional<std::string>& device,
                      const std::optional<std::string>& capture_device, bool capturing) {
    if (from != want) return false;
    if (want == RxSource::Sim) return true;
    // NoInput asked for again ends up here and counts as a change, as does a sound card whose
    // capture is not running, so a retry goes through.
    return want == RxSource::SoundCard && capturing && device == capture_device;
}

std::string_view capture_separator(bool have_decoder) {
    return have_decoder ? "Scheda audio  ·  decodifica reale"
                        : "Scheda audio  ·  decodificatore jt9 non trovato (Impostazioni > Audio)";
}

std::size_t passes_per_period(bool ft4) { return ft4 ? 1 : 2; }

std::string band_separator(double dial_mhz, std::string_view band_name, bool ft4) {
    return fmt::format("{} MHz  ·  {}  ·  {}", app::fmt_mhz(dial_mhz), band_name, ft4 ? "FT4" : "FT8");
}

std::optional<std::string_view> rig_mode(cat::ModeCtl m) {
    switch (m) {
        case cat::ModeCtl::None: return std::nullopt;
        case cat::ModeCtl::Usb: return "USB";
        case cat::ModeCtl::Data: return "PKTUSB";
    }
    return std::nullopt;
}

// From 0 to 0.625 s there are 7500 samples: blocks of 3000, 3000 and 1500 starting at 0, 0.25 and
// 0.5.
std::vector<SimBlock> sim_blocks(double from, double to) {
    std::vector<SimBlock> out;
    if (!std::isfinite(from) || !std::isfinite(to)) return out;
    constexpr double rate = audio::RX_RATE;
    while (to > from) {
        auto n = std::min(text::sat_cast<std::size_t>((to - from) * rate), kBlock);
        // Without this stop a zero-length block would be appended.
        if (n == 0) break;
        out.push_back({from, n});
        const double next = from + static_cast<double>(n) / rate;
        if (next == from) break;  // times so large that a block no longer moves them
        from = next;
    }
    return out;
}

// With now = 100 and 15 s periods, first is floor(64 / 15) = 4 and current is 6, so periods 4 and
// 5 are replayed.
History history(double now, double period_s) {
    return {text::sat_cast<std::int64_t>(std::floor((now - kHistoryS) / period_s)),
            text::sat_cast<std::int64_t>(std::floor(now / period_s))};
}

}  // namespace audio_rig
