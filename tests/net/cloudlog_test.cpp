/*
 * Checks the Cloudlog client in three layers: text helpers on plain strings, blocking calls
 * against a local HTTP server, and the threaded forms that post a CloudEvent on a queue. A server
 * test registers a canned reply for a method and path, makes the call, then compares both the
 * event and the requests the server recorded. Registering the same path again replaces the reply,
 * while the record keeps growing through a test, so indexes and counts carry on from earlier
 * calls. Several tests also look for the API key in the texts a user would see.
 */
#include "net/cloudlog.h"

#include <chrono>

#include <gtest/gtest.h>

#include "fakes/http_server.h"
#include "fakes/support.h"
#include "platform/text.h"

namespace {

using namespace std::chrono_literals;
using cloudlog::CloudEvent;
using cloudlog::CloudlogConfig;
using cloudlog::Worked;
using testsupport::HttpReply;
using testsupport::HttpServer;

// A key with characters that must not reach the path as they are.
const std::string kKey = "cl5f/K?y#1 z";
// kKey percent-encoded by hand, so the two must change together. Left as they are, "/" would add a
// path segment, "?" would start a query and "#" would cut off the rest.
const std::string kKeyPath = "cl5f%2FK%3Fy%231%20z";

// The padding is deliberate input: the spaces and the "/index.php/" ending must be gone by the
// time a request is made. Tests that expect "/index.php/api/..." or a station id of "3" depend on
// that trimming. The space inside kKey has to survive it.
CloudlogConfig config_for(const HttpServer& srv, std::string key = kKey) {
    CloudlogConfig c;
    c.url = srv.url() + "/index.php/";
    c.key = " " + key + " ";
    c.station_id = " 3 ";
    return c;
}

// Looks for both spellings, since an error that quotes the address would carry the encoded key and
// one that quotes a reply or body the plain key.
void expect_no_key(const CloudEvent& ev) {
    for (const std::string& k : {kKey, kKeyPath}) {
        EXPECT_EQ(ev.text.find(k), std::string::npos) << ev.text;
        if (ev.lookup && ev.lookup->error) {
            EXPECT_EQ(ev.lookup->error->find(k), std::string::npos);
        }
    }
}

// The caller keeps `closed` in scope until the answer has arrived, because the address is only
// good for a refused connection while that port is held.
CloudlogConfig unreachable_config(const testsupport::RefusedPort& closed) {
    CloudlogConfig c;
    c.url = "http://127.0.0.1:" + std::to_string(closed.port());
    c.key = kKey;
    return c;
}

TEST(CloudlogText, BaseAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {" 192.0.2.7/ ", "https://192.0.2.7"},
        {"192.0.2.7", "https://192.0.2.7"},
        {"http://10.0.0.5/cloudlog/index.php/", "http://10.0.0.5/cloudlog"},
        {"https://192.0.2.7//index.php", "https://192.0.2.7/"},
        {"https://log.example.org/index.php/index.php", "https://log.example.org/index.php"},
        {"HTTP://192.0.2.7", "https://HTTP://192.0.2.7"},
        {"", "https://"},
        {"///", "https://"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cloudlog::base(in), out) << in;
}

TEST(CloudlogText, JsonField) {
    struct Case {
        const char* reply;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {R"({"status":"created"})", "status", "created"},
        {R"({ "n" :  42 , "x":1})", "n", "42"},
        {R"({"a":true})", "a", "true"},
        {R"({"a":null})", "a", "null"},
        {R"({"a":"q\"uo\\te\/\n\t\u00e8"})", "a", "q\"uo\\te/\n\tu00e8"},
        {R"({"a":"unclosed)", "a", std::nullopt},
        {R"({"a" 1})", "a", std::nullopt},
        {R"({"b":1})", "a", std::nullopt},
        {R"({"a":   )", "a", ""},
        {R"({"a":"1"x,"b":2})", "a", "1"},
        {R"({"a":""1""})", "a", ""},
        {R"({"call_worked_band":true,"call_worked":false})", "call_worked", "false"},
        {R"(["x", "a"])", "a", std::nullopt},
        {R"({"a":"x\)", "a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cloudlog::json_field(c.reply, c.key), c.value) << c.reply;
}

TEST(CloudlogText, JsonEscapeKeepsBodiesValid) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\\b\"c", "a\\\\b\\\"c"},
        {"\t\n\r", "\\t\\n\\r"},
        {std::string("\x1b\x01", 2), "\\u001b\\u0001"},
        {std::string(1, '\0'), "\\u0000"},
        {"\x7f è 日本", "\x7f è 日本"},
        {"bad \xff\xfe end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cloudlog::json_escape(in), out);
}

TEST(CloudlogText, ShortReasonTruthyAndMethodOrder) {
    EXPECT_EQ(cloudlog::short_reason(R"({"status":"failed","reason":"Duplicate"})"), "Duplicate");
    EXPECT_EQ(cloudlog::short_reason("[]"), "[]");
    // 150 letters and 20 lead bytes with nothing after them make 170, so a cut at 160 falls among
    // the broken bytes. The result still has to be valid UTF-8.
    const std::string long_body = std::string(150, 'x') + std::string(20, '\xC3');
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "è";
    const std::string cut = cloudlog::short_reason(accented);
    EXPECT_EQ(cut.size(), 320u);  // 160 characters of two bytes each
    EXPECT_TRUE(text::is_valid_utf8(cut));
    EXPECT_TRUE(text::is_valid_utf8(cloudlog::short_reason(long_body)));

    // The accepted words match in any letter case and other text, even "2", is false. An absent
    // value stays absent, which lets callers tell "no" from "not said".
    for (const char* t : {"1", "true", "TRUE", "Yes", "found", "FOUND"}) EXPECT_EQ(cloudlog::truthy(t), true) << t;
    for (const char* f : {"0", "no", "false", "null", "", "2"}) EXPECT_EQ(cloudlog::truthy(f), false) << f;
    EXPECT_EQ(cloudlog::truthy(std::nullopt), std::nullopt);

    using V = std::vector<std::uint8_t>;
    // The preferred method moves to the front and the rest keep ascending order. An unknown number
    // such as 7 is still put first but replaces nothing, so the list grows to four.
    EXPECT_EQ(cloudlog::method_order(std::nullopt), (V{1, 2, 3}));
    EXPECT_EQ(cloudlog::method_order(2), (V{2, 1, 3}));
    EXPECT_EQ(cloudlog::method_order(3), (V{3, 1, 2}));
    EXPECT_EQ(cloudlog::method_order(7), (V{7, 1, 2, 3}));
}

TEST(CloudlogText, WorkedFromLookupReply) {
    // The band field is judged first, then call_worked. One of them being present is enough for
    // New when neither is truthy. With both absent there is no verdict at all, which is how
    // lookup_now knows to ask the next method.
    const std::pair<const char*, std::optional<Worked>> cases[] = {
        {R"({"call_worked_band":true})", Worked::ThisBand},
        {R"({"call_worked_band":"1","call_worked":false})", Worked::ThisBand},
        {R"({"call_worked_band":false,"call_worked":"Yes"})", Worked::OtherBand},
        {R"({"call_worked_band":false})", Worked::New},
        {R"({"call_worked_band":"no","call_worked":null})", Worked::New},
        {R"({"call_worked":"1"})", Worked::OtherBand},
        {R"({"call_worked":0})", Worked::New},
        {R"({"callsign":"Q1AAA"})", std::nullopt},
    };
    for (const auto& [reply, want] : cases) EXPECT_EQ(cloudlog::worked_of_reply(reply), want) << reply;
}

TEST(CloudlogText, StationProfiles) {
    // Five objects give four profiles, because the one without a station_id is dropped and id 7
    // moves up to index 1. The nested object must not end its profile early, and the last entry
    // shows that a bare number and a bare true count like their quoted forms.
    const auto p = cloudlog::parse_profiles(
        R"([{"station_id":"1","station_profile_name":"Casa","station_callsign":"q1abc","station_gridsquare":"jn45ab","station_active":"1"},)"
        R"({"station_profile_name":"senza id"},)"
        R"({"station_id":"7","station_active":"0","nested":{"x":1}},)"
        R"({"station_id":"8","station_active":"True"},)"
        R"({"station_id":9,"station_active":true}])");
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].id, "1");
    EXPECT_EQ(p[0].name, "Casa");
    EXPECT_EQ(p[0].callsign, "Q1ABC");
    EXPECT_EQ(p[0].grid, "JN45AB");
    EXPECT_TRUE(p[0].active);
    EXPECT_EQ(p[1].id, "7");
    EXPECT_EQ(p[1].name, "");
    EXPECT_FALSE(p[1].active);
    EXPECT_FALSE(p[2].active);  // "True": the comparison is exact
    EXPECT_EQ(p[3].id, "9");
    EXPECT_TRUE(p[3].active);
    EXPECT_TRUE(cloudlog::parse_profiles("[]").empty());
    EXPECT_TRUE(cloudlog::parse_profiles("}}{").empty());
}

TEST(CloudlogProfiles, RequestAndAnswers) {
    HttpServer srv;
    const std::string target = "/index.php/api/station_info/" + kKeyPath;
    srv.on("GET", target,
           {200, R"([{"station_id":"1","station_callsign":"Q1ABC"},{"station_id":"2"}])", "application/json", {}, false});
    auto ev = cloudlog::load_profiles_now(config_for(srv));
    EXPECT_TRUE(ev.ok);
    EXPECT_EQ(ev.text, "2 profili trovati");
    ASSERT_TRUE(ev.profiles);
    EXPECT_EQ(ev.profiles->at(0).callsign, "Q1ABC");
    const auto seen = srv.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, target);
    EXPECT_EQ(seen[0].header("User-Agent"), "KOV-QUP/0.1.0");

    // An empty list is a well-formed answer but still a failure: no profiles are set, and the text
    // quotes the body so the user sees what the server said.
    srv.on("GET", target, {200, "[]", "application/json", {}, false});
    ev = cloudlog::load_profiles_now(config_for(srv));
    EXPECT_FALSE(ev.ok);
    EXPECT_EQ(ev.text, "Nessun profilo stazione: []");
    EXPECT_FALSE(ev.profiles);

    // The server echoes the plain key in its reason, so this covers removing the key as well as
    // reporting the status. A redirect counts as an error here like 401 and 500.
    for (int status : {401, 500, 302}) {
        srv.on("GET", target, {status, R"({"reason":"key )" + kKey + "\"}", "application/json", {}, false});
        ev = cloudlog::load_profiles_now(config_for(srv));
        EXPECT_FALSE(ev.ok);
        EXPECT_TRUE(ev.text.starts_with("Cloudlog non raggiungibile: ")) << ev.text;
        EXPECT_NE(ev.text.find(std::to_string(status)), std::string::npos) << ev.text;
        expect_no_key(ev);
    }
}

TEST(CloudlogKeyTest, ValidRightsAndRefusals) {
    HttpServer srv;
    const std::string target = "/index.php/api/auth/" + kKeyPath;
    // The key check takes XML and JSON alike. Rights other than "rw" still make a valid key, but
    // the text warns that it can only read. A refusal shows the reason when the reply has one,
    // otherwise the whole body.
    const std::pair<std::string, std::pair<bool, std::string>> cases[] = {
        {"<auth><status>Valid</status><rights>rw</rights></auth>", {true, "Chiave valida (lettura e scrittura)"}},
        {R"({"status":"valid","rights":"rw"})", {true, "Chiave valida (lettura e scrittura)"}},
        {R"({"status":"valid","rights":"r"})", {true, "Chiave valida (solo lettura!)"}},
        {"<auth><message>Key Invalid</message></auth>", {false, "Chiave non valida: <auth><message>Key Invalid</message></auth>"}},
        {R"({"status":"failed","reason":"missing"})", {false, "Chiave non valida: missing"}},
    };
    for (const auto& [body, want] : cases) {
        srv.on("GET", target, {200, body, "text/xml", {}, false});
        const auto ev = cloudlog::test_now(config_for(srv));
        EXPECT_EQ(ev.ok, want.first) << body;
        EXPECT_EQ(ev.text, want.second);
    }
    for (const auto& s : srv.seen()) {
        EXPECT_EQ(s.method, "GET");
        EXPECT_EQ(s.target, target);
        EXPECT_EQ(s.header("User-Agent"), "KOV-QUP/0.1.0");
    }

    // The thread form posts exactly one answer on the queue.
    auto q = platform::make_queue<CloudEvent>();
    cloudlog::test(config_for(srv), q);
    auto ev = q->pop_for(20s);
    ASSERT_TRUE(ev);
    // The reply of the last table case is still registered, which is where "missing" comes from.
    EXPECT_EQ(ev->text, "Chiave non valida: missing");
    // The short extra wait is there to catch a second event.
    EXPECT_FALSE(q->pop_for(200ms));
}

TEST(CloudlogLookup, RequestBodiesAndFallbackOrder) {
    HttpServer srv;
    // A quote in the key and another in the call show that both are escaped in the JSON body,
    // while the event must return the call exactly as given.
    CloudlogConfig cfg = config_for(srv, "k\"1");
    // A 404 from method 1 is not final: the search goes on to method 2, whose answer ends it.
    // Method 3 has no reply registered yet, and the two recorded requests show that it was never
    // asked.
    srv.on("POST", "/index.php/api/private_lookup", {404, "{}", "application/json", {}, false});
    srv.on("POST", "/index.php/api/lookup", {200, R"({"call_worked":"1"})", "application/json", {}, false});
    auto ev = cloudlog::lookup_now(cfg, " my-log ", "Q1\"AB", "20m", "FT8", std::nullopt);
    ASSERT_TRUE(ev.lookup);
    EXPECT_TRUE(ev.ok);
    EXPECT_EQ(ev.text, "");
    EXPECT_TRUE(ev.lookup->answered);
    EXPECT_EQ(ev.lookup->method, 2);
    EXPECT_EQ(ev.lookup->worked, Worked::OtherBand);
    EXPECT_EQ(ev.lookup->call, "Q1\"AB");
    EXPECT_EQ(ev.lookup->band, "20m");
    EXPECT_FALSE(ev.lookup->error);
    auto seen = srv.seen();
    ASSERT_EQ(seen.size(), 2u);
    // Methods 1 and 2 send the same body, so one expected string serves for both.
    const std::string body = R"({"key":"k\"1","callsign":"Q1\"AB","band":"20m","mode":"FT8"})";
    for (const auto& s : seen) {
        EXPECT_EQ(s.method, "POST");
        EXPECT_EQ(s.body, body);
        EXPECT_EQ(s.header("Content-Type"), "application/json");
    }
    EXPECT_EQ(seen[0].target, "/index.php/api/private_lookup");
    EXPECT_EQ(seen[1].target, "/index.php/api/lookup");

    // Preferred 3: the public logbook check goes first.
    srv.on("POST", "/index.php/api/logbook_check_callsign",
           {200, R"({"result":"Found"})", "application/json", {}, false});
    ev = cloudlog::lookup_now(cfg, " my-log ", "Q1\"AB", "20m", "FT8", 3);
    EXPECT_EQ(ev.lookup->method, 3);
    // This request names the band, so "Found" means worked on this band, not merely somewhere.
    EXPECT_EQ(ev.lookup->worked, Worked::ThisBand);
    seen = srv.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].method, "POST");
    EXPECT_EQ(seen[2].target, "/index.php/api/logbook_check_callsign");
    EXPECT_EQ(seen[2].header("Content-Type"), "application/json");
    // The slug arrives without the blanks it was passed with.
    EXPECT_EQ(seen[2].body, R"({"key":"k\"1","logbook_public_slug":"my-log","callsign":"Q1\"AB","band":"20m"})");

    // Preferred 3 with an empty slug: skipped without a request, then 1 and 2.
    ev = cloudlog::lookup_now(cfg, "  ", "Q1AB", "20m", "FT8", 3);
    EXPECT_EQ(ev.lookup->method, 2);
    seen = srv.seen();
    // Three earlier requests plus two: method 1 still answers 404 and method 2 settles it. A
    // request for the empty slug would have made six.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3].target, "/index.php/api/private_lookup");

    // A logbook check without "result", a lookup answer without worked keys and
    // a redirect: nothing answered.
    srv.on("POST", "/index.php/api/private_lookup", {200, R"({"callsign":"Q1AB"})", "application/json", {}, false});
    srv.on("POST", "/index.php/api/lookup", {302, "", "text/html", {{"Location", "/login"}}, false});
    srv.on("POST", "/index.php/api/logbook_check_callsign", {200, R"({"status":"ok"})", "application/json", {}, false});
    ev = cloudlog::lookup_now(cfg, "my-log", "Q1AB", "20m", "FT8", std::nullopt);
    EXPECT_FALSE(ev.ok);
    EXPECT_FALSE(ev.lookup->answered);
    EXPECT_FALSE(ev.lookup->worked);
    // When nothing answers, the event names the last method tried, which is 3 in the default order
    // 1, 2, 3.
    EXPECT_EQ(ev.lookup->method, 3);
    EXPECT_EQ(ev.lookup->error, std::string(cloudlog::kNoLookup));
    EXPECT_EQ(cloudlog::kNoLookup.size(), 140u);
    // Five earlier requests plus one for each of the three methods. Following the redirect to
    // /login would add a ninth.
    EXPECT_EQ(srv.seen().size(), 8u);  // the redirect was not followed
}

TEST(CloudlogLookup, TransportFailureStopsAtOnce) {
    auto q = platform::make_queue<CloudEvent>();
    const testsupport::RefusedPort closed;
    cloudlog::lookup(unreachable_config(closed), "slug", "Q1AB", "40m", "FT4", 2, q);
    auto ev = q->pop_for(30s);
    ASSERT_TRUE(ev && ev->lookup);
    EXPECT_FALSE(ev->ok);
    EXPECT_FALSE(ev->lookup->answered);
    // With 2 preferred the order is 2, 1, 3. The method still being 2 shows that the search
    // stopped at the first connection failure, since the other methods would go to the same dead
    // address.
    EXPECT_EQ(ev->lookup->method, 2);
    ASSERT_TRUE(ev->lookup->error);
    EXPECT_FALSE(ev->lookup->error->empty());
    EXPECT_EQ(ev->lookup->band, "40m");
    expect_no_key(*ev);
}

TEST(CloudlogUpload, BodyAndSuccessOnlyOnAJsonAnswer) {
    HttpServer srv;
    const CloudlogConfig cfg = config_for(srv);
    // Holds a quote, a backslash, a newline and a byte that is not UTF-8, so each kind of escaping
    // has to happen for the body to match.
    const std::string adif = "<CALL:5>Q1\"AB <COMMENT:9>a\\b\nc\xff <EOR>";
    // In the raw parts, \n is a backslash and an n, as the JSON must carry it. The replacement
    // character sits in an ordinary literal because raw literals do not read \x escapes.
    const std::string want_body =
        R"({"key":"cl5f/K?y#1 z","station_profile_id":"3","type":"adif","string":"<CALL:5>Q1\"AB <COMMENT:9>a\\b\nc)"
        "\xEF\xBF\xBD"
        R"( <EOR>"})";
    struct Case {
        HttpReply reply;
        bool ok;
        std::string text;
    };
    // Success needs a JSON body that says "created"; a 200 alone proves nothing. The body
    // outweighs the content type: JSON labelled as HTML passes, and an HTML page labelled as JSON
    // is refused. The type decides only for the empty body. A reason sent with 200 is shown alone,
    // with 400 it gets the "errore 400: " prefix, and a key inside a reason becomes "***".
    const Case cases[] = {
        {{201, R"({"status":"created","type":"adif"})", "application/json", {}, false}, true, "QSO inviato a Cloudlog"},
        {{200, R"({"status":"failed","reason":"Duplicate"})", "application/json", {}, false}, false, "Duplicate"},
        {{201, R"( {"status":"created"})", "text/html; charset=UTF-8", {}, false}, true, "QSO inviato a Cloudlog"},
        {{200, "", "text/html; charset=UTF-8", {}, false}, false,
         "risposta inattesa dal server (pagina HTML): controlla l'indirizzo"},
        {{400, R"({"status":"failed","reason":"station callsign does not match"})", "application/json", {}, false},
         false, "errore 400: station callsign does not match"},
        {{500, "oops", "text/plain", {}, false}, false, "errore 500: oops"},
        {{302, "", "text/html", {{"Location", "/index.php/user/login"}}, false}, false,
         "errore 302: reindirizzamento non seguito (controlla l'indirizzo del server)"},
        {{200, "<html><body><form>Login</form></body></html>", "text/html", {}, false}, false,
         "risposta inattesa dal server (pagina HTML): controlla l'indirizzo"},
        {{200, "  <!DOCTYPE html><html>", "application/json", {}, false}, false,
         "risposta inattesa dal server (pagina HTML): controlla l'indirizzo"},
        {{200, R"({"status":"failed","reason":"bad key cl5f/K?y#1 z"})", "application/json", {}, false}, false,
         "bad key ***"},
    };
    std::size_t n = 0;
    for (const auto& c : cases) {
        srv.on("POST", "/index.php/api/qso", c.reply);
        // The entry number 17 only travels through to the event, so that the caller can match the
        // answer to its QSO.
        const auto ev = cloudlog::upload_now(cfg, 17, adif);
        EXPECT_EQ(ev.ok, c.ok) << c.reply.status << " " << c.reply.body;
        EXPECT_EQ(ev.text, c.text);
        EXPECT_EQ(ev.entry, 17u);
        expect_no_key(ev);
        const auto seen = srv.seen();
        ASSERT_EQ(seen.size(), ++n);  // one request each: no redirect followed
        EXPECT_EQ(seen.back().target, "/index.php/api/qso");
        EXPECT_EQ(seen.back().body, want_body);
        EXPECT_EQ(seen.back().header("Content-Type"), "application/json");
        EXPECT_EQ(seen.back().header("User-Agent"), "KOV-QUP/0.1.0");
    }
}

TEST(CloudlogUpload, TransportFailureThroughTheQueue) {
    auto q = platform::make_queue<CloudEvent>();
    const testsupport::RefusedPort closed;
    cloudlog::upload(unreachable_config(closed), 42, "<CALL:4>Q1AB <EOR>", q);
    auto ev = q->pop_for(30s);
    ASSERT_TRUE(ev);
    EXPECT_FALSE(ev->ok);
    // The entry must come back on failure too, or the caller could not tell which QSO was not
    // sent.
    EXPECT_EQ(ev->entry, 42u);
    EXPECT_FALSE(ev->text.empty());
    expect_no_key(*ev);
}

TEST(CloudlogTls, SelfSignedCertificateIsRefused) {
    HttpServer srv(true);
    // These replies would make the calls succeed, so a client that accepted the certificate would
    // fail the test and not slip by on a missing path.
    srv.on("GET", "/index.php/api/station_info/" + kKeyPath, {200, R"([{"station_id":"1"}])", "application/json", {}, false});
    srv.on("POST", "/index.php/api/qso", {201, R"({"status":"created"})", "application/json", {}, false});
    const auto cfg = config_for(srv);
    ASSERT_TRUE(cfg.url.starts_with("https://"));

    const auto profiles = cloudlog::load_profiles_now(cfg);
    EXPECT_FALSE(profiles.ok);
    EXPECT_TRUE(profiles.text.starts_with("Cloudlog non raggiungibile: ")) << profiles.text;
    expect_no_key(profiles);
    const auto key = cloudlog::test_now(cfg);
    EXPECT_FALSE(key.ok);
    // A refused handshake must read as "not reachable" and not as an invalid key, because the
    // server never judged the key.
    EXPECT_TRUE(key.text.starts_with("Cloudlog non raggiungibile: ")) << key.text;
    const auto up = cloudlog::upload_now(cfg, 1, "<EOR>");
    EXPECT_FALSE(up.ok);
    expect_no_key(up);
    // The key travels in the path or the body, so no recorded request also means that it never
    // left the client.
    EXPECT_TRUE(srv.seen().empty()) << "a request got through the refused handshake";
}

TEST(CloudlogUpload, TimeOutIsAFailure) {
    HttpServer srv;
    // The last field set to true keeps the server from answering in time, so this test really
    // lasts about 15 seconds.
    srv.on("POST", "/index.php/api/qso", {200, "", "application/json", {}, true});
    const auto start = std::chrono::steady_clock::now();
    const auto ev = cloudlog::upload_now(config_for(srv), 5, "<EOR>");
    EXPECT_FALSE(ev.ok);
    EXPECT_EQ(ev.text, "tempo scaduto (15 s)");
    // One second of slack below the 15 s limit. The lower bound shows that the message follows a
    // real wait and not an early connection error.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 14s);
}

}  // namespace
