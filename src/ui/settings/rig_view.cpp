/*
 * Turns rig state, model lists and device folders into text, colours, indices and button faces for
 * the caller to draw. Apart from the serial port scan, which reads the file system afresh on each
 * call, results depend on the arguments alone, and no state is kept between calls. On non-Windows
 * builds the scan goes through a helper that filters one folder by name prefix and sorts by
 * trailing number, and the port list joins those groups in a fixed order.
 */
#include "ui/settings/rig_view.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "core/format.h"
#include "platform/text.h"

namespace rigtab {
namespace {

constexpr Rgba rgb(std::uint32_t v) {
    // Each cast keeps the low 8 bits of the shifted value, so 0xaaf5d7 gives 170, 245, 215; the
    // alpha is fixed at opaque.
    return Rgba{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v),
                255};
}

#ifndef _WIN32
namespace fs = std::filesystem;

// The trailing number of a device name ("ttyUSB10" -> 10), for number order;
// a name without one sorts first.
std::uint64_t trailing_number(std::string_view name) {
    std::size_t i = name.size();
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
    std::uint64_t n = 0;
    // With no digits, or a number too large for 64 bits, from_chars leaves n untouched, so the
    // initial 0 is the result.
    std::from_chars(name.data() + i, name.data() + name.size(), n);
    return n;
}

// The entries of `dir` whose name begins with `prefix` (all for an empty
// prefix), as full paths in number order, then name order.
std::vector<std::string> devices(const fs::path& dir, std::string_view prefix) {
    std::vector<std::pair<std::uint64_t, std::string>> found;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing; an error midway
    // ends the loop and keeps the entries already found.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        found.emplace_back(trailing_number(name), it->path().string());
    }
    // Pairs compare by number first and by full path on ties, so 2 sorts before 10, where plain
    // text order would put "10" first.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}
#endif

}  // namespace

Line status_line(bool have_worker, const cat::CatStatus& s) {
    if (!have_worker) return {"Non collegata", theme::MUTED};
    if (s.connected) {
        // The frequency is divided by 1e6 to get MHz: 14074000 becomes 14.074.
        const std::string dial =
            s.freq ? fmt::format("{} MHz", app::fmt_mhz(static_cast<double>(*s.freq) / 1e6)) : std::string();
        return {fmt::format("Collegata  ·  {}  ·  {}", dial, s.mode), theme::GREEN};
    }
    return {s.text, s.error ? theme::RED : theme::AMBER};
}

std::string model_row(const cat::RigModel& m) { return fmt::format("{:>6}   {}", m.id, m.name); }

std::string model_heading(std::string_view name, std::int32_t id) { return fmt::format("{}  (n. {})", name, id); }

std::vector<std::size_t> filter_models(std::span<const cat::RigModel> models, std::string_view search,
                                       std::size_t limit) {
    const std::string q = text::lower(search);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < models.size() && out.size() < limit; ++i) {
        const cat::RigModel& m = models[i];
        // A number must match whole while a name may match in part: "30" finds id 30 but not 3073,
        // unless that model's name contains "30".
        if (q.empty() || text::lower(m.name).find(q) != std::string::npos || fmt::format("{}", m.id) == q)
            out.push_back(i);
    }
    return out;
}

std::string models_error(std::string_view error) { return fmt::format("Elenco radio non disponibile: {}", error); }

Line hamlib_line(const std::optional<std::filesystem::path>& dir) {
    if (!dir) return {"Hamlib non trovato: reinstalla KOV-QUP.", theme::RED};
    return {fmt::format("Hamlib: {}", dir->string()), theme::MUTED};
}

std::vector<std::string> serial_ports(const std::filesystem::path& dev) {
    std::vector<std::string> out;
#ifdef _WIN32
    (void)dev;
    for (int i = 1; i <= 32; ++i) out.push_back(fmt::format("COM{}", i));
#else
    out = devices(dev / "serial" / "by-id", "");
    // No name can begin with two of these prefixes, so the three groups never repeat a path.
    for (std::string_view prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        auto more = devices(dev, prefix);
        out.insert(out.end(), more.begin(), more.end());
    }
#endif
    return out;
}

std::string same_as_cat(std::string_view serial) { return fmt::format("come il CAT ({})", serial); }

std::string ptt_port_face(std::string_view ptt_port, std::string_view serial) {
    return ptt_port.empty() ? same_as_cat(serial) : std::string(ptt_port);
}

std::string tune_label(std::size_t band, bool ft4) {
    return fmt::format("Porta la radio a {} MHz", app::fmt_mhz(band_mhz(band, ft4)));
}

std::string_view ptt_help(cat::PttMethod m) {
    switch (m) {
        case cat::PttMethod::Vox: return "La radio va in trasmissione da sola quando sente l'audio (VOX).";
        case cat::PttMethod::Cat: return "KOV-QUP manda il comando di trasmissione alla radio nei tuoi periodi di TX.";
        case cat::PttMethod::Dtr:
        case cat::PttMethod::Rts:
            return "KOV-QUP alza la linea della porta seriale nei tuoi periodi di TX (interfacce con PTT su DTR/RTS).";
    }
    // Reached only by a value that matches no case above.
    return "";
}

ButtonFace connect_button(bool have_worker) {
    // The face holds a view of its label, which stays valid because the labels are string
    // literals.
    return {have_worker ? "Ricollega" : "Collega la radio", rgb(0xaaf5d7), rgb(0x16463c), 150, 32};
}

ButtonFace disconnect_button() { return {"Scollega", theme::TEXT, theme::CARD2, 110, 32}; }

ButtonFace ptt_button(bool ptt_test) {
    if (ptt_test) return {"In trasmissione: clic per smettere", rgb(0xffd2d7), rgb(0x781e28), 0, 30};
    return {"Prova PTT", theme::TEXT, theme::CARD2, 0, 30};
}

}  // namespace rigtab
