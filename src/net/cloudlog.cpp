/*
 * Sends requests to the logbook server and turns each reply or failure into one CloudEvent. The
 * functions that take an EventSender move their arguments into a closure and give it to spawn,
 * which runs the matching "_now" function on a detached thread and pushes the event it returns.
 * The "_now" functions build address and body, go through get_with_key or post_json down to run,
 * and judge status and body by text search, without a JSON parser. No state is kept between calls:
 * a request owns copies of its settings, so the code needs no lock and no order of calls.
 */
#include "net/cloudlog.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "platform/http.h"
#include "platform/text.h"

namespace cloudlog {
namespace {

constexpr std::string_view kApi = "/index.php/api/";
// failure_text spells this limit out as "15 s"; change both together.
constexpr auto kTimeout = std::chrono::seconds(15);

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// A fresh request for every exchange: our user agent and the 15-s limit.
http::Request agent() {
    http::Request r;
    r.user_agent = "KOV-QUP/0.1.0";
    r.timeout = kTimeout;
    return r;
}

// The parts of an HTTP answer by which the callers judge it; strings are moved in, not copied.
struct Reply {
    long status = 0;
    std::string body;
    std::string content_type;
};

// The failure text the user sees; the client never puts the address in it,
// and the key is scrubbed once more in case a library text carries it.
std::string failure_text(const http::Failure& f, std::string_view key) {
    // The timeout is tested first, so its own wording wins over whatever text the failure also
    // carries.
    if (f.timeout) return "tempo scaduto (15 s)";
    if (f.text.empty()) return "errore di rete";
    return scrub(f.text, key);
}

// Does not judge the status, so callers must check it themselves. The key is not sent from here;
// it serves only to scrub the failure text.
std::expected<Reply, std::string> run(http::Request req, std::string_view key) {
    auto r = http::exchange(req);
    if (!r) return std::unexpected(failure_text(r.error(), key));
    return Reply{r->status, std::move(r->body), std::move(r->content_type)};
}

std::expected<Reply, std::string> get(std::string url, std::string_view key) {
    http::Request req = agent();
    req.url = std::move(url);
    return run(std::move(req), key);
}

// The body must be finished JSON with its values already escaped. The key that the server reads is
// inside it; the parameter is only for scrubbing.
std::expected<Reply, std::string> post_json(std::string url, std::string body, std::string_view key) {
    http::Request req = agent();
    req.method = "POST";
    req.url = std::move(url);
    req.content_type = "application/json";
    req.body = std::move(body);
    return run(std::move(req), key);
}

bool is_2xx(long status) { return status >= 200 && status <= 299; }

// Why a GET did not reach the API: without automatic redirects a 3xx means
// the address points somewhere else (often http:// in place of https://).
std::string status_problem(long status) {
    if (status >= 300 && status <= 399)
        return fmt::format("risposta HTTP {} (reindirizzamento: controlla l'indirizzo del server)", status);
    return fmt::format("risposta HTTP {}", status);
}

// A GET of an endpoint that takes the key as its last path segment; a
// transport failure or a status outside 2xx is the error text.
std::expected<Reply, std::string> get_with_key(const CloudlogConfig& cfg, std::string_view endpoint) {
    // The key is trimmed and then percent-encoded, so that a "/" or "?" in it cannot end the
    // segment: "a/b" goes out as "a%2Fb".
    const std::string url =
        fmt::format("{}{}{}/{}", base(cfg.url), kApi, endpoint, path_segment(text::trim(cfg.key)));
    auto r = get(url, cfg.key);
    if (!r) return std::unexpected(r.error());
    if (!is_2xx(r->status)) return std::unexpected(status_problem(r->status));
    return r;
}

// A login page or any other web page where the API should have answered. A
// JSON object or array is the API's answer whatever Content-Type the server
// labels it with (PHP's default label is text/html).
bool looks_like_html(const Reply& r) {
    // The first visible character is tested before the Content-Type, since a JSON answer may be
    // labelled as HTML. An empty body is judged by its label alone.
    const std::string_view t = text::trim(r.body);
    if (!t.empty() && (t.front() == '{' || t.front() == '[')) return false;
    if (contains(text::lower(r.content_type), "html")) return true;
    return !t.empty() && t.front() == '<';
}

// The first `chars` characters of valid UTF-8. Bytes of the form 10xxxxxx continue a character and
// are not counted, so the cut falls before a starting byte: "àb" (C3 A0 62) with chars 1 stops at
// index 2 and keeps both bytes of "à".
std::string utf8_prefix(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80 && n++ == chars) break;
    }
    return std::string(s.substr(0, i));
}

// The failed answer with its reason: lookups carry it in the answer, the
// other requests in the text.
CloudEvent fail_with(CloudEvent ev, std::string why) {
    if (ev.lookup) ev.lookup->error = std::move(why);
    else ev.text = std::move(why);
    return ev;
}

// Posts exactly one answer from a detached thread; when no thread can be
// started, or the request throws, `failed` (with a text) is posted instead.
template <class F>
void spawn(EventSender tx, CloudEvent failed, F request) {
    // tx and failed are copied, not moved, because the handler below still needs them when the
    // thread does not start.
    auto body = [tx, failed, request = std::move(request)]() mutable {
        CloudEvent ev;
        // An exception that leaves a thread's function ends the whole program, so whatever the
        // request throws is turned into an answer here.
        try {
            ev = request();
        } catch (const std::exception& e) {
            ev = fail_with(failed, fmt::format("errore interno: {}", e.what()));
        } catch (...) {
            ev = fail_with(failed, "errore interno");
        }
        // An empty sender is allowed; the answer is then dropped.
        if (tx) tx->push(std::move(ev));
    };
    try {
        // Nobody joins this thread, so the closure must own everything it uses and may hold no
        // reference to the caller's data.
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        // The thread never ran, so this is the only answer; it is pushed from the caller's own
        // thread.
        if (tx) tx->push(fail_with(std::move(failed), "impossibile avviare la richiesta a Cloudlog"));
    }
}

// Filling `lookup` is also what makes fail_with put a later reason into the answer instead of the
// event's text.
CloudEvent failed_lookup(std::string_view call, std::string_view band, std::string error) {
    CloudEvent ev;
    LookupAnswer a;
    a.call = std::string(call);
    a.band = std::string(band);
    a.error = std::move(error);
    ev.lookup = std::move(a);
    return ev;
}

}  // namespace

std::string base(std::string_view url) {
    std::string_view t = text::trim(url);
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    if (t.ends_with("/index.php")) t.remove_suffix(std::string_view("/index.php").size());
    if (t.starts_with("http://") || t.starts_with("https://")) return std::string(t);
    return fmt::format("https://{}", t);
}

std::string path_segment(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        // As a plain char, a byte from 0x80 up could be negative and would not print as two hex
        // digits; "é" becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) out += ch;
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::vector<std::uint8_t> method_order(std::optional<std::uint8_t> preferred) {
    std::vector<std::uint8_t> order{kPrivateLookup, kLookup, kPublicCheck};
    if (preferred) {
        // Erasing before inserting keeps a known method from being tried twice: preferred 3 gives
        // 3, 1, 2. A value outside the list is simply put in front, which gives four entries.
        std::erase(order, *preferred);
        order.insert(order.begin(), *preferred);
    }
    return order;
}

std::optional<std::string> json_field(std::string_view s, std::string_view key) {
    // The quotes belong to the search text, so "call_worked" does not match inside
    // "call_worked_band". Only the first occurrence is examined, at whatever nesting depth it
    // stands.
    const std::string needle = fmt::format("\"{}\"", key);
    const std::size_t at = s.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + needle.size();
    while (i < s.size() && text::is_ascii_space(s[i])) ++i;
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    while (i < s.size() && text::is_ascii_space(s[i])) ++i;
    // A reply that ends right after the colon gives an empty value, not none; truthy then reads it
    // as false.
    if (i >= s.size()) return std::string();
    if (s[i] == '"') {
        std::string out;
        for (++i; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            // The character after a backslash is consumed here, so an escaped quote does not end
            // the string and "\/" becomes "/".
            if (++i >= s.size()) break;
            out += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
        }
        return std::nullopt;  // no closing quote
    }
    // A bare value is returned as its text: 1 as "1", null as "null", which truthy counts as
    // false.
    std::size_t j = i;
    while (j < s.size() && !text::is_ascii_space(s[j]) && s[j] != ',' && s[j] != '}') ++j;
    std::string_view v = s.substr(i, j - i);
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    return std::string(v);
}

std::string json_escape(std::string_view in) {
    const std::string s = text::repair_utf8(in);
    std::string out;
    out.reserve(s.size() + 8);
    for (const char ch : s) {
        // Unsigned, so that the bytes of non-ASCII characters do not compare below 0x20; they pass
        // through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) out += fmt::format("\\u{:04x}", c);
            else out += ch;
        }
    }
    return out;
}

std::string short_reason(std::string_view body) {
    if (const std::size_t at = body.find("\"reason\""); at != std::string_view::npos) {
        // 8 is the length of "reason" with its quotes, so the search starts behind the key. In
        // {"reason":"bad key"} the key is at 1, q1 is 10 and q2 is 18, which gives the 7
        // characters between them. Escapes in the text stay as they are.
        const std::size_t q1 = body.find('"', at + 8);
        // A missing opening quote makes q2 npos too, so one test covers both cases and falls
        // through to the prefix.
        const std::size_t q2 = q1 == std::string_view::npos ? q1 : body.find('"', q1 + 1);
        if (q2 != std::string_view::npos) return text::repair_utf8(body.substr(q1 + 1, q2 - q1 - 1));
    }
    return utf8_prefix(text::repair_utf8(body), 160);
}

std::optional<bool> truthy(const std::optional<std::string>& v) {
    // None must stay distinct from false: worked_of_reply needs to tell a missing field from a
    // "no".
    if (!v) return std::nullopt;
    const std::string l = text::lower(*v);
    return l == "1" || l == "yes" || l == "true" || l == "found";
}

std::vector<StationProfile> parse_profiles(std::string_view body) {
    std::vector<StationProfile> out;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '{') {
            // Only the outermost brace sets the start, so nested objects stay part of their
            // profile. The depth test in the closing branch keeps a stray "}" from wrapping the
            // unsigned counter.
            if (depth++ == 0) start = i;
        } else if (body[i] == '}' && depth > 0 && --depth == 0) {
            const std::string_view obj = body.substr(start, i - start + 1);
            auto id = json_field(obj, "station_id");
            // An object without an id, such as an error reply, adds no profile; load_profiles_now
            // then shows the server's reason.
            if (!id) continue;
            StationProfile p;
            p.id = std::move(*id);
            p.name = json_field(obj, "station_profile_name").value_or("");
            p.callsign = text::upper(json_field(obj, "station_callsign").value_or(""));
            p.grid = text::upper(json_field(obj, "station_gridsquare").value_or(""));
            const auto active = json_field(obj, "station_active");
            p.active = active == "1" || active == "true";
            out.push_back(std::move(p));
        }
    }
    return out;
}

std::optional<Worked> worked_of_reply(std::string_view body) {
    const auto band = truthy(json_field(body, "call_worked_band"));
    const auto any = truthy(json_field(body, "call_worked"));
    // The band is tested first because it is the stronger answer. With call_worked true and
    // call_worked_band false the result is OtherBand.
    if (band == true) return Worked::ThisBand;
    if (any == true) return Worked::OtherBand;
    // New needs at least one of the two fields; without either, none tells lookup_now to try the
    // next method.
    if (band || any) return Worked::New;
    return std::nullopt;
}

std::string scrub(std::string s, std::string_view key) {
    const std::string_view k = text::trim(key);
    for (const std::string& v : {std::string(key), std::string(k), path_segment(k), json_escape(k)}) {
        // An empty text is found at every position, so replacing it would insert asterisks without
        // end.
        if (v.empty()) continue;
        // The search goes on behind the three asterisks just written, so a key that itself
        // consists of asterisks cannot match its own replacement forever.
        for (std::size_t at = s.find(v); at != std::string::npos; at = s.find(v, at + 3)) s.replace(at, v.size(), "***");
    }
    return s;
}

CloudEvent load_profiles_now(const CloudlogConfig& cfg) {
    CloudEvent ev;
    auto r = get_with_key(cfg, "station_info");
    if (!r) {
        ev.text = fmt::format("Cloudlog non raggiungibile: {}", r.error());
    } else if (auto profiles = parse_profiles(r->body); !profiles.empty()) {
        // The count is taken before the list is moved into the event.
        ev.text = fmt::format("{} profili trovati", profiles.size());
        ev.profiles = std::move(profiles);
        ev.ok = true;
    } else {
        ev.text = fmt::format("Nessun profilo stazione: {}", short_reason(r->body));
    }
    // The reason is quoted from the server's reply, which may repeat the key, so the finished text
    // is scrubbed as a whole.
    ev.text = scrub(std::move(ev.text), cfg.key);
    return ev;
}

CloudEvent test_now(const CloudlogConfig& cfg) {
    CloudEvent ev;
    auto r = get_with_key(cfg, "auth");
    if (!r) {
        ev.text = fmt::format("Cloudlog non raggiungibile: {}", r.error());
    } else {
        const std::string body = text::lower(r->body);
        // "invalid" also contains "valid", so finding "valid" alone would accept a refused key.
        if (!contains(body, "valid") || contains(body, "invalid")) {
            ev.text = fmt::format("Chiave non valida: {}", short_reason(r->body));
        } else {
            // Matches the rights as an XML element or as a JSON string. Without "rw" the key is
            // reported as read-only, yet `ok` is still set: it stands for a valid key, not for
            // write access.
            const bool rw = contains(body, ">rw<") || contains(body, "\"rw\"");
            ev.text = fmt::format("Chiave valida ({})", rw ? "lettura e scrittura" : "solo lettura!");
            ev.ok = true;
        }
    }
    ev.text = scrub(std::move(ev.text), cfg.key);
    return ev;
}

CloudEvent lookup_now(const CloudlogConfig& cfg, std::string_view slug, std::string_view call,
                      std::string_view band, std::string_view mode, std::optional<std::uint8_t> preferred) {
    // Key and call are escaped once, before the loop, because each method's body uses them.
    const std::string key = json_escape(text::trim(cfg.key));
    const std::string who = json_escape(call);
    const std::string api = base(cfg.url) + std::string(kApi);
    LookupAnswer a;
    a.call = std::string(call);
    a.band = std::string(band);
    for (const std::uint8_t m : method_order(preferred)) {
        a.method = m;
        std::expected<Reply, std::string> r;
        if (m == kPrivateLookup || m == kLookup) {
            r = post_json(api + (m == kPrivateLookup ? "private_lookup" : "lookup"),
                          fmt::format(R"({{"key":"{}","callsign":"{}","band":"{}","mode":"{}"}})", key, who,
                                      json_escape(band), json_escape(mode)),
                          cfg.key);
        } else {
            const std::string_view s = text::trim(slug);
            // The public check cannot be asked without a slug, so it is passed over without a
            // request.
            if (s.empty()) continue;
            r = post_json(api + "logbook_check_callsign",
                          fmt::format(R"({{"key":"{}","logbook_public_slug":"{}","callsign":"{}","band":"{}"}})",
                                      key, json_escape(s), who, json_escape(band)),
                          cfg.key);
        }
        if (!r) {
            // A transport failure ends the whole lookup: the other methods use the same server and
            // could each wait for the full timeout again.
            CloudEvent ev = failed_lookup(call, band, r.error());
            ev.lookup->method = m;
            return ev;
        }
        // A refused or redirected request rules out this method only, so the next one gets its
        // turn. The same happens below when the reply holds no known field.
        if (r->status > 299) continue;
        if (m == kPrivateLookup || m == kLookup) {
            a.worked = worked_of_reply(r->body);
        } else if (auto result = json_field(r->body, "result")) {
            // This method knows only found or not found, so it never gives OtherBand.
            a.worked = text::lower(*result) == "found" ? Worked::ThisBand : Worked::New;
        }
        if (a.worked) {
            a.answered = true;
            CloudEvent ev;
            ev.lookup = std::move(a);
            ev.ok = true;
            return ev;
        }
    }
    a.error = std::string(kNoLookup);
    CloudEvent ev;
    ev.lookup = std::move(a);
    return ev;
}

CloudEvent upload_now(const CloudlogConfig& cfg, std::uint64_t entry, std::string_view adif) {
    CloudEvent ev;
    // Set before the request, so that failures carry the id as well.
    ev.entry = entry;
    const std::string body =
        fmt::format(R"({{"key":"{}","station_profile_id":"{}","type":"adif","string":"{}"}})",
                    json_escape(text::trim(cfg.key)), json_escape(text::trim(cfg.station_id)), json_escape(adif));
    // The tests below run from the plainest failure to the subtlest: no reply, an error status, a
    // redirect, then a 2xx reply that is a web page or contains "failed" in quotes. Only what
    // passes them all counts as sent.
    auto r = post_json(base(cfg.url) + std::string(kApi) + "qso", body, cfg.key);
    if (!r) {
        ev.text = r.error();
    } else if (r->status >= 400) {
        ev.text = fmt::format("errore {}: {}", r->status, short_reason(r->body));
    } else if (!is_2xx(r->status)) {
        ev.text = fmt::format("errore {}: reindirizzamento non seguito (controlla l'indirizzo del server)",
                              r->status);
    } else if (looks_like_html(*r)) {
        ev.text = "risposta inattesa dal server (pagina HTML): controlla l'indirizzo";
    } else if (contains(r->body, "\"failed\"")) {
        ev.text = short_reason(r->body);
    } else {
        ev.text = "QSO inviato a Cloudlog";
        ev.ok = true;
    }
    ev.text = scrub(std::move(ev.text), cfg.key);
    return ev;
}

void load_profiles(CloudlogConfig cfg, EventSender tx) {
    spawn(std::move(tx), CloudEvent{}, [cfg = std::move(cfg)] { return load_profiles_now(cfg); });
}

void test(CloudlogConfig cfg, EventSender tx) {
    spawn(std::move(tx), CloudEvent{}, [cfg = std::move(cfg)] { return test_now(cfg); });
}

void lookup(CloudlogConfig cfg, std::string slug, std::string call, std::string band, std::string mode,
            std::optional<std::uint8_t> preferred, EventSender tx) {
    // Built before call and band are moved into the closure below. The empty error is a
    // placeholder that fail_with overwrites.
    CloudEvent failed = failed_lookup(call, band, "");
    spawn(std::move(tx), std::move(failed),
          [cfg = std::move(cfg), slug = std::move(slug), call = std::move(call), band = std::move(band),
           mode = std::move(mode), preferred] { return lookup_now(cfg, slug, call, band, mode, preferred); });
}

void upload(CloudlogConfig cfg, std::uint64_t entry, std::string adif, EventSender tx) {
    CloudEvent failed;
    // Even an upload whose thread cannot start must name its log entry.
    failed.entry = entry;
    spawn(std::move(tx), std::move(failed),
          [cfg = std::move(cfg), entry, adif = std::move(adif)] { return upload_now(cfg, entry, adif); });
}

}  // namespace cloudlog
