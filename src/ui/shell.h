// The window around the station: one GLFW window with an OpenGL 3.3 context,
// ImGui on it, and the frame that drives KovApp. The loop and the tests run
// the same frame function; tests reach the input through a hook that runs
// after the backend has read the real devices. Main thread only.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/buttons.h"
#include "ui/context.h"
#include "ui/native.h"

struct GLFWwindow;
class KovApp;

namespace shell {

struct Options {
    std::string title = "KOV-QUP — stazione digitale";
    int width = 1440, height = 900;          ///< inner size, logical px
    int min_width = 1100, min_height = 720;  ///< limits
    bool screenshot = false;  ///< created unfocused and kept below every other window
    bool visible = true;      ///< tests may keep the window unmapped
};

/// Sets pointer, buttons, modifiers and typed characters of the coming frame.
using InputHook = std::function<void(ImGuiIO&)>;

/// What one frame draws between the core's two phases, given the frame's now.
using Draw = std::function<void(KovApp&, double)>;

class Shell {
public:
    /// Opens the window (GLFW, OpenGL 3.3 core, the 64 px logo as icon,
    /// "KOV-QUP" as the X11 class), ImGui with the station's style and
    /// fonts, no imgui.ini, and the 128 px logo as the texture "logo". The
    /// fonts and the logos are made on a thread of their own meanwhile. The
    /// error is GLFW's own description.
    static std::expected<std::unique_ptr<Shell>, std::string> open(const Options& options);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    /// One frame: backend new frame, the next queued button change (see
    /// mouse_button), the hook, ImGui's new frame (its click count then the
    /// change's own), the capture of the previous frame handed over, the
    /// core's before phase, `draw` (a throw is caught: KovApp::fail_safe
    /// unkeys the rig and the next frame is drawn as usual), render, the
    /// after phase, the capture when the core wants one (back buffer, before
    /// the swap), swap.
    void frame(KovApp& app, const Draw& draw, const InputHook& hook = {});

    /// Runs frames until the window is closed (its close button or SIGTERM,
    /// SIGINT, SIGHUP), waiting at most KovApp::repaint_s between them (not
    /// at all while button changes wait to be shown);
    /// then KovApp::on_exit. When the display goes away meanwhile, the same
    /// exit runs before the process ends (status 0 after a close signal,
    /// else 1), with "Display perso: chiusura della stazione" on the error
    /// stream. In screenshot mode the process ends with the core's code once
    /// it has one, without running the destructors of audio threads and the
    /// GL context. Returns 0.
    int run(KovApp& app, const Draw& draw);

    /// The window should close after this frame (what its close button does).
    void request_close();
    bool close_requested() const;

    /// A mouse button changed (the window system's callback calls it; tests
    /// may too): frames show the changes one at a time, with the pointer
    /// where each happened, and count double clicks by their times.
    void mouse_button(const input::ButtonEvent& e) { buttons_.push(e); }

    GLFWwindow* window() const { return window_; }
    ui::Context& context() { return *ctx_; }
    /// The back buffer as drawn so far, rows top first, RGBA, opaque: read
    /// before the swap (after it the back buffer's content is undefined).
    std::vector<std::uint8_t> read_back(int& width, int& height);
    /// Has the next frame keep its picture (read before the swap); `grabbed` then holds it.
    void grab_next() { grab_ = true; }
    struct Picture {
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
    };
    const Picture& grabbed() const { return grabbed_; }

private:
    Shell() = default;
    GLFWwindow* window_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<ImFontAtlas> atlas_;  ///< the baked fonts, made before the context and outliving it
    std::unique_ptr<ui::Context> ctx_;
    native::DisplayLost lost_;        ///< what a lost display runs, set by run()
    std::optional<Picture> capture_;  ///< read after one frame, delivered in the next
    bool grab_ = false;
    Picture grabbed_;
    input::Buttons buttons_;
};

/// Makes SIGTERM, SIGINT and SIGHUP ask the window to close (the handler only sets a flag).
void install_close_signals();
/// True once one of them arrived.
bool close_signalled();

}  // namespace shell
