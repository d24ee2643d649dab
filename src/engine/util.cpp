/*
 * Takes FT8 and FT4 message texts apart and works out facts about calls and locators. The public
 * message functions split the text into words and hand them to the internal *_of helpers, so
 * parse_message can split once and give the same answers as the single queries. Those helpers work
 * on views into the caller's text and copy what they return. Locators become the centre point of
 * their square, from which distance_bearing derives its path. Nothing here keeps state between
 * calls, and unusable message or locator input mostly yields an empty optional.
 */
#include "engine/util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "platform/text.h"

namespace util {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool in_range(char c, char lo, char hi) { return c >= lo && c <= hi; }

// "+" or "-" followed by exactly two digits, starting at s[at].
bool signed_two_digits(std::string_view s, std::size_t at) {
    // The exact length is tested first, which makes the indexing valid and rejects trailing
    // characters: "-07" passes at 0 and "R-07" at 1, but "+123" fails.
    return s.size() == at + 3 && (s[at] == '+' || s[at] == '-') && is_digit(s[at + 1]) &&
           is_digit(s[at + 2]);
}


struct Prefix {
    std::string_view prefix;
    std::string_view country;
};

// Call prefixes and their countries; longer prefixes win over shorter ones
// (IT9 over I, KP4 over K), so row order only matters between equal lengths.
constexpr std::array<Prefix, 82> kPrefixes{{
    {"IS0", "Sardegna"}, {"IT9", "Sicilia"}, {"IG9", "Pelagie"}, {"I", "Italia"},
    {"HB0", "Liechtenstein"}, {"HB", "Svizzera"}, {"9A", "Croazia"}, {"S5", "Slovenia"},
    {"OE", "Austria"}, {"DL", "Germania"}, {"DK", "Germania"}, {"DJ", "Germania"},
    {"DO", "Germania"}, {"DM", "Germania"}, {"F", "Francia"}, {"EA8", "Canarie"},
    {"EA", "Spagna"}, {"EC", "Spagna"}, {"CT", "Portogallo"}, {"G", "Inghilterra"},
    {"M", "Inghilterra"}, {"2E", "Inghilterra"}, {"GM", "Scozia"}, {"GI", "Irlanda del Nord"},
    {"EI", "Irlanda"}, {"ON", "Belgio"}, {"PA", "Olanda"}, {"PD", "Olanda"},
    {"OZ", "Danimarca"}, {"LA", "Norvegia"}, {"SM", "Svezia"}, {"OH", "Finlandia"},
    {"ES", "Estonia"}, {"YL", "Lettonia"}, {"LY", "Lituania"}, {"SP", "Polonia"},
    {"OK", "Rep. Ceca"}, {"OM", "Slovacchia"}, {"HA", "Ungheria"}, {"YO", "Romania"},
    {"LZ", "Bulgaria"}, {"SV", "Grecia"}, {"TA", "Turchia"}, {"UR", "Ucraina"},
    {"UT", "Ucraina"}, {"4X", "Israele"}, {"A6", "Emirati Arabi"}, {"VU", "India"},
    {"JA", "Giappone"}, {"JH", "Giappone"}, {"JR", "Giappone"}, {"HL", "Corea del Sud"},
    {"BV", "Taiwan"}, {"VK", "Australia"}, {"ZL", "Nuova Zelanda"}, {"ZS", "Sudafrica"},
    {"CN", "Marocco"}, {"EA9", "Ceuta e Melilla"}, {"PY", "Brasile"}, {"LU", "Argentina"},
    {"CE", "Cile"}, {"CX", "Uruguay"}, {"HK", "Colombia"}, {"XE", "Messico"},
    {"VE", "Canada"}, {"VA", "Canada"}, {"KP4", "Porto Rico"}, {"KH6", "Hawaii"},
    {"KL7", "Alaska"}, {"K", "Stati Uniti"}, {"W", "Stati Uniti"}, {"N", "Stati Uniti"},
    {"AA", "Stati Uniti"}, {"AB", "Stati Uniti"}, {"AC", "Stati Uniti"}, {"AD", "Stati Uniti"},
    {"AE", "Stati Uniti"}, {"AF", "Stati Uniti"}, {"AG", "Stati Uniti"}, {"AI", "Stati Uniti"},
    {"AJ", "Stati Uniti"}, {"AK", "Stati Uniti"},
}};

// The haversine distance is twice the radius times an angle; using the diameter takes in the
// factor of 2.
constexpr double kEarthDiameterKm = 12742.0;

double radians(double deg) { return deg * std::numbers::pi / 180.0; }

using Words = std::vector<std::string_view>;

// The word without the "<" and ">" of both its ends, as a view into it.
std::string_view clean_view(std::string_view word) {
    // Brackets are removed repeatedly from each end but not from the middle; a word made only of
    // brackets becomes empty.
    const auto bracket = [](char c) { return c == '<' || c == '>'; };
    while (!word.empty() && bracket(word.front())) word.remove_prefix(1);
    while (!word.empty() && bracket(word.back())) word.remove_suffix(1);
    return word;
}

std::optional<std::string> addressee_of(const Words& w) {
    if (w.empty() || w[0] == "CQ") return std::nullopt;
    return std::string(clean_view(w[0]));
}

std::optional<CqCall> cq_of(const Words& w) {
    if (w.empty() || clean_view(w[0]) != "CQ") return std::nullopt;
    const auto call = [&](std::size_t i) { return std::string(clean_view(w[i])); };
    // Two words are CQ and a call. With three, the last word decides: a locator means the call is
    // second, otherwise the second word is a modifier such as DX and the call is third. Four words
    // are taken as modifier, call and locator without checking the locator.
    switch (w.size()) {
        case 2: return CqCall{call(1), ""};
        case 3:
            if (is_grid(clean_view(w[2]))) return CqCall{call(1), call(2)};
            return CqCall{call(2), ""};
        case 4: return CqCall{call(2), call(3)};
        default: return std::nullopt;
    }
}

std::optional<Dxped> dxped_of(const Words& w) {
    // The shape is five words: a call, "RR73;", a second call, the Fox in angle brackets and a
    // report. The count is checked first, so the later indexing is valid.
    if (w.size() != 5 || w[1] != "RR73;" || !w[3].starts_with('<')) return std::nullopt;
    const auto report = text::parse_int<std::int32_t>(w[4]);  // a word: nothing to trim
    if (!report) return std::nullopt;
    return Dxped{clean_call(w[0]), clean_call(w[2]), clean_call(w[3]), *report};
}

// The CQ's call, else the Fox, else the second word.
std::optional<std::string> sender_of(const Words& w, const std::optional<CqCall>& cq,
                                     const std::optional<Dxped>& dx) {
    if (cq) return cq->call;
    if (dx) return dx->fox_call;
    if (w.size() < 2) return std::nullopt;
    return std::string(clean_view(w[1]));
}

// Places a message on the QSO scale: 0 CQ, 1 call with or without locator, 2 report, 3 R plus
// report, 4 RRR or RR73, 5 73. Only the third word matters beyond the CQ test, and further words
// are ignored.
std::optional<Step> step_of(const Words& w) {
    if (w.empty()) return std::nullopt;
    if (w[0] == "CQ") return Step{0};
    if (w.size() == 1) return std::nullopt;
    if (w.size() == 2) return Step{1};
    const std::string_view t = w[2];
    // The locator test comes first: "RR73" fits the locator pattern and is
    // excluded by is_grid, so it falls through to the roger forms.
    if (is_grid(t)) return Step{1};
    // Choosing by length first means t[0] is read only when it exists, even if the word could be
    // empty.
    switch (t.size()) {
        case 2:
            if (t == "73") return Step{5};
            return std::nullopt;
        case 3:
            if (signed_two_digits(t, 0)) return Step{2};
            if (t == "RRR") return Step{4};
            return std::nullopt;
        case 4:
            if (t[0] == 'R' && signed_two_digits(t, 1)) return Step{3};
            if (t == "RR73") return Step{4};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace

std::string clean_call(std::string_view word) { return std::string(clean_view(word)); }

// The word list is a temporary holding views, but it lives until the helper has returned its own
// string copy.
std::optional<std::string> addressee(std::string_view message) { return addressee_of(text::words(message)); }

std::optional<CqCall> cq_caller(std::string_view message) { return cq_of(text::words(message)); }

std::optional<Dxped> parse_dxped(std::string_view message) { return dxped_of(text::words(message)); }

std::optional<std::string> sender(std::string_view message) {
    const Words w = text::words(message);
    return sender_of(w, cq_of(w), dxped_of(w));
}

// A message can concern two stations: the addressee in the first word, and in the Fox form also
// the one receiving the report. The comparison is exact, so the call must be given without
// brackets and in the same case as in the message.
bool is_for(std::string_view message, std::string_view call) {
    const Words w = text::words(message);
    if (const auto to = addressee_of(w); to && *to == call) return true;
    const auto dx = dxped_of(w);
    return dx && dx->report_call == call;
}

std::optional<Step> message_step(std::string_view message) { return step_of(text::words(message)); }

Message parse_message(std::string_view message) {
    const Words w = text::words(message);
    Message m;
    m.addressee = addressee_of(w);
    m.cq = cq_of(w);
    m.dxped = dxped_of(w);
    // Has to follow the CQ and Fox results, since the sender is taken from them before the second
    // word is considered.
    m.sender = sender_of(w, m.cq, m.dxped);
    m.step = step_of(w);
    m.words = w.size();
    // Only the third word is looked at. In "CQ DX call locator" that is the call, so grid stays
    // empty there and the locator is found in the CQ result.
    if (w.size() >= 3 && is_grid(w[2])) m.grid = std::string(w[2]);
    // Steps 2 and 3 arise only from a third word, so w[2] exists here. For step 3 the leading R is
    // dropped: "R-07" is stored as "-07".
    if (m.step == Step{2}) m.report = std::string(w[2]);
    if (m.step == Step{3}) m.report = std::string(w[2].substr(1));
    return m;
}

// Accepts capitals only. RR73 has the form of a locator but is a sign-off in these messages, so it
// is refused.
bool is_grid(std::string_view word) {
    return word.size() == 4 && in_range(word[0], 'A', 'R') && in_range(word[1], 'A', 'R') &&
           is_digit(word[2]) && is_digit(word[3]) && word != "RR73";
}

std::optional<LatLon> grid_to_latlon(std::string_view locator) {
    // Unlike is_grid, this trims the input and accepts lower case, and it does not exclude RR73.
    const std::string g = text::upper(text::trim_space(locator));
    if (g.size() < 4 || !in_range(g[0], 'A', 'R') || !in_range(g[1], 'A', 'R') ||
        !is_digit(g[2]) || !is_digit(g[3]))
        return std::nullopt;
    LatLon p;
    // Letters count 10 degrees of latitude or 20 of longitude, digits 1 or 2. JN45 gives 13 x 10 -
    // 90 + 5 = 45 north and 9 x 20 - 180 + 8 = 8 east, then the half square added below makes it
    // 45.5 and 9.
    p.lat_deg = (g[1] - 'A') * 10.0 - 90.0 + (g[3] - '0');
    p.lon_deg = (g[0] - 'A') * 20.0 - 180.0 + 2.0 * (g[2] - '0');
    // A valid fifth and sixth letter narrow the square to 1/24 by 1/12 degree, and half of that
    // leads to its centre. With a fifth character alone, or letters past X, the centre of the
    // four-character square is used instead.
    if (g.size() >= 6 && in_range(g[4], 'A', 'X') && in_range(g[5], 'A', 'X')) {
        p.lat_deg += (g[5] - 'A') / 24.0 + 1.0 / 48.0;
        p.lon_deg += (g[4] - 'A') / 12.0 + 1.0 / 24.0;
    } else {
        p.lat_deg += 0.5;
        p.lon_deg += 1.0;
    }
    return p;
}

std::optional<DistBearing> distance_bearing(std::string_view from, std::string_view to) {
    const auto a = grid_to_latlon(from);
    const auto b = grid_to_latlon(to);
    if (!a || !b) return std::nullopt;
    const double p1 = radians(a->lat_deg);
    const double p2 = radians(b->lat_deg);
    const double dp = p2 - p1;
    // The longitude difference needs no wrapping at 180 degrees, because it is used only through
    // squared or periodic functions.
    const double dl = radians(b->lon_deg - a->lon_deg);
    const double sp = std::sin(dp / 2);
    const double sl = std::sin(dl / 2);
    // Rounding can push h a hair past 1 for nearly antipodal points, where
    // sqrt(1 - h) would turn the distance into NaN.
    const double h = std::clamp(sp * sp + std::cos(p1) * std::cos(p2) * sl * sl, 0.0, 1.0);
    DistBearing r;
    // Two locators with the same centre give h = 0 and 0 km; opposite points give h = 1 and about
    // 20015 km, half the circumference.
    r.km = kEarthDiameterKm * std::atan2(std::sqrt(h), std::sqrt(1.0 - h));
    // y and x are the east and north parts of the initial great-circle direction, so atan2(y, x)
    // counts clockwise from north.
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    // A tiny negative angle plus 360 rounds to 360 itself; fmod maps it to 0.
    r.bearing_deg = std::fmod(std::atan2(y, x) * 180.0 / std::numbers::pi + 360.0, 360.0);
    return r;
}

std::string country_of(std::string_view call) {
    const std::string c = text::upper(call);
    std::string_view best = "?";
    std::size_t best_len = 0;
    for (const Prefix& row : kPrefixes) {
        // The strict comparison keeps the earlier row when lengths are equal. A call starting with
        // EA9 first matches EA and is later taken over by the longer EA9 row; with no match the
        // result stays "?".
        if (row.prefix.size() > best_len && std::string_view(c).starts_with(row.prefix)) {
            best = row.country;
            best_len = row.prefix.size();
        }
    }
    return std::string(best);
}

std::string fmt_report(std::int32_t db) {
    // Clamping comes before the sign change, so negating can't overflow and two digits always
    // suffice: 5 gives "+05", -7 gives "-07" and -45 gives "-30". The sign is printed apart from
    // the number so that the zero padding applies to the digits alone.
    const std::int32_t v = std::clamp(db, -30, 30);
    return fmt::format("{}{:02}", db < 0 ? '-' : '+', v < 0 ? -v : v);
}

}  // namespace util
