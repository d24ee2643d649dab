#include "ui/list_table.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "ui/colors.h"

namespace ui {
namespace {

constexpr float kHoldS = 1;             // after a click in the area
constexpr std::size_t kSearch = 4096;   // rows looked back for the row that was on top
constexpr float kStrip = 20;

enum Slot : ImGuiID { kFollow = 1, kY, kAsked, kClick, kTop, kTopKey };

ImGuiID slot(ImGuiID base, Slot s) { return ImHashData(&s, sizeof s, base); }

int short_key(std::size_t k) { return static_cast<int>(k & 0x7fffffff); }

// The area as the last frame left it (none before its first frame).
ImGuiWindow* area_of(const char* id) {
    ImGuiWindow* parent = ImGui::GetCurrentWindow();
    const std::string name = fmt::format("{}/{}_{:08X}", parent->Name, id, parent->GetID(id));
    return ImGui::FindWindowByName(name.c_str());
}

}  // namespace

ListTable::ListTable(const char* id, float min_width, std::size_t rows, float row_h, Key key)
    : store_(ImGui::GetStateStorage()),
      base_(ImGui::GetID(id)),
      rows_(rows),
      row_h_(row_h),
      key_(std::move(key)) {
    ImGuiWindow* area = area_of(id);
    const float now = static_cast<float>(ImGui::GetTime());
    const bool hovered = area != nullptr && GImGui->HoveredWindow == area;
    if (hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)))
        store_->SetFloat(slot(base_, kClick), now);
    hold_ = hovered || now - store_->GetFloat(slot(base_, kClick), -1e9f) < kHoldS;
    follow_ = store_->GetBool(slot(base_, kFollow), true);

    // Rows dropped from the front since the last frame would slide the rest
    // up under the pointer: the row that was on top is found again and kept
    // there (before the area begins, so this frame already shows it so).
    const int top = store_->GetInt(slot(base_, kTop), -1);
    bool shifted = false;
    if (area != nullptr && (hold_ || !follow_) && top >= 0 && rows_ > 0) {
        const int want = store_->GetInt(slot(base_, kTopKey));
        const auto at = static_cast<std::size_t>(top);
        if (at >= rows_ || short_key(key_(at)) != want) {
            const std::size_t from = std::min(at, rows_ - 1);
            for (std::size_t j = from + 1; j-- > 0 && from - j <= kSearch;) {
                if (short_key(key_(j)) != want) continue;
                ImGui::SetScrollY(area, area->Scroll.y - static_cast<float>(at - j) * row_h_);
                shifted = true;
                break;
            }
        }
    }

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 strip = ImGui::GetCursorScreenPos();
    const float strip_w = std::max(avail.x, 1.0f);
    outer_w_ = strip_w;
    ImGui::Dummy(ImVec2(strip_w, kStrip));
    header_dl_ = ImGui::GetWindowDrawList();
    header_dl_->AddRectFilled(strip, ImVec2(strip.x + strip_w, strip.y + kStrip), col(theme::CARD2), 6);

    // Rows never narrower than their minimum: below it they scroll sideways.
    const bool sideways = rows_ > 0 && avail.x - ImGui::GetStyle().ScrollbarSize < min_width;
    if (sideways) ImGui::SetNextWindowContentSize(ImVec2(min_width, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild(id, ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoBackground | (sideways ? ImGuiWindowFlags_HorizontalScrollbar : 0));
    ImGui::PopStyleVar();
    width_ = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    header_at_ = ImVec2(strip.x - ImGui::GetScrollX(), strip.y);
    header_dl_->PushClipRect(strip, ImVec2(strip.x + strip_w, strip.y + kStrip), true);

    // Following the bottom: the operator's own scrolling decides (to the end:
    // follow; elsewhere: stay); while held, rows arriving change nothing.
    const float y = ImGui::GetScrollY();
    const bool at_end = y >= ImGui::GetScrollMaxY();
    // After our own scroll to the end, anywhere else is the operator's doing;
    // so is any other move but ours above.
    const bool scrolled = !shifted && (store_->GetBool(slot(base_, kAsked)) ? !at_end
                                                                             : y != store_->GetFloat(slot(base_, kY), y));
    if (scrolled || (!hold_ && !follow_)) follow_ = at_end;
}

void ListTable::rows() {
    if (in_rows_) return;
    in_rows_ = true;
    header_dl_->PopClipRect();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
}

ListTable::~ListTable() {
    rows();
    const float y = ImGui::GetScrollY();
    const bool ask = follow_ && !hold_;
    if (ask) ImGui::SetScrollHereY(1.0f);
    ImGui::PopStyleVar();
    store_->SetBool(slot(base_, kFollow), follow_);
    store_->SetFloat(slot(base_, kY), y);
    store_->SetBool(slot(base_, kAsked), ask);
    const int top = static_cast<int>(std::floor(y / row_h_));
    if (top >= 0 && static_cast<std::size_t>(top) < rows_) {
        store_->SetInt(slot(base_, kTop), top);
        store_->SetInt(slot(base_, kTopKey), short_key(key_(static_cast<std::size_t>(top))));
    } else {
        store_->SetInt(slot(base_, kTop), -1);
    }
    ImGui::EndChild();
}

}  // namespace ui
