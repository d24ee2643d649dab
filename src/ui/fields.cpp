#include "ui/fields.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <cstring>

#include "ui/context.h"
#include "ui/fonts.h"

namespace ui {
namespace {

int filter_upper(ImGuiInputTextCallbackData* d) {
    if (d->EventChar >= 'a' && d->EventChar <= 'z') d->EventChar = static_cast<ImWchar>(d->EventChar - 'a' + 'A');
    return 0;
}

}  // namespace

void upper_ascii(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

bool text_field(std::string_view id, std::string& value, const FieldOptions& o) {
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID wid = ImGui::GetID("##f");
    // The text this field last showed: when the station changed the string
    // since, an active field drops its own copy and takes the new text.
    ImGuiStorage* store = ImGui::GetStateStorage();
    const ImGuiID seen_key = ImGui::GetID("##seen");
    const ImU32 hash = ImHashStr(value.c_str());
    if (ImGui::GetActiveID() == wid && store->GetInt(seen_key, 0) != static_cast<int>(hash)) {
        if (ImGuiInputTextState* st = ImGui::GetInputTextState(wid)) {
            // Refill the state with the station's text, the cursor at its end.
            const int len = static_cast<int>(value.size());
            st->TextW.resize(len + 1);
            st->CurLenW = ImTextStrFromUtf8(st->TextW.Data, st->TextW.Size, value.c_str(), nullptr);
            st->TextA.resize(len + 1);
            std::memcpy(st->TextA.Data, value.c_str(), value.size() + 1);
            st->CurLenA = len;
            st->TextAIsValid = true;
            st->InitialTextA = st->TextA;
            st->CursorClamp();
            st->Stb.cursor = st->Stb.select_start = st->Stb.select_end = st->CurLenW;
            st->Stb.has_preferred_x = 0;
        }
    }
    ImGui::PushFont(fonts::get(o.px, false, o.mono ? fonts::Family::Mono : fonts::Family::Sans));
    ImGui::SetNextItemWidth(o.width < 0 ? ImGui::GetContentRegionAvail().x : o.width);
    ImGuiInputTextFlags flags = 0;
    if (o.password) flags |= ImGuiInputTextFlags_Password;
    if (o.upper) flags |= ImGuiInputTextFlags_CallbackCharFilter;
    const std::string hint(o.hint);
    bool changed = hint.empty() ? ImGui::InputText("##f", &value, flags, o.upper ? filter_upper : nullptr)
                                : ImGui::InputTextWithHint("##f", hint.c_str(), &value, flags,
                                                           o.upper ? filter_upper : nullptr);
    ImGui::PopFont();
    note_item(id);
    if (changed) {
        if (o.upper) upper_ascii(value);
        if (o.max_len > 0 && value.size() > o.max_len) value.resize(o.max_len);
    }
    store->SetInt(seen_key, static_cast<int>(ImHashStr(value.c_str())));
    ImGui::PopID();
    return changed;
}

}  // namespace ui
