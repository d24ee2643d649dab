// Making texts and toolbars fit the width a window gives them: a text cut
// with "…" to a width, and the lines a right-aligned toolbar wraps onto.
// Pure functions over a measuring function, so tables test them without a
// window; ui::fitted() is the one that measures in a baked font.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/fonts.h"

namespace fit {

/// The width a text takes on one line, px.
using Measure = std::function<float(std::string_view)>;

/// `s` when it is at most `max_w` px wide; else its longest beginning (whole
/// characters, trailing spaces and "·" separators dropped) followed by "…"
/// that is; "" when not even one character and "…" fit.
std::string cut(std::string_view s, float max_w, const Measure& width);

/// The line (0, 1, …) each item of a toolbar goes on, items in on-screen
/// order and `gap` px apart: the first line has `first_room` px (beside the
/// card's title or tabs), every further line `room`. A toolbar that does not
/// fit the first line but fits a whole one goes there together; otherwise an
/// item goes on the current line while it fits there, else it starts the
/// next one, and an item wider than a whole line stands alone on its line.
std::vector<int> lines(std::span<const float> widths, float gap, float first_room, float room);

}  // namespace fit

namespace ui {

/// One item of a toolbar: its width and what draws it with its top-left
/// at the cursor, centred by the caller's `height` on its line.
struct Tool {
    float width = 0, height = 0;
    std::function<void()> draw;
};

/// A heading row with `title_w` px taken at its left and `tools` laid out
/// right-aligned after it: on the title's line while they fit, the rest on
/// further lines below it (fit::lines), keeping their order, `gap` px apart
/// and `line_gap` px between lines `line_h` high. The row is `width` px wide
/// from the cursor; the cursor ends below the last line. Returns the height used.
float toolbar(std::span<const Tool> tools, float width, float title_w, float line_h, float gap, float line_gap);

/// fit::cut measured in the baked font of `px`.
std::string fitted(std::string_view s, float max_w, float px, bool bold = false,
                   fonts::Family family = fonts::Family::Sans);

}  // namespace ui
