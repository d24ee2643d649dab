/*
 * Keeps GL textures under names and records where controls and texts were drawn. Textures::bind
 * creates or reuses an id and sets the state both loaders rely on; the loaders then allocate the
 * pixels and store the size, which the update methods check before overwriting in place. Locator
 * collects into current lists that begin_frame turns into the readable ones. The free note
 * functions reach it through context(), so they need an ImGui context whose UserData is set.
 */
#include "ui/context.h"

#include <GL/gl.h>

#include <algorithm>
#include <stdexcept>

namespace ui {

void Locator::begin_frame() {
    if (!on) return;
    // Swapping and then clearing lets the two vectors trade their storage each frame instead of
    // allocating it anew.
    last_.swap(current_);
    current_.clear();
    last_texts_.swap(current_texts_);
    current_texts_.clear();
}

void Locator::note(std::string_view label, ImVec2 min, ImVec2 max) {
    if (on) current_.push_back({std::string(label), min, max});
}

void Locator::note_text(std::string_view text, ImVec2 min, ImVec2 max) {
    if (on) current_texts_.push_back({std::string(text), min, max});
}

// The index is counted down only on a matching label, because && stops at a mismatch: index 1
// returns the second control of that label.
std::optional<Located> Locator::find(std::string_view label, std::size_t index) const {
    for (const Located& l : last_)
        if (l.label == label && index-- == 0) return l;
    return std::nullopt;
}

std::uint32_t Textures::bind(const std::string& name) {
    auto it = entries_.find(name);
    GLuint id = 0;
    if (it != entries_.end())
        id = it->second.id;
    else
        glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default alignment of 4 would misread one-byte coverage rows: a row of 5 pixels would be
    // taken as 8 bytes. The row length of 0 means rows exactly `width` pixels long, whatever an
    // earlier upload had set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return id;
}

std::uint32_t Textures::load(const std::string& name, std::span<const std::uint8_t> rgba, int width, int height,
                             Wrap wrap) {
    const GLuint id = bind(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap == Wrap::RowRing ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (rgba.size() >= bytes) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        uploaded_ += bytes;
    }
    entries_[name] = {id, width, height};
    return id;
}

std::uint32_t Textures::load_coverage(const std::string& name, std::span<const std::uint8_t> alpha, int width,
                                      int height) {
    const GLuint id = bind(name);
    // The single stored channel is read as alpha while red, green and blue read as one, so a
    // coverage byte of 128 samples as white at about half opacity.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (alpha.size() >= bytes) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, alpha.data());
        uploaded_ += bytes;
    }
    entries_[name] = {id, width, height};
    return id;
}

bool Textures::update(const std::string& name, std::span<const std::uint8_t> rgba, int width, int height) {
    auto it = entries_.find(name);
    // Only the height is compared here; update_rows checks the name again and the width.
    if (it == entries_.end() || it->second.height != height) return false;
    return update_rows(name, rgba, width, 0, height);
}

bool Textures::update_rows(const std::string& name, std::span<const std::uint8_t> rgba, int width, int first,
                           int count) {
    auto it = entries_.find(name);
    if (it == entries_.end() || it->second.width != width) return false;
    if (first < 0 || count < 0 || first + count > it->second.height) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    // Measured from the top of the picture, not from `first`: rows 10 and 11 of a 100 px wide
    // texture need 12 · 400 = 4800 bytes in `rgba`, though only 800 are uploaded.
    const auto end = static_cast<std::size_t>(first + count) * row_bytes;
    if (rgba.size() < end) return false;
    // An empty range counts as success, but only after the name, the size and the range have
    // passed.
    if (count == 0) return true;
    glBindTexture(GL_TEXTURE_2D, it->second.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, width, count, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.data() + static_cast<std::size_t>(first) * row_bytes);
    uploaded_ += static_cast<std::size_t>(count) * row_bytes;
    return true;
}

std::optional<std::uint32_t> Textures::find(const std::string& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second.id;
}

void Textures::clear() {
    for (auto& [name, e] : entries_) {
        GLuint id = e.id;
        glDeleteTextures(1, &id);
    }
    entries_.clear();
}

Context& context() {
    // The context is tested first because ImGui::GetIO() needs one to exist.
    if (ImGui::GetCurrentContext() == nullptr || ImGui::GetIO().UserData == nullptr)
        throw std::logic_error("nessun contesto della finestra");
    return *static_cast<Context*>(ImGui::GetIO().UserData);
}

void note_item(std::string_view label) {
    Context& c = context();
    if (c.locator.on) c.locator.note(label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

void note_text(ImDrawList* dl, std::string_view text, ImVec2 min, ImVec2 max) {
    Context& c = context();
    if (!c.locator.on) return;
    const ImVec2 cmin = dl->GetClipRectMin(), cmax = dl->GetClipRectMax();
    const ImVec2 a(std::max(min.x, cmin.x), std::max(min.y, cmin.y)), b(std::min(max.x, cmax.x), std::min(max.y, cmax.y));
    // Strict comparisons drop a text that lies outside the clip rectangle or merely touches its
    // edge, where the cut rectangle has no area.
    if (a.x < b.x && a.y < b.y) c.locator.note_text(text, a, b);
}

void note_item_text(std::string_view label) {
    note_text(ImGui::GetWindowDrawList(), label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace ui
