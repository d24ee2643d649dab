#include "core/logbook.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <ctime>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/format.h"
#include "platform/pages.h"
#include "platform/parts.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace logbook {
namespace {

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;  // the station's own files write names in upper case
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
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
    if (!s.empty() && (s.front() < '0' || s.back() < '0' || s.front() > '9' || s.back() > '9')) s = text::trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::size_t>(c - '0');
        if (n > (SIZE_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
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

void append_number(std::string& out, std::size_t n) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    out.append(buf, end);
}

void field(std::string& out, std::string_view name, std::string_view value) {
    if (value.empty()) return;
    out += '<';
    out += name;
    out += ':';
    append_number(out, value.size());
    out += '>';
    out += value;
    out += ' ';
}

// The UTC calendar fields of floored seconds in the years 1000..9999, where
// strftime's "%Y" has four digits; none elsewhere (strftime then decides).
struct Civil {
    long long y;
    unsigned mo, d, h, mi, s;
};

std::optional<Civil> civil(double unix_s) {
    if (std::isnan(unix_s)) unix_s = 0;
    const double f = std::floor(unix_s);
    if (f < -30610224000.0 || f > 253402300799.0) return std::nullopt;
    const auto t = static_cast<long long>(f);
    long long days = t / 86400;
    long long sod = t % 86400;
    if (sod < 0) {
        sod += 86400;
        --days;
    }
    // Days since 1970-01-01 to the proleptic Gregorian date.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    Civil c{};
    c.d = doy - (153 * mp + 2) / 5 + 1;
    c.mo = mp < 10 ? mp + 3 : mp - 9;
    c.y = static_cast<long long>(yoe) + era * 400 + (c.mo <= 2 ? 1 : 0);
    const auto secs = static_cast<unsigned>(sod);
    c.h = secs / 3600;
    c.mi = secs / 60 % 60;
    c.s = secs % 60;
    return c;
}

void two(char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// QSO_DATE and TIME_ON (or their _OFF pair) of one time, as "%Y%m%d" and
// "%H%M%S" give them.
void date_time(std::string& out, std::string_view date_name, std::string_view time_name, double t) {
    if (auto c = civil(t)) {
        char date[8], hms[6];
        two(date, static_cast<unsigned>(c->y / 100));
        two(date + 2, static_cast<unsigned>(c->y % 100));
        two(date + 4, c->mo);
        two(date + 6, c->d);
        two(hms, c->h);
        two(hms + 2, c->mi);
        two(hms + 4, c->s);
        field(out, date_name, std::string_view(date, 8));
        field(out, time_name, std::string_view(hms, 6));
        return;
    }
    field(out, date_name, app::fmt_time(t, "%Y%m%d"));
    field(out, time_name, app::fmt_time(t, "%H%M%S"));
}

// The fields an entry is made of, as the record last gave them.
struct RawEntry {
    std::string_view call, grid, mode, submode, band, freq, date_on, time_on, date_off, time_off, rst_sent,
        rst_rcvd, tx_pwr, name, comment, cloudlog, station_call, my_grid;
};

constexpr std::pair<std::string_view, std::string_view RawEntry::*> kFieldNames[] = {
    {"CALL", &RawEntry::call},
    {"GRIDSQUARE", &RawEntry::grid},
    {"MODE", &RawEntry::mode},
    {"SUBMODE", &RawEntry::submode},
    {"BAND", &RawEntry::band},
    {"FREQ", &RawEntry::freq},
    {"QSO_DATE", &RawEntry::date_on},
    {"TIME_ON", &RawEntry::time_on},
    {"QSO_DATE_OFF", &RawEntry::date_off},
    {"TIME_OFF", &RawEntry::time_off},
    {"RST_SENT", &RawEntry::rst_sent},
    {"RST_RCVD", &RawEntry::rst_rcvd},
    {"TX_PWR", &RawEntry::tx_pwr},
    {"NAME", &RawEntry::name},
    {"COMMENT", &RawEntry::comment},
    {"APP_KOVQUP_CLOUDLOG", &RawEntry::cloudlog},
    {"STATION_CALLSIGN", &RawEntry::station_call},
    {"MY_GRIDSQUARE", &RawEntry::my_grid},
};

RawEntry raw_entry(const Fields& f) {
    RawEntry r;
    // The station writes its fields in the table's order: the search starts
    // where the last name was found, so its own records take a step or two a field.
    constexpr std::size_t n = std::size(kFieldNames);
    std::size_t from = 0;
    for (const Field& x : f.all())
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (from + k) % n;
            if (!ieq(x.name, kFieldNames[i].first)) continue;
            r.*kFieldNames[i].second = x.value;  // a later value of the same field counts
            from = i + 1;
            break;
        }
    return r;
}

// Every field of `e` from a record's fields, `e` being new or the entry of
// another record; false, `e` left half made, when a log record has no call.
// A draft keeps its call as typed, even empty.
bool fill_entry(const RawEntry& r, bool repair, bool draft, LogEntry& e) {
    auto set = [&](std::string& to, std::string_view v) {
        if (repair)
            to = text::repair_utf8(v);
        else
            to.assign(v);
    };
    set(e.call, r.call);
    if (e.call.empty() && !draft) return false;
    if (!draft)
        for (char& c : e.call)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    e.time_on = adif_time(r.date_on, r.time_on).value_or(0);
    e.time_off = adif_time(r.date_off.empty() ? r.date_on : r.date_off, r.time_off).value_or(e.time_on);
    e.mode = r.mode == "FT4" || r.submode == "FT4" ? "FT4" : "FT8";
    set(e.band, r.band);
    for (char& c : e.band)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    while (!e.band.empty() && e.band.back() == 'm') e.band.pop_back();
    e.band += " m";
    set(e.grid, r.grid);
    e.freq_mhz = text::parse_double(r.freq).value_or(0);
    set(e.rst_sent, r.rst_sent);
    set(e.rst_rcvd, r.rst_rcvd);
    set(e.tx_pwr, r.tx_pwr);
    set(e.name, r.name);
    set(e.comment, r.comment);
    e.cloudlog.reset();
    if (r.cloudlog == "Y") e.cloudlog = true;
    if (r.cloudlog == "N") e.cloudlog = false;
    set(e.station_call, r.station_call);
    set(e.my_grid, r.my_grid);
    e.id = 0;
    return true;
}

std::optional<LogEntry> entry_from(const RawEntry& r, bool repair, bool draft = false) {
    std::optional<LogEntry> out(std::in_place);
    if (!fill_entry(r, repair, draft, *out)) return std::nullopt;
    return out;
}

Scan scan_from(std::string_view text, std::size_t pos, const RecordFn& on_record);

}  // namespace

std::optional<std::string_view> Fields::find(std::string_view upper_name) const {
    for (auto it = all_.rbegin(); it != all_.rend(); ++it)
        if (ieq(it->name, upper_name)) return it->value;
    return std::nullopt;
}

std::size_t Fields::repeated() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < all_.size(); ++i)
        for (std::size_t j = i + 1; j < all_.size(); ++j)
            if (ieq(all_[i].name, all_[j].name)) {
                ++n;
                break;
            }
    return n;
}

Record Fields::record() const {
    Record r;
    for (const Field& f : all_) r.insert_or_assign(text::upper(f.name), std::string(f.value));
    return r;
}

std::vector<Record> parse_adif(std::string_view text) {
    std::vector<Record> out;
    scan_adif(text, [&](const Fields& f, std::string_view) { out.push_back(f.record()); });
    return out;
}

Scan scan_adif(std::string_view text, const RecordFn& on_record) {
    std::size_t pos = 0;
    if (std::size_t h = find_eoh(text); h != std::string_view::npos) pos = h + 5;
    return scan_from(text, pos, on_record);
}

namespace {

Scan scan_from(std::string_view text, std::size_t pos, const RecordFn& on_record) {
    Scan sc;
    auto stray = [&](std::string_view s) {
        if (!text::trim(s).empty()) ++sc.skipped;
    };
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::vector<Field> cur;
    std::size_t rec_start = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        // Between tags the station writes one blank or a line feed.
        std::size_t lt = pos;
        while (lt < size && space(text[lt])) ++lt;
        if (lt == size) break;
        if (text[lt] != '<') {
            lt = text.find('<', lt);
            if (lt == std::string_view::npos) {
                stray(text.substr(pos));
                break;
            }
            stray(text.substr(pos, lt - pos));
        }
        // The tag up to its '>', with its first two colons, in one pass.
        std::size_t gt = lt + 1, c1 = std::string_view::npos, c2 = std::string_view::npos;
        for (; gt < size && text[gt] != '>'; ++gt) {
            if (text[gt] != ':') continue;
            if (c1 == std::string_view::npos)
                c1 = gt;
            else if (c2 == std::string_view::npos)
                c2 = gt;
        }
        if (gt == size) {
            ++sc.skipped;
            sc.ends_clean = false;
            break;
        }
        pos = gt + 1;
        if (c1 == std::string_view::npos) {
            if (!ieq(text::trim(text.substr(lt + 1, gt - lt - 1)), "EOR")) {
                ++sc.skipped;
            } else if (!cur.empty()) {
                on_record(Fields(cur), text.substr(rec_start, pos - rec_start));
                cur.clear();
            }
            continue;
        }
        const std::size_t len_end = c2 == std::string_view::npos ? gt : c2;
        auto len = adif_length(text.substr(c1 + 1, len_end - c1 - 1));
        if (!len) {
            ++sc.skipped;
            continue;
        }
        std::size_t n = std::min(*len, size - pos);
        std::string_view v = text.substr(pos, n);
        bool cut = n < *len;
        // A value that stops inside a character it shares with the text after
        // it keeps whole characters only; reading goes on after the announced
        // bytes (the rest of the character cannot start a tag).
        bool split = pos + n < size && (static_cast<unsigned char>(text[pos + n]) & 0xC0) == 0x80;
        std::string_view kept = cut || split ? whole_chars(v) : v;
        if (cut || kept.size() != v.size()) ++sc.skipped;
        if (cut) sc.ends_clean = false;
        if (cur.empty()) rec_start = lt;
        std::string_view name = text.substr(lt + 1, c1 - lt - 1);
        if (!name.empty() && (space(name.front()) || space(name.back()))) name = text::trim(name);
        cur.push_back(Field{name, kept});
        pos += n;
    }
    if (!cur.empty()) {
        sc.skipped += 1 + Fields(cur).repeated();  // never handed over: its own repeats are counted here
        sc.ends_clean = false;
    }
    return sc;
}

}  // namespace

std::optional<double> adif_time(std::string_view date, std::string_view time) {
    std::string t(time);
    if (t.size() == 4) t += "00";
    if (date.size() != 8 || t.size() != 6) return std::nullopt;
    for (char c : date)
        if (c < '0' || c > '9') return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    auto num = [](std::string_view s) {
        int v = 0;
        for (char c : s) v = v * 10 + (c - '0');  // digits only, checked above
        return v;
    };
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

void append_record(std::string& out, const LogEntry& e, std::string_view my_call, std::string_view my_grid) {
    const bool ft4 = e.mode == "FT4";
    field(out, "CALL", e.call);
    field(out, "GRIDSQUARE", e.grid);
    field(out, "MODE", ft4 ? std::string_view("MFSK") : std::string_view(e.mode));
    if (ft4) field(out, "SUBMODE", "FT4");
    std::string_view band = e.band;
    while (band.size() >= 2 && band.substr(band.size() - 2) == " m") band.remove_suffix(2);
    out += "<BAND:";
    append_number(out, band.size() + 1);
    out += '>';
    out += band;
    out += "m ";
    // Fixed with six decimals, exactly rounded; the largest double needs 316 characters.
    char freq[352];
    const auto end = std::to_chars(freq, freq + sizeof freq, e.freq_mhz, std::chars_format::fixed, 6).ptr;
    field(out, "FREQ", std::string_view(freq, static_cast<std::size_t>(end - freq)));
    date_time(out, "QSO_DATE", "TIME_ON", e.time_on);
    date_time(out, "QSO_DATE_OFF", "TIME_OFF", e.time_off);
    field(out, "RST_SENT", e.rst_sent);
    field(out, "RST_RCVD", e.rst_rcvd);
    field(out, "TX_PWR", e.tx_pwr);
    field(out, "NAME", e.name);
    field(out, "COMMENT", e.comment);
    if (e.cloudlog) field(out, "APP_KOVQUP_CLOUDLOG", *e.cloudlog ? "Y" : "N");
    field(out, "STATION_CALLSIGN", e.station_call.empty() ? my_call : std::string_view(e.station_call));
    field(out, "MY_GRIDSQUARE", e.my_grid.empty() ? my_grid : std::string_view(e.my_grid));
    out += "<EOR>";
}

std::string record(const LogEntry& e, std::string_view my_call, std::string_view my_grid) {
    std::string out;
    out.reserve(256);
    append_record(out, e, my_call, my_grid);
    return out;
}

std::string time_text(const LogEntry& e) { return app::fmt_time(e.time_off, "%d/%m/%Y %H:%M"); }

std::string logged_adif(std::string_view record) {
    return fmt::format("<adif_ver:5>3.1.4\n<programid:7>KOV-QUP\n<EOH>\n{}", record);
}

std::string file_text(std::span<const LogEntry> entries, std::string_view my_call,
                      std::string_view my_grid) {
    std::string out(kFileHeader);
    out.reserve(kFileHeader.size() + entries.size() * 256);
    for (const LogEntry& e : entries) {
        append_record(out, e, my_call, my_grid);
        out += '\n';
    }
    return out;
}

std::optional<LogEntry> entry_of(const Fields& r, bool repair) { return entry_from(raw_entry(r), repair); }

std::optional<LogEntry> entry_of(const Record& r, bool repair) {
    std::vector<Field> all;
    all.reserve(r.size());
    for (const auto& [name, value] : r) all.push_back(Field{name, value});
    return entry_of(Fields(all), repair);
}

namespace {

bool adif_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Tags that close a record ("<EOR>", any case, blanks inside allowed) in
// the text, those inside values too: a stretch hands over no more records.
std::size_t eor_tags(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
        std::size_t j = i + 1;
        while (j < s.size() && adif_space(s[j])) ++j;
        if (j + 3 > s.size() || upper_ascii(s[j]) != 'E' || upper_ascii(s[j + 1]) != 'O' || upper_ascii(s[j + 2]) != 'R')
            continue;
        j += 3;
        while (j < s.size() && adif_space(s[j])) ++j;
        if (j < s.size() && s[j] == '>') ++n;
    }
    return n;
}

// One stretch of a log file read on its own: where it lies, the entry slots
// it fills and how its records were judged.
struct Stretch {
    std::size_t from = 0, to = 0;
    bool utf8 = true;      // its bytes (from the file's start, for the first) are UTF-8
    std::size_t at = 0;    // its first slot
    std::size_t room = 0;  // slots it may fill: its closing tags
    std::size_t n = 0;     // slots filled
    std::vector<LogEntry> more;  // past its room (a closing tag the count missed)
    std::vector<std::string_view> more_texts;
    std::size_t no_call = 0, changed = 0;
    Scan scan;
};

// The records of one stretch into its slots, each judged: a record the
// station wrote is its entry's record byte for byte; any other is looked at
// field by field, where field order, spacing and the case of names do not count.
void read_stretch(std::string_view bytes, Stretch& st, bool utf8, std::vector<LogEntry>& entries,
                  std::vector<std::string_view>& texts) {
    std::string mine;
    std::size_t repeated = 0;
    LogEntry spare;
    st.n = 0;
    st.more.clear();
    st.more_texts.clear();
    st.no_call = st.changed = 0;
    st.scan = scan_from(bytes.substr(0, st.to), st.from, [&](const Fields& f, std::string_view raw) {
        const bool roomy = st.n < st.room;
        LogEntry& e = roomy ? entries[st.at + st.n] : spare;
        const bool has_call = fill_entry(raw_entry(f), !utf8, false, e);
        bool own = false;
        if (has_call && utf8) {
            mine.clear();
            append_record(mine, e, "", "");
            own = mine == raw;
        }
        // A record exactly as the station writes it repeats no field.
        if (!own) repeated += f.repeated();
        if (!has_call) {
            ++st.no_call;
            return;
        }
        if (utf8 && !own) {
            auto back = parse_adif(mine);
            if (back.size() != 1 || back[0] != f.record()) ++st.changed;
        }
        if (roomy) {
            texts[st.at + st.n] = raw;
            ++st.n;
        } else {
            st.more.push_back(std::move(spare));
            st.more_texts.push_back(raw);
        }
    });
    st.scan.skipped += repeated;
}

// Where a large file splits into stretches read side by side: starts of
// lines that open a tag, spread evenly. Whether one really lies between two
// records only the reading of the stretch before it can tell.
std::vector<Stretch> stretches(std::string_view bytes, std::size_t from) {
    constexpr std::size_t kStretchBytes = std::size_t{1} << 20;  // a thread pays for itself above this
    const std::size_t parts = platform::part_count(bytes.size() - from, kStretchBytes);
    std::vector<Stretch> out(1);
    out[0].from = from;
    for (std::size_t i = 1; i < parts; ++i) {
        const std::size_t at = bytes.find("\n<", from + (bytes.size() - from) * i / parts);
        if (at == std::string_view::npos) break;
        if (at + 1 <= out.back().from) continue;
        out.back().to = at + 1;
        out.emplace_back().from = at + 1;
    }
    out.back().to = bytes.size();
    return out;
}

// The filled slots of every stretch in file order, the gaps between them closed.
void close_gaps(std::vector<Stretch>& parts, std::vector<LogEntry>& entries, std::vector<std::string_view>& texts) {
    const bool spilled = std::any_of(parts.begin(), parts.end(), [](const Stretch& s) { return !s.more.empty(); });
    std::size_t to = 0;
    if (!spilled) {
        for (const Stretch& s : parts) {
            if (s.at != to) {
                std::move(entries.begin() + static_cast<std::ptrdiff_t>(s.at),
                          entries.begin() + static_cast<std::ptrdiff_t>(s.at + s.n),
                          entries.begin() + static_cast<std::ptrdiff_t>(to));
                std::copy_n(texts.begin() + static_cast<std::ptrdiff_t>(s.at), s.n,
                            texts.begin() + static_cast<std::ptrdiff_t>(to));
            }
            to += s.n;
        }
        entries.resize(to);
        texts.resize(to);
        return;
    }
    std::vector<LogEntry> all;
    std::vector<std::string_view> all_texts;
    for (Stretch& s : parts) {
        for (std::size_t i = 0; i < s.n; ++i) {
            all.push_back(std::move(entries[s.at + i]));
            all_texts.push_back(texts[s.at + i]);
        }
        std::move(s.more.begin(), s.more.end(), std::back_inserter(all));
        all_texts.insert(all_texts.end(), s.more_texts.begin(), s.more_texts.end());
    }
    entries = std::move(all);
    texts = std::move(all_texts);
}

}  // namespace

// A large log is read in stretches side by side, each into slots of the one
// vector of entries, so that no entry is moved after it is made. Between two
// records the reading holds nothing: a stretch that starts there reads as the
// whole file would. A stretch that ends inside a record (a value holding a
// line that starts with "<" at its end) makes the whole file read in one go.
Loaded read_log(std::string_view bytes) {
    std::size_t from = 0;
    if (std::size_t h = find_eoh(bytes); h != std::string_view::npos) from = h + 5;
    std::vector<Stretch> parts = stretches(bytes, from);
    platform::run_parts(parts.size(), [&](std::size_t i) {
        Stretch& s = parts[i];
        s.utf8 = text::is_valid_utf8(bytes.substr(i == 0 ? 0 : s.from, s.to - (i == 0 ? 0 : s.from)));
        s.room = eor_tags(bytes.substr(s.from, s.to - s.from));
    });
    const bool utf8 = std::all_of(parts.begin(), parts.end(), [](const Stretch& s) { return s.utf8; });
    std::size_t slots = 0;
    for (Stretch& s : parts) {
        s.at = slots;
        slots += s.room;
    }
    Loaded out;
    out.entries.reserve(slots + std::min<std::size_t>(slots, 1024));  // room for the contacts of this run
    platform::run_parts(parts.size(), [&](std::size_t i) {
        const Stretch& s = parts[i];
        pages::populate(out.entries.data() + s.at, s.room * sizeof(LogEntry));
    });
    out.entries.resize(slots);
    out.texts.resize(slots);
    platform::run_parts(parts.size(), [&](std::size_t i) { read_stretch(bytes, parts[i], utf8, out.entries, out.texts); });
    const bool joined = std::all_of(parts.begin(), parts.end() - 1, [](const Stretch& s) { return s.scan.ends_clean; });
    if (!joined) {
        Stretch whole;
        whole.from = from;
        whole.to = bytes.size();
        whole.room = slots;
        read_stretch(bytes, whole, utf8, out.entries, out.texts);
        parts.assign(1, std::move(whole));
    }
    close_gaps(parts, out.entries, out.texts);
    Scan sc;
    std::size_t no_call = 0, changed = 0;
    for (const Stretch& s : parts) {
        sc.skipped += s.scan.skipped;
        no_call += s.no_call;
        changed += s.changed;
    }
    sc.ends_clean = parts.back().scan.ends_clean;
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

std::optional<Notice> notice(const std::filesystem::path& file, const FileView& v) {
    const std::string name = file.string();
    if (v.state == FileState::Unreadable)
        return Notice{fmt::format("Registro {} non leggibile ({}): il file non verrà modificato, i nuovi QSO restano "
                                  "in memoria e nel file delle bozze {}",
                                  name, v.problem, kDraftsFile),
                      theme::RED};
    if (v.read_only)
        return Notice{fmt::format("Registro {} in sola lettura: i nuovi QSO restano in memoria e nel file delle bozze "
                                  "{} finché non torna scrivibile",
                                  name, kDraftsFile),
                      theme::RED};
    if (v.unsaved > 0)
        return Notice{fmt::format("Registro {} non scritto ({}): {} QSO restano in memoria e nel file delle bozze {} "
                                  "finché la scrittura non riesce",
                                  name, v.error, v.unsaved, kDraftsFile),
                      theme::RED};
    if (v.state == FileState::AppendOnly)
        return Notice{fmt::format("Registro {} non del tutto riconosciuto ({}): il file non verrà riscritto, i nuovi "
                                  "QSO vengono aggiunti in fondo, gli invii a Cloudlog e le correzioni dei QSO già "
                                  "presenti vanno in {}",
                                  name, v.problem, kMarksFile),
                      theme::AMBER};
    return std::nullopt;
}

double stored_time(double t) {
    if (civil(t)) return std::floor(t);
    // Outside four-digit years the record holds what strftime writes, if it reads back.
    return adif_time(app::fmt_time(t, "%Y%m%d"), app::fmt_time(t, "%H%M%S")).value_or(0);
}

std::string identity(const LogEntry& e) {
    return fmt::format("{}|{}|{}|{}", e.call, static_cast<long long>(stored_time(e.time_on)),
                       text::lower(app::band_key(e.band)), e.mode == "FT4" ? "FT4" : "FT8");
}

std::string mark_record(const LogEntry& e) {
    std::string out;
    const bool ft4 = e.mode == "FT4";
    field(out, "CALL", e.call);
    date_time(out, "QSO_DATE", "TIME_ON", e.time_on);
    std::string_view band = e.band;
    while (band.size() >= 2 && band.substr(band.size() - 2) == " m") band.remove_suffix(2);
    field(out, "BAND", fmt::format("{}m", band));
    field(out, "MODE", ft4 ? "MFSK" : "FT8");
    if (ft4) field(out, "SUBMODE", "FT4");
    field(out, "GRIDSQUARE", e.grid);
    field(out, "RST_RCVD", e.rst_rcvd);
    if (e.cloudlog) field(out, "APP_KOVQUP_CLOUDLOG", *e.cloudlog ? "Y" : "N");
    out += "<EOR>";
    return out;
}

void apply_mark(LogEntry& e, const LogEntry& mark) {
    e.cloudlog = mark.cloudlog;
    if (!mark.grid.empty()) e.grid = mark.grid;
    if (!mark.rst_rcvd.empty()) e.rst_rcvd = mark.rst_rcvd;
}

Drafts read_drafts(std::string_view bytes) {
    Drafts out;
    const bool repair = !text::is_valid_utf8(bytes);
    scan_adif(bytes, [&](const Fields& f, std::string_view) {
        auto e = entry_from(raw_entry(f), repair, true);
        if (!e) return;
        const bool unsaved = f.find("APP_KOVQUP_UNSAVED") == std::optional<std::string_view>("Y");
        if (unsaved && !e->call.empty())
            out.unsaved.push_back(std::move(*e));
        else
            out.waiting.push_back(std::move(*e));
    });
    return out;
}

std::string side_file(std::span<const std::string> records) {
    std::string out = "KOV-QUP\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KOV-QUP <EOH>\n";
    for (const std::string& r : records) {
        out += r;
        out += '\n';
    }
    return out;
}

}  // namespace logbook
