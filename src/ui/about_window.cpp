// The about window: banner, version, credits and the manual button.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <memory>
#include <span>

#include "core/app.h"
#include "ui/art.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/widgets.h"

namespace ui {
namespace {

constexpr float kWidth = 640, kHeight = 160;

/// The banner's texture, drawn at the size it is shown and loaded on first
/// use: its small lines then stay sharp and readable, where the 1600 × 400
/// picture shrunk to 640 × 160 leaves them a few pixels high.
std::optional<std::uint32_t> banner_texture(KovApp& app) {
    if (app.banner_tex) return app.banner_tex;
    const art::Image img = art::render_banner(static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight));
    app.banner_tex = context().textures.load("banner", img.rgba, static_cast<int>(img.width), static_cast<int>(img.height));
    return app.banner_tex;
}

// The title bar's close button, for the locator: ImGui places it one frame
// padding in from the right end of the bar, a font size square plus padding.
void note_close_button() {
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImGuiStyle& st = ImGui::GetStyle();
    const ImRect bar = w->TitleBarRect();
    const float sz = ImGui::GetCurrentContext()->FontSize;
    const ImVec2 min(bar.Max.x - st.FramePadding.x - sz - st.FramePadding.x, bar.Min.y);
    context().locator.note("about_close", min, ImVec2(min.x + sz + 2 * st.FramePadding.x, min.y + sz + 2 * st.FramePadding.y));
}

void credit(std::string_view line) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
    ImGui::PushFont(fonts::get(12.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(theme::TEXT));
    ImGui::TextUnformatted("·  ");
    ImGui::SameLine(0, 0);
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::PopTextWrapPos();
}

}  // namespace

void about_window(KovApp& app) {
    const std::optional<std::uint32_t> banner = banner_texture(app);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(theme::CARD));
    ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(col_pct(theme::ACCENT, 50)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    const bool shown = ImGui::Begin("Informazioni su KOV-QUP", &app.about_open,
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    bool manual = false;
    if (shown) {
        note_close_button();
        ImGui::Dummy(ImVec2(kWidth, 0));  // the content's width, banner or not
        if (banner) {
            const ImVec2 p = ImGui::GetCursorScreenPos();
            ImGui::Image(tex_id(*banner), ImVec2(kWidth, kHeight));
            ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + kWidth, p.y + kHeight), col(theme::BORDER), 10, 0, 1);
        }
        gap(10);
        text("KOV-QUP 0.1.0", 16, theme::TEXT, true);
        text("Stazione digitale FT8 · FT4 con waterfall integrato", 14, theme::MUTED);
        gap(8);
        ui::small_caps("COSTRUITO CON");
        credit("Decodifica: jt9 di WSJT-X (degli autori di WSJT-X, licenza GPL), eseguito come programma esterno");
        credit("Controllo radio: Hamlib (rigctld, LGPL/GPL, incluso), Ham Radio Deluxe, DX Lab Commander, FLRig, OmniRig");
        credit("Interfaccia: Dear ImGui (MIT) · Audio: PortAudio (MIT) · FFT: FFTW (GPL)");
        credit("Protocolli FT8/FT4 e UDP compatibili con WSJT-X, JTAlert, GridTracker, Log4OM");
        gap(10);
        ButtonStyle st;
        st.fill = theme::CARD2;
        st.stroke = theme::BORDER;
        manual = button("Apri il manuale (italiano / English)", st);
    }
    ImGui::End();
    if (manual) app.open_manual();
}

}  // namespace ui
