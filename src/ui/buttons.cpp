/*
 * Holds button changes in arrival order and hands out one per call, updating the shown state as
 * each is taken and counting clicks against the previous press of the same button.
 */
#include "ui/buttons.h"

namespace input {

void Buttons::push(const ButtonEvent& e) {
    if (e.button < 0 || e.button >= kButtons) return;
    queue_.push_back(e);
}

std::optional<Change> Buttons::next(double double_s, float double_px) {
    if (queue_.empty()) return std::nullopt;
    Change c{queue_.front(), 0};
    queue_.pop_front();
    const auto b = static_cast<std::size_t>(c.event.button);
    down_[b] = c.event.down;
    if (!c.event.down) return c;
    Last& last = last_[b];
    const float dx = c.event.pos.x - last.pos.x, dy = c.event.pos.y - last.pos.y;
    const bool series = c.event.time_s - last.time_s < double_s && dx * dx + dy * dy < double_px * double_px;
    // Presses 0.3 s apart at one spot, with 0.5 s allowed, count 1, 2, 3; the initial time of
    // -1e300 makes a button's first press count 1.
    c.clicks = series ? last.clicks + 1 : 1;
    last = {c.event.time_s, c.event.pos, c.clicks};
    return c;
}

}  // namespace input
