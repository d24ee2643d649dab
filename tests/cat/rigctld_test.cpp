/*
 * Checks the rigctld client in three steps: the reply parsers alone, a link to FakeRigctld, and a
 * link to a real daemon with the dummy rig. The fake passes each request line to a function that
 * returns the reply lines, and it records the requests for comparison. In that function no value
 * means silence and "<close>" drops the connection. Throughout, a refusal by the radio is a
 * successful call with a nonzero code, while a broken link is an error with a text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "cat/rigctld.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"

using namespace std::chrono_literals;
using cat::CatCmd;

namespace {

// The blanks around the host are deliberate: connect has to trim them, as the label test shows.
cat::CatConfig net_config(std::uint16_t port) {
    cat::CatConfig c;
    c.backend = cat::Backend::HamlibNet;
    c.host = " 127.0.0.1 ";
    c.port = port;
    return c;
}

// Gives null after recording the failure, so callers have to check the pointer before using it.
std::unique_ptr<cat::Rig> open(const cat::CatConfig& cfg, std::chrono::milliseconds t = 3s) {
    auto c = cat::rigctld::connect(cfg, t);
    EXPECT_TRUE(c) << c.error();
    return c ? std::move(c->rig) : nullptr;
}

}  // namespace

// Whatever is not "RPRT" and one whole number in 32 bits gives -1, the same value as a real "RPRT
// -1". 2147483648 is one above the largest value and is rejected, while -2147483648 just fits.
TEST(RigctldReply, ResultCodes) {
    struct Case { const char* line; std::int32_t code; };
    const Case cases[] = {
        {"RPRT 0", 0},          {"RPRT -11", -11},    {"RPRT +5", 5},
        {"RPRT  -1 ", -1},      {"RPRT", -1},         {"RPRT abc", -1},
        {"RPRT 2147483648", -1}, {"RPRT -2147483648", std::numeric_limits<std::int32_t>::min()},
        {"RPRT +-5", -1},       {"RPRT 1 2", -1},     {"14074000", -1},
        {"rprt 0", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(cat::rigctld::rprt_code(c.line), c.code) << c.line;
}

// The fraction is cut, not rounded: 7074000.9 gives 7074000. Negative values become 0 and values
// too large become the maximum, even 1e400, which no double can hold. The whole line has to be a
// decimal number, so "14,074" does not pass as 14.
TEST(RigctldReply, DialFrequency) {
    const auto max = std::numeric_limits<std::uint64_t>::max();
    struct Case { const char* line; std::optional<std::uint64_t> hz; };
    const Case cases[] = {
        {"14074000", 14074000},   {"14074000.000000", 14074000}, {"7074000.9", 7074000},
        {"-5", 0},                {"1e30", max},                 {"1e400", max},
        {"RPRT -1", std::nullopt}, {"RPRT", std::nullopt},       {"", std::nullopt},
        {"14,074", std::nullopt}, {"nan", std::nullopt},         {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cat::rigctld::freq_of(c.line), c.hz) << c.line;
}

// The PTT as read back ("t" here, the other programs' own forms through the same reader).
TEST(RigctldReply, PttState) {
    // Zero is off and any positive number is on, such as the 3 that stands for keying with data
    // audio. A negative number or a word leaves the state unknown.
    struct Case { const char* line; std::optional<bool> ptt; };
    const Case cases[] = {
        {"0", false}, {"1", true}, {"3", true}, {" 1 ", true},
        {"RPRT -11", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"on", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cat::parse_ptt(c.line), c.ptt) << c.line;
}

TEST(RigctldLink, SendsTheExactCommandLines) {
    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    auto cfg = net_config(fake.port());
    auto rig = open(cfg);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->get_freq().value(), 14074000u);
    EXPECT_EQ(rig->get_mode().value(), "USB");  // the passband line is consumed too
    EXPECT_EQ(rig->command({CatCmd::SetFreq{7074000}}).value(), 0);
    EXPECT_EQ(rig->command({CatCmd::SetMode{"PKTUSB"}}).value(), 0);
    EXPECT_EQ(rig->command({CatCmd::Ptt{true}}).value(), 0);
    EXPECT_EQ(rig->command({CatCmd::Ptt{false}}).value(), 0);
    // Split takes two requests, first the transmit VFO and then its frequency, but the caller gets
    // one result. Switching it off takes one.
    EXPECT_EQ(rig->command({CatCmd::Split{14075500}}).value(), 0);
    EXPECT_EQ(rig->command({CatCmd::Split{std::nullopt}}).value(), 0);
    EXPECT_EQ(rig->command({CatCmd::Stop{}}).value(), 0);
    rig->close();
    // The fake may record the last line after close() has returned, so the count is awaited. Stop
    // and close() together add one "T 0" and the "q".
    ASSERT_TRUE(testsupport::eventually([&] { return fake.lines().size() == 11; }));
    EXPECT_EQ(fake.lines(), (std::vector<std::string>{"f", "m", "F 7074000", "M PKTUSB 0", "T 1", "T 0",
                                                      "S 1 VFOB", "I 14075500", "S 0 VFOA", "T 0", "q"}));
}

TEST(RigctldLink, FallsBackToPlainPttAndSplitOnSub) {
    testsupport::FakeRigctld fake([](const std::string& l) -> std::optional<std::vector<std::string>> {
        if (l == "T 3" || l == "S 1 VFOB") return std::vector<std::string>{"RPRT -11"};
        if (l == "m") return std::vector<std::string>{"RPRT -1"};
        if (l == "f") return std::vector<std::string>{"RPRT -1"};
        return std::vector<std::string>{"RPRT 0"};
    });
    auto cfg = net_config(fake.port());
    // With CAT keying and this source the link asks for "T 3" first. The fake refuses it, and the
    // link falls back to "T 1".
    cfg.ptt_method = cat::PttMethod::Cat;
    cfg.tx_source = 1;
    auto rig = open(cfg);
    ASSERT_TRUE(rig);
    // An RPRT line in place of a frequency means that there is no value now. It is not a link
    // failure, and the next requests go on as usual.
    EXPECT_EQ(rig->get_freq().value(), std::nullopt);
    EXPECT_EQ(rig->get_mode().value(), "");  // no passband line follows an RPRT line
    EXPECT_EQ(rig->command({CatCmd::Ptt{true}}).value(), 0);
    // The refusal is remembered: the second keying sends "T 1" directly, so "T 3" appears once in
    // the list.
    EXPECT_EQ(rig->command({CatCmd::Ptt{true}}).value(), 0);
    EXPECT_EQ(rig->command({CatCmd::Split{14075500}}).value(), 0);
    ASSERT_TRUE(testsupport::eventually([&] { return fake.lines().size() == 8; }));
    EXPECT_EQ(fake.lines(), (std::vector<std::string>{"f", "m", "T 3", "T 1", "T 1", "S 1 VFOB",
                                                      "S 1 Sub", "I 14075500"}));
}

TEST(RigctldLink, RefusalsAndLinkFailures) {
    testsupport::FakeRigctld fake([](const std::string& l) -> std::optional<std::vector<std::string>> {
        // Both names of the second VFO are refused, so the fallback from VFOB to Sub ends with the
        // code of the last attempt.
        if (l == "S 1 VFOB" || l == "S 1 Sub") return std::vector<std::string>{"RPRT -9"};
        if (l == "M USB 0") return std::vector<std::string>{"what?"};
        if (l == "f") return std::nullopt;  // never answers
        if (l.starts_with("F")) return std::vector<std::string>{"<close>"};
        return std::vector<std::string>{"RPRT 0"};
    });
    // Long enough for the fake's answers on a busy machine; "f" waits it out.
    auto rig = open(net_config(fake.port()), 2s);
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->command({CatCmd::Split{14075500}}).value(), -9);  // no "I" after a refused Sub
    // The reply "what?" is no RPRT line and reads as -1, a refusal and not an error.
    EXPECT_EQ(rig->command({CatCmd::SetMode{"USB"}}).value(), -1);
    auto silent = rig->get_freq();
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "tempo scaduto");
    auto closed = rig->command({CatCmd::SetFreq{1}});
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "connessione chiusa");
    rig->close();  // on a dead link: nothing visible
    auto lines = fake.lines();
    // The frequency must not be sent after the split was refused, as it could then reach the wrong
    // VFO.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "I 14075500"), 0);
}

TEST(RigctldLink, UnusableReplyBytesFailTheLink) {
    struct Case { std::string reply; const char* error; };
    // 0xff never occurs in UTF-8, and 0xc3 opens a two-byte character that does not follow. The
    // first literal is split because the hex escape would otherwise swallow the digits after it.
    const Case cases[] = {
        {std::string(70000, '1'), "risposta troppo lunga"},
        {"1407\xff" "4000", "risposta rigctld non valida"},
        {"RPRT \xc3", "risposta rigctld non valida"},
    };
    for (const auto& c : cases) {
        testsupport::FakeRigctld fake([&](const std::string&) -> std::optional<std::vector<std::string>> {
            return std::vector<std::string>{c.reply};
        });
        // A reading and a setting command, each on a fresh link.
        auto rig = open(net_config(fake.port()));
        ASSERT_TRUE(rig);
        auto f = rig->get_freq();
        ASSERT_FALSE(f) << c.error;
        EXPECT_EQ(f.error(), c.error);
        // The first link has failed and is not used again. The new one is opened before the
        // assignment destroys the old one.
        rig = open(net_config(fake.port()));
        ASSERT_TRUE(rig);
        auto set = rig->command({CatCmd::SetFreq{7074000}});
        ASSERT_FALSE(set) << c.error;
        EXPECT_EQ(set.error(), c.error);
    }
}

TEST(RigctldLink, ConnectionErrorsAndLabels) {
    const testsupport::RefusedPort closed;
    auto refused = cat::rigctld::connect(net_config(closed.port()));
    ASSERT_FALSE(refused);
    // The text comes from the system, so the test asks just that there is one.
    EXPECT_FALSE(refused.error().empty());

    testsupport::FakeRigctld fake(testsupport::dummy_reply);
    auto net = cat::rigctld::connect(net_config(fake.port()));
    ASSERT_TRUE(net) << net.error();
    // A remote daemon is labelled with its address, without the blanks of the configuration; the
    // own one below is labelled with its rig.
    EXPECT_EQ(net->label, "rigctld 127.0.0.1:" + std::to_string(fake.port()));
    auto own_cfg = net_config(fake.port());
    own_cfg.backend = cat::Backend::Hamlib;
    own_cfg.host = "192.0.2.1";  // ignored: the own daemon is always on 127.0.0.1
    auto own = cat::rigctld::connect(own_cfg);
    ASSERT_TRUE(own) << own.error();
    EXPECT_EQ(own->label, "Hamlib Dummy");
}

TEST(RigctldLink, RealDaemon) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    // "-P RIG" makes the dummy accept keying by command; without it "T 1" is refused.
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    auto rig = open(net_config(daemon->port()));
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->command({CatCmd::SetFreq{7074000}}).value(), 0);
    EXPECT_EQ(rig->get_freq().value(), 7074000u);
    EXPECT_EQ(rig->command({CatCmd::SetMode{"PKTUSB"}}).value(), 0);
    EXPECT_EQ(rig->get_mode().value(), "PKTUSB");
    EXPECT_EQ(rig->command({CatCmd::Split{7076000}}).value(), 0);
    // Asks the daemon itself, so the split is confirmed by its state and not just by the result
    // code.
    EXPECT_EQ(daemon->ask("s"), "1");
    EXPECT_EQ(daemon->ask("i"), "7076000");
    EXPECT_EQ(rig->command({CatCmd::Split{std::nullopt}}).value(), 0);
    EXPECT_EQ(daemon->ask("s"), "0");
    EXPECT_EQ(rig->command({CatCmd::Ptt{true}}).value(), 0);
    EXPECT_EQ(daemon->ask("t"), "1");
    rig->close();  // releases PTT
    EXPECT_EQ(daemon->ask("t"), "0");
}
