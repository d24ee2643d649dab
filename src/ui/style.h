// The look of both windows: the dark theme of the station's colours on
// ImGui's style, and the spacing the cards are drawn with. Applied once when
// the window opens, before the first frame.
#pragma once

#include <imgui.h>

namespace ui {

/// Installs the dark colour scheme (cards CARD, panels BG, fields #0c1222,
/// hover #263458, pressed #1e5a82, selection #1c6082) and the spacing: 8 × 6
/// px between widgets, button padding 10 × 4 and widgets at least 26 px high.
void setup_style(ImGuiStyle& style);

}  // namespace ui
