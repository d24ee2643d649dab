/*
 * Draws the building blocks of the interface on Dear ImGui: panels, cards, text, buttons, combo
 * boxes and the Row and Columns layouts. Buttons and choice items are an invisible ImGui item that
 * takes the clicks, with shapes and text painted over its rectangle, and they report their labels
 * through note_item and the text helpers. Open cards stand on a stack in context(): a begin call
 * pushes one and its end call pops it, so they must be closed in reverse order. card_begin suits
 * content of unknown height and paints its frame at the end, while fixed_card_begin knows its size
 * and paints it first. Row and Columns place items by absolute position and hand the cursor back
 * to ImGui when they finish, at the latest in their destructors.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/colors.h"
#include "ui/context.h"

#include <imgui_internal.h>

namespace ui {
namespace {

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing;

constexpr float kCardMargin = 12;

// Draws one line with its top-left at `pos` and returns its size; the
// locator is left to the caller (a button notes its frame, not its label).
ImVec2 paint_text(ImDrawList* dl, ImVec2 pos, std::string_view s, float px, ImU32 colour, bool bold,
                  fonts::Family family) {
    // Drawing and measuring both use the font's own size and not px, so the returned size fits
    // what was painted. The limits passed to the measurement mean no cut and no wrapping.
    ImFont* f = fonts::get(px, bold, family);
    dl->AddText(f, f->FontSize, pos, colour, s.data(), s.data() + s.size());
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, s.data(), s.data() + s.size());
}

}  // namespace

void begin_panel(const char* id, ImVec2 pos, ImVec2 size, Rgba fill, Margins pad, bool stroke) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    // Begin reads these values, so they are pushed before it and popped straight after, which
    // keeps them from reaching windows opened inside the panel.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(fill));
    ImGui::Begin(id, nullptr, kPanelFlags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (stroke) dl->AddRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), col(theme::BORDER), 0, 0, 1);
    // The content keeps to the margins: a clip and a work area inside them.
    ImGuiWindow* w = ImGui::GetCurrentContext()->CurrentWindow;
    const ImVec2 min(pos.x + pad.left, pos.y + pad.top), max(pos.x + size.x - pad.right, pos.y + size.y - pad.bottom);
    // Begin sets these fields anew each frame, so they are overwritten after it. A panel at 0 that
    // is 400 px wide with margins of 10 gets a work area from 10 to 390.
    w->WorkRect = ImRect(min, max);
    w->ContentRegionRect = ImRect(min, max);
    w->DC.CursorPos = w->DC.CursorStartPos = w->DC.CursorMaxPos = min;
    w->DC.CursorPosPrevLine = min;
    // ImGui starts each new line at the window's left edge plus this indent; without it only the
    // first line would respect the left margin.
    w->DC.Indent.x = pad.left;
    w->DC.GroupOffset.x = 0;
    w->DC.ColumnsOffset.x = 0;
    // The clip is the whole panel, margins included: the margins guide the layout but do not cut
    // what is drawn into them.
    ImGui::PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), true);
}

// Pairs with begin_panel. The clip pushed there belongs to this window's draw list, so it is
// popped before End.
void end_panel() {
    ImGui::PopClipRect();
    ImGui::End();
}

// Submits a real ImGui item, which moves the cursor and wraps at the position card_begin has set;
// text_at does neither.
void text(std::string_view s, float px, Rgba colour, bool bold, fonts::Family family) {
    ImGui::PushFont(fonts::get(px, bold, family));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(colour));
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    note_item_text(s);
}

// Takes the font from the same call as paint_text, so with equal arguments the size matches the
// drawn text. It is the unwrapped size.
ImVec2 text_size(std::string_view s, float px, bool bold, fonts::Family family) {
    ImFont* f = fonts::get(px, bold, family);
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0, s.data(), s.data() + s.size());
}

void text_at(ImDrawList* dl, ImVec2 pos, std::string_view s, float px, ImU32 colour, bool bold,
             fonts::Family family) {
    const ImVec2 size = paint_text(dl, pos, s, px, colour, bold, family);
    note_text(dl, s, pos, ImVec2(pos.x + size.x, pos.y + size.y));
}

void text_anchored(ImDrawList* dl, ImVec2 anchor, float align_x, float align_y, std::string_view s, float px,
                   ImU32 colour, bool bold, fonts::Family family) {
    const ImVec2 size = text_size(s, px, bold, family);
    // The alignment is the share of the text's size that lies before the anchor: a 40 × 12 text at
    // (100, 50) with 0.5 and 0.5 starts at (80, 44).
    text_at(dl, ImVec2(anchor.x - size.x * align_x, anchor.y - size.y * align_y), s, px, colour, bold, family);
}

// The SameLine with zero spacing keeps the next item on this line, directly after the px asked
// for.
void space_x(float px) {
    ImGui::Dummy(ImVec2(px, 0));
    ImGui::SameLine(0, 0);
}

// The Dummy is an item, so ImGui adds its item spacing to px; gap() moves the cursor by px alone.
void space_y(float px) { ImGui::Dummy(ImVec2(0, px)); }

void gap(float px) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + px); }

// Speaks of the last item submitted, so it must be called right after the item it explains.
bool tooltip(std::string_view tip) {
    if (!ImGui::IsItemHovered()) return false;
    ImGui::BeginTooltip();
    ImGui::PushFont(fonts::get(14));
    // The wrap width follows the font just pushed: at a font size of 14 it is 448 px.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32);
    ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
    ImGui::PopTextWrapPos();
    ImGui::PopFont();
    ImGui::EndTooltip();
    return true;
}

Row::Row(float height, float width)
    : origin_(ImGui::GetCursorScreenPos()),
      width_(width >= 0 ? width : ImGui::GetContentRegionAvail().x),
      height_(height),
      left_x_(origin_.x),
      right_x_(origin_.x + width_) {}

Row::~Row() { finish(); }

// Sets the cursor for an item the caller submits next. Spacing goes between items but not before
// the first: with a spacing of 8, items 10 and 50 px wide start at 0 and 18. An item 18 px high in
// a row of 30 sits 6 px down.
ImVec2 Row::left(ImVec2 size, float gap) {
    if (!first_left_) left_x_ += ImGui::GetStyle().ItemSpacing.x;
    first_left_ = false;
    left_x_ += gap;
    const ImVec2 at(left_x_, origin_.y + (height_ - size.y) / 2);
    ImGui::SetCursorScreenPos(at);
    left_x_ += size.x;
    return at;
}

// Works inwards from the right edge, so the first call gets the rightmost place and items are
// given from right to left.
ImVec2 Row::right(ImVec2 size, float gap) {
    if (!first_right_) right_x_ -= ImGui::GetStyle().ItemSpacing.x;
    first_right_ = false;
    right_x_ -= gap + size.x;
    const ImVec2 at(right_x_, origin_.y + (height_ - size.y) / 2);
    ImGui::SetCursorScreenPos(at);
    return at;
}

// One Dummy of the row's full size makes ImGui continue below the row, wherever the items left the
// cursor. The flag lets the destructor run after an explicit call without adding a second one.
void Row::finish() {
    if (done_) return;
    done_ = true;
    ImGui::SetCursorScreenPos(origin_);
    ImGui::Dummy(ImVec2(width_, height_));
}

Columns::Columns(float gap_px)
    : origin_(ImGui::GetCursorScreenPos()),
      gap_(gap_px >= 0 ? gap_px : ImGui::GetStyle().ItemSpacing.x),
      x_(origin_.x),
      bottom_(origin_.y) {}

Columns::~Columns() { end(); }

void Columns::close_column() {
    if (!open_) return;
    // EndGroup makes the whole column the last item, so the rectangle read below is that of the
    // column. One ending at x = 200 with a gap of 8 puts the next at 208, and the deepest bottom
    // so far is kept for end().
    ImGui::EndGroup();
    open_ = false;
    x_ = ImGui::GetItemRectMax().x + gap_;
    bottom_ = std::max(bottom_, ImGui::GetItemRectMax().y);
}

// Called before each column, the first included. Every column starts at the same top, whatever the
// height of the one before.
void Columns::next() {
    close_column();
    ImGui::SetCursorScreenPos(ImVec2(x_, origin_.y));
    ImGui::BeginGroup();
    open_ = true;
}

void Columns::end() {
    if (done_) return;
    done_ = true;
    close_column();
    // Where ImGui would put the next line after an item this tall.
    ImGui::SetCursorScreenPos(ImVec2(origin_.x, bottom_ + ImGui::GetStyle().ItemSpacing.y));
}

bool combo_begin(std::string_view id, std::string_view face, float width, ImGuiComboFlags flags) {
    ImDrawList* dl = ImGui::GetWindowDrawList();  // the list has its own once open
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight();
    const std::string label = "##" + std::string(id);
    ImGui::SetNextItemWidth(width);
    // The preview is left empty because the face is painted by hand below. As with BeginCombo, the
    // caller ends the list only when this returns true.
    const bool open = ImGui::BeginCombo(label.c_str(), "", flags);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // The face keeps clear of the arrow button at the right end.
    dl->PushClipRect(at, ImVec2(at.x + width - h, at.y + h), true);
    ImFont* f = ImGui::GetFont();
    // GetColorU32 brings in the style's alpha, so the face is greyed together with the frame
    // inside BeginDisabled().
    dl->AddText(f, f->FontSize, ImVec2(at.x + pad.x, at.y + pad.y), ImGui::GetColorU32(col(theme::TEXT)), face.data(),
                face.data() + face.size());
    note_text(dl, face, ImVec2(at.x + pad.x, at.y), ImVec2(at.x + width - h, at.y + h));
    dl->PopClipRect();
    context().locator.note(id, at, ImVec2(at.x + width, at.y + h));
    return open;
}

namespace {
// Room for the face: from the frame padding to the arrow button.
float face_room(float width) { return width - ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.x; }
}  // namespace

float combo_width(std::string_view face, float least, float most) {
    const float need = ImGui::CalcTextSize(face.data(), face.data() + face.size()).x + ImGui::GetFrameHeight() +
                       2 * ImGui::GetStyle().FramePadding.x;
    // The least width wins when the two limits conflict. A face of 80.3 px with a frame height of
    // 24 and a padding of 6 needs 116.3, rounded up to 117, which leaves 87 px in face_room, so it
    // is not cut.
    return std::max(least, std::min(std::ceil(need), most));
}

std::string combo_tip_text(std::string_view face, std::string_view whole, float width, std::string_view hint) {
    // The face counts as cut when the caller has already shortened it, so that it differs from the
    // whole text, or when it is wider than the room before the arrow.
    const bool cut = face != whole || ImGui::CalcTextSize(face.data(), face.data() + face.size()).x > face_room(width);
    if (!cut) return std::string(hint);
    if (hint.empty()) return std::string(whole);
    return std::string(whole) + "\n\n" + std::string(hint);
}

void combo_tip(std::string_view face, std::string_view whole, float width, std::string_view hint) {
    if (!ImGui::IsItemHovered()) return;
    const std::string tip = combo_tip_text(face, whole, width, hint);
    // With an uncut face and no hint there is nothing to say, and the test avoids an empty tooltip
    // box.
    if (!tip.empty()) tooltip(tip);
}

// The least size and the padded text compete on each axis by itself: a 60 px text with 12 px on
// both sides needs 84, so a least width of 100 decides.
ImVec2 button_size(std::string_view label, const ButtonStyle& st) {
    const ImVec2 t = text_size(label, st.px, st.bold, st.family);
    return ImVec2(std::max(st.min_size.x, t.x + st.pad.left + st.pad.right),
                  std::max(st.min_size.y, t.y + st.pad.top + st.pad.bottom));
}

bool button(std::string_view label, const ButtonStyle& st, std::string_view id) {
    const ImVec2 size = button_size(label, st);
    // Two buttons with the same label in one ID scope need ids of their own. So does a button
    // whose label changes, because ImGui follows a press by its ID from one frame to the next.
    const std::string_view key = id.empty() ? label : id;
    ImGui::PushID(key.data(), key.data() + key.size());
    const bool clicked = ImGui::InvisibleButton("##b", size);
    ImGui::PopID();
    note_item(label);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // GetColorU32 applies the style's alpha: greyed inside BeginDisabled().
    if (st.fill) dl->AddRectFilled(min, max, ImGui::GetColorU32(col(*st.fill)), st.radius);
    // The pressed state is tested first, since a pressed button is normally hovered too and would
    // otherwise show the weaker tint.
    if (ImGui::IsItemActive())
        dl->AddRectFilled(min, max, col_pct(WHITE, 12), st.radius);
    else if (ImGui::IsItemHovered())
        dl->AddRectFilled(min, max, col_pct(WHITE, 6), st.radius);
    if (st.stroke) dl->AddRect(min, max, ImGui::GetColorU32(col(*st.stroke)), st.radius, 0, st.stroke_w);
    const ImVec2 ts = text_size(label, st.px, st.bold, st.family);
    paint_text(dl, ImVec2((min.x + max.x - ts.x) / 2, (min.y + max.y - ts.y) / 2), label, st.px,
               ImGui::GetColorU32(col(st.text)), st.bold, st.family);
    // The whole button stands for its label: nothing may cover any of it.
    note_text(dl, label, min, max);
    return clicked;
}

bool button_if(std::string_view label, const ButtonStyle& st, bool enabled, std::string_view id) {
    // Read before BeginDisabled lowers it and pushed again inside, so a disabled button ignores
    // clicks but keeps its full colours; the look is left to the style passed in. The pops run in
    // reverse order.
    const float alpha = ImGui::GetStyle().Alpha;
    ImGui::BeginDisabled(!enabled);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
    const bool clicked = button(label, st, id);
    ImGui::PopStyleVar();
    ImGui::EndDisabled();
    return clicked && enabled;
}

ButtonStyle action_style(Rgba fill, Rgba text) {
    ButtonStyle st;
    st.fill = fill;
    st.stroke = brightened(fill);
    st.text = text;
    st.radius = 9;
    st.px = 14;
    st.bold = true;
    return st;
}

ButtonStyle choice_style(bool selected) {
    ButtonStyle st;
    st.fill = selected ? theme::ACCENT : theme::CARD2;
    st.stroke = selected ? theme::ACCENT : theme::BORDER;
    st.text = selected ? theme::BG : theme::MUTED;
    st.bold = true;
    return st;
}

bool choice_item(std::string_view label, bool selected, float px, ImVec2 least) {
    const ImVec2 t = text_size(label, px);
    // The text gets 6 px on the left and right and 2 px above and below: a 40 × 13 text makes an
    // item of at least 52 × 17.
    const ImVec2 size(std::max(least.x, t.x + 12), std::max(least.y, t.y + 4));
    // The label is the ID, so labels must differ within one ID scope.
    ImGui::PushID(label.data(), label.data() + label.size());
    const bool clicked = ImGui::InvisibleButton("##choice", size);
    ImGui::PopID();
    note_item(label);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // GetColorU32 applies the style's alpha, which BeginDisabled() lowers.
    if (selected) {
        dl->AddRectFilled(min, max, ImGui::GetColorU32(col_pct(theme::ACCENT, 22)), 6);
        dl->AddRect(min, max, ImGui::GetColorU32(col(theme::ACCENT)), 6, 0, 1);
    } else if (ImGui::IsItemHovered()) {
        dl->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_HeaderHovered), 6);
    }
    text_anchored(dl, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), 0.5f, 0.5f, label, px,
                  ImGui::GetColorU32(col(theme::TEXT)));
    return clicked;
}

bool check_box(const char* label, bool& value) {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, vec(theme::CARD2));
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(col_pct(theme::MUTED, 70)));
    const bool clicked = ImGui::Checkbox(label, &value);
    ImGui::PopStyleColor(2);
    return clicked;
}

void card_begin(const char* id, float width) {
    Context& c = context();
    OpenCard& card = c.cards.emplace_back();
    card.start = ImGui::GetCursorScreenPos();
    card.width = width;
    // The height is known only once the content is laid out, so content goes to channel 1 and
    // channel 0 is kept for the frame. The merge in card_end puts channel 0 first, behind the
    // content.
    card.splitter.Split(ImGui::GetWindowDrawList(), 2);
    card.splitter.SetCurrentChannel(ImGui::GetWindowDrawList(), 1);
    ImGui::PushID(id);
    // Two groups are nested: the inner one measures the content, and the outer one takes in the
    // margins, so the finished card counts as a single item.
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos(ImVec2(card.start.x + kCardMargin, card.start.y + kCardMargin));
    ImGui::BeginGroup();
    ImGui::PushItemWidth(width - 2 * kCardMargin);
    // ImGui takes the wrap position relative to the window, hence the window-local cursor here and
    // not the screen position used above.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * kCardMargin);
    // The available width inside the card ends at its inner margin, so
    // widgets sized from GetContentRegionAvail() stay inside the frame.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Saved per card and put back by card_end, so after a nested card the outer one has its own
    // limits again.
    card.work_max_x = w->WorkRect.Max.x;
    card.content_max_x = w->ContentRegionRect.Max.x;
    w->WorkRect.Max.x = w->ContentRegionRect.Max.x = card.start.x + width - kCardMargin;
}

void card_end() {
    Context& c = context();
    OpenCard& card = c.cards.back();
    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    // Read directly after the inner EndGroup, while that group is still the last item. A card
    // starting at 100 whose content ends at 180 gets its bottom at 192 and a height of 92.
    const float bottom = ImGui::GetItemRectMax().y + kCardMargin;
    ImGui::SetCursorScreenPos(card.start);
    // Laid from the card's corner so that the outer group covers the whole frame, with the lower
    // and right margins.
    ImGui::Dummy(ImVec2(card.width, bottom - card.start.y));
    ImGui::EndGroup();
    ImGui::PopID();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->WorkRect.Max.x = card.work_max_x;
    w->ContentRegionRect.Max.x = card.content_max_x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    card.splitter.SetCurrentChannel(dl, 0);
    const ImVec2 max(card.start.x + card.width, bottom);
    dl->AddRectFilled(card.start, max, col(theme::CARD), 12);
    dl->AddRect(card.start, max, col(theme::BORDER), 12, 0, 1);
    card.splitter.Merge(dl);
    // Popped last, because the reference `card` points into this stack and is used up to the
    // merge.
    c.cards.pop_back();
}

// Answers for the innermost open card of either kind: a width of 300 leaves 276. Outside a card it
// falls back to the width ImGui reports.
float card_inner_width() {
    Context& c = context();
    if (c.cards.empty()) return ImGui::GetContentRegionAvail().x;
    return c.cards.back().width - 2 * kCardMargin;
}

void fixed_card_begin(const char* id, ImVec2 size) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The size is given, so the frame can go into the parent's draw list first and needs no
    // splitter; the child window is drawn over it and has no background of its own.
    dl->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), col(theme::CARD), 12);
    dl->AddRect(p, ImVec2(p.x + size.x, p.y + size.y), col(theme::BORDER), 12, 0, 1);
    Context& c = context();
    OpenCard& card = c.cards.emplace_back();
    card.start = p;
    card.width = size.x;
    card.fixed = true;
    ImGui::SetCursorScreenPos(ImVec2(p.x + kCardMargin, p.y + kCardMargin));
    // The margin comes from the child's position and size, so its own padding is zero. It is
    // popped right after BeginChild and does not reach windows opened inside.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild(id, ImVec2(size.x - 2 * kCardMargin, size.y - 2 * kCardMargin), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
}

void fixed_card_end() {
    ImGui::EndChild();
    context().cards.pop_back();
}


void card_title(Rgba dot, std::string_view title, std::string_view subtitle) {
    // The height is at least that of the 18 px dot slot. The waterfall card's heading repeats this
    // formula to centre the title, so the two have to change together.
    const float h = std::max(18.0f, text_size(title, 15, true).y);
    Row row(h);
    const ImVec2 slot = row.left(ImVec2(10, 18));
    ImGui::Dummy(ImVec2(10, 18));
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(slot.x + 5, slot.y + 9), 4, col(dot), 16);
    // Measured with the same size and weight as the text() call that follows, because Row advances
    // by the size it is told and not by what is drawn.
    row.left(text_size(title, 15, true));
    text(title, 15, theme::TEXT, true);
    if (!subtitle.empty()) {
        row.left(text_size(subtitle, 12));
        text(subtitle, 12, theme::MUTED);
    }
}

// The 16 and 4 px are twice the offsets of 8 and 2 at which badge() paints the text, so the text
// sits in the middle.
ImVec2 badge_size(std::string_view t) {
    const ImVec2 s = text_size(t, 12, true);
    return ImVec2(s.x + 16, s.y + 4);
}

void badge(std::string_view t, Rgba colour) {
    const ImVec2 size = badge_size(t);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    note_item(t);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(p.x + size.x, p.y + size.y);
    dl->AddRectFilled(p, max, col_pct(colour, 18), 10);
    dl->AddRect(p, max, col_pct(colour, 60), 10, 0, 1);
    paint_text(dl, ImVec2(p.x + 8, p.y + 2), t, 12, col(colour), true, fonts::Family::Sans);
    note_text(dl, t, p, max);
}

void small_caps(std::string_view t) { text(t, 10.5f, theme::MUTED, true); }

}  // namespace ui
