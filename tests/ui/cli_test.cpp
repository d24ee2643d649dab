// Command line: the scan, the stub's process id, the relaunch arguments and
// decision as tables; then the built program's tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <signal.h>

#include "core/keys.h"
#include "fakes/rigctld_peers.h"
#include "fakes/sound.h"
#include "fakes/support.h"
#include "fakes/udp_peer.h"
#include "harness.h"
#include "platform/paths.h"
#include "platform/proc.h"
#include "ui/cli.h"

namespace {

using cli::Tool;
using Args = std::vector<std::string>;

cli::Scan tool(Tool t, std::string value, std::optional<std::string> screenshot = {}) {
    cli::Scan s;
    s.tool = t;
    s.value = std::move(value);
    s.screenshot = std::move(screenshot);
    return s;
}

cli::Scan shot(std::string path) { return tool(Tool::None, "", std::move(path)); }

cli::Start start(bool relaunch, bool wsjtx_title) {
    cli::Start s;
    s.relaunch = relaunch;
    s.wsjtx_title = wsjtx_title;
    return s;
}

TEST(CliScan, Table) {
    struct Case {
        Args args;
        cli::Scan want;
    };
    const Case cases[] = {
        // A switch as the last argument is passed over.
        {{"kov", "--write-art"}, {}},
        {{"kov", "--screenshot", "a.png", "--screenshot", "b.png"}, shot("b.png")},
        // The value is taken whatever it looks like.
        {{"kov", "--screenshot", "--write-art"}, shot("--write-art")},
        // The first tool acts; later ones are not looked at.
        {{"kov", "--write-icon", "a.ico", "--write-art", "d"}, tool(Tool::WriteIcon, "a.ico")},
        {{"kov", "--screenshot", "s.png", "--jtalert-stub", "12", "--write-art", "d"},
         tool(Tool::JtalertStub, "12", "s.png")},
        {{"kov", "x", "--write-art", "d"}, tool(Tool::WriteArt, "d")},
        // Only the exact, whole text is a switch.
        {{"kov", "--Write-Art", "d", "--write-art=d", "-write-art", "d", "--write-art "}, {}},
        // The program path is never a switch.
        {{"--write-art", "d"}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto got = cli::scan(c.args);
        EXPECT_EQ(got, c.want) << testing::PrintToString(c.args);
    }
}

TEST(CliScan, StubPid) {
    const std::pair<std::string_view, std::uint32_t> cases[] = {
        {"1234", 1234},       {"+1234", 1234}, {"4294967295", 4294967295u}, {"abc", 0}, {"-1", 0}, {"", 0},
        {"+", 0},             {"0", 0},        {"4294967296", 0},           {"99999999999999999999999", 0},
        {"12a", 0},           {" 12", 0},      {"++1", 0},                  {"007", 7},
    };
    for (auto [text, want] : cases) EXPECT_EQ(cli::stub_pid(text), want) << '"' << text << '"';
}

TEST(CliRelaunch, Arguments) {
    Args args{"kov", "--rig-name", "radio", "--rig-name=X", "--rig-namexyz", "--rig-nam", "-rig-name", "a"};
    EXPECT_EQ(cli::relaunch_args(args), (Args{"radio", "--rig-nam", "-rig-name", "a"}));
    EXPECT_TRUE(cli::relaunch_args(Args{"kov"}).empty());
}

TEST(CliRelaunch, Decision) {
    using M = settings::Map;
    struct Case {
        M map;
        bool relaunch;
    };
    const bool def = keys::JTALERT_DEFAULT;
    const Case cases[] = {
        // No key at all: the link is on, presented to JTAlert as the platform decides.
        {{}, def},
        {{{"settings_ver", "2"}, {"udp_enabled", "false"}, {"udp_jtalert", "true"}}, false},
        {{{"settings_ver", "1"}, {"udp_enabled", "false"}, {"udp_jtalert", "true"}}, true},
        {{{"settings_ver", "x"}, {"udp_enabled", "false"}, {"udp_jtalert", "true"}}, true},
        {{{"udp_enabled", "false"}, {"udp_jtalert", "true"}}, true},
        {{{"settings_ver", "2"}, {"udp_jtalert", "false"}}, false},
        {{{"settings_ver", "2"}, {"udp_jtalert", "true"}}, true},
        {{{"settings_ver", "2"}, {"udp_enabled", "true"}, {"udp_jtalert", "true"}}, true},
        {{{"settings_ver", "2"}, {"udp_enabled", "True"}, {"udp_jtalert", "true"}}, false},
        {{{"settings_ver", "2"}, {"udp_enabled", "true"}, {"udp_jtalert", "True"}}, false},
        {{{"settings_ver", "2"}, {"udp_enabled", "true"}}, def},
    };
    for (const auto& c : cases) {
        int loads = 0;
        auto got = cli::decide(false, false, [&] {
            ++loads;
            return c.map;
        });
        EXPECT_EQ(got, start(c.relaunch, false)) << testing::PrintToString(c.map);
        EXPECT_EQ(loads, 1);
    }
}

TEST(CliRelaunch, WsjtxAndScreenshotReadNoSettings) {
    int loads = 0;
    auto load = [&] {
        ++loads;
        return settings::Map{{"udp_jtalert", "true"}};
    };
    EXPECT_EQ(cli::decide(true, true, load), start(false, true));
    EXPECT_EQ(cli::decide(true, false, load), start(false, true));
    EXPECT_EQ(cli::decide(false, true, load), cli::Start{});
    EXPECT_EQ(loads, 0);
}

#ifdef KOV_BIN

proc::RunResult run_bin(const Args& tail, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    Args argv{KOV_BIN};
    argv.insert(argv.end(), tail.begin(), tail.end());
    auto r = proc::run(argv, {.timeout = limit});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? *r : proc::RunResult{};
}

std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CliProgram, FirstToolOnlyWritesTheIcon) {
    testsupport::ScratchDir dir;
    auto r = run_bin({"--write-icon", (dir / "a.ico").string(), "--write-art", (dir / "d").string()});
    EXPECT_TRUE(r.exit.ok()) << r.exit.describe() << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(entries(dir.path()), Args{"a.ico"});
    EXPECT_GT(std::filesystem::file_size(dir / "a.ico"), 102u);
}

TEST(CliProgram, WriteArtListsTheFiles) {
    testsupport::ScratchDir dir;
    auto r = run_bin({"--write-art", dir.path().string()});
    ASSERT_TRUE(r.exit.ok()) << r.exit.describe() << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    EXPECT_EQ(at, r.out.size()) << "the last name ends with a line feed";
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "logo-1024.png");
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(entries(dir.path()), lines);
}

TEST(CliProgram, WriteArtFailsOnAFolderInTheFirstFilesPlace) {
    testsupport::ScratchDir dir;
    std::filesystem::create_directory(dir / "logo-1024.png");
    auto r = run_bin({"--write-art", dir.path().string()});
    EXPECT_EQ(r.exit.code, 1);
    EXPECT_TRUE(r.err.starts_with("art: logo-1024.png: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(entries(dir.path()), Args{"logo-1024.png"});
}

TEST(CliProgram, StubReturnsAtOnceOnABadId) {
    for (const char* v : {"abc", "-1", "", "0", "4294967296", "+4294967295", "2147483648"}) {
        auto r = run_bin({"--jtalert-stub", v}, std::chrono::seconds(30));
        EXPECT_FALSE(r.timed_out) << '"' << v << '"';
        EXPECT_TRUE(r.exit.ok()) << '"' << v << '"' << r.exit.describe();
    }
}

TEST(CliProgram, StubWaitsForTheProcess) {
    testsupport::ScratchDir dir;
    auto go = dir / "go";
    auto script = testsupport::write_script(dir / "sleeper", "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n");
    auto sleeper = proc::Child::spawn({script.string()});
    ASSERT_TRUE(sleeper.has_value()) << sleeper.error();
    auto stub = proc::Child::spawn({KOV_BIN, "--jtalert-stub", "+" + std::to_string(sleeper->pid())});
    ASSERT_TRUE(stub.has_value()) << stub.error();
    // Still waiting while the watched process lives (a slow start can only
    // make this pass without proving much, never fail).
    EXPECT_FALSE(stub->wait_for(std::chrono::milliseconds(500)).has_value());
    testsupport::write_text(go, "");
    ASSERT_TRUE(sleeper->wait_for(std::chrono::seconds(30)).has_value());
    auto ended = stub->wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->ok()) << ended->describe();
}

// ---- The built program as a station: how it starts and how it closes

std::filesystem::path settings_dir(const testsupport::ScratchHome& home) { return home / ".config" / "KOV-QUP"; }

void seed(const testsupport::ScratchHome& home, std::string_view text) {
    testsupport::write_text(settings_dir(home) / "settings.ini", text);
}

constexpr std::string_view kNormalStart = "settings_ver=2\nudp_enabled=false\nudp_jtalert=false\n";

// True once a window of the program's X11 class belongs to process `pid`
// (other windows of the class, the test harness's among them, may share the display).
bool has_window(int pid) {
    auto tree = proc::run({"/usr/bin/xwininfo", "-root", "-tree"}, {.timeout = std::chrono::seconds(20)});
    if (!tree || !tree->exit.ok()) return false;
    std::size_t at = 0;
    for (std::size_t nl; (nl = tree->out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = tree->out.substr(at, nl - at);
        if (line.find("\"KOV-QUP\")") == std::string::npos) continue;
        const std::size_t id = line.find("0x");
        if (id == std::string::npos) continue;
        const std::string win = line.substr(id, line.find(' ', id) - id);
        auto prop = proc::run({"/usr/bin/xprop", "-id", win, "_NET_WM_PID"}, {.timeout = std::chrono::seconds(20)});
        if (prop && prop->out.find("= " + std::to_string(pid) + "\n") != std::string::npos) return true;
    }
    return false;
}

// A station run ends with the GL driver and the sound plugins unloaded, so
// their allocations show as leaks of unknown modules that no suppression can
// name; the window tests check leaks in-process, with those modules pinned.
const std::pair<std::string, std::string> kNoExitLeakCheck{"ASAN_OPTIONS", "detect_leaks=0"};

proc::Child start_station() {
    proc::Options o;
    o.env_extra = {kNoExitLeakCheck};
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Null;
    auto c = proc::Child::spawn({KOV_BIN}, o);
    if (!c) throw std::runtime_error("kov-qup not started: " + c.error());
    return std::move(*c);
}

TEST(CliStation, CloseSignalsEndTheRunThroughTheExitHook) {
    uitest::require_display();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        testsupport::ScratchHome home;
        seed(home, kNormalStart);
        proc::Child station = start_station();
        ASSERT_TRUE(testsupport::eventually([&] { return has_window(station.pid()); }, std::chrono::seconds(60)))
            << "signal " << sig;
        ASSERT_EQ(::kill(station.pid(), sig), 0);
        auto ended = station.wait_for(std::chrono::seconds(60));
        ASSERT_TRUE(ended.has_value()) << "signal " << sig;
        EXPECT_TRUE(ended->ok()) << "signal " << sig << ": " << ended->describe();
        // Saved on the way out: the whole settings text, not the three seeded keys.
        const std::string saved = testsupport::read_text(settings_dir(home) / "settings.ini");
        EXPECT_NE(saved.find("rx_gain_db="), std::string::npos) << "signal " << sig << ": " << saved;
    }
}

// The X server ends under a keyed station (a terminal's Ctrl+C that takes
// xvfb-run with it, a desktop session that crashes): the exit still runs,
// the rig unkeyed and released first, the settings saved. The station keys a
// real rigctld for a CQ asked for over UDP, on a display of the test's own.
TEST(CliStation, ALostDisplayStillUnkeysAndSaves) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    KOV_REQUIRE_PEER(xvfb, "Xvfb");
    KOV_REQUIRE_SOUND(sink);  // a transmission needs a playback device
    auto daemon = testsupport::RealRigctld::start(rigctld, {"-P", "RIG"});
    ASSERT_TRUE(daemon);
    auto companion = testsupport::FakeUdpServer::start();
    testsupport::ScratchHome home;
    seed(home, "settings_ver=2\nudp_enabled=true\nudp_jtalert=false\nudp_accept=true\nudp_host=127.0.0.1\n"
               "udp_port=" + std::to_string(companion.sock.local_port()) +
               "\ncat_enabled=true\ncat_backend=hamlib_net\ncat_host=127.0.0.1\ncat_ptt_method=cat\ncat_port=" +
               std::to_string(daemon->port()) + "\n");

    proc::Options xo;
    xo.out = proc::Stream::Pipe;
    xo.err = proc::Stream::Null;
    auto x = proc::Child::spawn(
        {xvfb.string(), "-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"}, xo);
    ASSERT_TRUE(x) << x.error();
    const std::string number = testsupport::read_until(*x, "\n", std::chrono::seconds(60));
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    proc::Options o;
    o.env_extra = {kNoExitLeakCheck, {"DISPLAY", ":" + number.substr(0, number.find('\n'))}};
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Inherit;  // what it says, if it fails, is in the test's output
    auto station = proc::Child::spawn({KOV_BIN}, o);
    ASSERT_TRUE(station) << station.error();

    const auto file = settings_dir(home) / "settings.ini";
    ASSERT_FALSE(companion.next().empty()) << "no heartbeat";
    // The first autosave wrote the whole settings (renamed into place, so never read half written).
    ASSERT_TRUE(testsupport::eventually(
        [&] { return testsupport::read_text(file).find("rx_gain_db=") != std::string::npos; },
        std::chrono::seconds(60)));
    // The station follows the rig's dial to its band once connected, and a
    // band change switches transmitting off: the CQ is asked for after that.
    std::string rig_dial;
    ASSERT_TRUE(testsupport::eventually(
        [&] {
            rig_dial = daemon->ask("f");
            for (const std::string& d : companion.drain())
                if (auto dial = testsupport::status_dial(d); dial && std::to_string(*dial) == rig_dial) return true;
            return false;
        },
        std::chrono::seconds(90)))
        << "the station never showed the rig's dial " << rig_dial;
    companion.reply(testsupport::Wire::header(9).text("CQ Q1KOV JN35").u8(1).b);  // Free Text, sent
    std::optional<proc::Exit> gone;
    ASSERT_TRUE(testsupport::eventually(
        [&] { return (gone = station->try_wait()) || daemon->ask("t") == "1"; }, std::chrono::seconds(90)))
        << "the station never keyed";
    ASSERT_FALSE(gone) << "the station ended before keying: " << gone->describe();
    std::filesystem::remove(file);  // only the exit writes it again now

    ASSERT_EQ(::kill(x->pid(), SIGTERM), 0);  // the server ends, and cleans up after itself
    ASSERT_TRUE(x->wait_for(std::chrono::seconds(60)).has_value());
    auto ended = station->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->code, 1) << ended->describe();
    EXPECT_EQ(daemon->ask("t"), "0");
    EXPECT_NE(testsupport::read_text(file).find("rx_gain_db="), std::string::npos) << "saved on the way out";
}

TEST(CliStation, FirstStartOpensItsOwnWindow) {
    uitest::require_display();
    testsupport::ScratchHome home;
    proc::Child station = start_station();
    ASSERT_TRUE(testsupport::eventually([&] { return has_window(station.pid()); }, std::chrono::seconds(60)));
    EXPECT_FALSE(std::filesystem::exists(settings_dir(home) / "jtalert"));  // no copy made, none started
    ASSERT_EQ(::kill(station.pid(), SIGTERM), 0);
    auto ended = station.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->ok()) << ended->describe();
    EXPECT_FALSE(std::filesystem::exists(settings_dir(home) / "jtalert"));
}

// Two stations on one home would both write its log and settings: the second
// says so and opens nothing, and the first runs on with its files.
TEST(CliStation, ASecondStationOnTheSameHomeOpensNothing) {
    uitest::require_display();
    testsupport::ScratchHome home;
    seed(home, kNormalStart);
    const std::string log = std::string("KOV-QUP log\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KOV-QUP <EOH>\n");
    testsupport::write_text(settings_dir(home) / "kov-qup-log.adi", log);
    proc::Child first = start_station();
    ASSERT_TRUE(testsupport::eventually([&] { return has_window(first.pid()); }, std::chrono::seconds(60)));
    // The window exists before its first frame, which saves the settings in
    // full: what the second start must leave alone is that file.
    ASSERT_TRUE(testsupport::eventually(
        [&] { return testsupport::read_text(settings_dir(home) / "settings.ini").contains("my_call="); },
        std::chrono::seconds(60)));
    const std::string settings = testsupport::read_text(settings_dir(home) / "settings.ini");

    auto second = run_bin({}, std::chrono::seconds(120));
    EXPECT_EQ(second.exit.code, 1) << second.exit.describe();
    EXPECT_NE(second.err.find("KOV-QUP è già aperto con la cartella " + settings_dir(home).string()),
              std::string::npos)
        << second.err;
    EXPECT_EQ(testsupport::read_text(settings_dir(home) / "settings.ini"), settings);
    EXPECT_EQ(testsupport::read_text(settings_dir(home) / "kov-qup-log.adi"), log);
    EXPECT_TRUE(has_window(first.pid()));

    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    auto ended = first.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->ok()) << ended->describe();
    // Closed: the folder is free again.
    EXPECT_TRUE(paths::FileLock::take(settings_dir(home) / "kov-qup.lock"));
}

// The arguments of process `pid` ("" entries split off), empty once it is gone.
std::vector<std::string> cmdline(const std::filesystem::path& proc_dir) {
    const std::string raw = testsupport::read_text(proc_dir / "cmdline");
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t z; (z = raw.find('\0', at)) != std::string::npos; at = z + 1) out.push_back(raw.substr(at, z - at));
    return out;
}

// The relaunched station: the copy run with "--rig-name=KOV-QUP", not the companion's wait.
std::optional<int> relaunched(const std::filesystem::path& copy) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto args = cmdline(e.path());
        if (args.empty() || args[0] != copy.string()) continue;
        if (std::find(args.begin(), args.end(), "--jtalert-stub") != args.end()) continue;
        if (std::find(args.begin(), args.end(), "--rig-name=KOV-QUP") != args.end()) return std::stoi(name);
    }
    return std::nullopt;
}

TEST(CliStation, JtalertOptionHandsTheRunToTheCopy) {
    uitest::require_display();
    testsupport::ScratchHome home;
    seed(home, "settings_ver=2\nudp_enabled=true\nudp_jtalert=true\n");
    // The copy inherits the starter's streams: piped, they would outlive it.
    proc::Options o;
    o.env_extra = {kNoExitLeakCheck};
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Null;
    auto starter = proc::Child::spawn({KOV_BIN, "--rig-name", "x"}, o);
    ASSERT_TRUE(starter) << starter.error();
    auto ended = starter->wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ended->ok()) << ended->describe();
    EXPECT_FALSE(has_window(starter->pid()));

    const auto copy = settings_dir(home) / "jtalert" / paths::program_file("wsjtx");
    std::optional<int> pid;
    ASSERT_TRUE(testsupport::eventually([&] { return (pid = relaunched(copy)).has_value(); }));
    // Nobody's child: should a check below fail, it must not outlive the test.
    struct Reap {
        int pid;
        ~Reap() {
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    } reap{*pid};
    // Its starter has ended and the copy runs on, as the station.
    const auto args = cmdline(std::filesystem::path("/proc") / std::to_string(*pid));
    EXPECT_EQ(args, (std::vector<std::string>{copy.string(), "x", "--rig-name=KOV-QUP"}));
    EXPECT_TRUE(testsupport::eventually([&] { return has_window(*pid); }, std::chrono::seconds(60)));
    // The copy is the station: it holds the folder's lock.
    auto lock = paths::FileLock::take(settings_dir(home) / "kov-qup.lock");
    ASSERT_FALSE(lock);
    EXPECT_TRUE(lock.error().busy);
    ASSERT_EQ(::kill(*pid, SIGTERM), 0);
    auto gone = proc::wait_pid(*pid, std::chrono::seconds(60));
    ASSERT_TRUE(gone.has_value());
    EXPECT_TRUE(*gone);
    if (*gone) reap.pid = 0;  // its id may be another process's by now
}

// What a whole start writes on the error stream: a screenshot run, which
// waits for the audio library, lists the cards and opens capture before its
// picture, then ends by itself.
std::string start_messages(std::vector<std::pair<std::string, std::string>> env) {
    testsupport::ScratchHome home;
    testsupport::ScratchDir dir;
    proc::Options o;
    o.env_extra = std::move(env);
    o.out = proc::Stream::Null;
    o.err = proc::Stream::Pipe;
    auto r = uitest::shoot(dir / "shot.png", std::move(o));
    return r ? r->err : std::string("<no clean run>");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

// The sound libraries probe every device they know at the start and used to
// report each one that is missing (hundreds of ALSA and JACK lines).
TEST(CliStation, StartsQuietlyOnASoundCard) {
    uitest::require_display();
    KOV_REQUIRE_SOUND(sink);
    EXPECT_EQ(start_messages({}), "");
}

TEST(CliStation, WithoutASoundServerSaysSoOnceInItalian) {
    uitest::require_display();
    const auto lines = lines_of(start_messages({{"PULSE_SERVER", "unix:/nonexistent/kov-qup-test"}}));
    // A machine with a sound card of its own opens it and says nothing.
    EXPECT_LE(lines.size(), 1u) << testing::PrintToString(lines);
    for (const std::string& l : lines) EXPECT_TRUE(l.starts_with("Scheda audio non disponibile: ")) << l;
}

TEST(CliStation, ScreenshotWithoutADisplayFails) {
    testsupport::ScratchHome home;
    testsupport::ScratchDir dir;
    testsupport::EnvVar no_x("DISPLAY", nullptr), no_wayland("WAYLAND_DISPLAY", nullptr);
    auto r = run_bin({"--screenshot", (dir / "shot.png").string()});
    EXPECT_EQ(r.exit.code, 1) << r.exit.describe();
    EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));
}

#endif

}  // namespace
