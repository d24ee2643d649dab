/*
 * Converts the core's record values for display, settings and tuning: colours, labels, band
 * frequencies and whole Hz. The functions are pure and independent of each other. Input out of
 * range gets a defined result, such as an empty label, the last band or a clamped channel, not an
 * error.
 */
#include "core/records.h"

#include <algorithm>
#include <cmath>

#include "platform/text.h"

namespace {
std::uint8_t scale_channel(std::uint8_t v, float f) {
    float x = static_cast<float>(v) * f + 0.5f;
    if (!(x > 0)) return 0;  // also NaN
    // Tested before the cast, since converting a float beyond the target's range is undefined.
    if (x >= 255) return 255;
    return static_cast<std::uint8_t>(x);
}
}  // namespace

Rgba scaled(Rgba c, float f) {
    return {scale_channel(c.r, f), scale_channel(c.g, f), scale_channel(c.b, f), scale_channel(c.a, f)};
}

std::string_view hound_state_label(std::uint8_t state) {
    switch (state) {
        case Waiting: return "in attesa";
        case ReportSent: return "rapporto inviato";
        case RReceived: return "R ricevuto";
        case Done: return "fatto";
        default: return "";
    }
}

std::string_view fh_mode_label(FhMode m) {
    switch (m) {
        case FhMode::Fox: return "Fox (DXpedition)";
        case FhMode::Hound: return "Hound";
        case FhMode::Off: break;
    }
    return "Normale";
}

std::string_view rx_source_value(RxSource s) { return s == RxSource::SoundCard ? "soundcard" : "sim"; }

double band_mhz(std::size_t index, bool ft4) {
    const Band& b = BANDS[std::min(index, BANDS.size() - 1)];
    return ft4 ? b.ft4_mhz : b.ft8_mhz;
}

// Rounding matters because the product can land just below a whole number.
std::uint64_t mhz_to_hz(double mhz) { return text::sat_cast<std::uint64_t>(std::round(mhz * 1e6)); }
