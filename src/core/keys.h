// The keys of settings.ini and their rules: the 65 keys in file order, the
// text form of each value, how a read value is validated and clamped, what
// a missing or unusable value leaves, and the three keys of the older layout
// that are still understood. Pure functions on plain values: `Values` is the
// station's settings record itself (KovApp is made of it), written with
// `write` and replaced whole by what `read` gives back. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cat/config.h"
#include "core/records.h"
#include "core/settings.h"
#include "engine/dsp.h"
#include "net/cloudlog.h"
#include "net/udp.h"

namespace keys {

/// Number of keys the station writes, always in the same order.
inline constexpr std::size_t COUNT = 65;

/// The value written for `settings_ver`. Files without it, or with a lower
/// number, predate the `udp_enabled` key: their UDP link counts as enabled.
inline constexpr std::uint32_t VERSION = 2;

/// JTAlert is a Windows program: elsewhere its compatibility (the
/// `udp_jtalert` key, UdpConfig::jtalert) starts off, also for a file
/// without the key, so a fresh start neither relaunches under the WSJT-X
/// name nor starts the companion. Ticked by the operator it works as usual.
#ifdef _WIN32
inline constexpr bool JTALERT_DEFAULT = true;
#else
inline constexpr bool JTALERT_DEFAULT = false;
#endif

/// The UDP settings of a fresh station: 127.0.0.1:2237, enabled, accepting
/// requests, JTAlert compatibility as JTALERT_DEFAULT.
udp::UdpConfig default_udp();

/// Every field a key holds, at the start value of a fresh station (keys 1 to
/// 28 by name; `udp_config` keys 30 to 34, `cloudlog` 35 to 40, `cat_config`
/// 41 to 65; `settings_ver`, key 29, has none). KovApp holds this record as
/// its settings: the settings window binds its fields, the rest of the
/// station reads them; load_settings replaces it whole.
struct Values {
    std::string my_call = "Q1KOV";            ///< my_call: own call (read only when not empty)
    std::string my_grid = "JN35";             ///< my_grid: own locator (read only when not empty)
    std::size_t band = 5;                     ///< band: index into BANDS, below 12
    bool ft4 = false;                         ///< mode: "FT4" / "FT8"
    float rx_freq = 1500;                     ///< rx_freq: Hz, 100..2950; KovApp writes it through set_freqs only
    float tx_freq = 1500;                     ///< tx_freq: Hz, 100..2950; likewise
    dsp::Palette palette = dsp::Palette::Soft;  ///< palette
    RxSource audio_source = RxSource::NoInput;  ///< audio_source: written, never read
    std::optional<std::string> audio_device;  ///< audio_device: capture device chosen (kept when it fails); none = "" = the default device
    std::optional<std::string> tx_device;     ///< tx_device: playback device chosen; likewise
    float tx_level_db = -10;                  ///< tx_level_db: dB, -40..0
    float rx_gain_db = 0;                     ///< rx_gain_db: dB, -30..30
    std::int32_t tx_power_w = 50;             ///< tx_power_w: W, 0..2000
    bool prompt_log = true;                   ///< prompt_log: ask before logging
    bool psk_enabled = false;                 ///< psk_enabled
    std::string psk_antenna;                  ///< psk_antenna
    FhMode fh_mode = FhMode::Off;             ///< fh_mode: "off", "fox", "hound"
    std::size_t fox_streams = 3;              ///< fox_streams: 1..5 Fox signals at once
    bool double_reply = false;                ///< double_reply: "Risposta doppia"
    bool fwd_enabled = false;                 ///< fwd_enabled: ADIF forwarding
    std::string b4_adif_path;                 ///< b4_adif_path: worked-before ADIF file
    bool b4_cloudlog = true;                  ///< b4_cloudlog: ask Cloudlog about worked stations
    std::string b4_slug;                      ///< b4_slug: public logbook name
    bool b4_hide = false;                     ///< b4_hide: "Nascondi B4"
    std::string fwd_host = "127.0.0.1";       ///< fwd_host: where forwarded ADIF records go
    std::uint16_t fwd_port = 2333;            ///< fwd_port
    std::string jt9_path;                     ///< jt9_path: decoder path as typed, "" = search
    std::uint8_t decode_depth = 3;            ///< decode_depth: 1..3
    udp::UdpConfig udp_config = default_udp();  ///< udp_*: JTAlert off except on Windows
    cloudlog::CloudlogConfig cloudlog;        ///< cloudlog_*
    cat::CatConfig cat_config;                ///< cat_*
};

/// The 65 (key, value) pairs of `v` in file order. Frequencies are cut
/// toward zero to whole hertz, level and gain keep one decimal ("-10.0"),
/// booleans are "true"/"false", an absent device is "", `settings_ver` "2".
std::vector<settings::Pair> write(const Values& v);

/// One text for a list of pairs, equal for two lists exactly when they are
/// equal pair by pair (lengths precede every key and value). Compared only.
std::string canonical(const std::vector<settings::Pair>& pairs);

/// `defaults` with every key of `m` applied (keys are matched exactly,
/// letter case included). Keys 1 to 28 fall back on the field of `defaults`
/// when missing or not valid; `udp_config`, `cloudlog` and `cat_config` are
/// rebuilt from default_udp(), CloudlogConfig{} and CatConfig{} and filled
/// from their keys. Integers are read in the range of the field's type (anything else
/// leaves the default), then clamped: rx_freq and tx_freq to 100..2950,
/// tx_level_db to -40..0, rx_gain_db to -30..30, tx_power_w to 0..2000,
/// fox_streams 0 to 1 and above 5 to 5, decode_depth 0 to 1 and above 3 to
/// 3. `audio_source` is not read; `audio_device` and `tx_device` are taken
/// when not empty.
Values read(const settings::Map& m, Values defaults);

/// The UDP settings of `m`: default_udp() with keys 30 to 34 applied;
/// `udp_enabled` is consulted only when `settings_ver` reads as 2 or more,
/// otherwise the link counts as enabled. The program entry reads the same
/// keys with the same meanings before the station exists.
udp::UdpConfig read_udp(const settings::Map& m);

/// The rig settings of `m`: CatConfig{} with keys 41 to 65 applied. A
/// `cat_backend`, `cat_ptt_method` or `cat_mode_ctl` that is missing or not
/// one of its keys leaves the decision to the older `cat_launch` (exactly
/// "true" or missing: Hamlib, else HamlibNet), `cat_ptt` ("true": Cat, else
/// Vox) and `cat_data_mode` ("true": Data, else Usb). cat_tx_source above 2
/// gives 2; cat_poll 0 gives 1, above 99 gives 99.
cat::CatConfig read_cat(const settings::Map& m);

/// The Cloudlog settings of `m`: CloudlogConfig{} with keys 35 to 40 applied
/// (`cloudlog_station` taken only when not empty).
cloudlog::CloudlogConfig read_cloudlog(const settings::Map& m);

/// "off", "fox" or "hound".
std::string_view fh_mode_value(FhMode m);

}  // namespace keys
