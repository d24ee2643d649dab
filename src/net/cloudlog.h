// Cloudlog and Wavelog client: the HTTP JSON API under "/index.php/api/" of
// the logbook server. Four requests (station profiles, key test, worked-before
// lookup, QSO upload), each on a short detached thread of its own that posts
// exactly one `CloudEvent` on the application's queue. The window's thread
// starts them and never waits; the `*_now` forms run on the calling thread.
// The API key never appears in an answer text: the two requests that carry it
// in their address report transport failures without the address, and every
// text is scrubbed of the key before it is posted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/queue.h"

namespace cloudlog {

/// The server settings, copied whole into every request.
struct CloudlogConfig {
    std::string url;                ///< server address as typed
    std::string key;                ///< API key (a secret: never shown)
    std::string station_id = "1";   ///< station profile id used for uploads
    std::string station_call;       ///< call sign of that profile, "" when unknown
    bool enabled = false;           ///< uploads and lookups switched on
    bool auto_upload = true;        ///< upload every new QSO at once
};

/// One station profile of the account.
struct StationProfile {
    std::string id;        ///< "station_id"; required
    std::string name;      ///< "station_profile_name"
    std::string callsign;  ///< "station_callsign", upper case
    std::string grid;      ///< "station_gridsquare", upper case
    bool active = false;   ///< "station_active" exactly "1" or "true"
};

/// Worked-before state of a call on a band; ordered New < OtherBand < ThisBand.
/// Unknown is an empty optional (the byte 255 where a byte is stored).
enum class Worked : std::uint8_t { New = 0, OtherBand = 1, ThisBand = 2 };

/// Lookup methods, in their default order.
inline constexpr std::uint8_t kPrivateLookup = 1;  ///< POST private_lookup
inline constexpr std::uint8_t kLookup = 2;         ///< POST lookup
inline constexpr std::uint8_t kPublicCheck = 3;    ///< POST logbook_check_callsign (needs the slug)

/// The answer to one worked-before question.
struct LookupAnswer {
    std::string call;                  ///< as asked
    std::string band;                  ///< as asked
    std::optional<std::string> error;  ///< why nothing answered, or the transport failure
    bool answered = false;             ///< a method answered
    std::uint8_t method = 0;           ///< the last method tried (the one that answered)
    std::optional<Worked> worked;      ///< the answer; none when nothing answered
};

/// The one answer of a request thread: a record with optional parts.
struct CloudEvent {
    std::optional<std::uint64_t> entry;                   ///< uploads: the id of the log entry sent
    std::string text;                                     ///< Italian result or error ("" for lookups)
    std::optional<std::vector<StationProfile>> profiles;  ///< profile answers with >= 1 profile
    std::optional<LookupAnswer> lookup;                   ///< lookup answers only
    bool ok = false;                                      ///< the request succeeded
};

using EventSender = platform::Sender<CloudEvent>;

/// Error of a lookup where no method answered (140 bytes).
inline constexpr std::string_view kNoLookup =
    "questo Cloudlog non risponde alle ricerche \"già collegato\" (serve Wavelog, una versione "
    "recente di Cloudlog o lo slug del logbook pubblico)";

// ---- Requests: each starts one detached thread and returns at once. When no
// thread can be started the failed answer is posted at once instead.

/// GET station_info. Answers "{} profili trovati" with the profiles, or
/// "Nessun profilo stazione: {}" (short reason), or "Cloudlog non
/// raggiungibile: {}" (transport failure, HTTP status other than 2xx).
void load_profiles(CloudlogConfig cfg, EventSender tx);
/// GET auth. Answers "Chiave valida (lettura e scrittura)", "Chiave valida
/// (solo lettura!)", "Chiave non valida: {}" or "Cloudlog non raggiungibile: {}".
void test(CloudlogConfig cfg, EventSender tx);
/// Worked-before lookup: tries the methods (the preferred one first) until one
/// answers; `text` stays empty and `lookup` holds the answer.
void lookup(CloudlogConfig cfg, std::string slug, std::string call, std::string band, std::string mode,
            std::optional<std::uint8_t> preferred, EventSender tx);
/// POST qso with one ADIF record. `ok` only on a 2xx answer that is no web
/// page (a JSON body counts as JSON whatever its Content-Type) and reports no
/// failure: "QSO inviato a Cloudlog". Failures: the transport failure text,
/// "errore {}: {}" (status, short reason), the server's short reason, or
/// "risposta inattesa dal server (pagina HTML): controlla l'indirizzo".
/// The answer carries `entry`, the log entry's id, so that entries sharing
/// an end time are told apart.
void upload(CloudlogConfig cfg, std::uint64_t entry, std::string adif, EventSender tx);

CloudEvent load_profiles_now(const CloudlogConfig& cfg);
CloudEvent test_now(const CloudlogConfig& cfg);
CloudEvent lookup_now(const CloudlogConfig& cfg, std::string_view slug, std::string_view call,
                      std::string_view band, std::string_view mode, std::optional<std::uint8_t> preferred);
CloudEvent upload_now(const CloudlogConfig& cfg, std::uint64_t entry, std::string_view adif);

// ---- Helpers (pure; the requests and the tests use them)

/// API base address: trimmed, trailing "/" removed, one trailing "/index.php"
/// removed, "https://" put in front unless it starts "http://" or "https://"
/// (case-sensitive). " 192.0.2.7/ " gives "https://192.0.2.7".
std::string base(std::string_view url);

/// `s` percent-encoded as one path segment: only A-Z a-z 0-9 - . _ ~ stay.
std::string path_segment(std::string_view s);

/// The method order: 1, 2, 3 with the preferred method moved (or put) first.
std::vector<std::uint8_t> method_order(std::optional<std::uint8_t> preferred);

/// The value of "key" in a reply, read without a JSON parser: a quoted string
/// (\n, \t and \x for any other x unescaped) or a bare word up to white space,
/// "," or "}". None when the key or its ":" is missing or a string is unclosed.
std::optional<std::string> json_field(std::string_view reply, std::string_view key);

/// `s` (invalid UTF-8 repaired first) made safe inside a JSON string literal.
std::string json_escape(std::string_view s);

/// The text of "reason" in a reply, else its first 160 characters.
std::string short_reason(std::string_view body);

/// "1", "yes", "true", "found" (any case) are true, anything else false; none stays none.
std::optional<bool> truthy(const std::optional<std::string>& v);

/// The profiles of a station_info reply, in reply order (objects at brace
/// depth 0 that carry "station_id").
std::vector<StationProfile> parse_profiles(std::string_view body);

/// The worked state of a private_lookup or lookup reply; none when the reply
/// has neither "call_worked_band" nor "call_worked".
std::optional<Worked> worked_of_reply(std::string_view body);

/// `s` with every occurrence of the key (as typed, trimmed, percent-encoded
/// and JSON-escaped) replaced by "***".
std::string scrub(std::string s, std::string_view key);

}  // namespace cloudlog
