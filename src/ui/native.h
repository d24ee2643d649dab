// What GLFW does not offer and the window needs from the desktop: kept apart
// so that X11's macros never meet the station's names.
#pragma once

struct GLFWwindow;

namespace native {

/// Marks a window not yet shown as kept below every other one
/// (_NET_WM_STATE_BELOW, read by the window manager when it maps it).
void keep_below(GLFWwindow* window);

/// What runs when the connection to the display breaks (the X server ended
/// under the window): `run(data)`, which must end the process itself.
struct DisplayLost {
    void (*run)(void* data) = nullptr;
    void* data = nullptr;
};

/// Has Xlib call `lost` (which must outlive the display) instead of ending
/// the process on the spot when the display connection breaks; with no
/// `run` the process ends with status 1, as Xlib's own handler does.
void on_display_lost(const DisplayLost& lost);

}  // namespace native
