// What GLFW does not offer and the window needs from the desktop: kept apart
// so that X11's macros never meet the station's names.
#pragma once

struct GLFWwindow;

namespace native {

/// Marks a window not yet shown as kept below every other one
/// (_NET_WM_STATE_BELOW, read by the window manager when it maps it).
void keep_below(GLFWwindow* window);

}  // namespace native
