#include "core/logbook.h"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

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
    out += fmt::format("<{}:{}>{} ", name, value.size(), value);
}

}  // namespace

std::vector<Record> parse_adif(std::string_view text) {
    std::vector<Record> out;
    std::size_t pos = 0;
    if (std::size_t h = find_eoh(text); h != std::string_view::npos) pos = h + 5;
    Record cur;
    while (pos < text.size()) {
        std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) break;
        std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) break;
        std::string_view tag = text.substr(lt + 1, gt - lt - 1);
        pos = gt + 1;
        std::size_t c1 = tag.find(':');
        if (c1 == std::string_view::npos) {
            if (ieq(text::trim(tag), "EOR") && !cur.empty()) {
                out.push_back(std::move(cur));
                cur = Record{};
            }
            continue;
        }
        std::string name = text::upper(text::trim(tag.substr(0, c1)));
        std::string_view rest = tag.substr(c1 + 1);
        std::size_t c2 = rest.find(':');
        auto len = adif_length(c2 == std::string_view::npos ? rest : rest.substr(0, c2));
        if (!len) continue;
        std::size_t avail = text.size() - pos;
        std::size_t n = std::min(*len, avail);
        // Reading goes on after the announced bytes even when the value
        // keeps fewer: the rest of a cut character cannot start a tag.
        cur[std::move(name)] = std::string(whole_chars(text.substr(pos, n)));
        pos += n;
    }
    return out;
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

}  // namespace logbook
