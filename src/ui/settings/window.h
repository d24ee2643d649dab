// The settings window's frame: a window anchored below the header at the
// right, a tab bar of six buttons, the tab's body in a scroll area as high
// as the body (at most 560 px) and the footer. What the frame derives (tab
// labels and button looks, the scroll area's height) is pure; window()
// takes the body as a function so that tests can give it bodies of any
// height. Window's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ui/widgets.h"

class KovApp;

namespace ui::settings {

/// The tab bar's labels, by tab value 0..5.
inline constexpr std::array<std::string_view, 6> kTabLabels = {"Stazione", "Audio",    "Radio (CAT)",
                                                              "Rete UDP", "Cloudlog", "Registro"};

inline constexpr float kContentWidth = 470;  ///< px, the window's content
inline constexpr float kMaxBodyHeight = 560; ///< px, the scroll area at most

/// A tab button: 13 px bold, BG on ACCENT with an ACCENT border when
/// selected, MUTED on CARD2 with a BORDER border else; radius 8, 28 px high.
ButtonStyle tab_style(bool selected);

/// The scroll area's height for a body that was `body_px` high in the last
/// frame: its own height up to 560 px, at least 1 px (ImGui reads 0 as
/// "all the room left", which a self-sizing window does not have).
float body_height(float body_px);

/// Draws the body of tab `app.settings_tab` (0..5; others draw nothing).
void tab_body(KovApp& app, double now);

using Body = std::function<void(KovApp&, double)>;

/// The whole window while app.settings_open, with `body` in its scroll
/// area; the close button clears app.settings_open. ui::settings_window
/// calls it with tab_body.
void window(KovApp& app, double now, const Body& body);

}  // namespace ui::settings
