// What the six settings tabs share, so that they look alike: the labelled
// choice combo, the action and small buttons, status lines in the theme's
// status colours, help texts, wrapping checkboxes, the port drag and the
// muted label before a widget, the captioned field row and the preset row.
// The pure parts (choice_text, tone_colour, action) take no ImGui state and
// are tested as tables; the rest draws at the cursor. Window's thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/records.h"
#include "ui/fields.h"
#include "ui/settings/choice.h"
#include "ui/widgets.h"

struct StatusLine;
namespace netview {
struct Preset;
}

namespace ui {

/// A caption in small caps over a 110 px combo box on `value`, as one group.
/// `id` is the combo's ImGui id (unique per window: "data_bits",
/// "stop_bits", ...) and the label the tests find it by. The face is
/// choice_text(); an unknown code is kept until the operator picks an entry.
/// True in the frame an entry was picked (also the one already chosen).
bool choice_u8(std::string_view id, std::string_view caption, std::uint8_t& value,
               std::span<const Choice> choices);

}  // namespace ui

namespace ui::settings {

/// What a status line reports, by the theme's status colours.
enum class Tone {
    Ok,       ///< GREEN: working, found, sent
    Pending,  ///< AMBER: in progress, a warning
    Error,    ///< RED
    Neutral,  ///< MUTED: off, nothing to report
};

Rgba tone_colour(Tone tone);

/// A status line's text and tone.
struct Status {
    std::string text;
    Tone tone = Tone::Neutral;
    bool operator==(const Status&) const = default;
};

/// A status line of the station (flag, text) as a Status: Ok when the flag
/// is set, else `otherwise` (Error for Cloudlog answers, Pending for lookups).
Status status_of(const StatusLine& line, Tone otherwise);

/// The status text as a help() in its tone's colour.
void status_text(const Status& status, float px);

/// A status row: a 10 × 16 px slot with a dot of radius 4.5, then the text
/// at 13 px, both in `colour` (the rig link's line); noted under its text.
void status_dot(std::string_view text, Rgba colour);

/// The action buttons (connect, disconnect, PTT test): label 14 px bold in
/// `text`, `fill`, a 1 px border of the fill brightened (ui::brightened),
/// radius 9, at least `least` px (0 = as the label needs).
ButtonStyle action(Rgba text, Rgba fill, ImVec2 least);

/// A help, note or status text: `px` in `colour`, wrapped at the available
/// width, noted under its text (the tests read warnings and status lines so).
/// Outside text is fine here.
void help(std::string_view text, float px, Rgba colour = theme::MUTED);

/// A checkbox with its fixed label, which wraps (ImGui's own does not) and
/// toggles the box as well; 13.5 px. True when clicked.
bool checkbox(const char* label, bool& value);

/// A port, 1..65535 at 0.25 per pixel, `width` px; a stored value out of
/// range is clamped and stored back. Noted as `id`. True while it is being
/// dragged or typed into.
bool port_drag(const char* id, std::uint16_t& port, float width);

/// A small secondary button of the network tabs (presets, "Scegli…"): 12 px
/// on CARD2, a BORDER outline, radius 7, 24 px high. Greyed and inert unless
/// `enabled`; true when clicked.
bool small_button(std::string_view label, bool enabled = true);

/// A row of small buttons, 6 px apart, one per preset; the one clicked
/// writes its host and port into `host` and `port`.
void preset_row(std::span<const netview::Preset> presets, std::string& host, std::uint16_t& port);

/// A button of the network tabs' action rows: 13 px bold on CARD2, an ACCENT
/// outline, 28 px high. Greyed and inert unless `enabled`; true when clicked.
bool action_button(std::string_view label, bool enabled = true);

/// One entry of an open combo's list, its text drawn as text at `px` (outside
/// text is fine): at least as wide as its text, so that the list grows to its
/// longest entry, and scrolled into view when the list opens on it. Its id is
/// `index`. True when chosen.
bool list_entry(int index, std::string_view text, bool selected, float px = 14,
                fonts::Family family = fonts::Family::Sans);

/// One row: a muted caption at `px`, then 4 px on a text field `o.width`
/// px wide (ui::text_field under `id`), both centred on the row.
void captioned_field(std::string_view caption, float px, std::string_view id, std::string& value,
                     const FieldOptions& o);

/// A muted label that lines up with the framed widget after it on the same
/// line ("Guadagno RX", "Profondità"); the next item follows with SameLine().
void row_label(std::string_view text, float px = 12.5f);

}  // namespace ui::settings
