// JTAlert compatibility: the configuration file, the program copy, the
// companion, the relaunch, the stub's wait and the station's periodic check.
// The program copied is always a scratch script, never the test program.
#include "core/jtalert.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/app.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testsupport::read_text;

// A missing file reads as no lines, because getline fails at once on a stream that did not open.
// Pollers can therefore call this before a script has written its record.
std::vector<std::string> lines_of(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The companion's stand-in: records its name and arguments as one line in
// `runs`, then waits to be killed.
fs::path stub_script(const fs::path& dir, const fs::path& runs) {
    // "$0" is the path the script was started by, so the line shows whether the copy ran or the
    // original. exec replaces the shell with sleep under the same pid, so killing the companion's
    // pid ends the sleep too and leaves no stray process.
    return testsupport::write_script(dir / "station", "echo \"$0 $*\" >> '" + runs.string() + "'\nexec sleep 60\n");
}

bool gone(int pid) {
    auto r = proc::wait_pid(pid, 0ms);
    return r && *r;
}

const jtalert::IniFields kFields{"Q1KOV", "JN35", "127.0.0.1", "FT8", 14074000, 2237, true};

fs::path ini_path(const testsupport::ScratchHome& home) {
    return home / "local" / "WSJT-X - KOV-QUP" / "WSJT-X - KOV-QUP.ini";
}

fs::path copy_path(const testsupport::ScratchHome& home) { return home / ".config/KOV-QUP/jtalert/wsjtx"; }

TEST(JtalertIni, ExactTextWrittenOnlyWhenItChanges) {
    testsupport::ScratchHome home;
    auto p = jtalert::write_ini(kFields);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(*p, ini_path(home));
    EXPECT_EQ(read_text(*p),
              "[Configuration]\nMyCall=Q1KOV\nMyGrid=JN35\nUDPServer=127.0.0.1\nUDPServerPort=2237\n"
              "UDPInterface=loopback_0\nUDPTTL=1\nAcceptUDPRequests=true\n\n[Common]\nMode=FT8\nDialFreq=14074000\n");

    // Dating the file 400 days back makes a rewrite visible whatever the resolution of the file
    // system's clock; a second write right after the first could otherwise carry the same time.
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(*p, old_time);
    ASSERT_TRUE(jtalert::write_ini(kFields));
    EXPECT_EQ(fs::last_write_time(*p), old_time);  // same text: not touched

    auto f = kFields;
    f.mode = "FT4";
    f.dial = 14080000;
    f.accept = false;
    ASSERT_TRUE(jtalert::write_ini(f));
    EXPECT_NE(fs::last_write_time(*p), old_time);
    EXPECT_EQ(read_text(*p), jtalert::ini_text(f));
    EXPECT_NE(read_text(*p).find("AcceptUDPRequests=false\n\n[Common]\nMode=FT4\nDialFreq=14080000\n"),
              std::string::npos);
}

TEST(JtalertIni, NoValueBreaksALine) {
    auto f = kFields;
    f.call = "Q1KOV\nUDPServer=10.0.0.1";
    f.host = "host\r\n[Common]";
    auto t = jtalert::ini_text(f);
    // Twelve is the count for ordinary values: eight lines for [Configuration] with its heading,
    // the blank one, and three for [Common].
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 12);
    EXPECT_EQ(t.find('\r'), std::string::npos);
    EXPECT_NE(t.find("MyCall=Q1KOV UDPServer=10.0.0.1\n"), std::string::npos);
    EXPECT_NE(t.find("UDPServer=host  [Common]\n"), std::string::npos);
}

TEST(JtalertIni, FolderFromTheLocalDataVariables) {
    testsupport::ScratchHome home;
    ::unsetenv("LOCALAPPDATA");
    auto p = jtalert::write_ini(kFields);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(*p, home / "data" / "WSJT-X - KOV-QUP" / "WSJT-X - KOV-QUP.ini");

    // Something in the folder's place: the system's reason, nothing written.
    ::setenv("LOCALAPPDATA", (home / "local").c_str(), 1);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // write_ini needs a folder of the same name.
    std::ofstream(home / "local") << "not a folder";
    auto blocked = jtalert::write_ini(kFields);
    ASSERT_FALSE(blocked);
    EXPECT_FALSE(blocked.error().empty());
    EXPECT_EQ(read_text(home / "local"), "not a folder");

    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // XDG_DATA_HOME and HOME have to go as well before write_ini has no folder left to fall back
    // on; the error is then a fixed text and not a system reason.
    auto none = jtalert::write_ini(kFields);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "LOCALAPPDATA non trovata");
}

TEST(JtalertNames, RunningAsWsjtxAndTheFolders) {
    // The last path component decides, without regard to case and with ".exe" dropped.
    // "/wsjtx/kov-qup" fails because just the folder matches, "/a/wsjtx2" because the name has to
    // match whole, and an empty path is no match.
    const std::pair<const char*, bool> cases[] = {
        {"/opt/x/wsjtx", true}, {"C:/Prog/WSJTX.EXE", true}, {"wsjtx.exe", true}, {"/usr/bin/kov-qup", false},
        {"/a/wsjtx2", false},   {"/wsjtx/kov-qup", false},   {"", false},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(jtalert::is_wsjtx_name(path), want) << path;
    EXPECT_FALSE(jtalert::running_as_wsjtx());  // the test program's own name

    testsupport::ScratchHome home;
    EXPECT_EQ(jtalert::home_dir(), home / "program");
    EXPECT_EQ(jtalert::window_title(), "WSJT-X - KOV-QUP   v2.7.0   by Q9QQ et al.");
}

// stub_exe goes by size and modification time, not by contents. The steps vary one of the two at a
// time and give the copy a different text, which shows afterwards whether it was overwritten.
TEST(JtalertCopy, MadeKeptAndRefreshedByItsRules) {
    testsupport::ScratchHome home;
    auto src = home / "program-file";
    std::ofstream(src, std::ios::binary) << "version 1";
    auto copy = jtalert::stub_exe(src);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(*copy, copy_path(home));
    EXPECT_EQ(read_text(*copy), "version 1");
    // The source was made by a plain stream and has no execute bits, so the mode must be set on
    // the copy and cannot come from the source.
    EXPECT_EQ(fs::status(*copy).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(home / ".config/KOV-QUP").permissions() & fs::perms::all, fs::perms(0700));

    auto now = fs::file_time_type::clock::now();
    // Leaves the copy one hour newer than the program. The text must be as long as "version 1",
    // nine bytes, or the size rule would decide and not the time.
    auto same_size_later = [&](const char* text) {
        std::ofstream(*copy, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(src, now - 1h);
        fs::last_write_time(*copy, now);
    };
    same_size_later("version X");
    ASSERT_TRUE(jtalert::stub_exe(src));
    EXPECT_EQ(read_text(*copy), "version X");  // equal size, copy newer: kept

    std::ofstream(*copy, std::ios::binary | std::ios::trunc) << "short";
    fs::last_write_time(*copy, now);
    ASSERT_TRUE(jtalert::stub_exe(src));
    EXPECT_EQ(read_text(*copy), "version 1");  // another size

    same_size_later("version Y");
    fs::last_write_time(src, now + 1h);
    ASSERT_TRUE(jtalert::stub_exe(src));
    EXPECT_EQ(read_text(*copy), "version 1");  // the program is newer

    EXPECT_EQ(std::distance(fs::directory_iterator(copy->parent_path()), fs::directory_iterator()), 1);
}

TEST(JtalertCopy, ARunningCopyIsReplaced) {
    // A running executable cannot be opened for writing ("Text file busy");
    // /bin/sleep stands in for the program.
    testsupport::ScratchHome home;
    auto src = home / "program-file";
    fs::copy_file("/bin/sleep", src);
    auto copy = jtalert::stub_exe(src);
    ASSERT_TRUE(copy) << copy.error();
    auto running = proc::Child::spawn({copy->string(), "60"});
    ASSERT_TRUE(running) << running.error();
    std::ofstream(src, std::ios::binary | std::ios::app) << "newer build";
    auto again = jtalert::stub_exe(src);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(fs::file_size(*again), fs::file_size(src));
    // Replacing the file must not disturb the process started from it: an empty try_wait means
    // that it has not ended.
    EXPECT_FALSE(running->try_wait());
}

TEST(JtalertCopy, Failures) {
    testsupport::ScratchHome home;
    auto missing = jtalert::stub_exe(home / "no-such-program");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("copia di wsjtx non riuscita: ", 0), 0u) << missing.error();
    EXPECT_FALSE(fs::exists(copy_path(home)));

    ::unsetenv("HOME");
    // The program is missing here too, yet the folder's error is expected: the data folder is
    // settled before the program is looked at.
    auto no_folder = jtalert::Companion::start(home / "no-such-program");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "cartella dati non trovata");
}

TEST(JtalertCompanion, StartsTheCopyWithItsArgumentsAndDiesOnRelease) {
    testsupport::ScratchHome home;
    auto runs = home / "runs";
    auto c = jtalert::Companion::start(stub_script(home.path(), runs));
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(testsupport::eventually([&] { return lines_of(runs).size() == 1; }));
    EXPECT_EQ(lines_of(runs)[0],
              copy_path(home).string() + " --jtalert-stub " + std::to_string(::getpid()) + " --rig-name=KOV-QUP");
    EXPECT_TRUE(c->alive());
    int pid = c->pid();
    {
        auto released = std::move(*c);
    }
    // Signal 0 sends nothing but still succeeds on a killed child that was not waited for, so a
    // failure proves the reaping too.
    EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped

    // The copy's start failing: its own text.
    fs::remove(copy_path(home));
    fs::create_directory(copy_path(home));
    auto blocked = jtalert::Companion::start(stub_script(home.path(), runs));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().rfind("copia di wsjtx non riuscita: ", 0), 0u) << blocked.error();
}

// Run only as a child of the next test: relaunches the script given by the
// environment and ends abruptly.
TEST(JtalertHelper, RelaunchAndDie) {
    const char* script = std::getenv("KOV_JT_RELAUNCH_SCRIPT");
    if (!script) GTEST_SKIP() << "helper of RelaunchOutlivesTheStarter";
    // The blank and "$(id)" would be split or expanded if the arguments went through a shell. The
    // exit code carries the result to the starting test, and _exit skips destructors and exit
    // handlers, so this process tidies nothing up after the relaunch.
    auto r = jtalert::relaunch_as_wsjtx({"--screenshot", "a b.png", "--x=$(id)"}, script);
    ::_exit(r ? 0 : 1);
}

TEST(JtalertRelaunch, RelaunchOutlivesTheStarter) {
    testsupport::ScratchHome home;
    auto record = home / "record";
    auto go = home / "go";
    // The script notes its pid, KOV_HOME, its own path and its arguments, one per line. Writing to
    // ".part" and renaming means that a reader sees the record whole or not at all. It then stays
    // alive until the "go" file appears, which gives the test time to look at it.
    auto script = testsupport::write_script(
        home / "station", "printf '%s\\n' \"$$\" \"$KOV_HOME\" \"$0\" \"$@\" > '" + record.string() +
                              ".part'\nmv '" + record.string() + ".part' '" + record.string() +
                              "'\nwhile [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n");
    proc::Options o;
    o.env_extra = {{"KOV_JT_RELAUNCH_SCRIPT", script.string()}};
    // The relaunched station inherits the helper's streams: piped, they would
    // stay open after the helper has ended.
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Null;
    auto r = proc::run({"/proc/self/exe", "--gtest_filter=JtalertHelper.RelaunchAndDie"}, {.timeout = 20s}, o);
    ASSERT_TRUE(r) << r.error();
    ASSERT_FALSE(r->timed_out);
    ASSERT_TRUE(r->exit.ok()) << r->exit.describe();
    ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(record); }));
    auto rec = lines_of(record);
    // Seven lines: pid, KOV_HOME, path, the three arguments given and the --rig-name that the
    // relaunch adds at the end.
    ASSERT_EQ(rec.size(), 7u);
    EXPECT_EQ(rec[1], (home / "program").string());
    EXPECT_EQ(rec[2], copy_path(home).string());
    EXPECT_EQ(std::vector<std::string>(rec.begin() + 3, rec.end()),
              (std::vector<std::string>{"--screenshot", "a b.png", "--x=$(id)", "--rig-name=KOV-QUP"}));
    int pid = std::stoi(rec[0]);
    EXPECT_FALSE(gone(pid));  // its starter has ended
    std::ofstream(go) << "";
    auto ended = proc::wait_pid(pid, 20s);
    ASSERT_TRUE(ended && *ended);
}

TEST(JtalertStub, WaitsForTheProcessAndReturnsAtOnceWithoutOne) {
    testsupport::ScratchDir dir;
    auto go = dir / "go";
    auto script = testsupport::write_script(dir / "parent", "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n");
    auto parent = proc::Child::spawn({script.string()});
    ASSERT_TRUE(parent) << parent.error();
    // run_stub blocks until the process ends, so it runs on its own thread. The future from
    // std::async waits in its destructor, which means that a stub stuck for good would hang the
    // test and not just fail it.
    auto stub = std::async(std::launch::async, jtalert::run_stub, static_cast<std::uint32_t>(parent->pid()));
    EXPECT_EQ(stub.wait_for(300ms), std::future_status::timeout);
    std::ofstream(go) << "";
    // Checked before the test waits for its child, so the stub must notice the end of a process
    // that the test has not yet collected.
    EXPECT_EQ(stub.wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(parent->wait_for(30s));

    // Three pids with nothing to wait for: one already ended and collected, zero, and 4294967295,
    // which is -1 as a signed 32-bit number. In POSIX calls such as kill, 0 and -1 address groups
    // of processes and not a single one.
    for (std::uint32_t pid : {static_cast<std::uint32_t>(parent->pid()), 0u, 4294967295u}) {
        auto quick = std::async(std::launch::async, jtalert::run_stub, pid);
        EXPECT_EQ(quick.wait_for(20s), std::future_status::ready) << pid;
    }
}

// The station's check, driven by its clock, with an open UDP link to a free
// local port (nothing listens there).
class JtalertCheck : public ::testing::Test {
protected:
    void SetUp() override {
        app.jtalert_program = stub_script(home.path(), runs);
        app.udp_config.host = " 127.0.0.1 ";
        app.udp_config.port = testsupport::free_port(true);
        app.udp_config.jtalert = true;  // ticked: it starts off where JTAlert cannot run
    }
    // Opens with a trimmed host in a copy, leaving the blanks in app.udp_config for the check to
    // deal with. The link is then moved into app.udp, and its presence there is what makes the
    // check active.
    void open_link() {
        auto cfg = app.udp_config;
        cfg.host = "127.0.0.1";
        auto link = udp::UdpLink::open(cfg);
        ASSERT_TRUE(link) << link.error();
        app.udp.emplace(std::move(*link));
    }
    std::size_t starts() const { return lines_of(runs).size(); }
    // One check with its file's answer taken in: the file is written off the window's thread.
    void check(bool force) {
        // The order matters: the check posts its job, the loop waits until the worker has none
        // left, and take_files applies the answers on this thread. Reading the status or the
        // companion sooner would show the state before the answer.
        app.jtalert_check(force);
        ASSERT_TRUE(testsupport::eventually([&] { return app.file_jobs.pending() == 0; }));
        app.take_files();
    }
    std::string ini() const { return read_text(ini_path(home)); }

    // Must stay the first member: home, t and app are references into it and runs is built from
    // home, and members are initialized in the order of their declaration.
    testsupport::Station station{1'700'000'000};
    testsupport::ScratchHome& home = *station.scratch;
    fs::path runs = home / "runs";
    double& t = station.t;
    KovApp& app = station.app;
};

const char* const kReady = "JTAlert può trovare KOV-QUP come configurazione WSJT-X \"KOV-QUP\"";

TEST_F(JtalertCheck, InactiveWithoutAnOpenLink) {
    check(true);
    EXPECT_FALSE(fs::exists(ini_path(home)));
    EXPECT_FALSE(app.companion);
    EXPECT_EQ(app.jtalert_status, "");
    EXPECT_FALSE(app.jtalert_ok);
}

TEST_F(JtalertCheck, EveryFiveSecondsOrWhenForced) {
    open_link();
    app.my_call = " q1kov ";
    app.my_grid = "jn35ab";
    check(false);
    EXPECT_EQ(app.jtalert_status, kReady);
    EXPECT_TRUE(app.jtalert_ok);
    ASSERT_TRUE(app.companion);
    const int companion = app.companion->pid();
    EXPECT_EQ(ini(), jtalert::ini_text({"Q1KOV", "JN35AB", "127.0.0.1", "FT8", app.dial_hz(),
                                        app.udp_config.port, true}));
    std::uint64_t ft8_dial = app.dial_hz();

    app.ft4 = true;
    t += 4.9;
    check(false);  // too soon
    EXPECT_NE(ini().find("Mode=FT8\n"), std::string::npos);
    check(true);  // forced: at once
    EXPECT_NE(ini().find("Mode=FT4\nDialFreq=" + std::to_string(app.dial_hz()) + "\n"), std::string::npos);
    EXPECT_NE(app.dial_hz(), ft8_dial);

    app.band = 3;
    // 9.8 s after the first check but 4.9 s after the forced one: still too soon, which shows that
    // a forced check restarts the interval.
    t += 4.9;
    check(false);
    EXPECT_EQ(ini().find("DialFreq=" + std::to_string(app.dial_hz()) + "\n"), std::string::npos);
    t += 0.2;
    check(false);  // 5 s after the forced one
    EXPECT_NE(ini().find("DialFreq=" + std::to_string(app.dial_hz()) + "\n"), std::string::npos);
    // One companion all along (it notes its start once it runs).
    ASSERT_TRUE(app.companion);
    EXPECT_EQ(app.companion->pid(), companion);
    EXPECT_TRUE(testsupport::eventually([&] { return starts() == 1; })) << starts();
}

TEST_F(JtalertCheck, RestartsAnEndedCompanionAndReleasesItWhenSwitchedOff) {
    open_link();
    check(true);
    ASSERT_TRUE(app.companion);
    int first = app.companion->pid();
    ASSERT_TRUE(testsupport::eventually([&] { return starts() == 1; }));
    ::kill(first, SIGKILL);
    ASSERT_TRUE(testsupport::eventually([&] { return !app.companion->alive(); }));
    check(true);
    ASSERT_TRUE(app.companion);
    int second = app.companion->pid();
    EXPECT_NE(second, first);
    ASSERT_TRUE(testsupport::eventually([&] { return starts() == 2; }));

    app.udp_config.jtalert = false;
    // The clock has not moved since the forced check and this one is not forced, so switching off
    // must not wait for the five seconds.
    check(false);
    EXPECT_FALSE(app.companion);
    EXPECT_NE(::kill(second, 0), 0);  // killed and reaped
    EXPECT_EQ(app.jtalert_status, "");
    EXPECT_FALSE(app.jtalert_ok);
}

// The copy of the program (megabytes, when it is new) is made on the file
// worker: with that worker held, the check returns with nothing copied and
// no companion, and the companion starts once the copy is taken in.
TEST_F(JtalertCheck, TheCompanionsCopyIsMadeOffTheWindowsThread) {
    open_link();
    std::promise<void> hold;
    std::shared_future<void> held = hold.get_future().share();
    ASSERT_TRUE(app.file_jobs.post([held] {
        held.wait();
        return filework::Event{filework::Exported{}};
    }));
    app.jtalert_check(true);
    EXPECT_FALSE(fs::exists(copy_path(home)));
    EXPECT_FALSE(app.companion);
    app.jtalert_check(true);  // a second check starts no second copy
    hold.set_value();
    ASSERT_TRUE(testsupport::eventually([&] { return app.file_jobs.pending() == 0; }));
    app.take_files();
    ASSERT_TRUE(app.companion) << app.jtalert_status;
    EXPECT_TRUE(app.jtalert_ok) << app.jtalert_status;
    // One line in runs after two checks: the second found a copy on its way and started neither
    // another copy nor another companion.
    EXPECT_TRUE(testsupport::eventually([&] { return starts() == 1; })) << starts();
}

TEST_F(JtalertCheck, StatusOfEachFailure) {
    open_link();
    // The configuration folder blocked by a file: the companion still runs.
    std::ofstream(home / "local") << "x";
    check(true);
    EXPECT_EQ(app.jtalert_status.rfind("File di configurazione per JTAlert non scritto: ", 0), 0u)
        << app.jtalert_status;
    EXPECT_FALSE(app.jtalert_ok);
    EXPECT_TRUE(app.companion);

    // The companion cannot be prepared: its error replaces the file's outcome.
    fs::remove(home / "local");
    // With the old companion gone the next check has to start one, and the missing program makes
    // that fail even though a copy from before is still in place.
    app.companion.reset();
    app.jtalert_program = home / "no-such-program";
    check(true);
    EXPECT_EQ(app.jtalert_status.rfind("copia di wsjtx non riuscita: ", 0), 0u) << app.jtalert_status;
    EXPECT_FALSE(app.jtalert_ok);
    EXPECT_FALSE(app.companion);
    EXPECT_TRUE(fs::exists(ini_path(home)));

    app.jtalert_program = stub_script(home.path(), runs);  // every check tries again
    check(true);
    EXPECT_TRUE(app.companion);
    EXPECT_TRUE(app.jtalert_ok);
}

}  // namespace
