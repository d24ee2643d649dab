#include "ui/fields.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cstring>
#include <string>

#include "platform/text.h"
#include "ui/context.h"
#include "ui/fonts.h"

namespace ui {
namespace {

int filter_upper(ImGuiInputTextCallbackData* d) {
    if (d->EventChar >= 'a' && d->EventChar <= 'z') d->EventChar = static_cast<ImWchar>(d->EventChar - 'a' + 'A');
    return 0;
}

// The text an active field holds in its own buffer, as UTF-8.
std::string field_text(const ImGuiInputTextState& st) {
    std::string out(static_cast<std::size_t>(st.CurLenW) * 4 + 1, '\0');
    const int n = ImTextStrToUtf8(out.data(), static_cast<int>(out.size()), st.TextW.Data, st.TextW.Data + st.CurLenW);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Makes the active field's own copy the station's text, the cursor at its
// end. ImGui copies its buffer back into the string whenever the two differ,
// so without this the old text would overwrite the station's. The undo
// history goes too: its records point into the old text, and undoing would
// bring that text back.
void refill(ImGuiInputTextState& st, const std::string& value) {
    const int len = static_cast<int>(value.size());
    st.TextW.resize(len + 1);
    st.CurLenW = ImTextStrFromUtf8(st.TextW.Data, st.TextW.Size, value.c_str(), value.c_str() + value.size());
    st.TextA.resize(len + 1);
    std::memcpy(st.TextA.Data, value.c_str(), value.size() + 1);
    st.CurLenA = len;
    st.TextAIsValid = true;
    st.InitialTextA = st.TextA;  // Escape reverts to the station's text, not to the old one
    st.Stb.cursor = st.Stb.select_start = st.Stb.select_end = st.CurLenW;
    st.Stb.has_preferred_x = 0;
    st.Stb.undostate.undo_point = 0;
    st.Stb.undostate.undo_char_point = 0;
    st.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    st.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
    st.CursorAnimReset();
}

}  // namespace

bool text_field(std::string_view id, std::string& value, const FieldOptions& o) {
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID wid = ImGui::GetID("##f");
    // Between two frames only the station writes the string (or this field's
    // own upper-casing and length limit); whatever differs from the field's
    // copy is the station's text now, and the field takes it.
    if (ImGui::GetActiveID() == wid)
        if (ImGuiInputTextState* st = ImGui::GetInputTextState(wid); st && field_text(*st) != value) refill(*st, value);
    ImGui::PushFont(fonts::get(o.px, false, o.mono ? fonts::Family::Mono : fonts::Family::Sans));
    ImGui::SetNextItemWidth(o.width < 0 ? ImGui::GetContentRegionAvail().x : o.width);
    ImGuiInputTextFlags flags = 0;
    if (o.password) flags |= ImGuiInputTextFlags_Password;
    if (o.upper) flags |= ImGuiInputTextFlags_CallbackCharFilter;
    const std::string hint(o.hint);
    const bool changed = hint.empty() ? ImGui::InputText("##f", &value, flags, o.upper ? filter_upper : nullptr)
                                      : ImGui::InputTextWithHint("##f", hint.c_str(), &value, flags,
                                                                 o.upper ? filter_upper : nullptr);
    ImGui::PopFont();
    note_item(id);
    if (changed) {
        if (o.upper) value = text::upper(value);
        if (o.max_len > 0 && value.size() > o.max_len) {
            // Cut before a character that would be split: the text stays UTF-8.
            std::size_t n = o.max_len;
            while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
            value.resize(n);
        }
    }
    ImGui::PopID();
    return changed;
}

}  // namespace ui
