// What the transmit card derives: the effect of its three switches on the
// transmit state, the looks of the two buttons whose fill follows their
// state, and the range the audio frequency fields keep. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/records.h"

namespace txcard {

/// The buttons that act on the transmit state.
enum class Action {
    Switch,  ///< "Abilita TX" / "TX abilitata"
    Stop,    ///< "■  Ferma TX"
    Tune,    ///< "♪  Tune"
};

/// The fields the buttons write.
struct TxState {
    bool tx_enabled = false;
    bool tune = false;
    std::optional<std::int64_t> tx_slot;  ///< period planned or running
    bool operator==(const TxState&) const = default;
};

struct Outcome {
    TxState state;
    bool toast = false;  ///< "Trasmissione fermata" in AMBER
    bool operator==(const Outcome&) const = default;
};

/// The effect of one click with `period` the current period: switching off
/// drops a plan only for the current period; "Ferma TX" switches both off,
/// drops any plan and toasts; tune on drops the plan, tune off nothing more.
Outcome apply(Action a, TxState s, std::int64_t period);

inline constexpr std::string_view kStopToast = "Trasmissione fermata";

/// Label, fill and text colour of a button that follows its state.
struct Look {
    std::string_view label;
    Rgba fill, text;
    bool operator==(const Look&) const = default;
};
/// The transmit switch: "Abilita TX" on CARD2, or "TX abilitata" white on RED.
Look switch_look(bool tx_enabled);
/// "♪  Tune" on CARD2, or in BG on AMBER while the carrier is on.
Look tune_look(bool tune);

}  // namespace txcard
