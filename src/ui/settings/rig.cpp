// The settings tab "Radio (CAT)": the program that commands the rig and its
// link, PTT keying, mode control and split, the poll period, and the buttons
// that connect, reconnect or disconnect the rig, tune it to the band and test
// the PTT. Every widget edits KovApp::cat_config in place; connect and
// disconnect run after the whole tab has been drawn.
#include <imgui.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cat/backends.h"
#include "cat/hamlib.h"
#include "core/app.h"
#include "ui/colors.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/fonts.h"
#include "ui/settings/common.h"
#include "ui/settings/rig_view.h"
#include "ui/settings/tabs.h"
#include "ui/widgets.h"

namespace ui::settings {
namespace {

using ui::Choice;

constexpr float kComboW = 110;

// The rig tab's combos: a long list, the face as text.
bool combo(std::string_view id, std::string_view face, float width) {
    return combo_begin(id, face, width, ImGuiComboFlags_HeightLarge);
}

// A row of choices, one per entry; the code of the one clicked.
std::optional<std::uint8_t> pick_row(std::string_view id, std::span<const Choice> pairs, std::uint8_t value) {
    std::optional<std::uint8_t> picked;
    ImGui::PushID(id.data(), id.data() + id.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 4);
        if (choice_item(pairs[i].text, pairs[i].value == value)) picked = pairs[i].value;
    }
    ImGui::PopID();
    return picked;
}

// A serial-port combo showing `value` unchanged; the machine's ports are
// read when its list opens. `first`, when given, is an entry that stores the
// empty text. A device path longer than the box shows whole on hover.
void port_combo(KovApp& app, std::string_view id, std::string& value, std::string_view face, float width,
                std::optional<std::string_view> first = {}) {
    if (!combo(id, face, width)) {
        combo_tip(face, face, width);
        return;
    }
    if (ImGui::IsWindowAppearing()) app.serial_names = rigtab::serial_ports();
    int i = 0;
    if (first && list_entry(i++, *first, value.empty())) value.clear();
    for (const std::string& port : app.serial_names)
        if (list_entry(i++, port, port == value)) value = port;
    ImGui::EndCombo();
}

// A drag value on whole numbers lo..hi, 0.25 per pixel; the value is
// clamped and stored back, also one out of range from the settings file.
template <class T>
void drag_whole(std::string_view id, T& value, int lo, int hi, const char* format, float width) {
    int v = static_cast<int>(std::clamp<long long>(static_cast<long long>(value), lo, hi));
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(width);
    ImGui::DragInt("##drag", &v, 0.25f, lo, hi, format, ImGuiSliderFlags_AlwaysClamp);
    ImGui::PopID();
    note_item(id);
    value = static_cast<T>(std::clamp(v, lo, hi));
}

ButtonStyle face_style(const rigtab::ButtonFace& f) { return action(f.text, f.fill, ImVec2(f.min_w, f.min_h)); }

void status_row(const KovApp& app) {
    const rigtab::Line line = rigtab::status_line(app.cat.has_value(), app.cat_status);
    status_dot(line.text, line.colour);
}

void backend_combo(cat::CatConfig& c) {
    ui::small_caps("PROGRAMMA CHE COMANDA LA RADIO");
    if (combo("cat_backend", cat::row_of(c.backend).label, 330)) {
        int i = 0;
        for (const cat::BackendRow& r : cat::backend_rows())
            if (list_entry(i++, r.label, r.backend == c.backend)) c.backend = r.backend;
        ImGui::EndCombo();
    }
}

void model_list(KovApp& app) {
    if (!app.rig_models) return;
    if (!*app.rig_models) {
        help(rigtab::models_error(app.rig_models->error()), 14, theme::RED);
        return;
    }
    const std::vector<cat::RigModel>& models = **app.rig_models;
    const std::vector<std::size_t> shown = rigtab::filter_models(models, app.model_search);
    if (shown.empty()) return;
    constexpr float kRowGap = 2, kPad = 4;
    const float row_h = text_size("0", 13, false, fonts::Family::Mono).y + kRowGap;
    const float h = std::min(150.0f, static_cast<float>(shown.size()) * row_h - kRowGap + 2 * kPad);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, kPad));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, vec(DEEP));
    ImGui::BeginChild("rig_model_list", ImVec2(0, h), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, kRowGap));
    ImGuiListClipper clip;
    clip.Begin(static_cast<int>(shown.size()), row_h);
    while (clip.Step()) {
        for (int r = clip.DisplayStart; r < clip.DisplayEnd; ++r) {
            const cat::RigModel& m = models[shown[static_cast<std::size_t>(r)]];
            if (list_entry(r, rigtab::model_row(m), m.id == app.cat_config.model, 13, fonts::Family::Mono)) {
                app.cat_config.model = m.id;
                app.cat_config.model_name = m.name;
            }
        }
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

void hamlib_settings(KovApp& app) {
    cat::CatConfig& c = app.cat_config;
    ui::small_caps("MODELLO DELLA RADIO");
    text(rigtab::model_heading(c.model_name, c.model), 14, theme::ACCENT, true);
    FieldOptions search;
    search.hint = "Cerca: es. IC-7300, FT-991, TS-590…";
    text_field("model_search", app.model_search, search);
    model_list(app);
    gap(4);

    {
        // The port as wide as its path needs (a Linux one is longer than
        // "COM3"), up to the whole tab; the speed and the data bits beside
        // it while there is room, else on the row below.
        const float avail = ImGui::GetContentRegionAvail().x;
        const float others = 2 * (kComboW + ImGui::GetStyle().ItemSpacing.x);
        const float port_w = combo_width(c.serial, kComboW, avail);
        Columns cols;
        cols.next();
        ui::small_caps("PORTA SERIALE");
        port_combo(app, "cat_serial", c.serial, c.serial, port_w);
        std::optional<Columns> below;
        if (port_w + others > avail) {
            cols.end();
            below.emplace();
        }
        Columns& rest = below ? *below : cols;
        rest.next();
        ui::small_caps("VELOCITÀ");
        if (combo("cat_baud", fmt::format("{}", c.baud), kComboW)) {
            for (std::size_t i = 0; i < rigtab::kBauds.size(); ++i)
                if (list_entry(static_cast<int>(i), fmt::format("{}", rigtab::kBauds[i]), rigtab::kBauds[i] == c.baud))
                    c.baud = rigtab::kBauds[i];
            ImGui::EndCombo();
        }
        rest.next();
        ui::choice_u8("data_bits", "BIT DATI", c.data_bits, rigtab::kDataBits);
    }
    {
        Columns cols;
        cols.next();
        ui::choice_u8("stop_bits", "BIT DI STOP", c.stop_bits, rigtab::kStopBits);
        cols.next();
        ui::choice_u8("handshake", "HANDSHAKE", c.handshake, rigtab::kHandshake);
    }
    {
        Columns cols;
        cols.next();
        ui::choice_u8("dtr_line", "FORZA LINEA DTR", c.dtr, rigtab::kLine);
        cols.next();
        ui::choice_u8("rts_line", "FORZA LINEA RTS", c.rts, rigtab::kLine);
    }
    if (c.model < 3) help("Il modello \"Dummy\" è una radio finta di prova: nessuna porta seriale usata.", 11.5f);
    const rigtab::Line dir = rigtab::hamlib_line(cat::hamlib_dir());
    help(dir.text, dir.colour == theme::RED ? 11.5f : 11.0f, dir.colour);
}

// The host and port of the program's own endpoint.
void network_settings(cat::CatConfig& c, const cat::Endpoint& e) {
    Columns cols;
    cols.next();
    ui::small_caps("INDIRIZZO");
    FieldOptions o;
    o.width = 180;
    text_field("cat_host", c.*e.host, o);
    cols.next();
    ui::small_caps("PORTA TCP");
    drag_whole("cat_port", c.*e.port, 1, 65535, "%d", kComboW);
}

void ptt_settings(KovApp& app) {
    cat::CatConfig& c = app.cat_config;
    ui::small_caps("METODO PTT");
    if (auto v = pick_row("ptt_method", rigtab::kPttMethods, static_cast<std::uint8_t>(c.ptt_method)))
        c.ptt_method = static_cast<cat::PttMethod>(*v);
    if (c.ptt_method == cat::PttMethod::Dtr || c.ptt_method == cat::PttMethod::Rts) {
        const float h = ImGui::GetFrameHeight();
        Row row(h);
        row.left(text_size("Porta del PTT", 14));
        text("Porta del PTT", 14, theme::MUTED);
        const std::string face = rigtab::ptt_port_face(c.ptt_port, c.serial);
        const float w = combo_width(face, 160, row.room() - ImGui::GetStyle().ItemSpacing.x);
        row.left(ImVec2(w, h));
        const std::string cat_port = rigtab::same_as_cat(c.serial);
        port_combo(app, "ptt_port", c.ptt_port, face, w, cat_port);
    }
    help(rigtab::ptt_help(c.ptt_method), 11.5f);

    gap(4);
    ui::small_caps("SORGENTE AUDIO IN TRASMISSIONE");
    ImGui::BeginDisabled(c.ptt_method != cat::PttMethod::Cat);
    if (auto v = pick_row("tx_source", rigtab::kTxSource, c.tx_source)) c.tx_source = *v;
    ImGui::EndDisabled();

    gap(4);
    ui::small_caps("MODO DELLA RADIO");
    if (auto v = pick_row("mode_ctl", rigtab::kModeCtl, static_cast<std::uint8_t>(c.mode_ctl)))
        c.mode_ctl = static_cast<cat::ModeCtl>(*v);

    gap(4);
    ui::small_caps("SPLIT");
    if (auto v = pick_row("split", rigtab::kSplit, static_cast<std::uint8_t>(c.split)))
        if (*v != static_cast<std::uint8_t>(c.split)) app.set_split(static_cast<cat::Split>(*v));
    help("Con lo split la radio si sposta in trasmissione e l'audio resta tra 1500 e 2000 Hz, dove i filtri sono "
         "piatti: segnale più pulito.",
         11.5f);

    gap(4);
    {
        const float h = ImGui::GetFrameHeight();
        Row row(h);
        row.left(text_size("Leggi la radio ogni", 14));
        text("Leggi la radio ogni", 14, theme::MUTED);
        row.left(ImVec2(80, h));
        drag_whole("cat_poll", c.poll, 1, 99, "%d s", 80);
    }
    help("Le modifiche valgono dal prossimo \"Collega\".", 11);
}

}  // namespace

void rig_tab(KovApp& app, double now) {
    app.load_rig_models();
    cat::CatConfig& c = app.cat_config;
    ImGui::PushID("rig_tab");
    status_row(app);
    gap(6);
    backend_combo(c);
    gap(6);
    if (c.backend == cat::Backend::Hamlib) {
        hamlib_settings(app);
    } else {
        const cat::BackendRow& row = cat::row_of(c.backend);
        if (row.endpoint) network_settings(c, *row.endpoint);
        help(row.help, 11.5f);
    }
    gap(8);
    ImGui::Separator();
    ptt_settings(app);

    // Connect and disconnect wait for the old worker: they run once the tab is drawn.
    bool connect = false, disconnect = false;
    gap(8);
    {
        const rigtab::ButtonFace on = rigtab::connect_button(app.cat.has_value());
        const rigtab::ButtonFace off = rigtab::disconnect_button();
        const ButtonStyle on_st = face_style(on), off_st = face_style(off);
        Row row(32);
        row.left(button_size(on.label, on_st));
        connect = button(on.label, on_st);
        if (app.cat) {
            row.left(button_size(off.label, off_st));
            disconnect = button(off.label, off_st);
        }
        if (app.cat && app.cat_status.connected) {
            const std::string tune = rigtab::tune_label(app.band, app.ft4);
            const ImVec2 t = ImGui::CalcTextSize(tune.c_str()), pad = ImGui::GetStyle().FramePadding;
            const ImVec2 size(t.x + 2 * pad.x, t.y + 2 * pad.y);
            if (row.room() < size.x + ImGui::GetStyle().ItemSpacing.x) {
                row.finish();  // no room beside the others: on a line of its own
                if (ImGui::Button(tune.c_str())) app.cat_tune_band(now);
            } else {
                row.left(size);
                if (ImGui::Button(tune.c_str())) app.cat_tune_band(now);
            }
            note_item(tune);
        }
    }
    gap(4);
    {
        const rigtab::ButtonFace ptt = rigtab::ptt_button(app.ptt_test);
        const ButtonStyle st = face_style(ptt);
        const std::string_view note = "La radio va in trasmissione finché non lo spegni.";
        const ImVec2 note_size = text_size(note, 11);
        Row row(30);
        row.left(button_size(ptt.label, st));
        if (button(ptt.label, st)) app.ptt_test_toggle();
        if (row.room() >= note_size.x + ImGui::GetStyle().ItemSpacing.x) {
            row.left(note_size);
            text(note, 11, theme::MUTED);
        } else {
            row.finish();  // beside the longer label it would be cut: below it
            text(note, 11, theme::MUTED);
        }
    }
    ImGui::PopID();

    if (connect)
        app.cat_connect();
    else if (disconnect)
        app.cat_disconnect();
}

}  // namespace ui::settings
