// The installed Hamlib: finding its folder (the one that holds rigctld),
// naming its programs, and the rig model list from "rigctl -l". Free
// functions on the calling thread; list_models waits for rigctl.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cat {

/// One Hamlib rig model.
struct RigModel {
    std::string name;   ///< "Maker Model", or the only column present
    std::int32_t id = 0;  ///< model number, given to rigctld with "-m"
    bool operator==(const RigModel&) const = default;
};

/// The file name of a Hamlib program: "rigctld" here, "rigctld.exe" on Windows.
std::string exe_name(std::string_view tool);

/// Where to look for the Hamlib folder, in order.
struct HamlibSearch {
    std::optional<std::filesystem::path> kov_home;  ///< paths::kov_home() ($KOV_HOME): its "hamlib" folder
    std::optional<std::filesystem::path> exe_dir;   ///< the program's folder: its "hamlib", then itself
    /// Install roots ("C:\Program Files", "C:\Program Files (x86)" on
    /// Windows, none here): every entry whose lower-cased name begins
    /// "hamlib", with "bin" appended, in descending byte order of the names.
    std::vector<std::filesystem::path> install_roots;
    bool use_path = true;  ///< last, the folder of rigctld found on $PATH
};

/// The search of this machine: $KOV_HOME, the executable's folder, the
/// platform's install roots, $PATH.
HamlibSearch default_search();

/// The first folder of `search` holding a regular rigctld file (a folder with
/// only rigctl does not count); nothing when none does.
std::optional<std::filesystem::path> find_hamlib_dir(const HamlibSearch& search);

/// find_hamlib_dir(default_search()); searches again at every call.
std::optional<std::filesystem::path> hamlib_dir();

/// The models listed in "rigctl -l" output, in its order. A line counts when
/// its first word is a signed 32-bit number; the rest is cut at runs of two
/// blanks and the name is the first column, a blank and the second (maker
/// and model), or the only column. A Hamlib version ("20221128.0") that the
/// columns run into is not part of the name.
std::vector<RigModel> parse_models(std::string_view out);

/// Runs "rigctl -l" from the Hamlib folder and parses it. Errors: "Hamlib non
/// trovato", the system's text when rigctl cannot run, "rigctl non ha
/// restituito modelli".
std::expected<std::vector<RigModel>, std::string> list_models();
/// The same with rigctl from `dir`.
std::expected<std::vector<RigModel>, std::string> list_models_in(const std::filesystem::path& dir);

}  // namespace cat
