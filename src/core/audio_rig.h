// The rules behind the receive source, the simulated band's history and the
// rig's band and mode changes: plain functions of plain values that KovApp's
// audio and rig methods (app_audio.cpp, app_rig.cpp) apply. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cat/config.h"
#include "core/records.h"

namespace audio_rig {

/// Samples per simulated block: 0.25 s at 12000 Hz.
inline constexpr std::size_t kBlock = 3000;
/// Seconds of simulated activity rebuilt by a back-fill.
inline constexpr double kHistoryS = 36;

/// The receive source after asking for `want` while `from` is the source.
/// `opened` (read for the sound card only) says whether capture started.
/// Sim and NoInput always take effect and a sound card that opens becomes
/// the source; when it fails, a sound card that was the source gives
/// NoInput and any other source stays.
RxSource source_after(RxSource from, RxSource want, bool opened);

/// True when asking for `want` on `device` changes nothing: the simulated
/// band while it is the source, or the sound card while a capture runs on
/// the same requested device (both none, or equal names) as `capture_device`.
bool source_unchanged(RxSource from, RxSource want, const std::optional<std::string>& device,
                      const std::optional<std::string>& capture_device, bool capturing);

/// The band-activity line of a capture start: "Scheda audio  ·  decodifica
/// reale" with a decoder, else "Scheda audio  ·  decodificatore jt9 non
/// trovato (Impostazioni > Audio)".
std::string_view capture_separator(bool have_decoder);

/// Decode passes of one period: 2 for FT8 (fast and full), 1 for FT4.
std::size_t passes_per_period(bool ft4);

/// The band-activity line of a band or mode change: "{} MHz  ·  {}  ·  {}"
/// of the dial (MHz, as app::fmt_mhz writes it), the band name ("40 m") and
/// "FT8" or "FT4".
std::string band_separator(double dial_mhz, std::string_view band_name, bool ft4);

/// The mode text the rig is told: "USB" for ModeCtl::Usb, "PKTUSB" for
/// ModeCtl::Data, none for ModeCtl::None (the rig's mode is left alone).
std::optional<std::string_view> rig_mode(cat::ModeCtl m);

/// One block of simulated audio: the Unix time of its first sample and its
/// sample count (1..kBlock).
struct SimBlock {
    double t = 0;
    std::size_t n = 0;
    bool operator==(const SimBlock&) const = default;
};

/// The blocks that cover [from, to) (Unix s): each takes the whole samples
/// left, (to − from) × 12000 cut toward zero, at most kBlock, and the next
/// starts n / 12000 s later; a remainder under one sample is left out.
/// Nothing when either bound is not finite; meant for spans of seconds.
std::vector<SimBlock> sim_blocks(double from, double to);

/// The periods a back-fill at `now` (Unix s) replays: first =
/// floor((now − 36) / period_s) up to current − 1, where current =
/// floor(now / period_s) is the running one (saturating, NaN gives 0).
struct History {
    std::int64_t first = 0;
    std::int64_t current = 0;
    bool operator==(const History&) const = default;
};
History history(double now, double period_s);

}  // namespace audio_rig
