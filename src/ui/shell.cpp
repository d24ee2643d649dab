#include "ui/shell.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>

#include "core/app.h"
#include "ui/art.h"
#include "ui/colors.h"
#include "ui/native.h"
#include "ui/style.h"

namespace shell {
namespace {

// Set by the signal handler, read by the loop: the one thing a handler may
// safely do. Process-wide by nature, like the signals themselves.
volatile std::sig_atomic_t g_close_signal = 0;

extern "C" void on_close_signal(int) { g_close_signal = 1; }

// Every button change goes to the shell's queue with its time and the
// pointer's place; ImGui's backend, installed after this, still sees it too.
extern "C" void on_mouse_button(GLFWwindow* w, int button, int action, int) {
    auto* shell = static_cast<Shell*>(glfwGetWindowUserPointer(w));
    if (shell == nullptr || (action != GLFW_PRESS && action != GLFW_RELEASE)) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    shell->mouse_button({button, action == GLFW_PRESS, glfwGetTime(), ImVec2(static_cast<float>(x), static_cast<float>(y))});
}

// The display connection broke (the X server ended): nothing more can be
// drawn, but the exit steps still run, the rig unkeyed and released first,
// then the process ends without returning to Xlib.
void display_lost(void* app) {
    std::fputs("Display perso: chiusura della stazione\n", stderr);
    try {
        static_cast<KovApp*>(app)->on_exit();
    } catch (...) {
    }
    std::fflush(nullptr);
    std::_Exit(g_close_signal != 0 ? 0 : 1);
}

// What the window needs from its first frame on and can be made without
// it: the baked fonts and the logo, as the icon and as the header's picture.
struct Prepared {
    std::unique_ptr<ImFontAtlas> atlas = std::make_unique<ImFontAtlas>();
    fonts::Table fonts;
    art::Image icon, logo;
};

Prepared prepare() {
    Prepared p;
    fonts::bake(*p.atlas, p.fonts);
    p.icon = art::render_logo(64);
    p.logo = art::render_logo(128);
    return p;
}

// The renderer's shaders and buffers, with the baked atlas as a texture of
// one coverage byte a pixel. The backend would make its font texture as
// RGBA, four times the memory, from a copy it has the atlas convert: it is
// given a one-pixel atlas of its own for that step instead, and its texture
// is dropped before the real atlas takes its place.
void start_renderer(ImGuiIO& io, ui::Textures& textures) {
    ImFontAtlas* baked = io.Fonts;
    ImFontAtlas stub;
    stub.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
    *stub.TexPixelsRGBA32 = IM_COL32_WHITE;
    stub.TexWidth = stub.TexHeight = 1;
    io.Fonts = &stub;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = baked;
    unsigned char* alpha = nullptr;
    int width = 0, height = 0;
    baked->GetTexDataAsAlpha8(&alpha, &width, &height);
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::uint32_t id = textures.load_coverage("font", {alpha, bytes}, width, height);
    baked->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id)));
}

std::string glfw_error(std::string_view what) {
    const char* desc = nullptr;
    glfwGetError(&desc);
    return desc != nullptr ? std::string(desc) : std::string(what);
}

}  // namespace

void install_close_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_close_signal;
    sigemptyset(&sa.sa_mask);
    // Restarted, not failed: Xlib takes an interrupted read from the X
    // server for a lost connection and ends the process on the spot.
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

bool close_signalled() { return g_close_signal != 0; }

std::expected<std::unique_ptr<Shell>, std::string> Shell::open(const Options& o) {
    // Made beside the display's and the GL driver's start, which take the
    // most of the opening; on this thread when no other can be had. The
    // job needs no ImGui context: it is joined before one exists.
    std::future<Prepared> preparing = std::async(std::launch::async | std::launch::deferred, prepare);
    if (glfwInit() != GLFW_TRUE) return std::unexpected(glfw_error("GLFW non inizializzato"));
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, "KOV-QUP");
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "kov-qup");
    if (o.screenshot) {
        glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    }
    GLFWwindow* w = glfwCreateWindow(o.width, o.height, o.title.c_str(), nullptr, nullptr);
    if (w == nullptr) {
        std::string e = glfw_error("finestra non creata");
        glfwTerminate();
        return std::unexpected(e);
    }
    glfwSetWindowSizeLimits(w, o.min_width, o.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    Prepared ready = preparing.get();
    GLFWimage img{static_cast<int>(ready.icon.width), static_cast<int>(ready.icon.height), ready.icon.rgba.data()};
    glfwSetWindowIcon(w, 1, &img);
    if (o.screenshot) native::keep_below(w);
    glfwMakeContextCurrent(w);
    glfwSwapInterval(0);  // the loop paces itself with the core's repaint time

    std::unique_ptr<Shell> s(new Shell());
    s->window_ = w;
    s->atlas_ = std::move(ready.atlas);
    IMGUI_CHECKVERSION();
    s->imgui_ = ImGui::CreateContext(s->atlas_.get());
    s->ctx_ = std::make_unique<ui::Context>();
    s->ctx_->fonts = std::move(ready.fonts);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini, ever
    io.LogFilename = nullptr;
    io.UserData = s->ctx_.get();
    io.FontDefault = s->ctx_->fonts.body;
    ui::setup_style(ImGui::GetStyle());
    // Before the backend's own callbacks, which call this one first.
    glfwSetWindowUserPointer(w, s.get());
    glfwSetMouseButtonCallback(w, on_mouse_button);
    ImGui_ImplGlfw_InitForOpenGL(w, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    start_renderer(io, s->ctx_->textures);
    s->ctx_->textures.load("logo", ready.logo.rgba, static_cast<int>(ready.logo.width),
                           static_cast<int>(ready.logo.height));
    if (o.visible) glfwShowWindow(w);
    return s;
}

Shell::~Shell() {
    if (window_ == nullptr) return;
    glfwMakeContextCurrent(window_);
    ctx_->textures.clear();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(imgui_);
    atlas_.reset();  // shared with the context, which never frees it
    glfwDestroyWindow(window_);
    glfwTerminate();
}

void Shell::request_close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }

bool Shell::close_requested() const { return glfwWindowShouldClose(window_) == GLFW_TRUE; }

std::vector<std::uint8_t> Shell::read_back(int& width, int& height) {
    glfwGetFramebufferSize(window_, &width, &height);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (rows.empty()) return rows;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL reads bottom row first; the picture wants the top first, opaque.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> out(rows.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * stride,
                    rows.data() + static_cast<std::size_t>(height - 1 - y) * stride, stride);
    for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

void Shell::frame(KovApp& app, const Draw& draw, const InputHook& hook) {
    glfwMakeContextCurrent(window_);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // One button change a frame, at the place it happened.
    const std::optional<input::Change> change = buttons_.next(io.MouseDoubleClickTime, io.MouseDoubleClickMaxDist);
    for (int b = 0; b < input::Buttons::kButtons; ++b) io.MouseDown[b] = buttons_.down(b);
    if (change) io.MousePos = change->event.pos;
    if (hook) hook(io);
    ImGui::NewFrame();
    if (change && change->event.down && io.MouseClicked[change->event.button]) {
        // The series by the events' own times: ImGui counts by the frames'.
        const int b = change->event.button;
        io.MouseClickedCount[b] = io.MouseClickedLastCount[b] = static_cast<ImU16>(change->clicks);
        io.MouseDoubleClicked[b] = change->clicks == 2;
    }
    if (capture_) {
        app.deliver_capture(capture_->rgba, static_cast<std::uint32_t>(capture_->width),
                            static_cast<std::uint32_t>(capture_->height));
        capture_.reset();
    }
    const double now = app.frame_before();
    try {
        draw(app, now);
    } catch (const std::exception& e) {
        ImGui::ErrorCheckEndFrameRecover(nullptr);
        app.fail_safe(e.what());
    } catch (...) {
        ImGui::ErrorCheckEndFrameRecover(nullptr);
        app.fail_safe("errore sconosciuto");
    }
    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(window_, &w, &h);
    glViewport(0, 0, w, h);
    const ImVec4 bg = ui::vec(theme::BG);
    glClearColor(bg.x, bg.y, bg.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    fonts::release_pixels(ImGui::GetIO());  // the renderer made its font texture in this frame's start
    // This frame's controls become the ones the tests find, from now until
    // the next frame is drawn.
    ctx_->locator.begin_frame();
    app.frame_after(now);
    if (app.capture_wanted()) {
        Picture c;
        c.rgba = read_back(c.width, c.height);
        capture_ = std::move(c);
    }
    if (grab_) {
        grab_ = false;
        grabbed_.rgba = read_back(grabbed_.width, grabbed_.height);
    }
    glfwSwapBuffers(window_);
}

int Shell::run(KovApp& app, const Draw& draw) {
    lost_ = {display_lost, &app};
    native::on_display_lost(lost_);
    while (!close_requested()) {
        const double wait = app.repaint_s();
        // Button changes still to show: the next frame comes at once.
        if (wait > 0 && !buttons_.pending())
            glfwWaitEventsTimeout(wait);
        else
            glfwPollEvents();
        if (close_signalled()) request_close();
        if (close_requested()) break;
        frame(app, draw);
        if (auto code = app.shot_exit()) {
            // The picture is written and closed: end here, without tearing
            // down audio threads and the GL context, which gains nothing and
            // can turn a good run into a crash.
            std::fflush(nullptr);
            std::_Exit(*code);
        }
    }
    app.on_exit();
    lost_ = {};  // the station is done with: a display lost from here on has nothing to close
    return 0;
}

}  // namespace shell
