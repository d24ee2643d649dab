// The rows of the two decode lists (band activity, RX frequency): what a row
// means to the operator and how it looks, its column texts, the worked-before
// badge and the tooltip, as pure functions of plain values; and draw(), the
// virtual list itself (header line, scroll area, hand-painted rows, double
// click). Window's thread; the pure part runs anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/records.h"
#include "engine/decoder.h"
#include "net/cloudlog.h"
#include "net/udp.h"

class KovApp;

namespace rows {

/// One row to show: a decode or a separator line, borrowed from the station's lists.
struct Item {
    const DecodeRow* row = nullptr;          ///< set for a decode row
    const std::string* separator = nullptr;  ///< set for a separator row
};

/// Highlight colours by call, as the WSJT-X clients set them: (background, text).
using Highlights = std::unordered_map<std::string, std::pair<std::optional<udp::Rgb>, std::optional<udp::Rgb>>>;
/// Worked-before state by sender call (none: unknown), asked once per sender per draw.
using WorkedCache = std::unordered_map<std::string, std::optional<cloudlog::Worked>>;
/// The question behind the cache: a call's worked-before state on the current band.
using AskWorked = std::function<std::optional<cloudlog::Worked>(std::string_view call)>;

/// What a list needs to know about the station, made once per draw.
struct Prepared {
    std::string my_call;                 ///< trimmed and upper-cased
    std::string dx_call;                 ///< the partner as it stands, "" = none
    std::string my_grid;                 ///< start of the distances
    std::string band;                    ///< "20 m", for the tooltips
    const Highlights* highlight = nullptr;
    WorkedCache worked;                  ///< empty in a list without the country column
    bool country = false;                ///< country, distance and badges shown
};

/// The cache of every decode row's sender: `ask` once per distinct sender;
/// rows without a sender are skipped.
WorkedCache worked_cache(std::span<const Item> items, const AskWorked& ask);

/// What a decode row is to the operator, the first rule that holds in this order.
enum class Kind : std::uint8_t { Own, ToMe, Partner, Highlighted, WorkedHere, Cq, Plain };

/// A theme colour laid at `percent` % over the card (the colour scaled by percent / 100).
struct Tint {
    Rgba colour;
    float percent = 100;
    bool operator==(const Tint&) const = default;
};

struct Style {
    Kind kind = Kind::Plain;
    std::optional<Tint> background;  ///< behind the row, inset 1 px top and bottom
    std::optional<Rgba> stripe;      ///< 3 px bar at the left edge
    Rgba text = theme::TEXT;         ///< the message text
    bool operator==(const Style&) const = default;
};

/// A CQ: at least 3 bytes beginning with "CQ ".
bool is_cq(std::string_view text);
/// The row's style: own transmission, addressed to me, partner, highlighted,
/// worked on this band (only with a cache entry), CQ, plain.
Style style(const DecodeRow& row, const Prepared& p);

/// "HHMMSS" as "HH:MM:SS"; a text of another length unchanged.
std::string time_text(std::string_view t);
/// The dB column: the SNR as it stands with its sign ("+3", "-12"), not a
/// report as a message carries it (util::fmt_report).
std::string snr_text(std::int32_t snr);
/// The dB column's colour: GREEN from -5 up, AMBER from -15 to -6, #ff8c78 below -15.
Rgba snr_colour(std::int32_t snr);
/// The time offset with one decimal; below 0.05 in magnitude "0.0", never "-0.0".
std::string dt_text(float dt);
/// The audio frequency without its fraction (NaN gives 0, saturating).
std::string freq_text(float hz);

/// "{country}" plus "  ·  {km} km" when the row's locator and the own one
/// give a distance; none for own transmissions, rows without a sender, and
/// in a list without the country column.
std::optional<std::string> country_text(const DecodeRow& row, const Prepared& p);

/// What a row's country column shows in the `room` px the message leaves,
/// given the badge's width (0: no badge): the country with its distance and
/// the badge; else the country without its distance; else the country cut
/// with "…" (at least one letter of it); else the badge alone; else nothing.
/// The badge stands 6 px left of the text.
struct CountryCell {
    std::string text;
    bool badge = false;
    bool operator==(const CountryCell&) const = default;
};
CountryCell country_cell(const std::string& full, float badge_w, float room,
                         const std::function<float(std::string_view)>& width);

/// The worked-before badge of a state: "NUOVO" GREEN, "B4 altra banda" AMBER, "B4" MUTED.
struct Badge {
    std::string_view text;
    Rgba colour;
    bool operator==(const Badge&) const = default;
};
std::optional<Badge> badge(std::optional<cloudlog::Worked> state);
/// The badge of a decode row from the cache (none for own rows and unknown senders).
std::optional<Badge> row_badge(const DecodeRow& row, const Prepared& p);

/// The two tooltip lines of a row that is not an own transmission (none for those).
std::optional<std::string> tooltip(const DecodeRow& row, const Prepared& p);

/// Header columns, px from the strip's left edge.
inline constexpr float kUtcX = 10, kDbEnd = 108, kDtEnd = 150, kHzEnd = 202, kMsgX = 220;
/// The message's place in a compact list: right after the report.
inline constexpr float kCompactMsgX = kDbEnd + 18;

/// Where a row's message stands in a list `width` px wide, given the width
/// `message_w` its message column keeps at the least. A list too narrow for
/// the full row is compact: the time offset and audio frequency columns give
/// way (an own transmission's "TX" takes the report's place) and the message
/// follows the report.
struct Columns {
    bool compact = false;
    float msg_x = kMsgX;
    bool operator==(const Columns&) const = default;
};
Columns columns(float width, float message_w);
/// Every row's height, px.
inline constexpr float kRowHeight = 21;

/// A text drawn over the list (13 px, MUTED), each line centred on x, the
/// block centred on y (screen px).
struct Hint {
    std::string_view text;
    float x = 0, y = 0;
};

}  // namespace rows

namespace ui {

/// The small buttons of the list cards' heading rows ("Pulisci", "Esporta
/// ADIF", ...): 12 px on CARD2 with a BORDER line, 26 px high. `id` keeps
/// apart labels that repeat or change. A disabled one is drawn muted and
/// takes no click. True when clicked.
bool list_button(std::string_view label, std::string_view id, bool enabled = true);
/// The width list_button takes for `label`, px.
float list_button_width(std::string_view label);
/// The size of a checkbox with `label` in the body font, px.
float checkbox_width(std::string_view label);
/// The narrowest a decode list lays its rows out, px (compact, with room
/// for a message of 20 characters); a narrower one scrolls sideways.
float list_min_width();
/// Height of the heading rows of the list cards, px.
inline constexpr float kHeadingHeight = 28;
/// px between the tabs and the toolbar items of those heading rows.
inline constexpr float kToolGap = 4;

/// Draws a decode list into the space left in the current window: the fixed
/// header line, then the scroll area `id` (its scroll position kept from frame
/// to frame) with one 21 px virtual row per item, sticking to the bottom.
/// `country` adds the worked-before cache, countries, distances and badges.
/// A double-clicked row's decode goes to `app.dbl_click` after the list.
/// `hint`, when given, is drawn over the rows.
void decode_rows(KovApp& app, const char* id, std::span<const rows::Item> items, bool country,
                 const rows::Hint* hint = nullptr);

}  // namespace ui
