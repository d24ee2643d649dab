// The station core's small records: the values `KovApp` holds in its lists
// (callers, the Fox queue, waterfall labels, decode and band-activity rows, log entries),
// its enumerations, the theme colours the core hands to the window, and the
// band table. Plain values without behaviour; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/decoder.h"
#include "engine/util.h"

// ---- Colours: RGBA with premultiplied alpha, as the window draws them.

/// One colour, four bytes; opaque colours have a = 255.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

/// The colour with each of its four channels multiplied by `f` (+0.5,
/// truncated, clamped to 0..255): a fainter, more transparent version.
Rgba scaled(Rgba c, float f);

namespace theme {
inline constexpr Rgba BG{0x0a, 0x0e, 0x1c};
inline constexpr Rgba CARD{0x14, 0x1c, 0x32};
inline constexpr Rgba CARD2{0x1a, 0x24, 0x3e};
inline constexpr Rgba BORDER{0x28, 0x34, 0x54};
inline constexpr Rgba TEXT{0xde, 0xe6, 0xf6};
inline constexpr Rgba MUTED{0x82, 0x90, 0xb2};
inline constexpr Rgba ACCENT{0x3b, 0xd1, 0xff};  ///< information
inline constexpr Rgba GREEN{0x3d, 0xdc, 0x97};   ///< success
inline constexpr Rgba RED{0xff, 0x5c, 0x7a};     ///< errors, a station calling the operator
inline constexpr Rgba AMBER{0xff, 0xc8, 0x57};   ///< warnings, pending
inline constexpr Rgba VIOLET{0x9b, 0x7b, 0xff};
}  // namespace theme

// ---- Records of the QSO machinery

/// A station that called during another QSO; dropped once 8 periods old.
struct Caller {
    std::string call;
    std::string grid;       ///< "" when its message carried none
    std::int64_t slot = 0;  ///< period index of the call
    std::int32_t snr = 0;   ///< dB; the report to send it
    bool operator==(const Caller&) const = default;
};

/// One entry of the Fox and double-reply queue.
struct Hound {
    std::string call;
    std::string grid;          ///< "" when unknown
    std::string rpt_sent;
    std::string rpt_rcvd;
    double time_on = 0;        ///< Unix s of its first call
    std::int32_t snr = 0;      ///< latest SNR, dB
    std::uint8_t state = 0;    ///< see HoundState
    std::uint8_t tries = 0;    ///< reports sent without an answer; given up after 3
    bool operator==(const Hound&) const = default;
};

/// Values of Hound::state.
enum HoundState : std::uint8_t { Waiting = 0, ReportSent = 1, RReceived = 2, Done = 3 };

/// "in attesa", "rapporto inviato", "R ricevuto", "fatto"; "" for other values.
std::string_view hound_state_label(std::uint8_t state);

/// A call label on the waterfall; dropped 120 s after its time.
struct Tag {
    std::string text;
    double time = 0;   ///< Unix s where the label sits
    float freq = 0;    ///< audio Hz of its left edge
    Rgba color;
    std::int64_t slot = 0;  ///< the period it was decoded in: its labels stand on one line
    bool operator==(const Tag&) const = default;
};

/// A decode as the lists keep it: the record with its text read once, when
/// it arrived (util::parse_message), so that the station's rules and the
/// list rows read the fields instead of splitting the text again. Made only
/// from a whole Decode, so the two always belong together.
class DecodeRow {
public:
    /// Implicit: every list takes a decode as it comes.
    DecodeRow(Decode d) : decode_(std::move(d)), message_(util::parse_message(decode_.text)) {}
    const Decode& decode() const { return decode_; }
    const util::Message& message() const { return message_; }
    /// The message follows from the decode's text.
    bool operator==(const DecodeRow& o) const { return decode_ == o.decode_; }

private:
    Decode decode_;
    util::Message message_;
};

/// One row of the band-activity list: a decode or a separator line.
struct ActRow {
    struct Separator {
        std::string text;
        bool operator==(const Separator&) const = default;
    };
    std::variant<DecodeRow, Separator> v;
    bool operator==(const ActRow&) const = default;
};

/// The sequencer's working mode; settings values "off", "fox", "hound".
enum class FhMode : std::uint8_t { Off = 0, Fox = 1, Hound = 2 };

/// The main window's name of the mode: "Normale", "Fox (DXpedition)", "Hound".
std::string_view fh_mode_label(FhMode m);

/// Which list the left card shows.
enum class LeftTab : std::uint8_t { Activity = 0, Log = 1 };

/// The receive source. NoInput is written to the settings as "sim".
enum class RxSource : std::uint8_t { Sim = 0, SoundCard = 1, NoInput = 2 };

/// "sim" for Sim and NoInput, "soundcard" for SoundCard.
std::string_view rx_source_value(RxSource s);

/// One logged QSO. The first block is what the ADIF file stores; the second
/// is kept in memory only. The log table's date is made from `time_off` when
/// it is drawn (logbook::time_text).
struct LogEntry {
    std::string call;                  ///< upper case
    std::string grid;                  ///< upper case, may be empty
    std::string band;                  ///< "{} m", e.g. "20 m"
    std::string rst_sent;              ///< sign and two digits
    std::string rst_rcvd;              ///< as received, may be empty
    std::string tx_pwr;                ///< W, decimal
    std::string name;
    std::string comment;               ///< "Fox" for QSOs logged from the Fox queue
    std::string mode = "FT8";          ///< "FT8" or "FT4"
    double time_off = 0;               ///< QSO end, Unix s
    double freq_mhz = 0;               ///< dial + TX audio offset, MHz
    double time_on = 0;                ///< QSO start, Unix s
    std::optional<bool> cloudlog;      ///< upload: true done, false failed, none not tried
    std::string station_call;          ///< own call when logged (STATION_CALLSIGN); "" = current setting
    std::string my_grid;               ///< own locator when logged (MY_GRIDSQUARE); "" = current setting

    std::uint64_t id = 0;              ///< unique in this run, given by the log; 0 before it is stored
    bool operator==(const LogEntry&) const = default;
};

// ---- Bands

/// One row of the band table.
struct Band {
    std::string_view label;  ///< wavelength in metres, without unit ("20")
    double ft8_mhz;          ///< FT8 dial frequency
    double ft4_mhz;          ///< FT4 dial frequency
};

/// The 12 bands in display order; the current band is an index into it.
inline constexpr std::array<Band, 12> BANDS{{
    {"160", 1.840, 1.840},   {"80", 3.573, 3.575},   {"60", 5.357, 5.357},
    {"40", 7.074, 7.0475},   {"30", 10.136, 10.140}, {"20", 14.074, 14.080},
    {"17", 18.100, 18.104},  {"15", 21.074, 21.140}, {"12", 24.915, 24.919},
    {"10", 28.074, 28.180},  {"6", 50.313, 50.318},  {"2", 144.174, 144.170},
}};

/// The dial frequency of band `index` (clamped to the table) for the mode, MHz.
double band_mhz(std::size_t index, bool ft4);

/// The period length, s: 7.5 for FT4, else 15.
inline constexpr double period_s(bool ft4) { return ft4 ? 7.5 : 15.0; }

/// MHz to whole Hz, rounded half away from zero; negative or NaN gives 0.
std::uint64_t mhz_to_hz(double mhz);
