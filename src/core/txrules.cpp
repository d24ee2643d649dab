/*
 * Small transmit decisions as functions of their arguments: keying, split tuning, audio levels and
 * frequencies, and the effects of a mode change. shift moves the transmit audio by a multiple of
 * 500 Hz; split_edge adds that same shift to the dial and carrier_hz subtracts it from the audio,
 * so the two cancel on the air. Both must therefore be given the same shift value.
 */
#include "core/txrules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/text.h"

namespace txrules {

// The audio left after the shift lies from 1500 up to 2000 Hz. For 700 Hz the floor gives 500 and
// the shift is -1000, leaving 1700; for 1700 Hz the shift is 0.
float shift(float tx_hz, bool active) {
    if (!active) return 0.0f;
    return std::floor(tx_hz / 500.0f) * 500.0f - 1500.0f;
}

bool shift_active(cat::Split split, bool have_rig, bool connected) {
    return split != cat::Split::None && have_rig && connected;
}

bool ptt_wish(bool ptt_test, bool tune, bool transmitting, double elapsed, bool ft4) {
    // Test and tune key without a time limit; elapsed bounds only a normal transmission.
    return ptt_test || tune || (transmitting && elapsed < (ft4 ? kPttFt4 : kPttFt8));
}

std::optional<double> ptt_left(bool ptt_test, bool tune, double elapsed, bool ft4) {
    if (ptt_test || tune) return std::nullopt;
    // Turns negative once elapsed has passed the limit.
    return (ft4 ? kPttFt4 : kPttFt8) - elapsed;
}

bool waterfall_pause(bool tune, bool transmitting, double elapsed, bool ft4) {
    return tune || (transmitting && elapsed < (ft4 ? kPauseFt4 : kPauseFt8));
}

PttRoute ptt_route(cat::PttMethod method, cat::Backend backend, bool have_worker, bool screenshot) {
    using cat::PttMethod;
    const bool line = method == PttMethod::Dtr || method == PttMethod::Rts;
    const bool own_daemon = have_worker && backend == cat::Backend::Hamlib;
    PttRoute r;
    // A DTR or RTS method goes through the worker only with the Hamlib backend; otherwise r.line
    // takes it, so the two routes are never both set.
    r.worker = have_worker && (method == PttMethod::Cat || (line && own_daemon));
    r.line = line && !own_daemon && !screenshot;
    return r;
}

SplitEdge split_edge(cat::Split split, cat::Backend backend, float shift_hz, std::uint64_t dial_hz) {
    if (split == cat::Split::None) return {};
    const double tx = static_cast<double>(dial_hz) + static_cast<double>(text::sat_cast<std::int64_t>(shift_hz));
    // A sum at or below zero becomes 0 before the unsigned cast. A dial of 14074000 with shift
    // -1000 gives 14073000.
    const std::uint64_t tx_hz = tx > 0 ? text::sat_cast<std::uint64_t>(tx) : 0;
    if (split == cat::Split::Fake || backend == cat::Backend::Hrd) {
        // Retuning by nothing is skipped, whereas the rig's own split below is requested even for
        // a zero shift.
        if (shift_hz == 0.0f) return {};
        return {SplitEdge::Kind::Retune, tx_hz};
    }
    return {SplitEdge::Kind::RigSplit, tx_hz};
}

bool split_off_needed(cat::Split was, cat::Split now) {
    // Leaving Rig for Fake needs the switch-off, Fake for Rig does not, and going to None needs it
    // from either.
    if (was == now || was == cat::Split::None) return false;
    return now == cat::Split::None || was == cat::Split::Rig;
}

std::optional<std::size_t> band_of_dial(std::uint64_t hz) {
    struct Range {
        double lo, hi;
    };
    // Same order as BANDS.
    static constexpr std::array<Range, 12> kRanges{{
        {1.8, 2.0}, {3.5, 4.0}, {5.25, 5.45}, {7.0, 7.3}, {10.1, 10.15}, {14.0, 14.35},
        {18.068, 18.168}, {21.0, 21.45}, {24.89, 24.99}, {28.0, 29.7}, {50.0, 54.0}, {144.0, 148.0},
    }};
    const double mhz = static_cast<double>(hz) / 1e6;
    for (std::size_t i = 0; i < kRanges.size(); ++i)
        if (mhz >= kRanges[i].lo && mhz <= kRanges[i].hi) return i;
    return std::nullopt;
}

void add_into(std::vector<float>& mix, std::span<const float> wave) {
    // The mix only grows, so a shorter wave added later leaves the tail of a longer one intact.
    if (mix.size() < wave.size()) mix.resize(wave.size(), 0.0f);
    for (std::size_t i = 0; i < wave.size(); ++i) mix[i] += wave[i];
}

std::vector<float> late_rest(std::span<const float> mix, double late_s, std::uint32_t rate) {
    const auto skip = text::sat_cast<std::size_t>(std::floor(late_s * static_cast<double>(rate)));
    if (skip >= mix.size()) return {};
    std::vector<float> rest(mix.begin() + static_cast<std::ptrdiff_t>(skip), mix.end());
    // Cutting into the middle of a wave would start with a jump, so the first 1/200 s ramps up
    // from 0. At 48000 samples per second and 0.5 s late, 24000 samples are skipped and 240 are
    // faded in.
    const std::size_t m = std::min<std::size_t>(rate / 200, rest.size());
    for (std::size_t i = 0; i < m; ++i)
        rest[i] *= static_cast<float>(static_cast<double>(i) / static_cast<double>(m));
    return rest;
}

float carrier_hz(float tx_hz, float shift_hz, bool ft4) {
    return tx_hz - shift_hz + (ft4 ? 41.666668f : 25.0f);
}

float gain(float db) { return std::pow(10.0f, db / 20.0f); }

float audio_hz(float want, float old, float floor) {
    // std::clamp passes NaN through, since every comparison with it is false; the old value stands
    // in and is clamped too.
    if (std::isnan(want)) want = old;
    return std::clamp(want, floor, kMaxAudioHz);
}

double dial_mhz(bool connected, std::optional<std::uint64_t> rig_hz, std::optional<std::uint64_t> saved_hz,
                std::size_t band, bool ft4) {
    if (!connected || !rig_hz) return band_mhz(band, ft4);
    // The saved frequency wins over the rig's reading, but counts only while connected with a
    // reading present.
    return static_cast<double>(saved_hz ? *saved_hz : *rig_hz) / 1e6;
}

ModeChange mode_change(FhMode from, FhMode to, float tx_hz) {
    ModeChange out{tx_hz, false, std::nullopt};
    if (from == to) return out;
    out.clear_queue = true;
    if (to == FhMode::Fox) {
        // The limits are strict: 900 Hz stays in Fox mode and 1000 Hz stays in Hound mode. A
        // change to any other mode keeps the frequency but still clears the queue.
        if (tx_hz > 900) out.tx_hz = 300;
        out.toast = "Modo Fox: rispondi a più stazioni insieme, sotto i 1000 Hz";
    } else if (to == FhMode::Hound) {
        if (tx_hz < 1000) out.tx_hz = 1200;
        out.toast = "Modo Hound: chiama la Fox sopra i 1000 Hz";
    }
    return out;
}

}  // namespace txrules
