/*
 * Tests the DX Lab Commander link in three layers: the functions that build and read its tagged
 * text, a DxLink talking to a fake Commander, and the Cat worker driving such a link. The fake
 * calls a handler with each command and its parameters, and the handler picks the reply: bytes,
 * pieces, silence or a hang-up. Connecting already sends one CmdGetFreq, so handlers that count or
 * fail queries have to allow for it. Variables a handler or callback captures are declared before
 * the object that uses them, so they outlive it.
 */
#include "cat/dxlab.h"

#include "cat/cat.h"

#include <gtest/gtest.h>

#include "fakes/rig_fakes.h"
#include "fakes/support.h"

namespace {

using namespace std::chrono_literals;
using cat::CatCmd;
using testsupport::FakeDxLab;
using testsupport::FakeReply;

// Each tag carries the length of what follows it, and the parameters length covers the inner tags
// too. For 14074000 Hz, <xcvrfreq:9> is 12 bytes plus 9 of value, and <SuppressDual:1>Y is 17,
// which makes 38; the shorter 7.074 makes 34. A mode may be renamed on the way out, as PKTUSB goes
// as DATA-U.
TEST(DxLabWire, CommandRequestsByteForByte) {
    struct Case { CatCmd cmd; std::string want; } cases[] = {
        {CatCmd{CatCmd::SetFreq{14074000}}, "<command:10>CmdSetFreq<parameters:38><xcvrfreq:9>14074.000<SuppressDual:1>Y"},
        {CatCmd{CatCmd::SetFreq{7074}}, "<command:10>CmdSetFreq<parameters:34><xcvrfreq:5>7.074<SuppressDual:1>Y"},
        {CatCmd{CatCmd::SetMode{"PKTUSB"}}, "<command:10>CmdSetMode<parameters:11><1:6>DATA-U"},
        {CatCmd{CatCmd::SetMode{"USB"}}, "<command:10>CmdSetMode<parameters:8><1:3>USB"},
        {CatCmd{CatCmd::Ptt{true}}, "<command:5>CmdTX<parameters:0>"},
        {CatCmd{CatCmd::Ptt{false}}, "<command:5>CmdRX<parameters:0>"},
        {CatCmd{CatCmd::Split{14075500}}, "<command:11>CmdQSXSplit<parameters:38><xcvrfreq:9>14075.500<SuppressDual:1>Y"},
        {CatCmd{CatCmd::Split{std::nullopt}}, "<command:8>CmdSplit<parameters:8><1:3>off"},
    };
    for (const auto& c : cases) EXPECT_EQ(cat::dx_command(c.cmd), c.want);
    // Lengths count UTF-8 bytes, not characters.
    EXPECT_EQ(cat::dx_element("n", "\xC2\xB7"), "<n:2>\xC2\xB7");
}

// The last separator is the decimal one, whether comma or point, and earlier ones are dropped:
// "14.074,000" is 14074 kHz, but "3,573" is 3.573 kHz, so 3573 Hz. A minus sign is ignored, text
// without digits gives no value, and a number too large stops at UINT64_MAX.
TEST(DxLabWire, KhzTexts) {
    struct Case { const char* text; std::optional<std::uint64_t> hz; } cases[] = {
        {"14,074.000", 14074000}, {"14.074,000", 14074000}, {"14 074.000", 14074000},
        {"7074", 7074000},        {"3,573", 3573},          {" 14074.0005 ", 14074001},  // half away from zero
        {"-7074", 7074000},       {"abc", std::nullopt},    {"", std::nullopt},
        {".", std::nullopt},      {"99999999999999999999", UINT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(cat::parse_khz(c.text), c.hz) << c.text;
}

// `complete` tells "read more" from "found, but empty": a zero length is complete with an empty
// value, while 5 bytes of a promised 9 are not. The name has to match up to the colon, so CmdFreqX
// is no CmdFreq, and blanks around the length are accepted.
TEST(DxLabWire, FindsTheTaggedValueAmongOtherText) {
    struct Case { const char* buf; bool complete; const char* value; } cases[] = {
        {"<CmdFreq:9>14074.000", true, "14074.000"},
        {"junk<CmdMode:3>USB<CmdFreq: 4 >7074<more", true, "7074"},
        {"<CmdFreq:9>14074", false, ""},      // value not all there yet
        {"<CmdFreq:9", false, ""},            // ">" missing
        {"<CmdFreq:x>14074.000", false, ""},  // length not a number
        {"<CmdFreq:0>", true, ""},
        {"<CmdFreqX:3>abc", false, ""},
    };
    for (const auto& c : cases) {
        auto f = cat::dx_find(c.buf, "CmdFreq");
        EXPECT_EQ(f.complete, c.complete) << c.buf;
        EXPECT_EQ(f.value, c.value) << c.buf;
    }
}

// Commander answering its two reading commands; setting commands get a reply
// of their own, which the link must skip.
FakeReply commander(const std::string& cmd, const std::string&) {
    if (cmd == "CmdGetFreq") return FakeReply::bytes("<CmdFreq:10>14,074.000");
    if (cmd == "CmdSendMode") return FakeReply::bytes("<CmdMode:6>PKTUSB");
    return FakeReply::bytes("<CmdAck:2>ok");
}

TEST(DxLabLink, SessionBytesAndAnswers) {
    FakeDxLab fake(commander);
    auto link = cat::DxLink::connect(" 127.0.0.1", fake.port());
    ASSERT_TRUE(link) << link.error();
    auto& l = **link;
    EXPECT_EQ(l.label(), "DX Lab Commander");
    EXPECT_EQ(l.command(CatCmd{CatCmd::SetFreq{14074000}}), 0);
    EXPECT_EQ(l.command(CatCmd{CatCmd::Ptt{true}}), 0);
    auto f = l.get_freq();  // the two acknowledgements arrive first
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(*f, std::optional<std::uint64_t>(14074000));
    EXPECT_EQ(l.get_mode(), "PKTUSB");
    EXPECT_EQ(l.command(CatCmd{CatCmd::Split{std::nullopt}}), 0);
    // close() sends CmdRX itself, the seventh request, so the transmitter keyed above is released.
    // The fake may receive it a little later, hence the wait before comparing.
    l.close();  // its request is written without waiting for an answer
    ASSERT_TRUE(testsupport::eventually([&] { return fake.requests().size() >= 7; }));
    std::vector<std::string> want = {
        "<command:10>CmdGetFreq<parameters:0>",
        "<command:10>CmdSetFreq<parameters:38><xcvrfreq:9>14074.000<SuppressDual:1>Y",
        "<command:5>CmdTX<parameters:0>",
        "<command:10>CmdGetFreq<parameters:0>",
        "<command:11>CmdSendMode<parameters:0>",
        "<command:8>CmdSplit<parameters:8><1:3>off",
        "<command:5>CmdRX<parameters:0>",
    };
    EXPECT_EQ(fake.requests(), want);
}

TEST(DxLabLink, ReplySplitOverReadsIsStillFound) {
    FakeDxLab fake([](const std::string& cmd, const std::string& p) {
        // The breaks fall inside the tag name, before the length, inside the value and inside a
        // character. The length 8 counts bytes: 6 for "7074.0" and 2 for the accented letter.
        if (cmd == "CmdGetFreq" && p.empty())
            return FakeReply::split({"<CmdMode:3>USB<CmdFr", "eq:", "8>7", "074.", "0\xC3", "\xA9"}, 60ms);
        return FakeReply::silent();
    });
    auto link = cat::DxLink::connect("127.0.0.1", fake.port());
    ASSERT_TRUE(link) << link.error();
    // "7074.0é": the last character arrives in two reads and stays whole.
    auto v = (*link)->query("CmdGetFreq", "CmdFreq");
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(*v, "7074.0\xC3\xA9");
}

TEST(DxLabLink, ModeQueryFailureKeepsTheLastMode) {
    int mode_queries = 0;
    FakeDxLab fake([&](const std::string& cmd, const std::string&) {
        if (cmd == "CmdGetFreq") return FakeReply::bytes("<CmdFreq:4>7074");
        // The counter moves only on CmdSendMode, since && skips it for other commands. The first
        // and third mode queries therefore meet silence and only the second is answered.
        if (cmd == "CmdSendMode" && ++mode_queries == 2) return FakeReply::bytes("<CmdMode:5> USB ");
        return FakeReply::silent();
    });
    auto link = cat::DxLink::connect("127.0.0.1", fake.port(), {250ms, 400ms});
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ((*link)->get_mode(), "");     // no answer yet: empty, and no failure
    EXPECT_EQ((*link)->get_mode(), "USB");  // trimmed
    EXPECT_EQ((*link)->get_mode(), "USB");  // no answer: the last one
}

TEST(DxLabLink, FailuresAtConnectionAndWhileConnected) {
    // Silent Commander: the connection step gives up at the answer deadline.
    {
        FakeDxLab fake([](const std::string&, const std::string&) { return FakeReply::silent(); });
        auto t0 = std::chrono::steady_clock::now();
        auto link = cat::DxLink::connect("127.0.0.1", fake.port(), {100ms, 500ms});
        ASSERT_FALSE(link);
        EXPECT_EQ(link.error(), "Commander non risponde");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    }
    const testsupport::RefusedPort refused;
    EXPECT_FALSE(cat::DxLink::connect("127.0.0.1", refused.port()));

    // Three ways to fail, each with its own text: the peer closes, a value promises 20 bytes but
    // brings 5 and the wait runs out, or 71680 bytes arrive without a tag and the reader gives up
    // on size.
    struct Case { const char* name; FakeReply reply; std::string error; } cases[] = {
        {"hang-up", FakeReply::close(), "connessione chiusa"},
        {"short value", FakeReply::bytes("<CmdFreq:20>14074"), "Commander non risponde"},
        {"flood", FakeReply::bytes(std::string(70 * 1024, 'x')), "risposta troppo lunga"},
    };
    for (auto& c : cases) {
        int queries = 0;
        FakeDxLab fake([&](const std::string& cmd, const std::string&) {
            // The first query belongs to connect() and has to succeed; the failing reply is kept
            // for the get_freq() below.
            if (cmd == "CmdGetFreq" && ++queries == 1) return FakeReply::bytes("<CmdFreq:4>7074");
            return c.reply;
        });
        auto link = cat::DxLink::connect("127.0.0.1", fake.port(), {100ms, 500ms});
        ASSERT_TRUE(link) << link.error();
        auto f = (*link)->get_freq();
        ASSERT_FALSE(f) << c.name;
        EXPECT_EQ(f.error(), c.error) << c.name;
    }
}

TEST(DxLabWorker, ConnectsAndPollsThroughTheWorker) {
    FakeDxLab fake(commander);
    cat::CatConfig cfg;
    cfg.backend = cat::Backend::DxLab;
    cfg.dx_port = fake.port();
    cat::WorkerOptions o;
    o.retry = 100ms;
    o.poll = 100ms;
    auto c = cat::Cat::start(cfg, o);
    ASSERT_TRUE(c) << c.error();
    // A mode can only come from an answered CmdSendMode, so waiting for it means polling has
    // begun. The checks then read one copy of the status, not several moments of it.
    ASSERT_TRUE(testsupport::eventually([&] { return c->snapshot().mode == "PKTUSB"; }));
    auto st = c->snapshot();
    EXPECT_TRUE(st.connected);
    EXPECT_EQ(st.text, "Collegato a DX Lab Commander");
    EXPECT_EQ(st.rig, "DX Lab Commander");
    EXPECT_EQ(st.freq, 14074000u);
}

TEST(DxLabWorker, NoCommanderIsReportedFromTheThirdAttempt) {
    // A Commander that hangs up on every query: each failed attempt has been
    // accepted (and counted) by the fake before the worker sees it fail.
    FakeDxLab fake([](const std::string&, const std::string&) { return FakeReply::close(); });
    cat::CatConfig cfg;
    cfg.backend = cat::Backend::DxLab;
    cfg.dx_port = fake.port();
    cat::WorkerOptions o;
    o.retry = 50ms;
    std::atomic<int> at_message{-1};
    o.on_status = [&](const cat::CatStatus& s) {
        // Only the first error status is recorded; later ones find at_message already set. It is
        // atomic because the test polls it while the callback may run on another thread.
        if (s.error && at_message < 0) at_message = fake.connections();
    };
    auto c = cat::Cat::start(cfg, o);
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(testsupport::eventually([&] { return at_message >= 0; }));
    EXPECT_EQ(at_message.load(), 3);
    auto text = c->snapshot().text;
    // The message ends with the cause of the failed attempt in brackets, here the hang-up text of
    // the link.
    EXPECT_EQ(text, "Nessuna risposta da Commander su 127.0.0.1:" + std::to_string(fake.port()) +
                        " (connessione chiusa)");
}

}  // namespace
