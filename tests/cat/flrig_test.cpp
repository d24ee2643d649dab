/*
 * Checks the FLRig client from the wire format up to the running worker. The first tests compare
 * XML-RPC request text and scanned replies with fixed strings. The link tests then talk over HTTP
 * to a fake server whose answer for a method can be swapped while the link is open, and read its
 * request log afterwards. Expected requests are put together by small helpers here, not by the
 * code under test, so a change in the serializer shows up as a mismatch. The last test drives the
 * same fake through cat::Cat and looks only at the published status.
 */
#include "cat/flrig.h"

#include "cat/cat.h"

#include <gtest/gtest.h>

#include <map>

#include "fakes/rig_fakes.h"
#include "fakes/support.h"

namespace {

using namespace std::chrono_literals;
using cat::CatCmd;
using cat::Xv;
using testsupport::FakeFlrig;
using testsupport::FakeReply;
using testsupport::http_response;

const std::string kDecl = "<?xml version=\"1.0\"?>";

// The params text goes in as given, so callers pass it already wrapped and escaped. An empty
// string still leaves the empty params element in the body, which a call without arguments has to
// send.
std::string call_body(const std::string& method, const std::string& params) {
    return kDecl + "<methodCall><methodName>" + method + "</methodName><params>" + params + "</params></methodCall>";
}

std::string param(const std::string& typed) { return "<param><value>" + typed + "</value></param>"; }

TEST(FlrigWire, RequestBodies) {
    EXPECT_EQ(cat::xmlrpc_call("rig.get_vfo", {}), call_body("rig.get_vfo", ""));
    // A whole number of hertz is written without decimal point or exponent.
    EXPECT_EQ(cat::xmlrpc_call("rig.set_vfo", {Xv{Xv::Double{14074000}}}),
              call_body("rig.set_vfo", param("<double>14074000</double>")));
    // Ampersand and angle brackets are escaped while both quote marks stay as they are. Two
    // arguments become two param elements in the order given.
    EXPECT_EQ(cat::xmlrpc_call("x", {Xv{Xv::I4{-1}}, Xv{Xv::Str{"a&b<c>\"'"}}}),
              call_body("x", param("<i4>-1</i4>") + param("<string>a&amp;b&lt;c&gt;\"'</string>")));

    // Doubles are written in plain decimal, never with an exponent: 1e20 becomes a 1 with twenty
    // zeros and 1.5e-7 becomes 0.00000015. 0.1 comes out as its short form, not as the long binary
    // expansion.
    struct D { double v; const char* text; } doubles[] = {
        {14074000, "14074000"}, {14074000.5, "14074000.5"}, {0.1, "0.1"},
        {1e20, "100000000000000000000"}, {1.5e-7, "0.00000015"}, {0, "0"},
    };
    for (const auto& d : doubles) EXPECT_EQ(cat::xml_double(d.v), d.text);
}

TEST(FlrigWire, ReplyScanner) {
    using V = std::vector<std::string>;
    // Only the innermost values count: a value that wraps an array or struct adds no entry of its
    // own, so the first body gives two strings, not three. Text without a type element is
    // accepted, and the blanks around 14074000.5 are trimmed. Entities are decoded in one pass, so
    // an escaped ampersand followed by "lt;" ends as the literal entity and not as a bracket. An
    // empty value gives one empty string, which differs from no value at all.
    struct Case { std::string body; bool fault; V values; } cases[] = {
        {"<methodResponse><params><param><value><array><data><value><string>USB</string></value>"
         "<value>LSB</value></data></array></value></param></params></methodResponse>",
         false, V{"USB", "LSB"}},
        {"<value><i4>7</i4></value><value> 14074000.5 </value>", false, V{"7", "14074000.5"}},
        {"<value><string>a &lt;b&gt; &quot;c&quot; &apos;d&apos; &amp;lt;</string></value>", false,
         V{"a <b> \"c\" 'd' &lt;"}},
        {"<value><struct><member><name>k</name><value><int>1</int></value></member></struct></value>", false,
         V{"1"}},
        {"<value>abc<value>def", false, V{"abc", "def"}},  // unclosed values run to the next one or the end
        {"<methodResponse><params></params></methodResponse>", false, V{}},
        {"<methodResponse><fault><value><struct></struct></value></fault></methodResponse>", true, V{}},
        {"<value></value>", false, V{""}},
    };
    for (const auto& c : cases) {
        auto r = cat::xmlrpc_reply(c.body);
        EXPECT_EQ(r.fault, c.fault) << c.body;
        EXPECT_EQ(r.values, c.values) << c.body;
    }
}

// The inner text is not escaped, so a test can pass bare text, a typed element or a whole array.
std::string value_reply(const std::string& inner) {
    return http_response(200, kDecl + "<methodResponse><params><param><value>" + inner +
                                  "</value></param></params></methodResponse>");
}
// A fault travels with HTTP status 200, so the client can tell a refusal only from the body. This
// constant uses kDecl and must stay below it, because globals in one source file are initialised
// in order of definition.
const std::string kFault = http_response(
    200, kDecl + "<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>1</int></value>"
                 "</member></struct></value></fault></methodResponse>");

// An FLRig whose answers per method the test can change.
struct Flrig {
    std::map<std::string, std::string> replies = {
        {"rig.get_xcvr", value_reply("IC-7300")},
        {"rig.get_modes", value_reply("<array><data><value>LSB</value><value>USB</value>"
                                      "<value>USB-D</value></data></array>")},
        {"rig.get_vfo", value_reply("<string>14074000.5</string>")},
        {"rig.get_mode", value_reply("USB-D")},
    };
    std::mutex mutex;
    // The handler uses the map and the mutex, so the server is declared after them: it is built
    // last and destroyed first.
    FakeFlrig fake{[this](const std::string& method, const testsupport::HttpSeen&) {
        std::lock_guard lock(mutex);
        auto it = replies.find(method);
        // A method without an entry gets an empty value, not a fault. That is why set commands no
        // test has configured count as accepted. The reply is copied while the lock is still held.
        return FakeReply::bytes(it != replies.end() ? it->second : value_reply(""));
    }};
    // Works on an open link too: the next request for this method gets the new reply.
    void set(const std::string& method, std::string reply) {
        std::lock_guard lock(mutex);
        replies[method] = std::move(reply);
    }
};

// Runs the operations in a fixed order and then compares the whole request log, so an extra,
// missing or reordered request fails the test.
TEST(FlrigLink, SessionRequestsAndResults) {
    Flrig rig;
    rig.set("rig.set_ptt", kFault);
    auto link = cat::FlrigLink::connect(" 127.0.0.1 ", rig.fake.port());
    ASSERT_TRUE(link) << link.error();
    auto& l = **link;
    EXPECT_EQ(l.url(), "http://127.0.0.1:" + std::to_string(rig.fake.port()) + "/RPC2");
    EXPECT_EQ(l.label(), "FLRig · IC-7300");
    EXPECT_EQ(l.modes(), (std::vector<std::string>{"LSB", "USB", "USB-D"}));
    auto f = l.get_freq();
    ASSERT_TRUE(f) << f.error();
    // The fake dial reads 14074000.5; the half hertz is dropped.
    EXPECT_EQ(*f, std::optional<std::uint64_t>(14074000));
    EXPECT_EQ(l.get_mode(), "USB-D");
    EXPECT_EQ(l.command(CatCmd{CatCmd::SetFreq{14074000}}), 0);
    // PKTUSB is not in the list of modes, so the link picks the listed data mode and sends USB-D.
    EXPECT_EQ(l.command(CatCmd{CatCmd::SetMode{"PKTUSB"}}), 0);
    EXPECT_EQ(l.command(CatCmd{CatCmd::Ptt{true}}), 1);  // a fault is a refusal, not a link failure
    // Split with a frequency takes two requests, VFO B first and then split on. Without a
    // frequency only split off is sent.
    EXPECT_EQ(l.command(CatCmd{CatCmd::Split{14075500}}), 0);
    EXPECT_EQ(l.command(CatCmd{CatCmd::Split{std::nullopt}}), 0);
    // Closing sends PTT off, the last entry of the list below, although the earlier PTT on was
    // refused.
    l.close();

    auto seen = rig.fake.requests();
    // The first two requests come from connect(): the transceiver name, then the mode list.
    std::vector<std::string> want = {
        call_body("rig.get_xcvr", ""),
        call_body("rig.get_modes", ""),
        call_body("rig.get_vfo", ""),
        call_body("rig.get_mode", ""),
        call_body("rig.set_vfo", param("<double>14074000</double>")),
        call_body("rig.set_mode", param("<string>USB-D</string>")),
        call_body("rig.set_ptt", param("<i4>1</i4>")),
        call_body("rig.set_vfoB", param("<double>14075500</double>")),
        call_body("rig.set_split", param("<i4>1</i4>")),
        call_body("rig.set_split", param("<i4>0</i4>")),
        call_body("rig.set_ptt", param("<i4>0</i4>")),
    };
    // Has to stop the test on a mismatch, because the loop indexes want by the length of seen.
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].body, want[i]);
        EXPECT_EQ(seen[i].method, "POST");
        EXPECT_EQ(seen[i].path, "/RPC2");
        EXPECT_EQ(seen[i].content_type, "text/xml");
    }
}

// Switching split on after a refused VFO B frequency would leave the radio transmitting on
// whatever VFO B held before. The link is still open when the log is read, so the last method
// shows that nothing followed the refusal.
TEST(FlrigLink, RejectedVfoBNeverTurnsSplitOn) {
    Flrig rig;
    rig.set("rig.set_vfoB", kFault);
    auto link = cat::FlrigLink::connect("127.0.0.1", rig.fake.port());
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ((*link)->command(CatCmd{CatCmd::Split{7076000}}), 1);
    auto methods = rig.fake.methods();
    EXPECT_EQ(methods.back(), "rig.set_vfoB");
}

TEST(FlrigLink, ConnectionOutcomes) {
    {
        Flrig rig;
        rig.set("rig.get_xcvr", kFault);
        auto link = cat::FlrigLink::connect("127.0.0.1", rig.fake.port());
        // The name query decides the connection: a fault here is fatal, while an empty name or a
        // fault on the mode list is tolerated further down.
        ASSERT_FALSE(link);
        EXPECT_EQ(link.error(), "FLRig ha rifiutato rig.get_xcvr");
    }
    {
        Flrig rig;
        rig.set("rig.get_xcvr", http_response(500, "boom"));
        auto link = cat::FlrigLink::connect("127.0.0.1", rig.fake.port());
        ASSERT_FALSE(link);
        EXPECT_EQ(link.error(), "FLRig: errore HTTP 500");
    }
    {
        // No transceiver name and no mode list: still connected, plain label,
        // and mode setting falls back to "USB".
        Flrig rig;
        rig.set("rig.get_xcvr", value_reply(""));
        rig.set("rig.get_modes", kFault);
        auto link = cat::FlrigLink::connect("127.0.0.1", rig.fake.port());
        ASSERT_TRUE(link) << link.error();
        EXPECT_EQ((*link)->label(), "FLRig");
        EXPECT_TRUE((*link)->modes().empty());
        EXPECT_EQ((*link)->command(CatCmd{CatCmd::SetMode{"PKTUSB"}}), 0);
        EXPECT_EQ(rig.fake.requests().back().body, call_body("rig.set_mode", param("<string>USB</string>")));
    }
    const testsupport::RefusedPort refused;
    EXPECT_FALSE(cat::FlrigLink::connect("127.0.0.1", refused.port()));
}

// A poll has three outcomes that must stay apart: a value, success with nothing in it, and a
// failed call. One link goes through all of them, with only the fake's replies changing.
TEST(FlrigLink, PollAnswers) {
    Flrig rig;
    auto link = cat::FlrigLink::connect("127.0.0.1", rig.fake.port(), 600ms);
    ASSERT_TRUE(link) << link.error();
    auto& l = **link;

    // Unusable dial texts are no frequency; an answer without values too.
    for (const char* v : {"", "abc", "14,074"}) {
        // The text must be a number as a whole: "14,074" is not cut at the comma and read as 14.
        rig.set("rig.get_vfo", value_reply(v));
        auto f = l.get_freq();
        ASSERT_TRUE(f) << v;
        EXPECT_EQ(*f, std::nullopt) << v;
    }
    rig.set("rig.get_vfo", http_response(200, "<methodResponse/>"));
    rig.set("rig.get_mode", http_response(200, "<methodResponse/>"));
    // Had the call failed, value_or would give 14 and the comparison would not hold. So this
    // proves a successful call with no frequency in it.
    EXPECT_EQ(l.get_freq().value_or(14), std::nullopt);
    EXPECT_EQ(l.get_mode(), "");
    EXPECT_EQ(l.command(CatCmd{CatCmd::Ptt{false}}), 0);

    // The PTT read back: a value, or nothing from an FLRig that cannot tell.
    rig.set("rig.get_ptt", value_reply("<i4>1</i4>"));
    EXPECT_EQ(l.get_ptt().value(), std::optional<bool>(true));
    rig.set("rig.get_ptt", value_reply("<i4>0</i4>"));
    EXPECT_EQ(l.get_ptt().value(), std::optional<bool>(false));
    // Here a fault means "unknown", unlike get_vfo and get_mode below, where the same fault fails
    // the call.
    rig.set("rig.get_ptt", kFault);
    EXPECT_EQ(l.get_ptt().value(), std::optional<bool>());

    // The truncated reply announces 100 bytes and sends 7. The oversized one is a complete HTTP
    // reply of 1126400 bytes, so its size is what gets it rejected; a short body without values
    // was accepted above.
    struct Case { const char* name; std::string reply; } broken[] = {
        {"fault", kFault},
        {"truncated body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n<value>"},
        {"oversized body", http_response(200, std::string(1100 * 1024, 'x'))},
        {"not http", "hello\r\n\r\n"},
    };
    for (const auto& c : broken) {
        rig.set("rig.get_vfo", c.reply);
        EXPECT_FALSE(l.get_freq()) << c.name;
    }
    rig.set("rig.get_mode", kFault);
    EXPECT_FALSE(l.get_mode());
}

TEST(FlrigLink, SilentServerFailsAtTheTimeLimit) {
    // Only the name is answered. The mode list request stays silent as well, and connect() still
    // succeeds.
    FakeFlrig fake([](const std::string& method, const testsupport::HttpSeen&) {
        return method == "rig.get_xcvr" ? FakeReply::bytes(value_reply("X")) : FakeReply::silent();
    });
    auto link = cat::FlrigLink::connect("127.0.0.1", fake.port(), 500ms);
    ASSERT_TRUE(link) << link.error();
    // Started after connect(), so the wait for the mode list is not counted. Two seconds leave
    // room above the 500 ms limit and still catch a wait without end.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE((*link)->get_freq());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

TEST(FlrigWorker, ConnectsPollsAndShowsARefusal) {
    Flrig rig;
    rig.set("rig.set_ptt", kFault);
    cat::CatConfig cfg;
    cfg.backend = cat::Backend::Flrig;
    cfg.flrig_port = rig.fake.port();
    cat::WorkerOptions o;
    o.retry = 100ms;
    o.poll = 100ms;
    auto c = cat::Cat::start(cfg, o);
    ASSERT_TRUE(c) << c.error();
    // Waits for a polled value, because being connected would not yet show that a poll has been
    // answered.
    ASSERT_TRUE(testsupport::eventually([&] { return c->snapshot().mode == "USB-D"; }));
    auto st = c->snapshot();
    EXPECT_TRUE(st.connected);
    EXPECT_EQ(st.text, "Collegato a FLRig · IC-7300");
    EXPECT_EQ(st.freq, 14074000u);
    // send() reports no result here; the refusal is seen only in a later snapshot, hence the wait.
    c->send(CatCmd{CatCmd::Ptt{true}});
    ASSERT_TRUE(testsupport::eventually(
        [&] { return c->snapshot().text == "La radio ha rifiutato il comando (errore 1)"; }));
    // A refused command leaves PTT off and the link up, so it is not handled like a lost
    // connection.
    EXPECT_FALSE(c->snapshot().ptt);
    EXPECT_TRUE(c->snapshot().connected);
}

}  // namespace
