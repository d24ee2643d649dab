#include "ui/native.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace native {

void keep_below(GLFWwindow* w) {
    Display* dpy = glfwGetX11Display();
    if (dpy == nullptr) return;
    const ::Window xw = glfwGetX11Window(w);
    Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    Atom below = XInternAtom(dpy, "_NET_WM_STATE_BELOW", False);
    XChangeProperty(dpy, xw, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&below), 1);
    XFlush(dpy);
}

void on_display_lost(const DisplayLost& lost) {
    Display* dpy = glfwGetX11Display();
    if (dpy == nullptr) return;
    // Xlib's default I/O error handler ends the process on the spot; one that
    // returns has Xlib call the exit handler, which gets `lost`.
    XSetIOErrorHandler([](Display*) { return 0; });
    XSetIOErrorExitHandler(
        dpy,
        [](Display*, void* user) {
            const auto* l = static_cast<const DisplayLost*>(user);
            if (l->run) l->run(l->data);
            std::exit(1);  // nothing to close any more: what Xlib itself does
        },
        const_cast<DisplayLost*>(&lost));
}

}  // namespace native
