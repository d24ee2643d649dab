#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "platform/proc.h"
#include "platform/text.h"

using namespace std::chrono_literals;

TEST(Proc, CollectsBothOutputsAndTheExitStatus) {
    auto r = proc::run({"/bin/sh", "-c", "echo out; echo err >&2; printf 'bad \\377 byte'; exit 3"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->exit.code, 3);
    EXPECT_FALSE(r->exit.ok());
    EXPECT_EQ(r->exit.describe(), "codice di uscita 3");
    EXPECT_EQ(r->out, "out\nbad \xEF\xBF\xBD byte");
    EXPECT_EQ(r->err, "err\n");
    EXPECT_FALSE(r->timed_out);
}

TEST(Proc, KillsAHangingChildAndItsGroupAtTheTimeLimit) {
    testsupport::ScratchDir dir;
    // The child starts a grandchild that would keep the output pipe open.
    auto script = testsupport::write_script(dir / "hang", "sleep 30 &\necho started\nsleep 30\n");
    auto t0 = std::chrono::steady_clock::now();
    // The limit gives a busy machine time to run the script up to its "started".
    auto r = proc::run({script.string()}, {.timeout = 5s});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->timed_out);
    EXPECT_EQ(r->exit.signal, SIGKILL);
    EXPECT_EQ(r->out, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 25s);  // the grandchild's 30 s are not waited for
}

TEST(Proc, CapsAFloodingOutputWithoutBlockingTheChild) {
    auto r = proc::run({"/bin/sh", "-c", "head -c 5000000 /dev/zero | tr '\\0' x; echo done >&2"},
                       {.timeout = 20s, .output_cap = 1000});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->exit.ok());
    EXPECT_TRUE(r->truncated);
    EXPECT_EQ(r->out.size(), 1000u);
    EXPECT_EQ(r->err, "done\n");
}

TEST(Proc, ReportsAProgramThatCannotStart) {
    testsupport::ScratchDir dir;
    auto r = proc::run({(dir / "missing").string()});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("No such file"), std::string::npos) << r.error();
    std::ofstream(dir / "notexec") << "x";
    EXPECT_FALSE(proc::run({(dir / "notexec").string()}));
    EXPECT_FALSE(proc::run({}));
}

TEST(Proc, PassesInputWorkingFolderAndEnvironment) {
    testsupport::ScratchDir dir;
    proc::Options o;
    o.cwd = dir.path();
    o.env_extra = {{"KOV_TEST_VALUE", "42"}, {"HOME", "/nowhere"}};
    auto r = proc::run({"/bin/sh", "-c", "pwd; echo $KOV_TEST_VALUE $HOME; cat"}, {}, o, "from stdin");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->out, dir.path().string() + "\n42 /nowhere\nfrom stdin");
}

TEST(Proc, ArgumentsAreNeverInterpretedByAShell) {
    auto r = proc::run({"/bin/echo", "a; echo injected", "$(id)"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->out, "a; echo injected $(id)\n");
}

namespace {

// The value of a "Name:\t..." line of a /proc/<pid>/status text.
std::string status_field(const std::string& status, const std::string& name) {
    std::istringstream lines(status);
    for (std::string l; std::getline(lines, l);)
        if (l.starts_with(name + ":")) return std::string(text::trim(l.substr(name.size() + 1)));
    return {};
}

bool mask_has(const std::string& hex_mask, int sig) {
    return (std::stoull(hex_mask, nullptr, 16) >> (sig - 1)) & 1u;
}

}  // namespace

// What the program holds must not reach a child: a descriptor opened without
// close-on-exec, a blocked signal, an ignored SIGPIPE, a handler of its own.
TEST(Proc, ChildStartsCleanOfTheProgramsDescriptorsAndSignals) {
    const int leaky = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as some libraries open files
    ASSERT_GE(leaky, 3);
    struct sigaction ignore{}, handler{}, old_pipe{}, old_usr1{};
    ignore.sa_handler = SIG_IGN;
    handler.sa_handler = [](int) {};
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    ::sigaction(SIGUSR1, &handler, &old_usr1);
    sigset_t usr2, old_mask;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &usr2, &old_mask);

    // A child of its own thread too: children start the same from any thread.
    std::optional<std::expected<proc::RunResult, std::string>> fds, status;
    std::thread([&] {
        fds = proc::run({"/bin/ls", "/proc/self/fd"});
        status = proc::run({"/bin/cat", "/proc/self/status"});
    }).join();

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGUSR1, &old_usr1, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::close(leaky);

    ASSERT_TRUE(*fds) << fds->error();
    // 0, 1 and 2, and the folder ls itself opened.
    EXPECT_EQ(fds->value().out, "0\n1\n2\n3\n");
    ASSERT_TRUE(*status) << status->error();
    const std::string& s = status->value().out;
    EXPECT_EQ(std::stoull(status_field(s, "SigBlk"), nullptr, 16), 0u) << s;
    EXPECT_FALSE(mask_has(status_field(s, "SigIgn"), SIGPIPE)) << s;
    EXPECT_FALSE(mask_has(status_field(s, "SigCgt"), SIGUSR1)) << s;
}

// The death signal follows the thread that started a child: a child started
// from a thread that then ends still runs and answers.
TEST(Proc, ChildOutlivesTheThreadThatAskedForIt) {
    std::optional<std::expected<proc::Child, std::string>> c;
    proc::Options o;
    o.in = proc::Stream::Pipe;
    std::thread([&] { c = proc::Child::spawn({"/bin/sh", "-c", "read l; echo \"still $l\""}, o); }).join();
    ASSERT_TRUE(*c) << c->error();
    proc::Child& child = c->value();
    EXPECT_EQ(::getpgid(child.pid()), child.pid()) << "a process group of its own";
    ASSERT_TRUE(child.write_input("here\n"));
    auto l = child.read_line(30s);
    ASSERT_TRUE(l && *l) << (l ? "time-out" : l.error());
    EXPECT_EQ(**l, "still here");
}

TEST(Proc, LongLivedChildSpeaksLinesAndIsKilledOnRelease) {
    proc::Options o;
    o.in = proc::Stream::Pipe;
    auto c = proc::Child::spawn({"/bin/sh", "-c", "while read l; do echo \"got $l\"; done"}, o);
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(c->write_input("one\r\ntwo\n"));
    auto l1 = c->read_line(30s);
    ASSERT_TRUE(l1 && *l1);
    EXPECT_EQ(**l1, "got one");  // "\r\n" ends a line too
    auto l2 = c->read_line(30s);
    ASSERT_TRUE(l2 && *l2);
    EXPECT_EQ(**l2, "got two");
    auto none = c->read_line(50ms);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(c->try_wait());
    int pid = c->pid();
    { auto gone = std::move(*c); }
    EXPECT_NE(::kill(pid, 0), 0);  // reaped, not a zombie
}

TEST(Proc, ChildEndOfOutputAndBrokenInput) {
    proc::Options o;
    o.in = proc::Stream::Pipe;
    auto c = proc::Child::spawn({"/bin/sh", "-c", "echo bye; printf 'no line end\\r'; exit 2"}, o);
    ASSERT_TRUE(c);
    auto l = c->read_line(30s);
    ASSERT_TRUE(l && *l);
    EXPECT_EQ(**l, "bye");
    auto last = c->read_line(30s);  // the last line has no line end
    ASSERT_TRUE(last && *last);
    EXPECT_EQ(**last, "no line end");
    auto end = c->read_line(30s);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), "fine dell'output");
    auto e = c->wait_for(30s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(c->write_input(big));  // EPIPE, and no SIGPIPE kills the test
}

// The lines the next test's child prints: numbered, 0 to 96 filler bytes,
// every fifth one ended by "\r\n".
std::string expected_line(int i) { return std::to_string(i) + ":" + std::string(i % 97, 'x'); }

TEST(Proc, EveryLineOfAFloodingChildIsReadInOrder) {
    // awk writes into the pipe in large blocks, so the reader finds a part of
    // a line buffered whenever the next full pipe's worth arrives.
    const std::string awk =
        "BEGIN { x = sprintf(\"%97s\", \"\"); gsub(/ /, \"x\", x);"
        " for (i = 0; i < 20000; i++) printf \"%d:%s%s\\n\", i, substr(x, 1, i % 97), i % 5 ? \"\" : \"\\r\" }";
    auto c = proc::Child::spawn({"/usr/bin/awk", awk});
    ASSERT_TRUE(c) << c.error();
    int n = 0;
    for (;;) {
        auto l = c->read_line(20s);
        if (!l) {
            EXPECT_EQ(l.error(), "fine dell'output");
            break;
        }
        ASSERT_TRUE(*l) << "no line within 20 s after " << n;
        ASSERT_EQ(**l, expected_line(n)) << "line " << n;
        ++n;
    }
    EXPECT_EQ(n, 20000);
}

TEST(Proc, OnlyALineLongerThanTheCapIsTooLong) {
    // Many short lines arrive together with the long one; a line of exactly
    // the cap passes, also when "\r\n" ends it.
    const std::string awk =
        "BEGIN { for (i = 0; i < 3000; i++) print \"short\";"
        " x = sprintf(\"%1000s\", \"\"); printf \"%s\\r\\n%s\\n%sy\\n\", x, x, x }";
    auto c = proc::Child::spawn({"/usr/bin/awk", awk});
    ASSERT_TRUE(c) << c.error();
    for (int i = 0; i < 3000; ++i) {
        auto l = c->read_line(20s, 1000);
        ASSERT_TRUE(l && *l) << "line " << i << ": " << (l ? "time-out" : l.error());
        ASSERT_EQ(**l, "short");
    }
    for (int i = 0; i < 2; ++i) {
        auto l = c->read_line(20s, 1000);
        ASSERT_TRUE(l && *l) << (l ? "time-out" : l.error());
        EXPECT_EQ(**l, std::string(1000, ' '));
    }
    auto too_long = c->read_line(20s, 1000);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), "riga troppo lunga");
}

namespace {

// The pid a helper test printed on its own line among gtest's.
int helper_pid(const proc::RunResult& r) {
    int pid = 0;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos) pid = std::stoi(l);
    return pid;
}

// A zombie waiting for its new parent counts as gone.
bool running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    std::getline(stat, s);
    auto close = s.rfind(')');
    return stat.good() && close != std::string::npos && s.size() > close + 2 && s[close + 2] != 'Z';
}

}  // namespace

// Run only as a child of the next test: starts a long child, prints its pid
// and ends abruptly, as a crashing program would.
TEST(ProcHelper, StartChildAndDie) {
    if (!std::getenv("KOV_PROC_HELPER")) GTEST_SKIP() << "helper of ChildrenDieWithTheProgram";
    auto c = proc::Child::spawn({"/bin/sleep", "30"});
    if (!c) ::_exit(1);
    std::printf("%d\n", c->pid());
    std::fflush(stdout);
    ::_exit(0);
}

TEST(Proc, ChildrenDieWithTheProgram) {
    proc::Options o;
    o.env_extra = {{"KOV_PROC_HELPER", "1"}};
    // The program's own path rather than /proc/self/exe, which names valgrind
    // itself in a run under valgrind.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    auto r = proc::run({self.string(), "--gtest_filter=ProcHelper.StartChildAndDie"}, {.timeout = 120s}, o);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->exit.ok()) << r->err;
    int pid = helper_pid(*r);
    ASSERT_GT(pid, 0) << r->out;
    EXPECT_TRUE(testsupport::eventually([&] { return !running(pid); }));
}

TEST(Proc, WaitPidSeesAnyProcessEndAndTimesOutWhileItRuns) {
    testsupport::ScratchDir dir;
    auto go = dir / "go";
    auto script = testsupport::write_script(dir / "waiter", "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n");
    auto c = proc::Child::spawn({script.string()});
    ASSERT_TRUE(c) << c.error();
    auto t0 = std::chrono::steady_clock::now();
    auto running_now = proc::wait_pid(c->pid(), 200ms);
    ASSERT_TRUE(running_now) << running_now.error();
    EXPECT_FALSE(*running_now);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 150ms);  // it did wait
    std::ofstream(go) << "";
    auto ended = proc::wait_pid(c->pid(), 20s);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(*ended);
    ASSERT_TRUE(c->wait_for(5s));  // the wait left it to its parent to reap
    // Gone, never existing, or no id at all: at once.
    for (int pid : {c->pid(), 0, -1}) {
        auto r = proc::wait_pid(pid, 60s);
        ASSERT_TRUE(r) << pid;
        EXPECT_TRUE(*r) << pid;
    }
}

// Run only as a child of the next test: starts a program that outlives it,
// prints its pid and ends abruptly.
TEST(ProcHelper, StartDetachedAndDie) {
    const char* dir = std::getenv("KOV_PROC_DETACH_DIR");
    if (!dir) GTEST_SKIP() << "helper of DetachedProgramOutlivesItsStarter";
    std::string d = dir;
    auto script = testsupport::write_script(
        std::filesystem::path(d) / "outliver",
        "while [ ! -e '" + d + "/go' ]; do sleep 0.05; done\necho \"$KOV_PASSED\" > '" + d + "/done'\n");
    proc::Options o;
    o.env_extra = {{"KOV_PASSED", "passed on"}};
    auto pid = proc::spawn_detached({script.string()}, o);
    if (!pid) ::_exit(1);
    std::printf("%d\n", *pid);
    std::fflush(stdout);
    ::_exit(0);
}

TEST(Proc, DetachedProgramOutlivesItsStarter) {
    testsupport::ScratchDir dir;
    proc::Options o;
    o.env_extra = {{"KOV_PROC_DETACH_DIR", dir.path().string()}};
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    auto r = proc::run({self.string(), "--gtest_filter=ProcHelper.StartDetachedAndDie"}, {.timeout = 120s}, o);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->exit.ok()) << r->err;
    int pid = helper_pid(*r);
    ASSERT_GT(pid, 0) << r->out;
    EXPECT_TRUE(running(pid));  // its starter is gone
    EXPECT_NE(::getsid(pid), ::getsid(0));
    std::ofstream(dir / "go") << "";
    ASSERT_TRUE(testsupport::eventually([&] { return !running(pid); }));
    std::ifstream done(dir / "done");
    std::string line;
    std::getline(done, line);
    EXPECT_EQ(line, "passed on");
}

TEST(Proc, DetachedProgramLeavesNoChildBehind) {
    testsupport::ScratchDir dir;
    auto go = dir / "go";
    auto script = testsupport::write_script(dir / "outliver", "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n");
    auto pid = proc::spawn_detached({script.string()});
    ASSERT_TRUE(pid) << pid.error();
    int status = 0;
    EXPECT_EQ(::waitpid(*pid, &status, WNOHANG), -1);  // not our child: nothing to reap here
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(running(*pid));
    std::ofstream(go) << "";
    auto ended = proc::wait_pid(*pid, 20s);
    ASSERT_TRUE(ended) << ended.error();
    EXPECT_TRUE(*ended);

    auto missing = proc::spawn_detached({(dir / "missing").string()});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
    EXPECT_FALSE(proc::spawn_detached({}));
}
