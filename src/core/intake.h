// The rules of decode intake: the separator row of a period, the waterfall
// label of a decode, which decodes enter the RX-frequency list, the locators
// learnt from messages, which senders are spotted to PSK Reporter or asked
// about at the Cloudlog server, the numbers of a spot and of a WSJT-X Decode
// message, the Fox / double-reply queue routing and its updates, and the
// answer built from a DXpedition message. Pure functions on plain values;
// KovApp::add_decodes (app_decode.cpp) applies them on the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "engine/decoder.h"
#include "engine/util.h"

namespace intake {

/// The band activity keeps at most 3000 rows; past that its oldest 500 go.
inline constexpr std::size_t kActMax = 3000;
inline constexpr std::size_t kActDrop = 500;
/// The RX-frequency list keeps at most 1000 rows; past that its oldest 200 go.
inline constexpr std::size_t kRxMax = 1000;
inline constexpr std::size_t kRxDrop = 200;
/// The learnt locators are forgotten whole past 5000 calls.
inline constexpr std::size_t kGridMax = 5000;
/// Hz: a decode this close to the RX frequency enters the RX-frequency list.
inline constexpr float kRxWindowHz = 60;

/// Label colour of a decode that is neither for the operator nor a CQ (#c8d2eb).
inline constexpr Rgba kPlain{200, 210, 235};

/// "{HH:MM:SS}  ·  {band label}  ·  {FT8|FT4}" for the period `slot` of `period_s` seconds.
std::string separator_text(std::int64_t slot, double period_s, std::string_view band_label, bool ft4);

/// The waterfall label of a decode of period `slot`: the sender's text
/// (`sender`, "" when none) where the signal ends (period start + 0.5 s + dt
/// + 12.64 s FT8 / 5.04 s FT4); RED for the operator, GREEN for a text that
/// begins "CQ ", else kPlain (also for texts shorter than 3 bytes).
Tag tag_of(const Decode& d, std::string_view sender, std::int64_t slot, bool ft4, bool to_me);

/// True when the decode enters the RX-frequency list: within 60 Hz of
/// `rx_freq`, for the operator, or from the partner (calls as compared).
bool in_rx_list(float freq, float rx_freq, bool to_me, std::string_view dx_call, std::string_view sender);

/// The (call, locator) a message teaches: a CQ's caller with its locator
/// when that passes util::is_grid; else a text of exactly three words whose
/// third passes it: the second word's clean call. The call in norm_call form.
std::optional<std::pair<std::string, std::string>> learnt_locator(const util::Message& m);

/// True when a decode may be spotted: no "<" in its text, a QSO step, and a
/// sender of at least 3 bytes, only ASCII letters, digits and "/", with at
/// least one digit and one letter. `m` is the text read.
bool spot_worthy(std::string_view text, const util::Message& m);

/// Received frequency of a spot: audio Hz + dial MHz × 1e6, rounded (halves
/// away from zero), clamped to 0..4294967295 (NaN gives 0).
std::uint32_t spot_freq(float audio_hz, double dial_mhz);

/// The period start `slot` × `period_s` in Unix seconds, clamped to 0..4294967295.
std::uint32_t spot_time(std::int64_t slot, double period_s);

/// The time of a WSJT-X Decode message: the period start modulo one day, in
/// ms (a negative start counts back from midnight), clamped to 0..4294967295.
std::uint32_t udp_time_ms(std::int64_t period, double period_s);

/// Audio Hz as the Decode message carries it: truncated, clamped to 0..4294967295.
std::uint32_t udp_df(float audio_hz);

/// True when the Cloudlog server may be asked about `call` (already trimmed
/// and upper-cased): at least 3 bytes, a digit, no ".".
bool lookup_worthy(std::string_view call);

/// True when a message for the operator goes to the queue under double
/// reply: its sender is queued and not done (`queued`), it is a 73 from a
/// call logged moments ago (`recent`), or the operator is idle and it is a
/// first call.
bool queue_wanted(bool queued, bool recent, bool idle, std::optional<util::Step> step);

/// True when `hounds` holds `call` (as compared) in a state other than done.
bool queued(const std::vector<Hound>& hounds, std::string_view call);

/// Files a message routed to the queue at time `now`: a first call adds a
/// waiting Hound (or refreshes the SNR, and an empty locator, of the one
/// there); an R report moves the first queued entry of the sender that is
/// not done to R received with the report without its "R"; anything else,
/// or a text without a sender, changes nothing.
void file_in_queue(std::vector<Hound>& hounds, const util::Message& m, std::int32_t snr, double now);

/// The message a DXpedition message asks the sequencer to answer, from the
/// own call `own` (norm_call form): "{own} {fox} RR73" when its RR73 is for
/// `own`, "{own} {fox} {report}" (clamped to -30..30, "+05", "-12") when its
/// report is; the Fox is the sender, or `dx_call` when that is empty or
/// unresolved (holds "."). Nothing when it is for neither or no Fox is known.
std::optional<std::string> dxped_reply(const util::Dxped& dx, std::string_view own, std::string_view dx_call);

/// Removes the first `drop` elements when `rows` holds more than `max`.
template <class T>
void trim_front(std::vector<T>& rows, std::size_t max, std::size_t drop) {
    if (rows.size() > max) rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(drop));
}

}  // namespace intake
