// The real window under Xvfb for the window tests: one shell, a station on
// a scripted clock, and input set through the frame's hook (pointer,
// buttons, Shift/Ctrl, typed characters, keys). Controls are found by their
// label in the locator of the last frame, never by pixel positions.
#pragma once

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/records.h"
#include "platform/proc.h"
#include "ui/context.h"
#include "ui/shell.h"

namespace uitest {

/// Fails the test (never skips) when there is no display.
void require_display();

/// An RGBA picture read from a PNG file, rows top first.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;  ///< 4 bytes a pixel
    Rgba at(int x, int y) const;   ///< with its alpha
};

/// The PNG at `file` as RGBA; none when it cannot be read.
std::optional<Picture> load_png(const std::filesystem::path& file);

#ifdef KOV_BIN
/// Runs the built program once for its screenshot into `png` (an old file
/// removed first) with `o`'s environment and streams, at most `limit`; adds
/// a test failure unless it ran and exited cleanly, and then returns none.
std::optional<proc::RunResult> shoot(const std::filesystem::path& png, proc::Options o = {},
                                  std::chrono::seconds limit = std::chrono::seconds(120));
#endif

struct Mods {
    bool shift = false, ctrl = false;
};

class Harness {
public:
    /// A window (unmapped unless `visible`) and a station made by `make`
    /// (default: KovApp with the harness clock and no screenshot path).
    explicit Harness(double start_s = 1'800'000'000.0 + 3.0, bool visible = true);
    ~Harness();

    /// The scripted clock, Unix s; advance() moves it.
    double t;
    void advance(double s) { t += s; }

    KovApp& app() { return *app_; }
    /// Replaces the station (for example by KovApp::start with a seeded home).
    void set_app(std::unique_ptr<KovApp> app);
    WallClock clock();
    shell::Shell& shell() { return *shell_; }
    /// What each frame draws from now on (default: ui::draw_frame).
    void set_draw(shell::Draw d) { draw = std::move(d); }

    /// What frame() draws between the core's phases; a test may add a
    /// window of its own around the main one.
    shell::Draw draw;

    /// One frame with the current input, then `s` on the clock.
    void frame(double dt = 0.033);
    void frames(int n, double dt = 0.033);

    /// The control drawn last frame under `label` (its `index`-th of that label).
    std::optional<ui::Located> find(std::string_view label, std::size_t index = 0) const;
    /// Labels of every control noted last frame.
    std::vector<std::string> labels() const;

    // Input: each call runs the frames it needs (a click is a press in one
    // frame and a release in the next). Fails the test when the label is not found.
    void hover(std::string_view label, std::size_t index = 0);
    void move_to(ImVec2 p);
    void click(std::string_view label, std::size_t index = 0, Mods mods = {}, int button = 0);
    void click_at(ImVec2 p, Mods mods = {}, int button = 0);
    void double_click_at(ImVec2 p);
    void double_click(std::string_view label, std::size_t index = 0);
    /// Drags with the left button held from `from` to `to` in `steps` frames.
    void drag(ImVec2 from, ImVec2 to, int steps = 8);
    /// Types UTF-8 text, one character per frame.
    void type(std::string_view text);
    /// Presses and releases one key (ImGuiKey_Enter, ImGuiKey_Tab, ...).
    void key(ImGuiKey key, Mods mods = {});

    /// The picture of one more frame, rows top first.
    std::vector<std::uint8_t> pixels(int& width, int& height);
    /// pixels() written as build/test/screenshots/`name` (a PNG); false when not written.
    bool save_picture(const std::string& name);

    /// Resizes the window's inner area (no window manager runs under Xvfb,
    /// so sizes below the window's minimum are allowed too) and waits until
    /// the frame sees it; fails the test when it never does. The harness
    /// puts the default 1440 × 900 back when it ends.
    void resize(int width, int height);

    /// The window's X11 id, for tools that send it events (xdotool).
    unsigned long x11_window() const;

    /// Pairs of the last frame's texts (within `area`, when given) whose
    /// visible rectangles cross by more than half a pixel each way, as lines
    /// naming both for a message.
    std::vector<std::string> overlapping_texts(std::optional<ui::Located> area = std::nullopt) const;

private:
    struct Input {
        ImVec2 mouse{-1, -1};
        bool down[3] = {false, false, false};
        bool shift = false, ctrl = false;
        std::u32string chars;
        std::vector<int> keys;
    };
    Input in_;
    shell::Shell* shell_;  // shared by the whole test program
    std::unique_ptr<KovApp> app_;
    bool resized_ = false;
};

}  // namespace uitest
