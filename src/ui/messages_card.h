// What the messages card derives: which row goes out next and which rows are
// on the air, and the Tx buttons' tooltips. Pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace txmsgs {

struct RowFlags {
    bool next = false;    ///< the row is the message due next (`tx_index`)
    bool on_air = false;  ///< its text is what the running own period sends
    bool operator==(const RowFlags&) const = default;
};

/// The six rows' flags. A row is on the air while the current period is the
/// own one and the text on the air is not empty and equals the row's text
/// exactly, so two equal rows are both marked and a text that joins several
/// messages ("  |  ") marks none.
std::array<RowFlags, 6> row_flags(const std::array<std::string, 6>& msgs, std::size_t tx_index,
                                  std::optional<std::int64_t> tx_slot, std::int64_t period, std::string_view tx_text);

/// The tooltip of button Tx{row + 1}: "Locatore", "Rapporto", "R + rapporto",
/// "RR73", "73", "CQ"; "" beyond row 5.
std::string_view tooltip(std::size_t row);

}  // namespace txmsgs
