// What the two list cards and the "Registra QSO" window derive from the
// station, as pure functions: the band-activity filter and its empty-list
// hint (activity_card.cpp), the RX heading (rx_card.cpp), the log table's
// columns and cells and the Cloudlog button (log_table.cpp), the window's
// two information lines (log_window.cpp). No ImGui type; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "ui/decode_rows.h"

namespace activity {

/// The filter's switches and the own call (trimmed, upper-cased).
struct Filter {
    bool solo_cq = false;      ///< "Solo CQ"
    bool hide_b4 = false;      ///< "Nascondi B4"
    std::string my_call;
};

/// True when the row stays in the list: separators always; with "Solo CQ"
/// only CQs; with "Nascondi B4" a row for the operator or without a sender
/// stays, any other only when its sender is not worked on this band (`ask`
/// is called once for such a row, never for the others).
bool keep(const ActRow& row, const Filter& f, const rows::AskWorked& ask);
/// The rows kept, in order, borrowed from `all`.
std::vector<rows::Item> filter(std::span<const ActRow> all, const Filter& f, const rows::AskWorked& ask);

/// The text over a list without a decode row (empty, or separators only);
/// none while a decode row is shown.
std::optional<std::string_view> hint(std::span<const rows::Item> shown, RxSource source, bool decoder_found);

/// "Registro QSO  ({})" with the number of entries.
std::string log_tab_label(std::size_t entries);

}  // namespace activity

namespace rxcard {

/// "{} Hz  ·  e messaggi per te" with the RX frequency without its fraction.
std::string subtitle(float rx_hz);
/// "{} Hz" alone: the subtitle of a card too narrow for the whole one.
std::string short_subtitle(float rx_hz);

}  // namespace rxcard

namespace logtable {

/// A column: heading and its x from the table's left edge, px.
struct Column {
    std::string_view heading;
    float x;
};
inline constexpr std::array<Column, 9> kColumns{{{"Data / ora UTC", 10},
                                                 {"Nominativo", 140},
                                                 {"Locatore", 240},
                                                 {"Banda", 310},
                                                 {"Modo", 370},
                                                 {"Inviato", 425},
                                                 {"Ricevuto", 495},
                                                 {"Paese", 570},
                                                 {"Cloudlog", 700}}};

struct Cell {
    std::string text;
    Rgba colour;
    bool operator==(const Cell&) const = default;
};

/// The nine cells of an entry, column by column.
std::array<Cell, 9> cells(const LogEntry& e);

/// "Invia a Cloudlog ({})" with the number of entries that a click would send.
std::string send_label(std::size_t sendable);

}  // namespace logtable

namespace logwindow {

/// "{band}  ·  {mode}  ·  {MHz} MHz".
std::string band_line(const LogEntry& e);
/// "{start date}  dalle {start} alle {end} UTC".
std::string time_line(const LogEntry& e);

}  // namespace logwindow
