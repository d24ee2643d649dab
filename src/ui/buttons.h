// The mouse buttons as the window system reported them, replayed one change
// a frame. ImGui 1.86 reads only each frame's button state: a press and its
// release (or a release and the next press) that fall within one frame are
// lost, and with them a double click whenever a frame takes longer than the
// gap between the clicks. Each change keeps the time and pointer position
// it happened at, and a press counts as the next click of a series when it
// comes within the double-click time and distance of the press before it,
// by those times rather than by the frames'. Window's thread.
#pragma once

#include <imgui.h>

#include <array>
#include <deque>
#include <optional>

namespace input {

/// One change of a button, as the window system reported it.
struct ButtonEvent {
    int button = 0;      ///< 0 left, 1 right, 2 middle
    bool down = false;
    double time_s = 0;   ///< when it happened, s
    ImVec2 pos;          ///< the pointer then, window px
};

/// The change a frame shows, and for a press the clicks it makes: 1 a
/// single click, 2 a double click, 3 and more the clicks of a longer series.
struct Change {
    ButtonEvent event;
    int clicks = 0;
};

class Buttons {
public:
    static constexpr int kButtons = 3;
    /// Queues a change; events of other buttons are ignored.
    void push(const ButtonEvent& e);
    /// True while changes wait for the frames to show them.
    bool pending() const { return !queue_.empty(); }
    /// The next change (at most one a frame), counting a press into its
    /// series when it comes within `double_s` and `double_px` of the last one.
    std::optional<Change> next(double double_s, float double_px);
    /// The button's state as the changes shown so far leave it.
    bool down(int button) const { return down_[static_cast<std::size_t>(button)]; }

private:
    struct Last {
        double time_s = -1e300;
        ImVec2 pos;
        int clicks = 0;
    };
    std::deque<ButtonEvent> queue_;
    std::array<bool, kButtons> down_{};
    std::array<Last, kButtons> last_{};
};

}  // namespace input
