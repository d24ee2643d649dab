// The spectrum and waterfall card: the heading with its toolbar (receive
// source, brightness, contrast, palette) and the view (spectrum, scale,
// waterfall image, period lines, own transmissions, call labels, RX and TX
// markers, pointer readout) with click-to-tune.
#include "ui/waterfall_card.h"

#include <fmt/core.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/app.h"
#include "core/format.h"
#include "platform/text.h"
#include "ui/audio_select.h"
#include "ui/cards.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fit.h"
#include "ui/widgets.h"

namespace wfview {

// This width also draws the marker bands and sets the upper limit of click_hz, so a marker set by
// a click keeps its whole band inside the view: in FT8 at most 2950 + 50 = 3000 Hz.
float signal_width(bool ft4) { return ft4 ? 250.0f / 3.0f : 50.0f; }

// The result is not clamped: a frequency outside 0..3000 lands outside the view, and callers rely
// on the clip rectangle or limit it themselves. With left 100 and width 600, 1500 Hz gives 100 +
// 0.5 × 600 = 400.
float x_of(const View& v, float hz) { return v.left + hz / kSpanHz * v.width(); }

// A view 692 px high leaves 600 px of image, so 480 rows are stretched to 1.25 px each; a view 200
// px high leaves 108 px and shows 108 rows of 1 px.
Image image_of(const View& v) {
    Image img;
    img.top = v.top + kSpectrumH + kScaleH;
    img.height = v.bottom - img.top;
    // The lower bound of 1 keeps the division on the next line from dividing by zero when the view
    // has no room for an image.
    img.rows = std::clamp(img.height, 1.0f, kTextureRows);
    img.row_px = img.height / img.rows;
    return img;
}

// The y is not limited to the image, as a row position may be negative or past the last row shown.
// Each caller makes its own test against the image's top and the view's bottom.
std::optional<float> time_y(const dsp::Waterfall& wf, const Image& img, double t) {
    const auto pos = wf.row_of_time(t);
    if (!pos) return std::nullopt;
    return img.top + *pos * img.row_px;
}

float click_hz(const View& v, float x, bool ft4) {
    const float hz = std::round((x - v.left) / v.width() * kSpanHz);
    // A view of no width gives no number: the lowest frequency, never NaN.
    if (std::isnan(hz)) return 100.0f;
    // The upper limit leaves room for the whole signal: an FT8 click on the right edge computes
    // 3000 and becomes 2950. An infinite value, from a view of no width, ends on one of the two
    // limits.
    return std::clamp(hz, 100.0f, kSpanHz - signal_width(ft4));
}

// Works on its own copy of the frequencies, so whatever the clicks do not touch comes back as it
// was passed in.
Freqs apply_click(Freqs f, const Click& c, const View& v, bool ft4, bool hold_tx) {
    if (c.primary_x) {
        const float hz = click_hz(v, *c.primary_x, ft4);
        // Shift is tested first and so wins over Ctrl when both are held: RX then stays where it
        // is.
        if (c.shift) {
            f.tx = hz;
        } else {
            f.rx = hz;
            if (c.ctrl || !hold_tx) f.tx = hz;
        }
    }
    // Applied last and without looking at the modifiers or hold_tx, so when both buttons were
    // clicked in one frame TX takes the right click's place.
    if (c.secondary_x) f.tx = click_hz(v, *c.secondary_x, ft4);
    return f;
}

std::string readout(const View& v, float x) {
    // The limits here are those of the scale, not those of click_hz: the pointer over 40 Hz reads
    // "40 Hz", while a click there chooses 100. The fraction is dropped and not rounded, so 1499.6
    // reads 1499.
    const double hz = std::clamp(static_cast<double>(x - v.left) / v.width() * kSpanHz, 0.0, 3000.0);
    return fmt::format("{} Hz", text::sat_cast<int>(hz));
}

std::vector<PeriodLine> period_lines(const dsp::Waterfall& wf, const View& v, const Image& img, double period_s) {
    std::vector<PeriodLine> out;
    // Written as a negated comparison so that a NaN period is turned away along with zero and
    // negative ones, before it is used as a divisor.
    if (wf.rows.empty() || !(period_s > 0)) return out;
    // The index of the period that holds the newest row: with a row at 1007 s and periods of 15 s,
    // 1007 / 15 = 67.1 gives 67, whose start is 1005 s. Counting down in whole periods avoids
    // adding up rounding errors.
    auto q = text::sat_cast<std::int64_t>(std::floor(wf.rows.front().time / period_s));
    // The lowest float puts the imaginary previous line far above the view, so the first boundary
    // passes the gap test.
    float previous = std::numeric_limits<float>::lowest();
    // The count grows for skipped boundaries too, which bounds the work when a great many of them
    // fall between two rows.
    for (int counted = 0; counted < kMaxPeriods;) {
        const double start = static_cast<double>(q) * period_s;
        const auto y = time_y(wf, img, start);
        // Older boundaries lie further down or have no row either, so the walk ends here instead
        // of trying the next one.
        if (!y || *y > v.bottom) break;
        ++counted;
        --q;
        // The distance is taken from the last boundary kept, not the last one looked at. With
        // boundaries at 10, 12 and 14 px, 12 is skipped and 14 is kept; measured from its
        // neighbour, 14 would be lost as well.
        if (*y - previous < kLineGap) continue;
        if (*y >= img.top) out.push_back({*y, start});
        previous = *y;
    }
    return out;
}

// Shared by place_labels and draw_labels, so the box tested for room is the box painted. The 8
// extra px are 4 on each side of the text; with y = 300 and h = 13 the box runs from 284 to 299.
Box label_box(float x, float y, Size s) { return {x, y - s.h - 3, x + s.w + 8, y - 1}; }

std::vector<LabelSpot> place_labels(std::span<const Tag> tags, std::span<const Size> sizes,
                                    const dsp::Waterfall& wf, const View& v, const Image& img,
                                    std::span<const Box> keep_clear) {
    std::vector<LabelSpot> out;
    if (wf.rows.empty()) return out;
    // Newest period first, then by frequency: the labels just decoded get
    // the low lanes, and packing from the left keeps each lane tight.
    std::vector<std::size_t> order(tags.size());
    // Indices are sorted and not the tags, so a spot can name its tag by its place in the caller's
    // list. The stable sort keeps tags of equal slot and frequency in the order given.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (tags[a].slot != tags[b].slot) return tags[a].slot > tags[b].slot;
        return tags[a].freq < tags[b].freq;
    });
    // Starts as the areas to avoid and gains the box of each label that finds a lane, so later
    // labels, also those of older periods, keep clear of both.
    std::vector<Box> taken(keep_clear.begin(), keep_clear.end());
    // Each round handles one period: after the sort, tags of one slot stand side by side, from
    // first up to but not including end.
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first;
        double newest = tags[order[first]].time;
        while (end < order.size() && tags[order[end]].slot == tags[order[first]].slot)
            newest = std::max(newest, tags[order[end++]].time);
        // One line for the period: labels of one period whose times differ by
        // their time offsets would otherwise stand a few px apart and cross.
        const auto line = time_y(wf, img, newest);
        for (std::size_t k = first; k < end; ++k) {
            const std::size_t i = order[k];
            // A tag whose own time has no row is left out even when its period has a line, and
            // without a line the whole period is.
            if (!line || !wf.row_of_time(tags[i].time)) continue;
            const Size s = i < sizes.size() ? sizes[i] : Size{};
            LabelSpot spot;
            spot.tag = i;
            // The limit on the left is applied last, so a label wider than the view starts at the
            // left edge and runs over the right one. With the right edge at 1000 and a text 60 px
            // wide, x is at most 932.
            spot.x = std::max(v.left, std::min(x_of(v, tags[i].freq), v.right - (s.w + 8)));
            spot.drawn = false;
            for (int lane = 0; lane < kLanes; ++lane) {
                const float y = *line - kLaneLift * static_cast<float>(lane);
                // Higher lanes only move further up, so the search stops here. A line too low for
                // the view, tested next, may still be lifted into range, so that case goes on to
                // the next lane.
                if (y < img.top + 16) break;
                if (y > v.bottom - 4) continue;
                Box box = label_box(spot.x, y, s);
                // The 2 px belong to the space tested and stored, not to what is drawn:
                // draw_labels computes the box again without them.
                box.x1 += 2;
                if (std::any_of(taken.begin(), taken.end(), [&](const Box& t) { return t.crosses(box); })) continue;
                taken.push_back(box);
                spot.lane = lane;
                spot.y = y;
                spot.drawn = true;
                break;
            }
            // A label without a lane still gets a spot, on the period's line and marked as not
            // drawn; its box is not added to the taken ones, so it pushes no other label away.
            if (!spot.drawn) spot.y = *line;
            out.push_back(spot);
        }
        first = end;
    }
    return out;
}

Box readout_box(const View& v, float x, float y) {
    Box b{x + 6, y - 22, x + 76, y - 4};
    // Below the pointer, clear of its arrow, when the view's top would cut it.
    if (b.y0 < v.top) b = {b.x0, y + 20, b.x1, y + 38};
    // Keeps the vertical place already chosen, so in the top right corner the box goes both below
    // the pointer and to its left.
    if (b.x1 > v.right) b = {x - 76, b.y0, x - 6, b.y1};
    return b;
}

std::vector<Marker> markers(float rx_hz, float tx_hz, bool transmitting) {
    auto label = [](const char* name, float hz) { return fmt::format("{} {}", name, text::sat_cast<int>(hz)); };
    // The order is also the drawing order, so TX lies over RX. The label boxes are 16 px high: RX
    // covers 4 to 20 and TX starts at 22, which keeps both readable when the frequencies are
    // equal.
    return {
        {rx_hz, theme::GREEN, label("RX", rx_hz), 4, 8},
        {tx_hz, theme::RED, label("TX", tx_hz), 22, transmitting ? 22.0f : 8.0f},
    };
}

}  // namespace wfview

namespace ui {
namespace {

using wfview::Image;
using wfview::View;

// The modifiers named here are the branches of apply_click; a change to those needs a change to
// this text.
constexpr const char* kTip = "Clic: frequenza RX  ·  Maiusc+clic o clic destro: frequenza TX  ·  Ctrl+clic: entrambe";

ImU32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return IM_COL32(r, g, b, a); }

// The core keeps the picture as a ring of rows; the window owns the texture,
// a copy of that ring, and takes only the rows written since its last look
// (one for each new waterfall row), in place: the ring's fresh rows run from
// its head downwards and may wrap past its last row to its first.
void upload_image(KovApp& app) {
    feed::WfImage& img = app.wf_image;
    // Without a texture the function goes on even when no row is fresh, since the whole picture
    // then has to be loaded.
    if (app.wf_texture && img.fresh == 0) return;
    Textures& t = context().textures;
    constexpr int w = static_cast<int>(feed::kImageW), h = static_cast<int>(feed::kImageH);
    // More fresh rows than the ring holds have overwritten one another, so the count is capped at
    // one full turn.
    const int head = static_cast<int>(img.head), fresh = static_cast<int>(std::min(img.fresh, feed::kImageH));
    // In a ring of 480 rows with the head at 470 and 25 fresh rows, the first part is rows 470 to
    // 479 and the other 15 start at row 0.
    const int first_part = std::min(fresh, h - head);
    // The tests run in order and stop at the first that fails: no texture yet, or an update that
    // was refused, leads to a load of the whole ring, which needs no knowledge of what was fresh.
    if (!app.wf_texture || !t.update_rows("waterfall", img.rgba, w, head, first_part) ||
        !t.update_rows("waterfall", img.rgba, w, 0, fresh - first_part))
        app.wf_texture = t.load("waterfall", img.rgba, w, h, Textures::Wrap::RowRing);
    img.fresh = 0;
}

// A slider without text or value at the cursor; true when it moved.
bool bare_slider(const char* id, float* v, float lo, float hi, float width) {
    ImGui::SetNextItemWidth(width);
    // The empty format hides the number, and AlwaysClamp holds values typed with Ctrl+click to the
    // limits too.
    const bool changed = ImGui::SliderFloat(id, v, lo, hi, "", ImGuiSliderFlags_AlwaysClamp);
    note_item(id);
    note_item_text(id);
    return changed;
}

void palette_combo(KovApp& app) {
    // Starts as the current palette, so the call at the end passes on the same value in frames
    // where nothing is picked.
    dsp::Palette chosen = app.palette;
    ImGui::SetNextItemWidth(96);
    const std::string face(dsp::palette_name(app.palette));
    if (ImGui::BeginCombo("##palette", face.c_str())) {
        for (dsp::Palette p : dsp::PALETTES) {
            const std::string name(dsp::palette_name(p));
            if (ImGui::Selectable(name.c_str(), p == app.palette)) chosen = p;
            note_item(name);
        }
        // ImGui wants EndCombo only after a BeginCombo that returned true, hence its place inside
        // this branch.
        ImGui::EndCombo();
    } else {
        note_item("palette");
        note_item_text(face);
    }
    app.set_palette(chosen);
}

// A muted caption and its control side by side: one toolbar item.
Tool captioned(const char* caption, float control_w, std::function<void()> control) {
    // The size is worked out now, while the drawing is put in a closure that runs later at the
    // cursor it then finds. The closure keeps the caption as a bare pointer, so the caption must
    // outlive it; the callers pass literals.
    const float sp = ImGui::GetStyle().ItemSpacing.x, h = ImGui::GetFrameHeight();
    const ImVec2 cs = text_size(caption, 12.5f);
    return {cs.x + sp + control_w, h, [=, control = std::move(control)] {
                const ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (h - cs.y) / 2));
                text(caption, 12.5f, theme::MUTED);
                // Set from the saved start because text() has moved the cursor to the next line.
                // The control begins one item spacing after the caption, as counted in the width
                // above.
                ImGui::SetCursorScreenPos(ImVec2(at.x + cs.x + sp, at.y));
                control();
            }};
}

// The heading: the title on the left, the toolbar right-aligned after it,
// wrapping below the title when the card is too narrow for one line.
// Returns its height.
float heading(KovApp& app) {
    const float h = ImGui::GetFrameHeight(), sp = ImGui::GetStyle().ItemSpacing.x;
    const float width = ImGui::GetContentRegionAvail().x;
    const char* title = "Spettro e waterfall";
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The parts of card_title's row: the 10 px slot of the dot, one spacing, and the bold title. A
    // change to that layout must be repeated here, or the toolbar's start is off.
    const float title_w = 10 + sp + text_size(title, 15, true).x;
    // 8 px more between the selector and "Luminosità", the brightness slider
    // and "Contrasto", the contrast slider and "Colori".
    const float gap = sp + 8;
    // Everything on the line but the two sliders: four captions, the 220 and 96 px combos, one
    // spacing inside each of the four tools and the three gaps between them. It must stay in step
    // with the tools array.
    const float fixed = text_size("Scheda audio RX", 12.5f).x + 220 + text_size("Luminosità", 12.5f).x +
                        text_size("Contrasto", 12.5f).x + text_size("Colori", 12.5f).x + 96 + 4 * sp + 3 * gap;
    // The sliders share what the title's line leaves; when even their
    // narrowest does not fit there the toolbar wraps and they take a fixed width.
    const float room = width - title_w - 16 - fixed;
    // With 200 px of room each slider gets 100, with 400 it stops at 140, and with 90, below the
    // 96 needed for two of 48, both take 120 on the wrapped toolbar.
    const float slider_w = room >= 2 * 48 ? std::min(room / 2, 140.0f) : 120;
    const Tool tools[] = {
        captioned("Scheda audio RX", 220, [&app] { rx_source_combo(app, 220); }),
        captioned("Luminosità", slider_w, [&app, slider_w] {
            // The slider edits a copy, and the change goes through set_wf_levels together with the
            // other level, which is passed back unchanged.
            float v = app.wf_brightness;
            if (bare_slider("##brightness", &v, -12, 14, slider_w)) app.set_wf_levels(v, app.wf_contrast);
        }),
        captioned("Contrasto", slider_w, [&app, slider_w] {
            float v = app.wf_contrast;
            if (bare_slider("##contrast", &v, 0.5f, 2.5f, slider_w)) app.set_wf_levels(app.wf_brightness, v);
        }),
        captioned("Colori", 96, [&app] { palette_combo(app); }),
    };
    const float used = toolbar(tools, width, title_w + 16, h, gap, 4);
    // The same height card_title computes for its row, so the title is centred on the toolbar's
    // first line.
    const float title_h = std::max(18.0f, text_size(title, 15, true).y);
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (h - title_h) / 2));
    ui::card_title(theme::ACCENT, title, "");
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + used));
    return used;
}

void draw_spectrum(ImDrawList* dl, const KovApp& app, const View& v) {
    const float t = v.top, w = v.width();
    dl->AddRectFilled(ImVec2(v.left, t), ImVec2(v.right, t + wfview::kSpectrumH), col(hex(0x080c1a)), 8,
                      ImDrawFlags_RoundCornersTop);
    for (float gy : {18.0f, 36.0f, 54.0f})
        dl->AddLine(ImVec2(v.left, t + gy + 0.5f), ImVec2(v.right, t + gy + 0.5f), col(hex(0x161e34)), 1);
    const auto& avg = app.waterfall.avg;
    std::array<ImVec2, dsp::Waterfall::BINS> pts;
    // The extra 0.6 px makes neighbouring bars overlap, so no thin gaps show between them.
    const float bar_w = w / 512 + 0.6f;
    const ImU32 bar = col_pct(theme::ACCENT, 10);
    for (std::size_t i = 0; i < avg.size(); ++i) {
        const float x = v.left + (static_cast<float>(i) + 0.5f) / 512 * w;
        // Maps −4..30 to 0..1. A value of 13 gives 17 / 34 = 0.5 and a point 37 px below the top;
        // the curve stays between 6 and 68 px, inside the 72 px strip.
        const float lvl = std::clamp((avg[i] + 4) / 34, 0.0f, 1.0f);
        pts[i] = ImVec2(x, t + 68 - 62 * lvl);
        dl->AddLine(pts[i], ImVec2(x, t + wfview::kSpectrumH), bar, bar_w);
    }
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), col(theme::ACCENT), ImDrawFlags_None, 1.4f);
}

void draw_scale(ImDrawList* dl, const View& v) {
    const float t = v.top + wfview::kSpectrumH, b = t + wfview::kScaleH;
    dl->AddRectFilled(ImVec2(v.left, t), ImVec2(v.right, b), col(hex(0x10162a)));
    for (int f = 0; f <= 3000; f += 100) {
        const bool major = f % 500 == 0;
        // The half pixel puts a 1 px line on the centre of a pixel column, so it is not smeared
        // over two.
        const float x = std::floor(wfview::x_of(v, static_cast<float>(f))) + 0.5f;
        dl->AddLine(ImVec2(x, b - (major ? 8.0f : 4.0f)), ImVec2(x, b), col(major ? theme::MUTED : theme::BORDER), 1);
        // Text centred on 0 or 3000 would be cut in half by the view's edge, so the numbers run
        // from 500 to 2500.
        if (major && f != 0 && f != 3000)
            text_anchored(dl, ImVec2(wfview::x_of(v, static_cast<float>(f)), t + 1), 0.5f, 0, fmt::format("{}", f), 11,
                          col(theme::MUTED), false, fonts::Family::Mono);
    }
}

// The period lines with their start times; the boxes of the times are
// added to `drawn`, which the call labels keep clear of.
void draw_period_lines(ImDrawList* dl, const KovApp& app, const View& v, const Image& img,
                       std::vector<wfview::Box>& drawn) {
    for (const auto& line : wfview::period_lines(app.waterfall, v, img, app.period_len())) {
        const float y = std::floor(line.y) + 0.5f;
        dl->AddLine(ImVec2(v.left, y), ImVec2(v.right, y), rgba(255, 255, 255, 28), 1);
        const std::string when = app::fmt_time(line.start, "%H:%M:%S");
        const ImVec2 s = text_size(when, 10.5f, false, fonts::Family::Mono);
        text_at(dl, ImVec2(v.right - 4 - s.x, line.y + 1), when, 10.5f, rgba(0xdc, 0xe6, 0xff, 120), false,
                fonts::Family::Mono);
        drawn.push_back({v.right - 4 - s.x, line.y + 1, v.right - 4, line.y + 1 + s.y});
    }
}

void draw_tx_marks(ImDrawList* dl, const KovApp& app, const View& v, const Image& img,
                   std::vector<wfview::Box>& drawn) {
    for (const auto& [time, label] : app.tx_marks) {
        const auto y = wfview::time_y(app.waterfall, img, time);
        // A mark too close to either end of the image is dropped whole: it neither shows nor
        // reserves space from the labels.
        if (!y || *y < img.top + 10 || *y > v.bottom - 2) continue;
        const ImVec2 s = text_size(label, 10.5f, false, fonts::Family::Mono);
        dl->AddRectFilled(ImVec2(v.left + 6, *y - s.y - 3), ImVec2(v.left + 16 + s.x, *y - 1), rgba(70, 16, 32, 210), 4);
        text_at(dl, ImVec2(v.left + 11, *y - s.y - 2), label, 10.5f, col(hex(0xffbecd)), false, fonts::Family::Mono);
        // The same rectangle as the fill above, so the labels, placed after this, avoid what is
        // really painted.
        drawn.push_back({v.left + 6, *y - s.y - 3, v.left + 16 + s.x, *y - 1});
    }
}

void draw_labels(ImDrawList* dl, const KovApp& app, const View& v, const Image& img,
                 std::span<const wfview::Box> keep_clear) {
    std::vector<wfview::Size> sizes;
    // One size for each tag in the same order, because place_labels and the loop below index both
    // lists with the same number.
    sizes.reserve(app.tags.size());
    for (const Tag& t : app.tags) {
        // Measured in the face and size it is drawn in below.
        const ImVec2 s = text_size(t.text, 11, false, fonts::Family::Mono);
        sizes.push_back({s.x, s.y});
    }
    for (const auto& spot : wfview::place_labels(app.tags, sizes, app.waterfall, v, img, keep_clear)) {
        if (!spot.drawn) continue;
        const Tag& t = app.tags[spot.tag];
        const wfview::Size s = sizes[spot.tag];
        const wfview::Box b = wfview::label_box(spot.x, spot.y, s);
        dl->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), rgba(0x06, 0x0a, 0x16, 190), 4);
        // A strip of 1.5 px along the bottom of the box, from y − 2.5 to y − 1, in the colour of
        // the tag.
        dl->AddRectFilled(ImVec2(b.x0, spot.y - 2.5f), ImVec2(b.x1, b.y1), col_pct(t.color, 80));
        text_at(dl, ImVec2(spot.x + 4, spot.y - s.h - 2), t.text, 11, col(t.color), false, fonts::Family::Mono);
    }
}

void draw_markers(ImDrawList* dl, const KovApp& app, const View& v) {
    const float sw = wfview::signal_width(app.ft4);
    for (const auto& m : wfview::markers(app.rx_freq(), app.tx_freq(), app.on_air())) {
        // The band runs from the marker's frequency upwards, so that frequency is the signal's
        // lower edge and not its middle.
        const float x0 = wfview::x_of(v, m.hz), x1 = wfview::x_of(v, m.hz + sw);
        dl->AddRectFilled(ImVec2(x0, v.top), ImVec2(x1, v.bottom), col_pct(m.colour, m.band_pct));
        for (float x : {x0, x1})
            dl->AddLine(ImVec2(std::floor(x) + 0.5f, v.top), ImVec2(std::floor(x) + 0.5f, v.bottom),
                        col_pct(m.colour, 70), 1);
        const ImVec2 a(x1 + 3, v.top + m.box_top), b(x1 + 69, v.top + m.box_top + 16);
        dl->AddRectFilled(a, b, col(m.colour), 4);
        text_anchored(dl, ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2), 0.5f, 0.5f, m.label, 11, col(theme::BG), false,
                      fonts::Family::Mono);
    }
}

void draw_readout(ImDrawList* dl, const View& v, ImVec2 p) {
    const float x = std::floor(p.x) + 0.5f;
    dl->AddLine(ImVec2(x, v.top), ImVec2(x, v.bottom), rgba(255, 255, 255, 90), 1);
    // The box and the number use the exact pointer position; the snapped x serves the hairline
    // alone.
    const wfview::Box b = wfview::readout_box(v, p.x, p.y);
    dl->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), col_alpha(theme::BG, 220.0f / 255.0f), 4);
    text_anchored(dl, ImVec2((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), 0.5f, 0.5f, wfview::readout(v, p.x), 12,
                  col(WHITE), false, fonts::Family::Mono);
}

// The view below the heading: drawn in layers, then the clicks applied.
void waterfall_view(KovApp& app) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The least height of 200 px leaves at least 108 px of image below the spectrum and the scale,
    // however small the card.
    const ImVec2 size(avail.x, std::max(avail.y, wfview::kMinViewH));
    ImGui::InvisibleButton("##wfview", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    note_item("waterfall");
    // These queries, and the one inside tooltip(), speak of the last item submitted, so they come
    // right after the button and before another item can take its place.
    const bool hovered = ImGui::IsItemHovered();
    const bool left = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    const bool right = ImGui::IsItemClicked(ImGuiMouseButton_Right);
    tooltip(kTip);

    const View v{at.x, at.y, at.x + size.x, at.y + size.y};
    const Image img = wfview::image_of(v);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(ImVec2(v.left, v.top), ImVec2(v.right, v.bottom), true);
    draw_spectrum(dl, app, v);
    draw_scale(dl, v);
    // The texture is the picture's ring: its rows from the head down, on
    // past its last row into its first (the texture wraps vertically).
    if (app.wf_texture) {
        const float head = static_cast<float>(app.wf_image.head);
        // The image takes img.rows rows starting at the head. With the head at 470 and 108 rows, v
        // runs from 0.979 to 1.204, and the part above 1 reads the ring's first rows.
        dl->AddImage(tex_id(*app.wf_texture), ImVec2(v.left, img.top), ImVec2(v.right, v.bottom),
                     ImVec2(0, head / wfview::kTextureRows), ImVec2(1, (head + img.rows) / wfview::kTextureRows));
    }
    // Filled by the period times and then the transmit marks, and read by draw_labels, which
    // therefore has to come after both.
    std::vector<wfview::Box> drawn;
    draw_period_lines(dl, app, v, img, drawn);
    if (!app.waterfall.rows.empty()) {
        draw_tx_marks(dl, app, v, img, drawn);
        draw_labels(dl, app, v, img, drawn);
    }
    draw_markers(dl, app, v);
    const ImGuiIO& io = ImGui::GetIO();
    if (hovered) draw_readout(dl, v, io.MousePos);
    dl->AddRect(ImVec2(v.left, v.top), ImVec2(v.right, v.bottom), col(theme::BORDER), 8, 0, 1);
    dl->PopClipRect();

    wfview::Click c;
    // The position of the press itself, so a pointer that has moved on within the frame does not
    // shift the frequency.
    if (left) c.primary_x = io.MouseClickedPos[ImGuiMouseButton_Left].x;
    if (right) c.secondary_x = io.MouseClickedPos[ImGuiMouseButton_Right].x;
    c.shift = io.KeyShift;
    c.ctrl = io.KeyCtrl || (io.ConfigMacOSXBehaviors && io.KeySuper);
    // Leaves before set_freqs, so the frequencies are written in frames with a click and not in
    // each one.
    if (!left && !right) return;
    const wfview::Freqs f = wfview::apply_click({app.rx_freq(), app.tx_freq()}, c, v, app.ft4, app.hold_tx);
    app.set_freqs(f.rx, f.tx);
}

}  // namespace

void waterfall_card(KovApp& app, double now, float height) {
    (void)now;
    // Done before the view is drawn: the view reads the ring's head in this same frame, and the
    // texture must already hold the rows that head points to.
    upload_image(app);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    fixed_card_begin("waterfall", ImVec2(avail.x, height));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float used = heading(app);
    // 4 px between the heading and the view, whatever the item spacing.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + used + 4));
    waterfall_view(app);
    fixed_card_end();
}

}  // namespace ui
