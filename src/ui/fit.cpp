#include "ui/fit.h"

#include <imgui.h>

#include <algorithm>

#include "core/format.h"
#include "platform/text.h"
#include "ui/widgets.h"

namespace fit {

std::string cut(std::string_view s, float max_w, const Measure& width) {
    if (width(s) <= max_w) return std::string(s);
    static constexpr std::string_view kEllipsis = "\u2026";
    auto shortened = [&](std::size_t n) {
        std::string out = app::short_text(s, n);
        // "IZ0ABC  ·…" reads as a gap: the spaces and separator dots before the cut go.
        static constexpr std::string_view kDot = "\u00b7";
        const std::size_t body = out.size() - kEllipsis.size();
        std::size_t keep = body;
        while (keep > 0) {
            if (out[keep - 1] == ' ')
                --keep;
            else if (std::string_view(out).substr(0, keep).ends_with(kDot))
                keep -= kDot.size();
            else
                break;
        }
        out.erase(keep, body - keep);
        return out;
    };
    // The longest beginning that fits, of at least one character: a lone
    // "…" tells nothing.
    std::size_t lo = 0, hi = text::code_points(s).size();
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (width(shortened(mid)) <= max_w)
            lo = mid;
        else
            hi = mid;
    }
    std::string out = shortened(lo);
    return out.size() > kEllipsis.size() ? out : std::string();
}

std::vector<int> lines(std::span<const float> widths, float gap, float first_room, float room) {
    std::vector<int> out;
    out.reserve(widths.size());
    // A toolbar that fits one whole line stays together on the next line
    // rather than breaking beside the title.
    float all = 0;
    for (float w : widths) all += (all > 0 ? gap : 0) + w;
    if (all > first_room && all <= room) return std::vector<int>(widths.size(), 1);
    int line = 0;
    float used = 0;  // px taken on the current line
    bool empty = true;
    for (float w : widths) {
        const float line_room = line == 0 ? first_room : room;
        const float need = empty ? w : used + gap + w;
        if (need > line_room && !(empty && line > 0)) {
            ++line;
            used = w;
        } else {
            used = need;
        }
        empty = false;
        out.push_back(line);
    }
    return out;
}

}  // namespace fit

namespace ui {

float toolbar(std::span<const Tool> tools, float width, float title_w, float line_h, float gap, float line_gap) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    std::vector<float> widths;
    widths.reserve(tools.size());
    for (const Tool& t : tools) widths.push_back(t.width);
    const std::vector<int> line = fit::lines(widths, gap, width - title_w, width);
    const int lines = line.empty() ? 1 : std::max(1, line.back() + 1);
    // Each line is drawn from its right end inwards, so its order on screen stays.
    for (std::size_t i = tools.size(); i-- > 0;) {
        float x = origin.x + width;
        for (std::size_t j = tools.size(); j-- > i + 1;)
            if (line[j] == line[i]) x -= widths[j] + gap;
        x -= widths[i];
        const float y = origin.y + static_cast<float>(line[i]) * (line_h + line_gap);
        ImGui::SetCursorScreenPos(ImVec2(x, y + (line_h - tools[i].height) / 2));
        tools[i].draw();
    }
    const float height = static_cast<float>(lines) * line_h + static_cast<float>(lines - 1) * line_gap;
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
    return height;
}

std::string fitted(std::string_view s, float max_w, float px, bool bold, fonts::Family family) {
    return fit::cut(s, max_w, [&](std::string_view t) { return text_size(t, px, bold, family).x; });
}

}  // namespace ui
