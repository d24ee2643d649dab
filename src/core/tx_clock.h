// The station's period clock and transmit switches: one group of KovApp's
// record (core/app.h). Written by the frame update, the planner and the
// transmit card; read by the frame update and the main window. Window's
// thread only, as the whole station.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct TxClock {
    std::optional<std::int64_t> tx_slot;        // period of the own transmission planned or running
    std::optional<std::int64_t> tx_audio_slot;  // period whose transmit audio is built; none rebuilds it
    std::optional<std::int64_t> decoded_slot;   // period of the decode results last taken in
    std::int64_t period = 0;                    // last period processed by the period clock
    std::optional<std::int64_t> tx_played_slot; // period whose transmit audio went to playback
    double sim_time = 0;                        // Unix s up to which simulated audio exists
    std::size_t decode_passes = 0;              // decode passes started in the current period
    bool tx_enabled = false;                    // "Abilita TX"
    bool tune = false;                          // the tune carrier is on
    bool auto_seq = true;                       // "Sequenza automatica"
    bool hold_tx = true;                        // "Tieni ferma la frequenza TX"
    bool ptt_test = false;                      // "Prova PTT": keep the transmitter keyed
    bool ptt_on = false;                        // PTT wanted in the previous frame
    std::uint64_t frame_count = 0;              // frames counted in screenshot mode
    std::optional<int> shot_code;               // screenshot mode: exit code once decided (0 saved, 1 not)
    double frame_now = 0;                       // Unix s, the `now` of the latest frame
};
