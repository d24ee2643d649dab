/*
 * Locates the folder holding rigctld and turns the text table printed by "rigctl -l" into rig
 * models. The search builds an ordered list of candidate folders and takes the first that fits,
 * turning to $PATH only when all of them fail. Listing finds that folder, runs rigctl from it and
 * parses the output line by line, splitting columns at double blanks and removing version numbers
 * that ran into a name.
 */
#include "cat/hamlib.h"

#include <algorithm>
#include <system_error>

#include "platform/paths.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace cat {
namespace {

namespace fs = std::filesystem;

bool is_regular(const fs::path& p) {
    std::error_code ec;
    // The error_code form makes a missing or unreadable path a plain false instead of an
    // exception.
    return fs::is_regular_file(p, ec);
}

// The "bin" folder of every entry of `root` whose lower-cased name begins
// "hamlib", highest path first (byte order: "4.10" sorts before "4.9").
std::vector<fs::path> install_candidates(const fs::path& root) {
    std::vector<fs::path> found = paths::entries_with_prefix(root, "hamlib");
    for (auto& p : found) p /= "bin";
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
    return found;
}

// A Hamlib version column: eight digits, a point and digits.
bool is_version(std::string_view w) {
    auto dot = w.find('.');
    // Ten characters is the shortest form: eight digits, the point and one digit, as in
    // "20221128.0".
    if (dot != 8 || w.size() < 10) return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (i != dot && (w[i] < '0' || w[i] > '9')) return false;
    return true;
}

// A column that ran into the version column keeps only its own words.
std::string_view drop_glued_version(std::string_view piece) {
    // Only the last word is tested: "FT-991A 20221128.0" gives "FT-991A", while "FT-991A" alone or
    // "TS-590 SG" stays whole.
    auto sp = piece.rfind(' ');
    if (sp == std::string_view::npos || !is_version(piece.substr(sp + 1))) return piece;
    return text::trim(piece.substr(0, sp));
}

std::vector<std::string_view> columns(std::string_view rest) {
    std::vector<std::string_view> out;
    while (!rest.empty()) {
        auto cut = rest.find("  ");
        // A run of three or more blanks leaves blanks at the front of the next piece; trimming
        // removes them, and pieces left empty are not columns.
        auto piece = text::trim(rest.substr(0, cut));
        if (!piece.empty()) out.push_back(piece);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 2);
    }
    return out;
}

}  // namespace

std::string exe_name(std::string_view tool) { return paths::program_file(tool); }

HamlibSearch default_search() {
    HamlibSearch s;
    s.kov_home = paths::kov_home();
    if (auto exe = paths::executable_path(); exe && exe->has_parent_path()) s.exe_dir = exe->parent_path();
#ifdef _WIN32
    s.install_roots = {fs::path("C:\\Program Files"), fs::path("C:\\Program Files (x86)")};
#endif
    return s;
}

std::optional<fs::path> find_hamlib_dir(const HamlibSearch& search) {
    // Order is priority, because the loop below returns the first folder with the daemon in it.
    std::vector<fs::path> dirs;
    if (search.kov_home) dirs.push_back(*search.kov_home / "hamlib");
    if (search.exe_dir) {
        dirs.push_back(*search.exe_dir / "hamlib");
        dirs.push_back(*search.exe_dir);
    }
    for (const auto& root : search.install_roots)
        for (auto& c : install_candidates(root)) dirs.push_back(std::move(c));
    const auto daemon = exe_name("rigctld");
    for (const auto& d : dirs)
        if (is_regular(d / daemon)) return d;
    if (search.use_path)
        if (auto p = paths::find_program("rigctld")) return p->parent_path();
    return std::nullopt;
}

std::optional<fs::path> hamlib_dir() { return find_hamlib_dir(default_search()); }

std::vector<RigModel> parse_models(std::string_view out) {
    std::vector<RigModel> models;
    while (!out.empty()) {
        auto nl = out.find('\n');
        auto line = text::trim(out.substr(0, nl));
        out = nl == std::string_view::npos ? std::string_view{} : out.substr(nl + 1);

        auto ws = std::find_if(line.begin(), line.end(), text::is_ascii_space);
        auto number = line.substr(0, static_cast<std::size_t>(ws - line.begin()));
        // Column titles and other lines that do not start with a number are skipped here.
        auto id = text::parse_int<std::int32_t>(number, text::Blanks::Refuse);
        if (!id) continue;
        auto cols = columns(text::trim(line.substr(number.size())));
        if (cols.empty()) continue;
        // Copied into a string, since the columns are views into `out` and the models may outlive
        // it.
        std::string name(drop_glued_version(cols[0]));
        // "1035  Yaesu  FT-991  20210101.0" gives "Yaesu FT-991". When the second column is
        // already the version, the first is the whole name.
        if (cols.size() >= 2 && !is_version(cols[1])) {
            name += ' ';
            name += drop_glued_version(cols[1]);
        }
        models.push_back({std::move(name), *id});
    }
    return models;
}

std::expected<std::vector<RigModel>, std::string> list_models_in(const fs::path& dir) {
    proc::Options opts;
    // With no input to read, rigctl cannot sit waiting on the program's own standard input.
    opts.in = proc::Stream::Null;
    opts.die_with_program = true;
    auto run = proc::run({(dir / exe_name("rigctl")).string(), "-l"}, {}, opts);
    if (!run) return std::unexpected(run.error());
    auto models = parse_models(run->out);
    // An empty list is an error, so a successful result holds at least one model.
    if (models.empty()) return std::unexpected(std::string("rigctl non ha restituito modelli"));
    return models;
}

std::expected<std::vector<RigModel>, std::string> list_models() {
    auto dir = hamlib_dir();
    if (!dir) return std::unexpected(std::string("Hamlib non trovato"));
    return list_models_in(*dir);
}

}  // namespace cat
