// The QSO and its messages: one group of KovApp's record (core/app.h).
// Written by the sequencer, the planner, the main and settings windows;
// read by gen_msgs, the planner and the log. Window's thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"
#include "core/txplan.h"

struct Qso {
    std::string dx_call;                        // the QSO partner, "" when none
    std::string dx_grid;                        // partner's locator
    std::string rst_rcvd;                       // report received from the partner
    std::int32_t rpt_sent = -10;                // dB; messages carry it clamped to -30..30
    std::array<std::string, 6> tx_msgs;         // Tx1..Tx6; built by gen_msgs
    std::size_t tx_index = 5;                   // 0..5, next message to send (5 = the CQ)
    std::uint64_t tx_parity = 0;                // 0 even ("pari (1°)"), 1 odd ("dispari (2°)")
    std::string tx_text;                        // text on the air; several joined by "  |  "
    std::optional<double> qso_start;            // Unix s the current QSO began
    std::vector<Caller> callers;                // stations that called during another QSO
    std::vector<Hound> hounds;                  // the Fox and double-reply queue
    std::vector<std::pair<std::string, float>> tx_plan;  // this period's messages and audio Hz
    txplan::PlanKind tx_kind = txplan::PlanKind::Single;  // how this period's plan was made; merged and queue plans stay
    std::optional<std::pair<std::string, double>> b4_confirm;  // worked station double-clicked once, and when
    std::optional<DecodeRow> dbl_click;         // row double-clicked (or a UDP Reply), acted on after drawing
};
