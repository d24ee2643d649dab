#include "harness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

#include <dlfcn.h>

#include "fakes/support.h"
#include "ui/main_window.h"

namespace uitest {

Rgba Picture::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    return Rgba{px[i], px[i + 1], px[i + 2], px[i + 3]};
}

std::optional<Picture> load_png(const std::filesystem::path& file) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (data == nullptr) return std::nullopt;
    Picture p{w, h, std::vector<std::uint8_t>(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)};
    stbi_image_free(data);
    return p;
}

#ifdef KOV_BIN
std::optional<proc::RunResult> shoot(const std::filesystem::path& png, proc::Options o, std::chrono::seconds limit) {
    std::filesystem::remove(png);
    auto r = proc::run({KOV_BIN, "--screenshot", png.string()}, {.timeout = limit}, o);
    EXPECT_TRUE(r.has_value()) << (r ? std::string() : r.error());
    if (!r) return std::nullopt;
    EXPECT_TRUE(r->exit.ok()) << r->exit.describe() << "\n" << r->err;
    if (!r->exit.ok()) return std::nullopt;
    return std::move(*r);
}
#endif

void require_display() {
    const char* d = std::getenv("DISPLAY");
    ASSERT_TRUE(d != nullptr && *d != '\0') << "window tests need a display: scripts/test runs them under Xvfb";
}

namespace {

// One window for the whole test program, never closed: closing GLFW unloads
// the GL driver, whose own allocations then show as leaks of an unknown
// module that no suppression can name. CTest runs every test in a process
// of its own, so no state passes from one test to the next there.
shell::Shell* shared_shell(bool visible) {
    static shell::Shell* s = [visible] {
        // ALSA's plugins (JACK's among them) are unloaded when the sound
        // library closes, before the leak check runs; pinned, their
        // allocations keep a module name the suppressions can match.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu/alsa-lib", ec))
            if (e.path().extension() == ".so") dlopen(e.path().c_str(), RTLD_NOW | RTLD_NODELETE);
        shell::Options o;
        o.visible = visible;
        auto opened = shell::Shell::open(o);
        if (!opened) {
            ADD_FAILURE() << "window not opened: " << opened.error();
            std::abort();
        }
        return opened->release();
    }();
    return s;
}

}  // namespace

Harness::Harness(double start_s, bool visible) : t(start_s), draw(ui::draw_frame) {
    require_display();
    shell_ = shared_shell(visible);
    shell_->context().locator.on = true;
    // Tests run one after another in one process outside CTest: the windows
    // an earlier harness drew forget their scroll and their stored state.
    for (ImGuiWindow* w : GImGui->Windows) {
        w->StateStorage.Clear();
        w->Scroll = ImVec2(0, 0);
        w->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX);
    }
    app_ = std::make_unique<KovApp>(clock());
    // The window's framebuffer is its inner size on Xvfb: the panels are laid out for 1440 × 900.
}

Harness::~Harness() {
    app_.reset();
    if (resized_) {
        glfwSetWindowSize(shell_->window(), 1440, 900);
        testsupport::eventually([this] {
            int w = 0, h = 0;
            glfwGetFramebufferSize(shell_->window(), &w, &h);
            return w == 1440 && h == 900;
        });
    }
}

WallClock Harness::clock() {
    return [this] { return t; };
}

void Harness::set_app(std::unique_ptr<KovApp> app) { app_ = std::move(app); }

void Harness::frame(double dt) {
    auto hook = [this](ImGuiIO& io) {
        io.MousePos = in_.mouse;
        for (int i = 0; i < 3; ++i) io.MouseDown[i] = in_.down[i];
        io.KeyShift = in_.shift;
        io.KeyCtrl = in_.ctrl;
        for (char32_t c : in_.chars) io.AddInputCharacter(static_cast<unsigned int>(c));
        in_.chars.clear();
        for (int k = 0; k < 512; ++k) io.KeysDown[k] = false;
        for (int k : in_.keys) io.KeysDown[k] = true;
    };
    shell_->frame(*app_, draw, hook);
    // A size the windows draw that is not baked shows here, not at an operator's.
    auto& missed = shell_->context().fonts.missed;
    for (const auto& k : missed) ADD_FAILURE() << "font not in fonts::SIZES: " << fonts::describe(k);
    missed.clear();
    t += dt;
}

void Harness::frames(int n, double dt) {
    for (int i = 0; i < n; ++i) frame(dt);
}

std::optional<ui::Located> Harness::find(std::string_view label, std::size_t index) const {
    return shell_->context().locator.find(label, index);
}

std::vector<std::string> Harness::labels() const {
    std::vector<std::string> out;
    for (const auto& l : shell_->context().locator.all()) out.push_back(l.label);
    return out;
}

void Harness::move_to(ImVec2 p) {
    in_.mouse = p;
    frame();
}

void Harness::hover(std::string_view label, std::size_t index) {
    auto l = find(label, index);
    ASSERT_TRUE(l) << "no control \"" << label << "\"";
    move_to(l->centre());
    frame();
}

void Harness::click_at(ImVec2 p, Mods mods, int button) {
    in_.mouse = p;
    in_.shift = mods.shift;
    in_.ctrl = mods.ctrl;
    frame();
    in_.down[button] = true;
    frame();
    in_.down[button] = false;
    frame();
    in_.shift = in_.ctrl = false;
}

void Harness::click(std::string_view label, std::size_t index, Mods mods, int button) {
    auto l = find(label, index);
    if (!l) frame();  // a control that appears this frame
    l = find(label, index);
    ASSERT_TRUE(l) << "no control \"" << label << "\"";
    click_at(l->centre(), mods, button);
}

void Harness::double_click_at(ImVec2 p) {
    in_.mouse = p;
    frame();
    for (int i = 0; i < 2; ++i) {
        in_.down[0] = true;
        frame(0.01);
        in_.down[0] = false;
        frame(0.01);
    }
}

void Harness::double_click(std::string_view label, std::size_t index) {
    auto l = find(label, index);
    ASSERT_TRUE(l) << "no control \"" << label << "\"";
    double_click_at(l->centre());
}

void Harness::drag(ImVec2 from, ImVec2 to, int steps) {
    in_.mouse = from;
    frame();
    in_.down[0] = true;
    frame();
    for (int i = 1; i <= steps; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(steps);
        in_.mouse = ImVec2(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f);
        frame();
    }
    in_.down[0] = false;
    frame();
}

void Harness::type(std::string_view text) {
    // UTF-8 to code points, one per frame.
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, text.data() + i, text.data() + text.size());
        i += static_cast<std::size_t>(n > 0 ? n : 1);
        in_.chars.push_back(static_cast<char32_t>(c));
        frame();
    }
}

void Harness::key(ImGuiKey k, Mods mods) {
    const int code = ImGui::GetIO().KeyMap[k];
    in_.shift = mods.shift;
    in_.ctrl = mods.ctrl;
    in_.keys.push_back(code);
    frame();
    in_.keys.clear();
    frame();
    in_.shift = in_.ctrl = false;
}

std::vector<std::uint8_t> Harness::pixels(int& width, int& height) {
    shell_->grab_next();
    frame();
    const auto& p = shell_->grabbed();
    width = p.width;
    height = p.height;
    return p.rgba;
}

}  // namespace uitest

namespace uitest {

bool Harness::save_picture(const std::string& name) {
    int w = 0, h = 0;
    const std::vector<std::uint8_t> px = pixels(w, h);
    const auto dir = std::filesystem::path(KOV_TEST_BIN_DIR) / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return w > 0 && stbi_write_png((dir / name).c_str(), w, h, 4, px.data(), w * 4) != 0;
}

void Harness::resize(int width, int height) {
    glfwSetWindowSize(shell_->window(), width, height);
    resized_ = true;
    const bool seen = testsupport::eventually([&] {
        frame();
        const ImVec2 d = ImGui::GetIO().DisplaySize;
        return d.x == static_cast<float>(width) && d.y == static_cast<float>(height);
    });
    ASSERT_TRUE(seen) << "the window never became " << width << " x " << height;
    frames(2);  // a layout that depends on the last frame's sizes settles
}

std::vector<std::string> Harness::overlapping_texts(std::optional<ui::Located> area) const {
    std::vector<ui::Located> t;
    for (const ui::Located& l : shell_->context().locator.texts())
        if (!area || (l.min.x >= area->min.x && l.min.y >= area->min.y && l.max.x <= area->max.x && l.max.y <= area->max.y))
            t.push_back(l);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < t.size(); ++i)
        for (std::size_t j = i + 1; j < t.size(); ++j) {
            const float w = std::min(t[i].max.x, t[j].max.x) - std::max(t[i].min.x, t[j].min.x);
            const float h = std::min(t[i].max.y, t[j].max.y) - std::max(t[i].min.y, t[j].min.y);
            if (w > 0.5f && h > 0.5f)
                out.push_back(fmt::format("\"{}\" [{:.0f},{:.0f} {:.0f},{:.0f}] on \"{}\" [{:.0f},{:.0f} {:.0f},{:.0f}]",
                                          t[i].label, t[i].min.x, t[i].min.y, t[i].max.x, t[i].max.y, t[j].label,
                                          t[j].min.x, t[j].min.y, t[j].max.x, t[j].max.y));
        }
    return out;
}

}  // namespace uitest

// Last: Xlib's macros (None, Bool, ...) would clash with the station's names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

unsigned long uitest::Harness::x11_window() const { return glfwGetX11Window(shell_->window()); }
