// The table under a list card's heading, for the two decode lists and the
// QSO log: a header strip that stays put over a scroll area of rows of one
// height. The area sticks to its bottom as rows arrive, but never moves the
// rows under the operator's pointer: while the pointer is over it, or within
// 1 s of a click in it, the rows shown stay where they are (also when rows
// before them are dropped), and once the pointer has left the area follows
// the bottom again if it did before. Rows narrower than the table's minimum
// are never laid out: a narrower card scrolls them sideways, the header's
// texts with them. Window's thread, inside a card.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <functional>

namespace ui {

class ListTable {
public:
    /// A row's identity: the same row keeps its key when rows before it are dropped.
    using Key = std::function<std::size_t(std::size_t row)>;

    /// Reserves the 20 px header strip (CARD2, radius 6) at the cursor and
    /// begins the scroll area `id` below it, filling the rest of the card,
    /// for `rows` rows of `row_h` px at least `min_width` px wide.
    ListTable(const char* id, float min_width, std::size_t rows, float row_h, Key key);
    /// Ends the area (after scrolling it to its end when it follows it).
    ~ListTable();
    ListTable(const ListTable&) = delete;
    ListTable& operator=(const ListTable&) = delete;

    /// The header's draw list, clipped to the strip, and the strip's left
    /// edge as the rows are scrolled sideways; valid until rows().
    ImDrawList* header() const { return header_dl_; }
    ImVec2 header_at() const { return header_at_; }
    /// The rows' width (and the header's), px.
    float width() const { return width_; }
    /// The area's whole width, its scroll bar included: what a layout that
    /// must not change when the scroll bar comes and goes is chosen by.
    float outer_width() const { return outer_w_; }
    /// Ends the header: what follows goes into the scroll area, with no
    /// vertical spacing between rows.
    void rows();

private:
    ImGuiStorage* store_;  // the card's: the area's own is gone while it is not drawn
    ImGuiID base_;
    std::size_t rows_;
    float row_h_;
    Key key_;
    ImDrawList* header_dl_ = nullptr;
    ImVec2 header_at_;
    float width_ = 0, outer_w_ = 0;
    bool hold_ = false, follow_ = true, in_rows_ = false;
};

}  // namespace ui
