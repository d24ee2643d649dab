#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fakes/support.h"
#include "platform/proc.h"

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
    auto c = proc::Child::spawn({"/bin/sh", "-c", "echo bye; exit 2"}, o);
    ASSERT_TRUE(c);
    auto l = c->read_line(30s);
    ASSERT_TRUE(l && *l);
    EXPECT_EQ(**l, "bye");
    auto end = c->read_line(30s);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), "fine dell'output");
    auto e = c->wait_for(30s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    std::string big(1 << 20, 'x');
    EXPECT_FALSE(c->write_input(big));  // EPIPE, and no SIGPIPE kills the test
}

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
    int pid = 0;  // the helper's own line among gtest's
    std::istringstream lines(r->out);
    for (std::string l; std::getline(lines, l);)
        if (!l.empty() && l.find_first_not_of("0123456789") == std::string::npos) pid = std::stoi(l);
    ASSERT_GT(pid, 0) << r->out;
    auto alive = [&] {  // a zombie waiting for its new parent counts as gone
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string s;
        std::getline(stat, s);
        auto close = s.rfind(')');
        return stat.good() && close != std::string::npos && s.size() > close + 2 && s[close + 2] != 'Z';
    };
    EXPECT_TRUE(testsupport::eventually([&] { return !alive(); }));
}
