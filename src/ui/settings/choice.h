// A choice list's entry and the text a closed choice box shows for a stored
// code, and a status line's text with its colour: plain values without
// ImGui, shared by the settings tabs and the pure views beside them. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/records.h"

namespace ui {

/// One entry of a choice list: the stored code and the text shown for it.
struct Choice {
    std::uint8_t value;
    std::string_view text;
};

/// The text of the first entry whose value is `value`; an unknown code
/// (from an old or edited settings file) reads as the first entry's text.
/// "" only for an empty list.
std::string_view choice_text(std::uint8_t value, std::span<const Choice> choices);

/// A status line of a tab as its view derives it: the text and its colour.
struct ColouredLine {
    std::string text;
    Rgba colour;
    bool operator==(const ColouredLine&) const = default;
};

}  // namespace ui
