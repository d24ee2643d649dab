// Message grammar and station arithmetic: who sent a decoded or own message,
// whom it addresses, whether it is a CQ or a DXpedition (Fox) message, which
// QSO step it stands for; locator positions, distance and bearing, the country
// of a call and the text of a signal report.
// Pure functions without state; any thread (the station calls them from the
// window's thread). Texts are read as jt9 prints them (upper case, words
// separated by blanks); unless a function says so nothing is upper-cased and
// comparisons are exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {


/// The word with every "<" and ">" removed from both ends, as many as there
/// are ("<<Q3/Q1AAA>>" -> "Q3/Q1AAA", "<Q1AAA" -> "Q1AAA"); characters inside
/// stay. Hashed calls are compared in this form. May be empty ("<>").
std::string clean_call(std::string_view word);

/// A CQ: the calling station's call and its locator ("" when none is given).
struct CqCall {
    std::string call;
    std::string grid;
    bool operator==(const CqCall&) const = default;
};

/// A DXpedition (Fox) message "A RR73; B <D> r": A gets RR73, B gets the
/// report r, D is the Fox that sends it.
struct Dxped {
    std::string rr73_call;    // A, the station whose QSO ends
    std::string report_call;  // B, the station that gets the report
    std::string fox_call;     // D, the sender; may hold an unresolved hash
    std::int32_t report = 0;  // r in dB, any signed 32-bit value
    bool operator==(const Dxped&) const = default;
};

/// QSO step of a message: 0 CQ, 1 first call or locator, 2 report ("-07"),
/// 3 report with roger ("R-07"), 4 "RRR" or "RR73", 5 "73".
using Step = std::uint8_t;

/// The first word as a clean call, so "DE", "QRZ" or a free-text word come
/// back as they stand; nothing for a text without words or one whose first
/// word is exactly "CQ".
std::optional<std::string> addressee(std::string_view message);

/// The CQ of a message whose first word, cleaned, is "CQ" (all words cleaned):
/// "CQ call" -> (call, ""); "CQ call LOC" when LOC passes is_grid -> (call,
/// LOC), else "CQ mod call" -> (call, ""); "CQ mod call LOC" -> (call, LOC)
/// with no locator test. Nothing for one word, five or more, or no CQ.
std::optional<CqCall> cq_caller(std::string_view message);

/// A DXpedition message: exactly five words, the second exactly "RR73;", the
/// fourth beginning with "<", the fifth a signed 32-bit decimal integer
/// (optional "+" or "-" then digits only). Calls are cleaned.
std::optional<Dxped> parse_dxped(std::string_view message);

/// The sending station: the call of cq_caller, else the Fox of parse_dxped,
/// else the second word as a clean call; nothing for fewer than two words.
std::optional<std::string> sender(std::string_view message);

/// True when the addressee is exactly `call`, or the message is a DXpedition
/// message whose report goes to exactly `call`.
bool is_for(std::string_view message, std::string_view call);

/// The QSO step (0..5) of a message; nothing for free text and forms that fit
/// no step. Only the third word of three or more decides ("Q2BBB Q1AAA R FN42"
/// has no step); "CQ ..." is 0 whatever follows; two words are step 1.
std::optional<Step> message_step(std::string_view message);

/// A four-character locator word: two letters A..R (upper case), two digits,
/// and not "RR73".
bool is_grid(std::string_view word);

/// A message read once: what addressee, sender, cq_caller, parse_dxped and
/// message_step answer for it, and what the station's rules take from its
/// words. The station reads each decode this way when it arrives and keeps
/// the answers with it, so that no rule and no list row splits the text again.
struct Message {
    std::optional<std::string> addressee;  ///< as addressee()
    std::optional<std::string> sender;     ///< as sender()
    std::optional<CqCall> cq;              ///< as cq_caller()
    std::optional<Dxped> dxped;            ///< as parse_dxped()
    std::optional<Step> step;              ///< as message_step()
    std::size_t words = 0;                 ///< number of words
    std::string grid;    ///< the third word when it passes is_grid, else "" (a CQ's too, uncleaned)
    std::string report;  ///< step 2: the third word ("-07"); step 3: it without its "R"; else ""
    bool operator==(const Message&) const = default;
};

/// The message's words split once and read by the same rules as the
/// functions above.
Message parse_message(std::string_view message);

/// A position in degrees: latitude -90..90 (north positive), longitude
/// -180..180 (east positive).
struct LatLon {
    double lat_deg = 0;
    double lon_deg = 0;
};

/// The centre of a Maidenhead locator, after trimming white space and upper-
/// casing: the first four characters must be two letters A..R and two digits;
/// a fifth and sixth letter A..X give the subsquare centre, anything else
/// there (or a four- or five-character text) the square centre. Characters
/// after the sixth are ignored. Nothing for other texts ("JN3").
std::optional<LatLon> grid_to_latlon(std::string_view locator);

/// Great-circle distance and initial bearing between two locator centres.
struct DistBearing {
    double km = 0;           // 0..20015.09 (half the circumference of a
                             // sphere 12742 km across)
    double bearing_deg = 0;  // from the first towards the second, 0 <= b < 360
};

/// Distance (haversine on a sphere 12742 km across) and initial bearing from
/// locator `from` to locator `to`; nothing when either fails grid_to_latlon.
std::optional<DistBearing> distance_bearing(std::string_view from, std::string_view to);

/// The Italian name of the call's country from a table of 82 call prefixes:
/// the call is upper-cased (not trimmed or cleaned) and the longest prefix
/// that begins it wins (of two equally long, the earlier row); "?" when none.
std::string country_of(std::string_view call);

/// A signal report: `db` clamped to -30..+30, written with its sign and two
/// digits ("-07", "+00", "+12", "-30").
std::string fmt_report(std::int32_t db);

}  // namespace util
