// The simulated band: a population of imaginary FT8 or FT4 stations that call
// CQ, answer each other and run short QSOs, answer the operator's CQ and
// follow the operator's messages. Once per period the band decides who sends
// what, at the end of the period it yields what the station would have
// decoded, and at any time it synthesises the band's 12 kHz audio. Its tones
// only look like FT8/FT4 (spacing, sync arrays, length) and carry no message.
// Everything is driven by one seeded generator: the same seed and calls give
// the same band. Owned by the station core and used on the window's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/decoder.h"

namespace sim {

/// What a simulated station is doing.
struct StationState {
    struct Idle {
        std::int64_t wake = 0;  ///< from this period index on it may wake up
        bool operator==(const Idle&) const = default;
    };
    struct Cq {
        std::uint32_t count = 0;  ///< CQs sent so far
        bool operator==(const Cq&) const = default;
    };
    struct Qso {
        std::string partner;      ///< the other simulated station; empty when it is the operator
        std::uint32_t tries = 0;  ///< repeats of the same message to the operator
        bool with_op = false;     ///< the partner is the operator
        std::uint8_t step = 1;    ///< QSO step (1..5) of the next message it sends
        bool operator==(const Qso&) const = default;
    };
    std::variant<Idle, Cq, Qso> v = Idle{};
    bool operator==(const StationState&) const = default;
};

/// One imaginary station.
struct Station {
    std::string call;          ///< unique in the band
    std::string locator;       ///< four characters
    StationState state;
    std::uint8_t parity = 0;   ///< it sends in periods whose index has this parity (0 or 1)
    float freq = 0;            ///< audio frequency, Hz
    float snr = 0;             ///< dB, drifts with every transmission, -26..8
    float dt = 0;              ///< fixed time offset, s
    std::int32_t report = 0;   ///< the report it sends in a QSO, dB
    std::uint8_t cq_kind = 0;  ///< 0 "CQ", 1 "CQ DX", 2 "CQ POTA"
    bool operator==(const Station&) const = default;
};

/// One message of the scheduled period.
struct Transmission {
    std::string call;                 ///< the sender
    std::string text;
    std::vector<std::uint8_t> tones;  ///< 79 tones 0..7 (FT8) or 105 tones 0..3 (FT4)
    float freq = 0;                   ///< audio frequency of tone 0, Hz
    std::int32_t snr = 0;             ///< dB
    float dt = 0;                     ///< time offset of this transmission, s
    bool operator==(const Transmission&) const = default;
};

/// The tones of a simulated text: drawn from a generator seeded by a hash of
/// the text (so equal texts give equal tones), with the mode's sync arrays in
/// place. 79 tones for FT8, 105 for FT4.
std::vector<std::uint8_t> tones_of(std::string_view text, bool ft4);


}  // namespace sim

/// The simulated band.
class Sim {
public:
    /// An empty band seeded with `seed` (0 counts as 1), then populated.
    Sim(std::uint64_t seed, bool ft4);

    /// Sets the mode, drops the schedule and repopulates; the generator is not reseeded.
    void reset(bool ft4);
    /// Replaces all stations by 26 new ones.
    void populate();
    /// A new (call, locator), the call unique among the current stations.
    std::pair<std::string, std::string> random_call();

    /// Advances every station to period `p` and builds that period's
    /// transmissions; `period` becomes p and every phase 0. `my_call` is the
    /// operator's call, the addressee of QSOs with the operator.
    void build_schedule(std::int64_t p, std::string_view my_call);
    /// What the station decodes of the scheduled period, sorted by frequency,
    /// with `time` = label ("%H%M%S"); decoded CQs may start QSOs between stations.
    std::vector<Decode> decode(std::string_view label);
    /// Lets the band react to a message the operator sent in a period of
    /// `parity` (0 or 1) at `tx_freq` Hz: a CQ may be answered, a call to a CQ
    /// station answered, a QSO with the operator advanced.
    void hear_me(std::string_view text, unsigned parity, float tx_freq);
    /// Overwrites `out` with the band's 12000 Hz audio from Unix time t0 on:
    /// noise of standard deviation `noise` plus, inside the scheduled period,
    /// every transmission at its SNR. Phases carry over between calls.
    void generate(double t0, std::span<float> out);

    std::vector<sim::Station> stations;    ///< 26 after populating; may grow
    std::vector<sim::Transmission> txs;    ///< the scheduled period's, in station order
    std::vector<double> phases;            ///< one oscillator phase (rad) per transmission
    std::uint64_t rng = 1;                 ///< generator state, never 0
    std::optional<std::int64_t> period;    ///< period index of the schedule; none before the first
    float noise = 0.03f;                   ///< noise standard deviation, full scale
    bool ft4 = false;                      ///< FT4 band (else FT8)

private:
    std::uint64_t draw();
    float uniform();
    float normal_sum();  // four uniforms added: normal = (sum - 2) x 1.732
    float free_freq();
    std::string message(const sim::Station& st, std::string_view my_call) const;
    void advance(sim::Station& st, std::int64_t p);
};
