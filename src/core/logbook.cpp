#include "core/logbook.h"

#include <cmath>
#include <ctime>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace logbook {
namespace {

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Position of the first "<EOH>" without regard to ASCII case, or npos.
std::size_t find_eoh(std::string_view s) {
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1))
        if (i + 5 <= s.size() && ieq(s.substr(i, 5), "<EOH>")) return i;
    return std::string_view::npos;
}

// An unsigned decimal length: optional '+', one or more digits, no overflow.
std::optional<std::size_t> adif_length(std::string_view s) {
    s = text::trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    return text::parse_int<std::size_t>(s);
}

// `v` without a last UTF-8 character that it holds only in part.
std::string_view whole_chars(std::string_view v) {
    std::size_t i = v.size();
    std::size_t back = 0;
    while (i > 0 && back < 4 && (static_cast<unsigned char>(v[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++back;
    }
    if (i == 0) return v;
    unsigned char lead = static_cast<unsigned char>(v[i - 1]);
    std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && back + 1 < need) return v.substr(0, i - 1);
    return v;
}

void field(std::string& out, std::string_view name, std::string_view value) {
    if (value.empty()) return;
    fmt::format_to(std::back_inserter(out), "<{}:{}>{} ", name, value.size(), value);
}

}  // namespace

std::vector<Record> parse_adif(std::string_view text) {
    std::vector<Record> out;
    scan_adif(text, [&](Record&& r, std::string_view) { out.push_back(std::move(r)); });
    return out;
}

Scan scan_adif(std::string_view text, const RecordFn& on_record) {
    Scan sc;
    auto stray = [&](std::string_view s) {
        if (!text::trim(s).empty()) ++sc.skipped;
    };
    std::size_t pos = 0;
    if (std::size_t h = find_eoh(text); h != std::string_view::npos) pos = h + 5;
    Record cur;
    std::size_t rec_start = 0;
    while (pos < text.size()) {
        std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) {
            stray(text.substr(pos));
            break;
        }
        stray(text.substr(pos, lt - pos));
        std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            ++sc.skipped;
            sc.ends_clean = false;
            break;
        }
        std::string_view tag = text.substr(lt + 1, gt - lt - 1);
        pos = gt + 1;
        std::size_t c1 = tag.find(':');
        if (c1 == std::string_view::npos) {
            if (!ieq(text::trim(tag), "EOR")) {
                ++sc.skipped;
            } else if (!cur.empty()) {
                on_record(std::move(cur), text.substr(rec_start, pos - rec_start));
                cur = Record{};
            }
            continue;
        }
        std::string name = text::upper(text::trim(tag.substr(0, c1)));
        std::string_view rest = tag.substr(c1 + 1);
        std::size_t c2 = rest.find(':');
        auto len = adif_length(c2 == std::string_view::npos ? rest : rest.substr(0, c2));
        if (!len) {
            ++sc.skipped;
            continue;
        }
        std::size_t n = std::min(*len, text.size() - pos);
        std::string_view v = text.substr(pos, n);
        bool cut = n < *len;
        // A value that stops inside a character it shares with the text after
        // it keeps whole characters only; reading goes on after the announced
        // bytes (the rest of the character cannot start a tag).
        bool split = pos + n < text.size() && (static_cast<unsigned char>(text[pos + n]) & 0xC0) == 0x80;
        std::string_view kept = cut || split ? whole_chars(v) : v;
        if (cut || kept.size() != v.size()) ++sc.skipped;
        if (cut) sc.ends_clean = false;
        if (cur.empty()) rec_start = lt;
        if (!cur.insert_or_assign(std::move(name), std::string(kept)).second) ++sc.skipped;
        pos += n;
    }
    if (!cur.empty()) {
        ++sc.skipped;
        sc.ends_clean = false;
    }
    return sc;
}

std::optional<double> adif_time(std::string_view date, std::string_view time) {
    std::string t(time);
    if (t.size() == 4) t += "00";
    if (date.size() != 8 || t.size() != 6) return std::nullopt;
    for (char c : date)
        if (c < '0' || c > '9') return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    auto num = [](std::string_view s) { return *text::parse_int<int>(s); };
    int y = num(date.substr(0, 4)), mo = num(date.substr(4, 2)), d = num(date.substr(6, 2));
    int h = num(std::string_view(t).substr(0, 2)), mi = num(std::string_view(t).substr(2, 2)),
        s = num(std::string_view(t).substr(4, 2));
    if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    static constexpr int mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int dim = mdays[mo - 1] + (mo == 2 && leap ? 1 : 0);
    if (d > dim) return std::nullopt;
    // Days from the civil date (proleptic Gregorian), so no time zone is involved.
    int yy = mo <= 2 ? y - 1 : y;
    int era = (yy >= 0 ? yy : yy - 399) / 400;
    int yoe = yy - era * 400;
    int mp = (mo + 9) % 12;
    int doy = (153 * mp + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    double days = static_cast<double>(era) * 146097.0 + doe - 719468.0;
    return days * 86400.0 + h * 3600.0 + mi * 60.0 + s;
}

std::optional<std::filesystem::path> path() {
    auto dir = paths::settings_dir();
    if (!dir) return std::nullopt;
    return *dir / "kov-qup-log.adi";
}

std::string record(const LogEntry& e, std::string_view my_call, std::string_view my_grid) {
    std::string out;
    bool ft4 = e.mode == "FT4";
    field(out, "CALL", e.call);
    field(out, "GRIDSQUARE", e.grid);
    field(out, "MODE", ft4 ? std::string_view("MFSK") : std::string_view(e.mode));
    if (ft4) field(out, "SUBMODE", "FT4");
    std::string_view band = e.band;
    while (band.size() >= 2 && band.substr(band.size() - 2) == " m") band.remove_suffix(2);
    field(out, "BAND", fmt::format("{}m", band));
    field(out, "FREQ", fmt::format("{:.6f}", e.freq_mhz));
    field(out, "QSO_DATE", app::fmt_time(e.time_on, "%Y%m%d"));
    field(out, "TIME_ON", app::fmt_time(e.time_on, "%H%M%S"));
    field(out, "QSO_DATE_OFF", app::fmt_time(e.time_off, "%Y%m%d"));
    field(out, "TIME_OFF", app::fmt_time(e.time_off, "%H%M%S"));
    field(out, "RST_SENT", e.rst_sent);
    field(out, "RST_RCVD", e.rst_rcvd);
    field(out, "TX_PWR", e.tx_pwr);
    field(out, "NAME", e.name);
    field(out, "COMMENT", e.comment);
    if (e.cloudlog) field(out, "APP_KOVQUP_CLOUDLOG", *e.cloudlog ? "Y" : "N");
    field(out, "STATION_CALLSIGN", e.station_call.empty() ? my_call : std::string_view(e.station_call));
    field(out, "MY_GRIDSQUARE", e.my_grid.empty() ? my_grid : std::string_view(e.my_grid));
    out += "<EOR>";
    return out;
}

std::string logged_adif(std::string_view record) {
    return fmt::format("<adif_ver:5>3.1.4\n<programid:7>KOV-QUP\n<EOH>\n{}", record);
}

std::string file_text(std::span<const LogEntry> entries, std::string_view my_call,
                      std::string_view my_grid) {
    std::string out(kFileHeader);
    out.reserve(kFileHeader.size() + entries.size() * 256);
    for (const LogEntry& e : entries) {
        out += record(e, my_call, my_grid);
        out += '\n';
    }
    return out;
}

std::optional<LogEntry> entry_of(const Record& r, bool repair) {
    auto get = [&](const char* name) -> std::string {
        auto it = r.find(name);
        if (it == r.end()) return {};
        return repair ? text::repair_utf8(it->second) : it->second;
    };
    LogEntry e;
    e.call = text::upper(get("CALL"));
    if (e.call.empty()) return std::nullopt;
    e.time_on = adif_time(get("QSO_DATE"), get("TIME_ON")).value_or(0);
    std::string date_off = get("QSO_DATE_OFF");
    if (date_off.empty()) date_off = get("QSO_DATE");
    e.time_off = adif_time(date_off, get("TIME_OFF")).value_or(e.time_on);
    e.time_text = app::fmt_time(e.time_off, "%d/%m/%Y %H:%M");
    e.mode = get("MODE") == "FT4" || get("SUBMODE") == "FT4" ? "FT4" : "FT8";
    std::string band = text::lower(get("BAND"));
    while (!band.empty() && band.back() == 'm') band.pop_back();
    e.band = fmt::format("{} m", band);
    e.grid = get("GRIDSQUARE");
    e.freq_mhz = text::parse_double(get("FREQ")).value_or(0);
    e.rst_sent = get("RST_SENT");
    e.rst_rcvd = get("RST_RCVD");
    e.tx_pwr = get("TX_PWR");
    e.name = get("NAME");
    e.comment = get("COMMENT");
    std::string up = get("APP_KOVQUP_CLOUDLOG");
    if (up == "Y") e.cloudlog = true;
    if (up == "N") e.cloudlog = false;
    e.station_call = get("STATION_CALLSIGN");
    e.my_grid = get("MY_GRIDSQUARE");
    return e;
}

Loaded read_log(std::string_view bytes) {
    Loaded out;
    const bool utf8 = text::is_valid_utf8(bytes);
    std::size_t no_call = 0, changed = 0;
    Scan sc = scan_adif(bytes, [&](Record&& r, std::string_view raw) {
        auto e = entry_of(r, !utf8);
        if (!e) {
            ++no_call;
            return;
        }
        if (utf8) {
            // The station's own files match byte for byte; others are compared
            // as records, so field order and spacing do not count.
            std::string mine = record(*e, "", "");
            if (mine != raw) {
                auto back = parse_adif(mine);
                if (back.size() != 1 || back[0] != r) ++changed;
            }
        }
        out.entries.push_back(std::move(*e));
    });
    std::vector<std::string> why;
    if (!sc.ends_clean) why.emplace_back("l'ultimo record è incompleto");
    if (!utf8) why.emplace_back("il testo non è UTF-8");
    if (sc.skipped) why.push_back(fmt::format("{} parti non lette", sc.skipped));
    if (no_call) why.push_back(fmt::format("{} record senza nominativo", no_call));
    if (changed)
        why.push_back(fmt::format("{} record con campi o valori che il registro non riscrive così come sono", changed));
    out.state = why.empty() ? FileState::Clean : sc.ends_clean ? FileState::AppendOnly : FileState::Unreadable;
    out.problem = fmt::format("{}", fmt::join(why, "; "));
    out.newline_first = !bytes.empty() && bytes.back() != '\n';
    return out;
}

std::optional<Notice> notice(const std::filesystem::path& file, FileState state, std::string_view why) {
    if (state == FileState::Unreadable)
        return Notice{fmt::format("Registro {} non leggibile ({}): il file non verrà modificato, "
                                  "i nuovi QSO restano solo in memoria",
                                  file.string(), why),
                      theme::RED};
    if (state == FileState::AppendOnly)
        return Notice{fmt::format("Registro {} non del tutto riconosciuto ({}): il file non verrà riscritto, "
                                  "i nuovi QSO vengono aggiunti in fondo e le modifiche ai QSO già presenti "
                                  "restano solo in memoria",
                                  file.string(), why),
                      theme::AMBER};
    return std::nullopt;
}

}  // namespace logbook
