/*
 * Runs Cat's worker with a rigctld that it starts itself: the command line, the search for the
 * program, the end with the handle, the handover to a new worker and the failures. Where a test
 * has to look at the process, a wrapper script records the arguments or the process id and then
 * becomes the real rigctld through exec. The worker runs beside the test, so results are awaited
 * by polling snapshot(). Letting go of the handle ends the worker and its daemon, which is why
 * many handles live in an inner block.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "cat/cat.h"
#include "fakes/support.h"
#include "platform/sock.h"

using namespace std::chrono_literals;
using cat::Cat;
using cat::CatCmd;
using testsupport::eventually;

namespace {

// Quick retries and polls; the read time-out is one a daemon on a busy
// machine meets, as a late answer would count as a lost link.
cat::WorkerOptions fast() {
    cat::WorkerOptions o;
    o.retry = 50ms;
    o.poll = 100ms;
    o.read_timeout = 5s;
    return o;
}

// Turns a failed start into an exception, which ends the test with the error text. The worker
// lives as long as the returned handle.
Cat start(cat::CatConfig cfg, cat::WorkerOptions opts) {
    auto c = Cat::start(std::move(cfg), std::move(opts));
    if (!c) throw std::runtime_error(c.error());
    return std::move(*c);
}

// An absent file gives no lines, so this can be polled before the wrapper has written anything.
std::vector<std::string> read_lines(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // name is kept as a pointer and has to outlive the object; the callers pass literals.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set, so that it is removed again and not left behind as an
    // empty string.
    std::optional<std::string> old_;
};

}  // namespace

TEST(OwnDaemon, ArgumentsSeenByTheProgram) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    testsupport::ScratchDir dir;
    auto args = dir / "args";
    // Records its arguments (one per line, then "end"), then becomes rigctld.
    auto wrapper = testsupport::write_script(
        dir / "rigctld", "printf '%s\\n' \"$@\" end > '" + args.string() + "'\nexec '" + rigctld.string() +
                             "' \"$@\"\n");
    // One configuration and the options it must add. `set` changes a default configuration, whose
    // model 1 is Hamlib's dummy.
    struct Row {
        const char* what;
        std::function<void(cat::CatConfig&)> set;
        std::vector<std::string> extra;  // after "-m M -t P -T 127.0.0.1"
    };
    // Handshake 1, 2 and 3 stand for None, XONXOFF and Hardware; DTR and RTS use 1 for ON and 2
    // for OFF. A code left at its default or out of range adds no option. The PTT port is trimmed:
    // " /dev/ttyS0" loses its blank and " " counts as not given, which on the dummy means the
    // default serial port and on a serial rig no "-p" at all.
    const Row rows[] = {
        {"defaults", [](auto&) {}, {}},
        {"serial rig, default line codes", [](auto& c) { c.model = 3073; c.serial = "/dev/ttyUSB1"; c.baud = 9600; },
         {"-r", "/dev/ttyUSB1", "-s", "9600"}},
        {"every line code set",
         [](auto& c) { c.model = 3073; c.data_bits = 8; c.stop_bits = 2; c.handshake = 3; c.dtr = 1; c.rts = 2; },
         {"-r", cat::kDefaultSerial, "-s", "38400", "-C", "data_bits=8", "-C", "stop_bits=2", "-C",
          "serial_handshake=Hardware", "-C", "dtr_state=ON", "-C", "rts_state=OFF"}},
        {"other codes",
         [](auto& c) { c.model = 3073; c.data_bits = 7; c.stop_bits = 1; c.handshake = 1; c.dtr = 2; },
         {"-r", cat::kDefaultSerial, "-s", "38400", "-C", "data_bits=7", "-C", "stop_bits=1", "-C",
          "serial_handshake=None", "-C", "dtr_state=OFF"}},
        {"XON/XOFF", [](auto& c) { c.model = 3073; c.handshake = 2; c.rts = 1; },
         {"-r", cat::kDefaultSerial, "-s", "38400", "-C", "serial_handshake=XONXOFF", "-C", "rts_state=ON"}},
        {"codes out of range give no option",
         [](auto& c) { c.model = 3073; c.data_bits = 5; c.stop_bits = 3; c.handshake = 4; c.dtr = 3; c.rts = 9; },
         {"-r", cat::kDefaultSerial, "-s", "38400"}},
        {"line codes ignored below model 3", [](auto& c) { c.data_bits = 8; c.handshake = 3; }, {}},
        {"RTS on the dummy with a blank PTT port", [](auto& c) { c.ptt_method = cat::PttMethod::Rts; c.ptt_port = " "; },
         {"-P", "RTS", "-p", cat::kDefaultSerial}},
        {"DTR on the dummy with its own port", [](auto& c) { c.ptt_method = cat::PttMethod::Dtr; c.ptt_port = " /dev/ttyS0"; },
         {"-P", "DTR", "-p", "/dev/ttyS0"}},
        {"RTS on the CAT port of a serial rig", [](auto& c) { c.model = 3073; c.ptt_method = cat::PttMethod::Rts; },
         {"-r", cat::kDefaultSerial, "-s", "38400", "-P", "RTS"}},
        {"DTR on another port of a serial rig",
         [](auto& c) { c.model = 3073; c.ptt_method = cat::PttMethod::Dtr; c.ptt_port = "/dev/ttyS1"; },
         {"-r", cat::kDefaultSerial, "-s", "38400", "-P", "DTR", "-p", "/dev/ttyS1"}},
        {"CAT PTT adds nothing", [](auto& c) { c.ptt_method = cat::PttMethod::Cat; c.tx_source = 1; }, {}},
    };
    for (const auto& row : rows) {
        // The file of the row before also ends with "end" and would satisfy the wait below before
        // the new wrapper has run.
        std::filesystem::remove(args);
        cat::CatConfig cfg;
        cfg.port = testsupport::free_port();
        row.set(cfg);
        auto opts = fast();
        opts.rigctld = wrapper;
        auto rig = start(cfg, opts);
        ASSERT_TRUE(eventually([&] {
            auto l = read_lines(args);
            // The marker is printed last, so its presence shows that the list is complete. A file
            // read too early may hold part of it.
            return !l.empty() && l.back() == "end";
        })) << row.what;
        std::vector<std::string> want{"-m", std::to_string(cfg.model), "-t", std::to_string(cfg.port), "-T",
                                      "127.0.0.1"};
        want.insert(want.end(), row.extra.begin(), row.extra.end());
        want.push_back("end");
        EXPECT_EQ(read_lines(args), want) << row.what;
        // The marker belongs to the wrapper and is left out here: daemon_args has to give the same
        // list that the program received.
        EXPECT_EQ(cat::daemon_args(cfg), std::vector<std::string>(want.begin(), want.end() - 1)) << row.what;
        // Just the dummy without extra options is expected to connect; the other rows name ports
        // that the test machine need not have.
        if (cfg.model == 1 && row.extra.empty()) {
            // The dummy really runs behind the wrapper.
            EXPECT_TRUE(eventually([&] { return rig.snapshot().connected; })) << row.what;
            EXPECT_EQ(rig.snapshot().text, "Collegato a Hamlib Dummy");
        }
    }
}

TEST(OwnDaemon, FoundInTheHamlibFolderAndStoppedOnRelease) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    testsupport::ScratchDir home;
    std::filesystem::create_directory(home / "hamlib");
    auto pidfile = home / "pid";
    // exec keeps the process id, so the one written by the shell is that of rigctld itself.
    testsupport::write_script(home / "hamlib" / "rigctld",
                              testsupport::pid_file_line(pidfile) + "exec '" + rigctld.string() + "' \"$@\"\n");
    // Declared before the handle and so destroyed after it: the worker sees the changed variable
    // for its whole life.
    ScopedEnv env("KOV_HOME", home.path().string());
    cat::CatConfig cfg;
    cfg.port = testsupport::free_port();
    cfg.ptt_method = cat::PttMethod::Cat;
    int pid = 0;
    {
        // No program is given in the options, so the worker has to find the one in the hamlib
        // folder under KOV_HOME.
        auto rig = start(cfg, fast());
        ASSERT_TRUE(eventually([&] { return rig.snapshot().freq.has_value(); }));
        EXPECT_EQ(rig.snapshot().rig, "Hamlib Dummy");
        auto recorded = testsupport::wait_pid_file(pidfile);
        ASSERT_TRUE(recorded) << "the wrapper never ran";
        pid = *recorded;
        // Without "-P RIG" the dummy refuses CAT PTT: the state stays off.
        rig.send({CatCmd::Ptt{true}});
        ASSERT_TRUE(eventually([&] { return rig.snapshot().text.starts_with("La radio ha rifiutato"); }));
        EXPECT_FALSE(rig.snapshot().ptt);
        // A tune waits for the rig to be unkeyed: here its PTT reads back 0.
        rig.send({CatCmd::Ptt{false}});
        rig.send({CatCmd::SetFreq{7074000}});
        ASSERT_TRUE(eventually([&] { return rig.snapshot().freq == 7074000u; }));
    }
    // Asked at once, without polling: the handle's destructor must not return before rigctld has
    // ended and been waited for, since an uncollected child would still answer signal 0.
    EXPECT_NE(::kill(pid, 0), 0) << "the own rigctld outlived the handle";
}

// A reconnection: the released worker ends beside the caller, and the new
// one starts its own rigctld on the same port only once the old one has
// ended, its rigctld with it.
TEST(OwnDaemon, ANewWorkerStartsItsDaemonOnceTheOldOneHasEnded) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    cat::CatConfig cfg;
    cfg.port = testsupport::free_port();
    cfg.ptt_method = cat::PttMethod::Cat;
    auto opts = fast();
    opts.rigctld = rigctld;
    cat::Reaper reaper;
    {
        auto old = start(cfg, opts);
        ASSERT_TRUE(eventually([&] { return old.snapshot().connected; }));
        // The reaper takes over the handle, so leaving the block does not wait for the old worker
        // here.
        reaper.take(std::move(old));
    }
    const auto ends = reaper.ends();
    ASSERT_EQ(ends.size(), 1u);
    // The new worker gets the ends of the old ones and waits for them. Both use the same port, and
    // a second rigctld could not listen there while the first is running.
    auto next = Cat::start(cfg, opts, ends);
    ASSERT_TRUE(next) << next.error();
    // Waits for either outcome, so that a failed start is reported with its text below and not as
    // a time-out.
    ASSERT_TRUE(eventually([&] { return next->snapshot().connected || next->snapshot().error; }));
    EXPECT_TRUE(ends.front().ended());
    EXPECT_TRUE(next->snapshot().connected) << next->snapshot().text;
    reaper.reap();
    EXPECT_EQ(reaper.size(), 0u);
}

TEST(OwnDaemon, EndsWithTheDaemon) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    // Two ways to make rigctld quit by itself: a model number it does not know, and a port it
    // cannot listen on.
    struct Case { const char* what; int model; bool take_port; };
    const Case cases[] = {{"unknown model", 999999, false}, {"port taken", 1, true}};
    for (const auto& k : cases) {
        // A taken port: something accepts connections there but never answers.
        auto blocker = sock::TcpListener::bind("127.0.0.1", 0);
        ASSERT_TRUE(blocker);
        cat::CatConfig cfg;
        cfg.model = k.model;
        cfg.serial = "/dev/ttyUSB7";
        // The blocker listens in both cases, but its port is used just for the second one.
        cfg.port = k.take_port ? blocker->port() : testsupport::free_port();
        auto opts = fast();
        opts.rigctld = rigctld;
        // The worker gives up after 12 failed attempts; spaced like this they
        // take longer than rigctld needs to fail, even on a busy machine.
        opts.retry = 1s;
        // The callback runs on the worker's thread, so the mutex guards `last`. Both are declared
        // before the handle and outlive the worker that writes to them.
        std::mutex m;
        std::string last;
        opts.on_status = [&](const cat::CatStatus& st) {
            std::lock_guard l(m);
            last = st.text;
        };
        {
            auto rig = start(cfg, opts);
            ASSERT_TRUE(eventually([&] { return rig.snapshot().error; })) << k.what;
            auto s = rig.snapshot();
            // The exit code is left open, so the text is compared up to it and after it. The
            // serial port is named even for the dummy.
            EXPECT_TRUE(s.text.starts_with("rigctld si è chiuso (codice ")) << k.what << ": " << s.text;
            EXPECT_TRUE(s.text.ends_with("): controlla modello, porta /dev/ttyUSB7 e velocità")) << s.text;
            EXPECT_FALSE(s.connected);
            rig.send({CatCmd::SetFreq{7074000}});  // discarded while halted
        }
        // Releasing a halted worker ends it without resetting the message.
        std::lock_guard l(m);
        EXPECT_TRUE(last.starts_with("rigctld si è chiuso")) << last;
    }
}

TEST(OwnDaemon, StartFailures) {
    testsupport::ScratchDir dir;
    cat::CatConfig cfg;
    {
        auto opts = fast();
        // A program given in the options is launched as it is, without a search, so the message is
        // about the launch. Its tail is the system's own text and is not compared.
        opts.rigctld = dir / "missing";
        auto rig = start(cfg, opts);
        ASSERT_TRUE(eventually([&] { return rig.snapshot().error; }));
        EXPECT_TRUE(rig.snapshot().text.starts_with("Impossibile avviare rigctld: ")) << rig.snapshot().text;
    }
    {
        // No Hamlib folder anywhere: not in KOV_HOME, beside the program or on PATH.
        ScopedEnv home("KOV_HOME", dir.path().string());
        // Both variables point to the same empty folder, so neither search can find an installed
        // rigctld.
        ScopedEnv path("PATH", dir.path().string());
        auto rig = start(cfg, fast());
        ASSERT_TRUE(eventually([&] { return rig.snapshot().error; }));
        EXPECT_EQ(rig.snapshot().text, "Hamlib (rigctld) non trovato: reinstalla KOV-QUP");
    }
}
