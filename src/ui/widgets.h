// The layout layer both windows stand on: fixed panels cut from the display,
// a row that places items from either edge and centres them vertically, the
// card frame, the hand-drawn button, and text that is never a format string.
// Every helper notes its control in the locator under its visible label.
// Window's thread, inside a frame.
#pragma once

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "ui/fonts.h"

namespace ui {

/// Inner margins of a panel or frame, px.
struct Margins {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// ---- Panels

/// A window fixed at (pos, size): no title, no moving, resizing, scrolling
/// or saved position; filled with `fill`, a 1 px `BORDER` stroke when
/// `stroke`, content inside `pad`. Always pair with end_panel().
void begin_panel(const char* id, ImVec2 pos, ImVec2 size, Rgba fill, Margins pad, bool stroke);
void end_panel();

// ---- Text (outside text is fine: nothing here formats it)

/// One line at the cursor in the baked font of `px`.
void text(std::string_view s, float px, Rgba colour, bool bold = false, fonts::Family family = fonts::Family::Sans);
/// Its size laid out on one line.
ImVec2 text_size(std::string_view s, float px, bool bold = false, fonts::Family family = fonts::Family::Sans);
/// Draws one line with its top-left at `pos` (no layout).
void text_at(ImDrawList* dl, ImVec2 pos, std::string_view s, float px, ImU32 colour, bool bold = false,
             fonts::Family family = fonts::Family::Sans);
/// Draws one line anchored at `anchor`: its left (align_x 0), centre (0.5) or
/// right (1) and its top (0), middle (0.5) or bottom (1).
void text_anchored(ImDrawList* dl, ImVec2 anchor, float align_x, float align_y, std::string_view s, float px,
                   ImU32 colour, bool bold = false, fonts::Family family = fonts::Family::Sans);

/// Horizontal or vertical empty space at the cursor.
void space_x(float px);
void space_y(float px);
/// `px` of extra vertical space before the next item, beyond the item spacing.
void gap(float px);

/// Shows `tip` when the last item is hovered; true when shown.
bool tooltip(std::string_view tip);

// ---- Rows

/// A row `height` px high and `width` wide (default: the available width)
/// from the cursor. left() and right() put the cursor where the next item
/// of `size` goes, centred vertically, from the left edge onwards or from
/// the right edge inwards (the first right item stands rightmost); the
/// item is then drawn as usual. finish() (or the destructor) moves the
/// cursor below the row.
class Row {
public:
    explicit Row(float height, float width = -1);
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
    /// Cursor for an item of `size` after `gap` px more from the left.
    ImVec2 left(ImVec2 size, float gap = 0);
    /// Cursor for an item of `size` after `gap` px more from the right.
    ImVec2 right(ImVec2 size, float gap = 0);
    /// Room left between the two edges.
    float room() const { return right_x_ - left_x_; }
    float left_x() const { return left_x_; }
    float right_x() const { return right_x_; }
    void finish();

private:
    ImVec2 origin_;
    float width_, height_;
    float left_x_, right_x_;
    bool first_left_ = true, first_right_ = true, done_ = false;
};

// ---- Columns

/// Columns side by side in one row, tops aligned, each a group (a caption
/// over its widget, say). ImGui's SameLine() after a group would carry the
/// group's text offset into the next caption and push it down; these place
/// each column at the row's top instead.
///   Columns cols; cols.next(); ...; cols.next(); ...; cols.end();
/// The cursor ends below the tallest column; the destructor ends the row
/// when end() was not called.
class Columns {
public:
    /// `gap_px` between columns; below 0: the item spacing.
    explicit Columns(float gap_px = -1);
    ~Columns();
    Columns(const Columns&) = delete;
    Columns& operator=(const Columns&) = delete;
    /// Starts the next column, the gap right of the previous one.
    void next();
    void end();

private:
    ImVec2 origin_;
    float gap_, x_, bottom_;
    bool open_ = false, done_ = false;
    void close_column();
};

// ---- Combo boxes

/// A combo box `width` px wide whose closed face shows `face` as plain text
/// in the current font: ImGui's own preview stops at "##", and a device, port,
/// rig or profile name may hold anything. `id` is ours, never outside text:
/// the combo's ImGui id and its label in the locator. True while the list is
/// open (then close it with ImGui::EndCombo()); the combo stays the last item
/// while it is closed, so a tooltip() may follow. No PushID may stand around
/// an open combo: its list becomes the current window.
bool combo_begin(std::string_view id, std::string_view face, float width, ImGuiComboFlags flags = 0);
/// The width a combo_begin() box needs to show `face` whole in the current
/// font (its padding and arrow button included), within least..most px.
float combo_width(std::string_view face, float least, float most);
/// For a closed combo_begin() box `width` px wide, the last item: while it
/// is hovered, combo_tip_text() as a tooltip (none when that is empty).
void combo_tip(std::string_view face, std::string_view whole, float width, std::string_view hint = {});
/// `whole` when the face does not show it all (shortened, or wider than the
/// box leaves room for in the current font), with "\n\n" and `hint` after
/// it when one is given; else the hint alone.
std::string combo_tip_text(std::string_view face, std::string_view whole, float width, std::string_view hint = {});

// ---- Buttons

/// How a hand-drawn button looks. The fill and stroke hold in every state;
/// hovering lays white at 6 % over it and pressing 12 %.
struct ButtonStyle {
    std::optional<Rgba> fill;    ///< none: no fill
    std::optional<Rgba> stroke;  ///< none: no outline
    float stroke_w = 1;
    Rgba text = theme::TEXT;
    float radius = 8;
    ImVec2 min_size{0, 26};
    Margins pad{10, 10, 4, 4};
    float px = 14;
    bool bold = false;
    fonts::Family family = fonts::Family::Sans;
};

/// The size the button takes for `label`.
ImVec2 button_size(std::string_view label, const ButtonStyle& style);
/// A button showing `label` (never formatted); `id` keeps it apart from
/// others of the same label (empty: the label). True when clicked.
bool button(std::string_view label, const ButtonStyle& style, std::string_view id = {});
/// button() that is inert unless `enabled`; drawn in `style` either way
/// (callers give their own muted look for off), never dimmed a second time
/// by the disabled state. True when clicked while enabled.
bool button_if(std::string_view label, const ButtonStyle& style, bool enabled, std::string_view id = {});
/// The action buttons of the side panel and the rig tab: 14 px bold label
/// in `text`, `fill`, radius 9, a 1 px brightened-fill border.
ButtonStyle action_style(Rgba fill, Rgba text = theme::TEXT);
/// One of a row of choices (the header's bands, the settings window's tabs):
/// the chosen one ACCENT with BG text, the others CARD2 with a BORDER outline
/// and MUTED text; bold. Callers set radius, size and font size.
ButtonStyle choice_style(bool selected);

// ---- Choices and checkboxes

/// One entry of a row of choices drawn as labels (pari/dispari, the PTT
/// method, the decoding depth, ...): `label` as text at `px` (never an id or
/// a format), 6 × 2 px around it, at least `least` px; the chosen one on
/// ACCENT at 22 % inside a 1 px ACCENT outline, a hovered one on the
/// theme's hover colour. Greyed with the rest inside BeginDisabled(). Its id
/// is the label. True when clicked.
bool choice_item(std::string_view label, bool selected, float px = 14, ImVec2 least = {});

/// ImGui's checkbox (label and id `label`) with a box that stands out on a
/// card: CARD2 inside a MUTED outline, where the frames' own DEEP and BORDER
/// all but vanish. True when clicked.
bool check_box(const char* label, bool& value);

// ---- Cards

/// The frame of a card whose content height is not known in advance: fill
/// CARD, 1 px BORDER, inner margin 12, radius 12, `width` px wide (the
/// content 24 px narrower; the available width inside ends there too). The background goes behind the content through
/// a draw-list splitter once the content has been laid out.
void card_begin(const char* id, float width);
void card_end();
/// The content width of the innermost open card.
float card_inner_width();

/// A card of known size: its frame is drawn at once and the content goes
/// into a child area 12 px inside, which clips and may scroll.
void fixed_card_begin(const char* id, ImVec2 size);
void fixed_card_end();

/// A card's heading row: a 10 × 18 slot with a radius-4 dot of `dot`, the
/// title (15 px, TEXT, bold), the subtitle (12 px, MUTED) when not empty.
void card_title(Rgba dot, std::string_view title, std::string_view subtitle);
/// A small pill: fill the colour at 18 %, stroke at 60 %, margins 8 / 2,
/// radius 10, the text 12 px bold in the colour.
void badge(std::string_view text, Rgba colour);
/// The size badge() takes.
ImVec2 badge_size(std::string_view text);
/// A caption: 10.5 px bold MUTED (callers pass capitals).
void small_caps(std::string_view text);

}  // namespace ui
