// What the rig tab of the settings window shows, derived from the station:
// the option lists and the text a combo box shows for a stored code, the
// status line, the model filter and its rows, the button faces and the help
// texts (the programs' list and help are their rows in cat/backends.h).
// Plain values without ImGui, so the tests read them as tables. Any thread;
// serial_ports() reads the device folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cat/cat.h"
#include "cat/config.h"
#include "cat/hamlib.h"
#include "core/records.h"
#include "ui/settings/choice.h"

namespace rigtab {

/// The lists' entries; a closed choice box shows ui::choice_text() (a code
/// from the settings file outside the list is kept, not replaced).
using Choice = ui::Choice;

inline constexpr std::array<Choice, 3> kDataBits{{{0, "Predefiniti"}, {7, "7"}, {8, "8"}}};
inline constexpr std::array<Choice, 3> kStopBits{{{0, "Predefiniti"}, {1, "1"}, {2, "2"}}};
inline constexpr std::array<Choice, 4> kHandshake{
    {{0, "Predefinito"}, {1, "Nessuno"}, {2, "XON/XOFF"}, {3, "Hardware"}}};
/// The forced state of the CAT port's DTR or RTS line.
inline constexpr std::array<Choice, 3> kLine{{{0, "Non forzare"}, {1, "Alto"}, {2, "Basso"}}};
/// The audio source of a transmission keyed by command.
inline constexpr std::array<Choice, 3> kTxSource{
    {{0, "Predefinita"}, {1, "Posteriore / Dati"}, {2, "Frontale / Microfono"}}};
/// The PTT methods, mode controls and splits, each as its enum value and
/// label, in the order shown.
inline constexpr std::array<Choice, 4> kPttMethods{{{0, "VOX"}, {1, "CAT"}, {2, "DTR"}, {3, "RTS"}}};
inline constexpr std::array<Choice, 3> kModeCtl{{{0, "Non cambiarlo"}, {1, "USB"}, {2, "Dati / Pkt"}}};
inline constexpr std::array<Choice, 3> kSplit{{{0, "Nessuno"}, {1, "Radio"}, {2, "Fake It"}}};
/// Serial speeds offered, bit/s.
inline constexpr std::array<std::uint32_t, 8> kBauds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

/// A line of text in a colour.
using Line = ui::ColouredLine;

/// The status line: "Non collegata" (MUTED) without a worker; "Collegata  ·
/// {dial} MHz  ·  {mode}" (GREEN) when connected, the dial empty while the
/// rig has not reported one; else the worker's text, RED with its error flag,
/// AMBER without.
Line status_line(bool have_worker, const cat::CatStatus& status);

/// A model list row: the number right-aligned in 6 characters, three blanks, the name.
std::string model_row(const cat::RigModel& m);
/// The chosen model: "{name}  (n. {number})".
std::string model_heading(std::string_view name, std::int32_t id);
/// The first `limit` models (indices, in list order) that match `search`
/// lower-cased but not trimmed: every model for an empty search, else those
/// whose lower-cased name contains it or whose number written in decimal
/// equals it.
std::vector<std::size_t> filter_models(std::span<const cat::RigModel> models, std::string_view search,
                                       std::size_t limit = 200);
/// "Elenco radio non disponibile: {}" with the error of the model list.
std::string models_error(std::string_view error);
/// Under the serial settings: "Hamlib: {folder}" (MUTED), or "Hamlib non
/// trovato: reinstalla KOV-QUP." (RED) when there is no Hamlib folder.
Line hamlib_line(const std::optional<std::filesystem::path>& dir);

/// The serial ports this machine offers: on Linux the entries of
/// `dev`/serial/by-id, then `dev`/ttyUSB*, ttyACM* and ttyS* that exist, each
/// group in number order ("ttyS2" before "ttyS10"); on Windows "COM1" to
/// "COM32". A folder that cannot be read adds nothing.
std::vector<std::string> serial_ports(const std::filesystem::path& dev = "/dev");

/// The first entry of the PTT port list, which stores the empty text: "come
/// il CAT ({serial})".
std::string same_as_cat(std::string_view serial);
/// What the PTT port box shows: the port, or same_as_cat() while it is empty.
std::string ptt_port_face(std::string_view ptt_port, std::string_view serial);

/// "Porta la radio a {} MHz" with the dial of band `band` in FT4 or FT8.
std::string tune_label(std::size_t band, bool ft4);

/// The help under the PTT method.
std::string_view ptt_help(cat::PttMethod m);

/// How an action button looks: label, label colour, fill, least size (px).
struct ButtonFace {
    std::string_view label;
    Rgba text;
    Rgba fill;
    float min_w = 0, min_h = 0;
    bool operator==(const ButtonFace&) const = default;
};
/// "Collega la radio" without a worker, "Ricollega" with one.
ButtonFace connect_button(bool have_worker);
/// "Scollega".
ButtonFace disconnect_button();
/// "Prova PTT", or "In trasmissione: clic per smettere" while the test runs.
ButtonFace ptt_button(bool ptt_test);

}  // namespace rigtab
