// What the transmit card derives: the looks of the two buttons whose fill
// follows their state (what the buttons do is KovApp's tx_switch, tx_stop and
// tune_toggle). Pure, any thread.
#pragma once

#include <string_view>

#include "core/records.h"

namespace ui {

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

}  // namespace ui
