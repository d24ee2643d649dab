#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "cat/cat.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "platform/sock.h"

using namespace std::chrono_literals;
using cat::Cat;
using cat::CatCmd;
using cat::CatStatus;
using testsupport::eventually;

namespace {

// Every status the worker published, in order.
struct History {
    std::mutex m;
    std::vector<CatStatus> all;
    std::function<void()> on_change;

    std::function<void(const CatStatus&)> hook() {
        return [this](const CatStatus& s) {
            std::lock_guard l(m);
            all.push_back(s);
            if (on_change) on_change();
        };
    }
    std::vector<std::string> texts() {
        std::lock_guard l(m);
        std::vector<std::string> t;
        for (auto& s : all)
            if (t.empty() || t.back() != s.text) t.push_back(s.text);
        return t;
    }
};

// Quick retries and polls; the read time-out is one a daemon on a busy
// machine meets, as a late answer would count as a lost link.
cat::WorkerOptions fast(History* h = nullptr) {
    cat::WorkerOptions o;
    o.retry = 30ms;
    o.poll = 100ms;
    o.read_timeout = 5s;
    if (h) o.on_status = h->hook();
    return o;
}

Cat start(cat::CatConfig cfg, cat::WorkerOptions opts) {
    auto c = Cat::start(std::move(cfg), std::move(opts));
    if (!c) throw std::runtime_error(c.error());
    return std::move(*c);
}

bool connected(const Cat& c) { return c.snapshot().connected; }

std::vector<std::string> since(const std::vector<std::string>& lines, std::size_t from) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

}  // namespace

TEST(Worker, DrivesARealRigctld) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    History h;
    std::string label = "rigctld 127.0.0.1:" + std::to_string(daemon->port());
    {
        auto rig = start(testsupport::rigctld_config(daemon->port()), fast(&h));
        // The dial comes with the connection, the mode with the first poll.
        ASSERT_TRUE(eventually([&] {
            auto st = rig.snapshot();
            return st.freq == 145000000u && !st.mode.empty();
        }));
        auto s = rig.snapshot();
        EXPECT_TRUE(s.connected);
        EXPECT_FALSE(s.error);
        EXPECT_EQ(s.rig, label);
        EXPECT_EQ(s.mode, "FM");

        rig.send({CatCmd::SetFreq{14074000}});
        rig.send({CatCmd::SetMode{"PKTUSB"}});
        ASSERT_TRUE(eventually([&] {
            auto st = rig.snapshot();
            return st.freq == 14074000u && st.mode == "PKTUSB";
        }));
        rig.send({CatCmd::Split{14075500}});
        // Split goes on first, then VFO B is tuned: wait for both.
        ASSERT_TRUE(eventually([&] { return daemon->ask("s") == "1" && daemon->ask("i") == "14075500"; }));
        rig.send({CatCmd::Split{std::nullopt}});
        ASSERT_TRUE(eventually([&] { return daemon->ask("s") == "0"; }));

        rig.send({CatCmd::Ptt{true}});
        ASSERT_TRUE(eventually([&] { return rig.snapshot().ptt; }));
        EXPECT_EQ(daemon->ask("t"), "1");
        rig.send({CatCmd::Ptt{false}});
        ASSERT_TRUE(eventually([&] { return !rig.snapshot().ptt; }));
        EXPECT_EQ(daemon->ask("t"), "0");
        rig.send({CatCmd::Ptt{true}});
        ASSERT_TRUE(eventually([&] { return rig.snapshot().ptt; }));
    }
    // Releasing the handle signs off with PTT released.
    EXPECT_EQ(daemon->ask("t"), "0");
    EXPECT_EQ(h.texts(), (std::vector<std::string>{"Collegato a " + label, "Radio scollegata"}));
    CatStatus reset;
    reset.text = "Radio scollegata";
    EXPECT_EQ(h.all.back(), reset);
}

TEST(Worker, ReconnectsAfterTheDaemonDiedAndStartsWithPttOff) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    const auto port = daemon->port();
    History h;
    auto opts = fast(&h);
    opts.retry = 1500ms;  // 12 refused attempts take longer than a daemon restart on a busy machine
    auto rig = start(testsupport::rigctld_config(port), std::move(opts));
    ASSERT_TRUE(eventually([&] { return connected(rig); }));
    rig.send({CatCmd::Ptt{true}});
    ASSERT_TRUE(eventually([&] { return rig.snapshot().ptt; }));

    daemon->kill();
    ASSERT_TRUE(eventually([&] { return rig.snapshot().text == "Collegamento perso, riprovo…"; }));
    EXPECT_FALSE(rig.snapshot().connected);
    daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"}, port);
    ASSERT_TRUE(daemon);
    ASSERT_TRUE(eventually([&] { return connected(rig) && !rig.snapshot().ptt; }));
    EXPECT_EQ(daemon->ask("t"), "0");
    auto texts = h.texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[1], "Collegamento perso, riprovo…");
    EXPECT_EQ(texts[2], "Collegato a rigctld 127.0.0.1:" + std::to_string(port));
}

TEST(Worker, ReleasesPttThatTheDaemonKeptAcrossADroppedLink) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    testsupport::Relay relay(daemon->port());
    auto rig = start(testsupport::rigctld_config(relay.port()), fast());
    ASSERT_TRUE(eventually([&] { return connected(rig); }));
    rig.send({CatCmd::Ptt{true}});
    ASSERT_TRUE(eventually([&] { return rig.snapshot().ptt; }));

    relay.cut();
    rig.send({CatCmd::Ptt{false}});  // the transmission ends while the link is down
    // rigctld keeps the transmitter keyed when its client goes away ...
    ASSERT_TRUE(eventually([&] { return relay.connections() >= 2; }));
    ASSERT_TRUE(eventually([&] { return connected(rig) && !rig.snapshot().ptt; }));
    // ... so the reconnected worker unkeys it.
    EXPECT_EQ(daemon->ask("t"), "0");
}

// What arrives while the link is down is kept: the PTT-off wins over the
// PTT-on, and a dial (a "Fake It" restore) goes out once the rig is unkeyed.
TEST(Worker, PttOffAndDialQueuedWhileDisconnectedAreNotLost) {
    std::atomic<bool> drop_t1{true};
    std::atomic<bool> queued{false};
    testsupport::FakeRigctld fake([&](const std::string& l) -> std::optional<std::vector<std::string>> {
        // The link breaks on the first "T 1" only once the commands after it
        // are queued, however slowly the test thread runs.
        if (l == "T 1" && drop_t1.exchange(false)) {
            eventually([&] { return queued.load(); });
            return std::vector<std::string>{"<close>"};
        }
        return testsupport::dummy_reply(l);
    });
    History h;
    auto rig = start(testsupport::rigctld_config(fake.port()), fast(&h));
    ASSERT_TRUE(eventually([&] { return connected(rig); }));
    rig.send({CatCmd::Ptt{true}});  // the link breaks on it
    ASSERT_TRUE(eventually([&] {
        auto l = fake.lines();
        return std::find(l.begin(), l.end(), "T 1") != l.end();
    }));
    rig.send({CatCmd::Ptt{false}});        // arrives with no link open
    rig.send({CatCmd::SetFreq{7074000}});  // so does this one
    queued = true;
    ASSERT_TRUE(eventually([&] { return fake.connections() == 2 && connected(rig); }));
    ASSERT_TRUE(eventually([&] {
        auto l = fake.lines();
        return std::find(l.begin(), l.end(), "F 7074000") != l.end();
    }));
    auto lines = fake.lines();
    auto t1 = std::find(lines.begin(), lines.end(), "T 1");
    auto t0 = std::find(t1, lines.end(), "T 0");
    auto f = std::find(lines.begin(), lines.end(), "F 7074000");
    EXPECT_EQ(std::count(t1 + 1, lines.end(), "T 1"), 0);  // the off wins; nothing keys again
    EXPECT_LT(t0, f) << "unkeyed first";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "F 7074000"), 1);
    EXPECT_FALSE(rig.snapshot().ptt);
    auto texts = h.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Collegamento perso, riprovo…"), texts.end());
}

TEST(Worker, ASilentDaemonEndsInNoAnswerAfterTheLimit) {
    constexpr int kShownAt = 13;  // the attempt after the 12 the worker allows
    std::atomic<int> at_message{-1};
    testsupport::FakeRigctld fake([](const std::string&) { return std::optional<std::vector<std::string>>{}; });
    History h;
    auto opts = fast(&h);
    opts.read_timeout = 200ms;
    opts.retry = 5ms;
    // Each attempt is counted when the fake accepts it, which on a busy
    // machine can be after the attempt timed out. The worker waits in its
    // observer meanwhile, so the count can only reach the attempts made.
    h.on_change = [&] {
        if (at_message >= 0) return;
        eventually([&] { return fake.connections() >= kShownAt; }, 10s);
        at_message = fake.connections();
    };
    auto rig = start(testsupport::rigctld_config(fake.port()), std::move(opts));
    // The status observer runs just after the status is published: wait for both.
    ASSERT_TRUE(eventually([&] { return rig.snapshot().error && at_message >= 0; }));
    auto s = rig.snapshot();
    EXPECT_FALSE(s.connected);
    EXPECT_EQ(s.text, "Nessuna risposta da rigctld su 127.0.0.1:" + std::to_string(fake.port()) +
                          " (tempo scaduto)");
    EXPECT_EQ(at_message.load(), kShownAt);  // shown from the 13th failed attempt on
    for (auto& t : h.texts()) EXPECT_EQ(t.find("Collegato"), std::string::npos) << t;
}

TEST(Worker, FailureTextsOfOtherBackends) {
    struct Case { cat::Backend b; std::string prefix; };
    const testsupport::RefusedPort refused;
    const auto port = refused.port();
    const Case cases[] = {
        {cat::Backend::DxLab, "Nessuna risposta da Commander su 127.0.0.1:" + std::to_string(port) + " ("},
        {cat::Backend::OmniRig1, "Nessuna risposta da OmniRig 1 ("},
    };
    for (const auto& k : cases) {
        cat::CatConfig c;
        c.backend = k.b;
        c.dx_port = port;
        auto opts = fast();
        opts.retry = 5ms;
        opts.bridge = cat::omnirig::Bridge{};
        auto rig = start(c, std::move(opts));
        ASSERT_TRUE(eventually([&] { return rig.snapshot().error; })) << cat::key(k.b);
        EXPECT_TRUE(rig.snapshot().text.starts_with(k.prefix)) << rig.snapshot().text;
    }
}

TEST(Worker, CommandResultsAndForcedPoll) {
    testsupport::FakeRigctld fake([](const std::string& l) -> std::optional<std::vector<std::string>> {
        if (l.starts_with("F ")) return std::vector<std::string>{"RPRT -11"};
        return testsupport::dummy_reply(l);
    });
    auto opts = fast();
    opts.poll = 60s;
    auto rig = start(testsupport::rigctld_config(fake.port()), std::move(opts));
    ASSERT_TRUE(eventually([&] { return rig.snapshot().mode == "USB"; }));
    rig.send({CatCmd::SetFreq{7074000}});
    ASSERT_TRUE(eventually([&] {
        return rig.snapshot().text == "La radio ha rifiutato il comando (errore -11)";
    }));
    auto s = rig.snapshot();
    EXPECT_TRUE(s.connected);
    EXPECT_FALSE(s.error);

    // An accepted command makes the next idle pass poll at once.
    auto before = fake.lines().size();
    rig.send({CatCmd::SetMode{"USB"}});
    ASSERT_TRUE(eventually([&] { return fake.lines().size() >= before + 4; }));
    EXPECT_EQ(since(fake.lines(), before), (std::vector<std::string>{"M USB 0", "f", "m", "t"}));
    EXPECT_EQ(rig.snapshot().text, "La radio ha rifiutato il comando (errore -11)");  // a poll keeps it
}

TEST(Worker, PttRefusedByTheRigLeavesPttOff) {
    testsupport::FakeRigctld fake([](const std::string& l) -> std::optional<std::vector<std::string>> {
        if (l == "T 1") return std::vector<std::string>{"RPRT -1"};
        return testsupport::dummy_reply(l);
    });
    auto rig = start(testsupport::rigctld_config(fake.port()), fast());
    ASSERT_TRUE(eventually([&] { return connected(rig); }));
    rig.send({CatCmd::Ptt{true}});
    ASSERT_TRUE(eventually([&] { return rig.snapshot().text == "La radio ha rifiutato il comando (errore -1)"; }));
    EXPECT_FALSE(rig.snapshot().ptt);
}

TEST(Worker, ReleaseIsBoundedWhileALinkHangs) {
    testsupport::FakeRigctld fake([](const std::string&) { return std::optional<std::vector<std::string>>{}; });
    auto opts = fast();
    opts.read_timeout = 20s;
    opts.release_wait = 300ms;
    auto t0 = std::chrono::steady_clock::now();
    {
        auto rig = start(testsupport::rigctld_config(fake.port()), std::move(opts));
        ASSERT_TRUE(eventually([&] { return fake.connections() == 1; }));
        // The first dial read is still pending: nothing counts as connected yet.
        auto s = rig.snapshot();
        EXPECT_EQ(s.text, "Collegamento in corso…");
        EXPECT_FALSE(s.connected);
        EXPECT_FALSE(s.error);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

TEST(Worker, AnUnusableDialKeepsTheLastOne) {
    std::atomic<int> polls{0};
    testsupport::FakeRigctld fake([&](const std::string& l) -> std::optional<std::vector<std::string>> {
        if (l == "f") return std::vector<std::string>{++polls == 1 ? "14074000" : "RPRT -11"};
        if (l == "m") return std::vector<std::string>{polls > 2 ? "PKTUSB" : "USB", "3000"};
        return testsupport::dummy_reply(l);
    });
    auto rig = start(testsupport::rigctld_config(fake.port()), fast());
    ASSERT_TRUE(eventually([&] { return rig.snapshot().mode == "PKTUSB"; }));
    auto s = rig.snapshot();
    EXPECT_EQ(s.freq, 14074000u);
    EXPECT_TRUE(s.connected);
}

TEST(Worker, RetriesAtTheBackendsInterval) {
    // Every attempt is accepted and hung up on at once; an attempt starts only
    // once the interval has passed since the end of the previous one.
    struct Case { cat::Backend backend; std::chrono::milliseconds interval; };
    for (auto k : {Case{cat::Backend::HamlibNet, 800ms}, Case{cat::Backend::DxLab, 2000ms}}) {
        auto listener = sock::TcpListener::bind("127.0.0.1", 0);
        ASSERT_TRUE(listener) << listener.error();
        auto cfg = testsupport::rigctld_config(listener->port());
        cfg.backend = k.backend;
        cfg.dx_port = listener->port();
        auto rig = start(cfg, cat::WorkerOptions{});
        std::vector<std::chrono::steady_clock::time_point> accepted;
        while (accepted.size() < 2) {
            auto conn = listener->accept(30s);
            ASSERT_TRUE(conn) << cat::key(k.backend);
            accepted.push_back(std::chrono::steady_clock::now());
        }
        EXPECT_GT(accepted[1] - accepted[0], k.interval) << cat::key(k.backend);
        EXPECT_FALSE(rig.snapshot().error);  // within the failure limit
    }
}
