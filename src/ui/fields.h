// Text fields bound to a station string. ImGui's active field keeps its own
// copy of the text; these fields follow the station instead: when the core
// rewrites the string while the operator is in the field, the new text
// shows at once and the next key edits it, and the old copy is never
// written back. Window's thread, inside a frame.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

struct FieldOptions {
    float width = -1;          ///< px; negative: the available width
    bool upper = false;        ///< capitals while typing; the stored text is upper-cased after every change
    bool password = false;     ///< shown as dots
    std::string_view hint;     ///< shown while empty (never the value itself)
    float px = 14;             ///< font size
    bool mono = false;         ///< monospace font
    std::size_t max_len = 0;   ///< bytes; 0 = no limit
};

/// A one-line field on `value`, identified (and found by the tests) by
/// `id`. True in the frame in which the operator changed the text.
/// ImGui::IsItemDeactivated() and friends work on it afterwards.
bool text_field(std::string_view id, std::string& value, const FieldOptions& options = {});

}  // namespace ui
