// The few drawing helpers the three network tabs share: wrapped notes,
// checkboxes and drag values that the tests find by label, small buttons and
// status lines. Window's thread, inside the settings window's body.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/records.h"
#include "ui/settings/net_view.h"

namespace netui {

/// A help or note text wrapped at the body's width, noted under its text.
void note(std::string_view s, float px, Rgba colour = theme::MUTED);
/// A status line (wrapped).
void line(const netview::Line& l, float px);
/// A checkbox with its fixed label; true when clicked.
bool checkbox(const char* label, bool& value);
/// Two columns side by side, each a group: take column_top() before the
/// first, call next_column() after it, `gap` px between them.
float column_top();
void next_column(float top, float gap);
/// A port, 1..65535 at 0.25 per pixel, `width` px; a stored value out of
/// range is clamped and stored back. Noted as `id`. True while it is being
/// dragged or typed into.
bool port_drag(const char* id, std::uint16_t& port, float width);
/// A small secondary button (presets, "Scegli…").
bool small_button(std::string_view label, bool enabled = true);
/// A regular button of the tabs' action rows.
bool action_button(std::string_view label, bool enabled = true);
/// The caption above a field, then the cursor below it.
void caption(std::string_view s);

}  // namespace netui
