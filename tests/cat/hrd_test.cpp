/*
 * Checks the HRD client in layers: the binary frame, the parsing of lists and replies, a link
 * talking to a fake server, and the worker on top. Connecting settles the radio number, the PTT
 * button and the mode list, and later commands are built from these. The fakes receive the decoded
 * command text and choose a reply frame, so most link tests come down to which texts were sent and
 * what came back. Broken replies, refusals and a dropped connection each have their own test.
 */
#include "cat/hrd.h"

#include "cat/cat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "fakes/rig_fakes.h"
#include "fakes/support.h"

namespace {

using namespace std::chrono_literals;
using cat::CatCmd;
using testsupport::FakeHrd;
using testsupport::FakeReply;
using testsupport::hrd_server_frame;

// Shifting makes the byte order independent of the machine: 38 becomes 26 00 00 00 in hex.
std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// Sixteen bytes: total size, two magic words and a zero word. The size counts the header itself,
// and the defaults let a test spoil just one field.
std::string header(std::uint32_t size, std::uint32_t magic1 = 0x1234ABCD, std::uint32_t magic2 = 0xABCD1234) {
    return le32(size) + le32(magic1) + le32(magic2) + le32(0);
}

TEST(HrdFrame, RequestBytesAreSizeMagicsAndUtf16WithZeroUnit) {
    auto f = cat::hrd_frame("get radios");
    // 16 header bytes, 10 characters of two bytes each and a two-byte zero unit make 38.
    ASSERT_EQ(f.size(), 38u);
    std::string want = header(38);
    for (char c : std::string("get radios")) want += std::string{c, '\0'};
    want += std::string(2, '\0');
    EXPECT_EQ(f, want);

    // "·" is one unit, U+1F4FB a surrogate pair.
    auto g = cat::hrd_frame("a\xC2\xB7\xF0\x9F\x93\xBB");
    // Five units: the letter, the dot, two for the surrogate pair and the closing zero. U+1F4FB
    // splits into D83D and DCFB, each stored low byte first. The length 10 is given below because
    // the literal contains zero bytes.
    EXPECT_EQ(g.size(), 16u + 2 * 5);
    EXPECT_EQ(g.substr(16), std::string("a\0\xB7\0\x3D\xD8\xFB\xDC\0\0", 10));
}

TEST(HrdFrame, ReplyHeaderChecks) {
    // The payload is the size minus 16, so 40 gives 24. Sizes from 16 up to 1000016 pass, one less
    // or one more is an error, and so is a header cut to 12 bytes.
    struct Case { std::string head; bool ok; std::size_t payload; } cases[] = {
        {header(16), true, 0},
        {header(40, 0x1234ABCD, 0xDEADBEEF), true, 24},    // second magic word is not checked
        {header(1'000'016), true, 1'000'000},
        {header(1'000'017), false, 0},
        {header(15), false, 0},
        {header(40, 0x1234ABCE), false, 0},
        {header(40).substr(0, 12), false, 0},
    };
    for (const auto& c : cases) {
        auto r = cat::hrd_header(c.head);
        EXPECT_EQ(r.has_value(), c.ok);
        if (r) EXPECT_EQ(*r, c.payload);
        else EXPECT_EQ(r.error(), "risposta HRD non valida");
    }
}

TEST(HrdFrame, PayloadDecoding) {
    EXPECT_EQ(cat::hrd_read(std::string("O\0K\0\0\0x\0y\0", 10)), "OK");  // stops at the zero unit
    EXPECT_EQ(cat::hrd_read(std::string(" \0A\0 \0B", 7)), "A");         // odd last byte dropped, trimmed
    // Unit D800 has no partner and becomes U+FFFD; the "z" after it must survive.
    EXPECT_EQ(cat::hrd_read(std::string("\x00\xD8z\0", 4)), "\xEF\xBF\xBDz");  // lone surrogate
    EXPECT_EQ(cat::hrd_read(std::string("\x3D\xD8\xFB\xDC", 4)), "\xF0\x9F\x93\xBB");
    EXPECT_EQ(cat::hrd_read(""), "");
}

TEST(HrdParse, RadiosButtonsModesAndReplyCodes) {
    // Blank entries are skipped and the first usable one is taken. Without a number of its own it
    // gets id 1.
    auto r = cat::hrd_radio(" , FTdx10 ,IC-7300");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "1");
    EXPECT_EQ(r->name, "FTdx10");
    // Only the first colon separates id and name, so the name keeps its own colon.
    r = cat::hrd_radio("2 : IC-7300: main, 3:X");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "2");
    EXPECT_EQ(r->name, "IC-7300: main");
    EXPECT_FALSE(cat::hrd_radio(" , ,"));

    // Matching ignores case but returns the name as the list spells it. In the first row XTXY
    // contains TX and comes earlier, yet the exact "tx" wins.
    struct B { const char* list; std::optional<std::string> want; } buttons[] = {
        {"XTXY, Band Up, tx", "tx"},            // exact names win over the whole list
        {"Band Up, TX Tune", "TX~Tune"},        // a name containing TX, blanks as "~"
        {"PTT,MOX", "PTT"},
        {"Tune, ,Split", std::nullopt},
    };
    for (const auto& b : buttons) EXPECT_EQ(cat::hrd_ptt_button(b.list), b.want) << b.list;

    EXPECT_EQ(cat::hrd_mode_text("Mode: PKT-U"), "PKT-U");
    EXPECT_EQ(cat::hrd_mode_text("USB"), "USB");
    EXPECT_EQ(cat::hrd_mode_command({}, "PKTUSB"), "set dropdown Mode USB 0");
    // The last number is the position in the mode list, counted from zero. For PKTUSB a data mode
    // is preferred even when plain USB stands before it; USB at index 0 is used when the list is
    // empty.
    EXPECT_EQ(cat::hrd_mode_command({"LSB", "USB", "PKT-U"}, "PKTUSB"), "set dropdown Mode PKT-U 2");
    EXPECT_EQ(cat::hrd_mode_command({"LSB", "USB", "USB Data"}, "PKTUSB"), "set dropdown Mode USB~Data 2");
    EXPECT_EQ(cat::hrd_mode_command({"LSB", "usb"}, "USB"), "set dropdown Mode usb 1");

    // Accepted means empty or starting with "ok" in any case. "not ok" merely contains it, and "o"
    // is too short.
    for (const char* ok : {"", "OK", "ok, done", "oK"}) EXPECT_EQ(cat::hrd_reply_code(ok), 0) << ok;
    for (const char* no : {"error", "o", "not ok"}) EXPECT_EQ(cat::hrd_reply_code(no), 1) << no;
}

// A radio with two buttons and three modes, answering like the real server.
FakeReply ic7300(const std::string& t) {
    static const std::map<std::string, std::string> replies = {
        {"get radios", "1:IC-7300"},
        {"[1] get buttons", "TX Tune, MOX, Split"},
        {"[1] get dropdown-list {Mode}", "LSB,USB, PKT-U"},
        {"[1] get frequency", "14074000.7"},
        {"[1] get dropdown-text {Mode}", "Mode: PKT-U"},
        {"[1] get button-select MOX", "1"},
    };
    // Texts are matched whole, radio prefix included. What the table lacks gets OK, apart from the
    // refused frequencies below.
    auto it = replies.find(t);
    if (it != replies.end()) return FakeReply::bytes(hrd_server_frame(it->second));
    // Refuses any frequency starting with 1, so 14074000 fails while 7074000 passes.
    if (t.find("frequency-hz 1") != std::string::npos) return FakeReply::bytes(hrd_server_frame("error"));
    return FakeReply::bytes(hrd_server_frame("OK"));
}

// Each operation runs once and the full list of sent texts is compared at the end, so an
// unexpected extra command fails the test as well.
TEST(HrdLink, SessionSendsExactlyTheCommandsOfEachOperation) {
    FakeHrd fake(ic7300);
    auto link = cat::HrdLink::connect("  127.0.0.1 ", fake.port());
    ASSERT_TRUE(link) << link.error();
    auto& l = **link;
    EXPECT_EQ(l.label(), "HRD · IC-7300");
    // Built from the radio's id and put before each command that follows "get radios".
    EXPECT_EQ(l.context(), "[1] ");
    // "TX Tune" stands first in the button list, but MOX is an exact name and wins.
    EXPECT_EQ(l.ptt_button(), "MOX");
    EXPECT_EQ(l.modes(), (std::vector<std::string>{"LSB", "USB", "PKT-U"}));

    auto f = l.get_freq();
    ASSERT_TRUE(f) << f.error();
    // The server answers 14074000.7, so the fraction is cut off, not rounded.
    EXPECT_EQ(*f, std::optional<std::uint64_t>(14074000));
    EXPECT_EQ(l.get_mode(), "PKT-U");
    EXPECT_EQ(l.get_ptt().value(), std::optional<bool>(true));
    EXPECT_EQ(l.command(CatCmd{CatCmd::SetFreq{7074000}}), 0);
    EXPECT_EQ(l.command(CatCmd{CatCmd::SetFreq{14074000}}), 1);  // refused
    EXPECT_EQ(l.command(CatCmd{CatCmd::SetMode{"PKTUSB"}}), 0);
    EXPECT_EQ(l.command(CatCmd{CatCmd::SetMode{"USB"}}), 0);
    EXPECT_EQ(l.command(CatCmd{CatCmd::Ptt{true}}), 0);
    EXPECT_EQ(l.command(CatCmd{CatCmd::Split{14075000}}), 0);  // not sent: the dial is retuned instead
    // Closing releases the button, which gives the final "MOX 0" in the list below.
    l.close();

    std::vector<std::string> want = {
        "get radios", "[1] get buttons", "[1] get dropdown-list {Mode}", "[1] get frequency",
        "[1] get dropdown-text {Mode}", "[1] get button-select MOX", "[1] set frequency-hz 7074000", "[1] set frequency-hz 14074000",
        "[1] set dropdown Mode PKT-U 2", "[1] set dropdown Mode USB 1", "[1] set button-select MOX 1",
        "[1] set button-select MOX 0",
    };
    auto texts = fake.texts();
    EXPECT_EQ(texts, want);
    auto frames = fake.frames();
    ASSERT_EQ(frames.size(), texts.size());
    // Encoding the text again must reproduce the received bytes, which checks size, magic words
    // and closing zero of each request.
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], hrd_server_frame(texts[i])) << texts[i];
}

TEST(HrdLink, ConnectFailures) {
    // The list holds only blank entries, so there is no radio to address and connecting has to
    // fail.
    FakeHrd none([](const std::string&) { return FakeReply::bytes(hrd_server_frame(" , ")); });
    auto r = cat::HrdLink::connect("127.0.0.1", none.port());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "HRD non ha radio collegate in Rig Control");

    const testsupport::RefusedPort closed;
    EXPECT_FALSE(cat::HrdLink::connect("127.0.0.1", closed.port()));
}

TEST(HrdLink, NoPttButtonAnswersTwoWithoutSending) {
    FakeHrd fake([](const std::string& t) {
        if (t == "get radios") return FakeReply::bytes(hrd_server_frame("7:FT-991"));
        // Neither name contains TX or equals a known PTT name, so the link connects without a
        // button.
        if (t == "[7] get buttons") return FakeReply::bytes(hrd_server_frame("Band Up, Tune"));
        return FakeReply::bytes(hrd_server_frame(""));
    });
    auto link = cat::HrdLink::connect("127.0.0.1", fake.port());
    ASSERT_TRUE(link) << link.error();
    auto before = fake.texts().size();
    // 2 stands for a missing button, apart from the 1 of a refusal by the server.
    EXPECT_EQ((*link)->command(CatCmd{CatCmd::Ptt{true}}), 2);
    EXPECT_EQ((*link)->get_ptt().value(), std::optional<bool>());  // no button to read
    (*link)->close();
    // Keying, reading PTT and closing all need the button, so none of them sent anything. The mode
    // command further down goes out after close(), so the same link object can still be used.
    EXPECT_EQ(fake.texts().size(), before);
    EXPECT_TRUE((*link)->modes().empty());
    // With no mode list the fall-back is "USB" at index 0; an empty reply is accepted.
    EXPECT_EQ((*link)->command(CatCmd{CatCmd::SetMode{"PKTUSB"}}), 0);
    EXPECT_EQ(fake.texts().back(), "[7] set dropdown Mode USB 0");
}

TEST(HrdLink, BrokenRepliesFailTheLinkWithinTheTimeout) {
    // Most rows spoil one thing only: the bad magic frame has a correct size of 20, and the
    // truncated one announces 24 payload bytes, delivers two and leaves the connection open. In
    // the trickle the pieces come 150 ms apart, below the 400 ms limit, but three gaps already
    // make 450 ms. A limit that restarted with each read would therefore miss it.
    struct Case { const char* name; FakeReply reply; std::string error; } cases[] = {
        {"silent", FakeReply::silent(), "tempo scaduto"},
        {"hang-up", FakeReply::close(), "connessione chiusa"},
        {"bad magic", FakeReply::bytes(header(20, 0x11111111) + "abcd"), "risposta HRD non valida"},
        {"too big", FakeReply::bytes(header(1'000'017)), "risposta HRD non valida"},
        {"truncated", FakeReply::bytes(header(40) + "ab"), "tempo scaduto"},
        // Each byte within the read time-out, the whole reply not.
        {"trickle", FakeReply::split({header(24).substr(0, 8), header(24).substr(8), "a\0", "b\0", "c\0", "\0\0"}, 150ms),
         "tempo scaduto"},
    };
    for (auto& c : cases) {
        // Only the frequency request gets the broken reply; the others must succeed or connect()
        // would fail first.
        FakeHrd fake([&](const std::string& t) {
            if (t == "get radios") return FakeReply::bytes(hrd_server_frame("1:Rig"));
            if (t == "[1] get frequency") return c.reply;
            return FakeReply::bytes(hrd_server_frame(""));
        });
        auto link = cat::HrdLink::connect("127.0.0.1", fake.port(), 400ms);
        ASSERT_TRUE(link) << link.error();
        // Measured from here so that connecting does not count. The bound is loose on purpose, as
        // only a wait far beyond 400 ms matters.
        auto t0 = std::chrono::steady_clock::now();
        auto f = (*link)->get_freq();
        auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_FALSE(f) << c.name;
        EXPECT_EQ(f.error(), c.error) << c.name;
        EXPECT_LT(took, 2s) << c.name;
    }
}

TEST(HrdLink, UnusableFrequencyIsNoValueAndNumbersSaturate) {
    // The handler reads this variable by reference. It is changed only between calls to
    // get_freq(), so no frequency request is being answered at that moment.
    std::string freq;
    FakeHrd fake([&](const std::string& t) {
        if (t == "get radios") return FakeReply::bytes(hrd_server_frame("1:Rig"));
        if (t == "[1] get frequency") return FakeReply::bytes(hrd_server_frame(freq));
        return FakeReply::bytes(hrd_server_frame(""));
    });
    auto link = cat::HrdLink::connect("127.0.0.1", fake.port());
    ASSERT_TRUE(link) << link.error();
    // Numbers outside the range of the result are clamped: -5 gives 0 and 1e30 gives the largest
    // 64-bit value. Text that is not entirely a number gives no value, but the call still
    // succeeds.
    struct Case { std::string reply; std::optional<std::uint64_t> hz; } cases[] = {
        {"7074000", 7074000}, {"-5", 0}, {"1e30", UINT64_MAX}, {"14,074", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        freq = c.reply;
        auto f = (*link)->get_freq();
        ASSERT_TRUE(f) << c.reply;
        EXPECT_EQ(*f, c.hz) << c.reply;
    }
}

cat::CatConfig hrd_config(std::uint16_t port) {
    cat::CatConfig cfg;
    cfg.backend = cat::Backend::Hrd;
    cfg.hrd_port = port;
    return cfg;
}

// Short intervals keep the tests quick; DroppedLinkIsReconnected alone waits for five polls and a
// reconnect.
cat::WorkerOptions quick() {
    cat::WorkerOptions o;
    o.retry = 100ms;
    o.poll = 100ms;
    return o;
}

TEST(HrdWorker, ConnectsPollsAndKeysThroughTheWorker) {
    std::atomic<bool> keyed{false};  // the MOX button, read back at every poll
    FakeHrd fake([&](const std::string& t) {
        // Remembers the state and lets ic7300 below send the OK.
        if (t.starts_with("[1] set button-select MOX ")) keyed = t.ends_with(" 1");
        // Must come before the call to ic7300, whose table always answers 1 here and would show
        // PTT on before any command was sent.
        if (t == "[1] get button-select MOX") return FakeReply::bytes(hrd_server_frame(keyed ? "1" : "0"));
        return ic7300(t);
    });
    auto c = cat::Cat::start(hrd_config(fake.port()), quick());
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(testsupport::eventually([&] { return c->snapshot().mode == "PKT-U"; }));
    auto st = c->snapshot();
    EXPECT_TRUE(st.connected);
    EXPECT_EQ(st.text, "Collegato a HRD · IC-7300");
    EXPECT_EQ(st.freq, 14074000u);
    c->send(CatCmd{CatCmd::Ptt{true}});
    ASSERT_TRUE(testsupport::eventually([&] { return c->snapshot().ptt; }));
    auto texts = fake.texts();
    // The status could turn on for another reason, so the log must also hold the keying command.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[1] set button-select MOX 1"), texts.end());
}

TEST(HrdWorker, MissingPttButtonIsShown) {
    FakeHrd fake([](const std::string& t) {
        if (t == "get radios") return FakeReply::bytes(hrd_server_frame("1:FT-817"));
        if (t == "[1] get frequency") return FakeReply::bytes(hrd_server_frame("7074000"));
        return FakeReply::bytes(hrd_server_frame(""));
    });
    auto c = cat::Cat::start(hrd_config(fake.port()), quick());
    ASSERT_TRUE(c) << c.error();
    // Waits for the connection and not for a mode, since this radio answers the mode request with
    // an empty text.
    ASSERT_TRUE(testsupport::eventually([&] { return c->snapshot().connected; }));
    c->send(CatCmd{CatCmd::Ptt{true}});
    ASSERT_TRUE(testsupport::eventually(
        [&] { return c->snapshot().text == "HRD: nessun pulsante TX trovato per il PTT"; }));
    // The missing button gets its own message, and PTT must not be shown as on.
    EXPECT_FALSE(c->snapshot().ptt);
}

TEST(HrdWorker, DroppedLinkIsReconnected) {
    std::atomic<int> polls{0};
    FakeHrd fake([&](const std::string& t) {
        // The counter rises only for frequency requests, because the left side of the test is
        // checked first. It runs on across connections, so the third poll is the only one cut off.
        if (t == "[1] get frequency" && ++polls == 3) return FakeReply::close();
        return ic7300(t);
    });
    std::mutex mutex;
    std::vector<std::string> texts;
    auto o = quick();
    // The lock keeps the callback apart from the test's own reading of the list. Equal texts in a
    // row are stored once, so repeated polls do not hide the change from connected to lost and
    // back.
    o.on_status = [&](const cat::CatStatus& s) {
        std::lock_guard lock(mutex);
        if (texts.empty() || texts.back() != s.text) texts.push_back(s.text);
    };
    auto c = cat::Cat::start(hrd_config(fake.port()), o);
    ASSERT_TRUE(c) << c.error();
    // More than four polls means that at least two arrived after the cut, so the new connection is
    // really in use.
    ASSERT_TRUE(testsupport::eventually([&] { return polls > 4 && c->snapshot().connected; }));
    // Declared after c and therefore released before c is destroyed; a status reported while the
    // worker stops can still take the mutex.
    std::lock_guard lock(mutex);
    std::vector<std::string> want = {"Collegato a HRD · IC-7300", "Collegamento perso, riprovo…",
                                     "Collegato a HRD · IC-7300"};
    // Keeps begin() + 3 below within the list. Later texts are left out of the comparison.
    ASSERT_GE(texts.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), want);
}

}  // namespace
