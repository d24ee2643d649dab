/*
 * Tests the OmniRig link with shell scripts in place of PowerShell. The line parsers are checked
 * first, without a process; then OmniLink talks to a script built by fake_bridge, and at the end
 * Cat's worker runs over the same kind of script. Test and script share a ScratchDir: the test
 * writes "status", from which the script answers "g" by default, and the script leaves its
 * arguments, a copy of the bridge script, its request log and its process id there. The log is
 * compared once the link is closed and nothing more is written.
 */
#include "cat/omnirig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "cat/cat.h"
#include "fakes/rig_fakes.h"
#include "fakes/support.h"
#include "platform/paths.h"

namespace {

using namespace std::chrono_literals;
using cat::CatCmd;
using cat::OmniLink;
using cat::OmniTimeouts;
using testsupport::ScratchDir;

// Reads in one go and in binary, so the NUL bytes of a /proc command line survive. A file that
// cannot be opened gives an empty string, which running() relies on for processes that end during
// the scan.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Replaces the status line atomically: the bridge may be reading it.
void set_status(const ScratchDir& dir, const std::string& line) {
    // The temporary stream is destroyed at the end of this statement, so the line is flushed and
    // the file closed before the rename puts it in place.
    std::ofstream(dir / "status.tmp") << line << "\n";
    std::filesystem::rename(dir / "status.tmp", dir / "status");
}

// Limits for the tests that are not about them: a fake bridge runs a few
// programs before its first line, which takes seconds under valgrind.
const OmniTimeouts kPatient{60s, 10s};

// The shell takes the first pattern that matches, so 't 1' has to stand before 't '*: keying is
// refused while "t 0" gets OK. 2097152 is 0x00200000, the receive bit, so "p" reads as not
// transmitting.
const char* const kReplies = R"(    g) cat "$d/status" ;;
    p) echo 'P 2097152' ;;
    q) exit 0 ;;
    't 1') echo 'ERR Tx non disponibile' ;;
    'f '*|'m '*|'t '*|'s '*|x) echo OK ;;
    *) echo 'ERR comando' ;;
)";

// A stand-in for PowerShell running the bridge: it records its arguments,
// the script it was given and every request line, and answers from `replies`
// (a shell case list); "g" answers with the file "status".
std::filesystem::path fake_bridge(const ScratchDir& dir, const std::string& name, const std::string& first,
                                  const std::string& replies = kReplies) {
    // Every fake starts with the radio online on 14074000 in USB. Building a second fake in the
    // same folder resets the status too.
    set_status(dir, "S 4 14074000 33554432 On line");
    std::string d = dir.path().string();
    // The files are written before `first` runs, because `first` may exit. $7 is the script path:
    // -NoLogo, -NoProfile, -NonInteractive, -ExecutionPolicy, Bypass and -File take the six places
    // before it. Copy and mode are taken now since the link deletes the script later. The loop
    // also ends when its input is closed.
    std::string body = "d='" + d + "'\nn='" + name + "'\n" + testsupport::pid_file_line(dir / (name + ".pid")) +
                       R"(printf '%s\n' "$@" > "$d/$n.args"
cp "$7" "$d/$n.script"
stat -c %a "$7" > "$d/$n.mode"
)" + first + "\n" + R"(while IFS= read -r line; do
  printf '%s\n' "$line" >> "$d/$n.log"
  case "$line" in
)" + replies + "  esac\ndone\n";
    return testsupport::write_script(dir / name, body);
}

// True once the bridge that recorded its id in `pid_file` has ended.
bool process_gone(const std::filesystem::path& pid_file) {
    // Signal 0 sends nothing and just tests that the process exists. An ended child that nobody
    // has waited for still exists, so this also needs the link to have collected it.
    auto pid = testsupport::wait_pid_file(pid_file);
    EXPECT_TRUE(pid) << "no process id in " << pid_file;
    return pid && testsupport::eventually([&] { return ::kill(*pid, 0) != 0; });
}

// True while some process runs the fake program `file` (the shell has its
// path among its arguments): unlike a pid file, this also covers a bridge
// killed before it got to record anything.
bool running(const std::filesystem::path& file) {
    // Arguments in cmdline end with a NUL. Searching with it makes the match stop at the end of an
    // argument, so ".../mute" is not found in ".../mute.args".
    const std::string arg = file.string() + '\0';
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        if (slurp(e.path() / "cmdline").find(arg) != std::string::npos) return true;
    }
    return false;
}

// The fields are "S", state, frequency, mode bits and free text. State 4 is online; another state,
// or one that is not a number, becomes a problem made of the text, or of a fixed phrase when there
// is none.
TEST(OmniRigLines, StatusReplies) {
    const std::string hint = " (controlla la radio nelle impostazioni di OmniRig)";
    // With a problem, mode and frequency stay unset. Online, the mode is always set, and "" means
    // it is unknown: 33554432 is the USB bit alone, while 33554433 has bit 0 set as well and names
    // no mode.
    struct Case {
        std::string reply;
        std::optional<std::string> problem, mode;
        std::optional<std::uint64_t> freq;
    } cases[] = {
        {"S 4 14074000 33554432 On line", std::nullopt, "USB", 14074000},
        {"S 4 7074000 134217728", std::nullopt, "DATA-U", 7074000},
        {"S 3 14074000 33554432 Rig is  not responding", "OmniRig: Rig is  not responding" + hint, std::nullopt,
         std::nullopt},
        {"S 1 0 0", "OmniRig: radio non in linea" + hint, std::nullopt, std::nullopt},
        {"S x 14074000 33554432 ?", "OmniRig: ?" + hint, std::nullopt, std::nullopt},
        {"S 4 14074000 33554433 x", std::nullopt, "", 14074000},  // two mode bits: unknown mode
        {"S 4 0 67108864 x", std::nullopt, "LSB", std::nullopt},   // frequency 0: none
        {"S 4 abc abc", std::nullopt, "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto st = cat::omni_status(c.reply);
        ASSERT_TRUE(st) << c.reply;
        EXPECT_EQ(st->problem, c.problem) << c.reply;
        EXPECT_EQ(st->mode, c.mode) << c.reply;
        EXPECT_EQ(st->freq, c.freq) << c.reply;
    }
    // A wrong first letter or fewer than four fields is an error that quotes the whole line, so "S
    // 4 1" gives "OmniRig: S 4 1".
    for (const char* bad : {"X 4 1 2", "S 4 1", "OK", ""}) {
        auto st = cat::omni_status(bad);
        ASSERT_FALSE(st) << bad;
        EXPECT_EQ(st.error(), std::string("OmniRig: ") + bad);
    }
}

TEST(OmniRigLines, ModeBitsFirstLineAndRequests) {
    // A mode is exactly one bit from 0x00800000 (CW) to 0x40000000 (FM). The neighbours on both
    // sides, zero and a negative value have no name.
    struct M { std::int64_t v; const char* name; } modes[] = {
        {0x00800000, "CW"},  {0x01000000, "CW-R"},   {0x02000000, "USB"}, {0x04000000, "LSB"},
        {0x08000000, "DATA-U"}, {0x10000000, "DATA-L"}, {0x20000000, "AM"}, {0x40000000, "FM"},
        {0x00400000, ""},    {0x80000000LL, ""},     {0, ""},             {-0x02000000, ""},
    };
    for (const auto& m : modes) EXPECT_EQ(cat::omni_mode_name(m.v), m.name) << m.v;

    // What follows OK is the radio's name, without the blanks around it. The marker may be
    // repeated, and a bare OK leaves the name empty.
    EXPECT_EQ(cat::omni_first_line("OK IC-7300"), "IC-7300");
    EXPECT_EQ(cat::omni_first_line("OKOK  FT-991 "), "FT-991");
    EXPECT_EQ(cat::omni_first_line("OK"), "");
    // ERR is cut off at the start of the line but kept elsewhere, so an unexpected greeting is
    // shown whole in the message.
    EXPECT_EQ(cat::omni_first_line("ERR").error(), "OmniRig non disponibile: ");
    EXPECT_EQ(cat::omni_first_line("ERR Class not registered").error(),
              "OmniRig non disponibile: Class not registered");
    EXPECT_EQ(cat::omni_first_line("Hello ERR").error(), "OmniRig non disponibile: Hello ERR");

    EXPECT_EQ(cat::omni_request(CatCmd{CatCmd::SetFreq{14074000}}), "f 14074000");
    // PKTUSB is sent as 134217728, which is 0x08000000, the bit read back as DATA-U. The name set
    // and the name read therefore differ.
    EXPECT_EQ(cat::omni_request(CatCmd{CatCmd::SetMode{"PKTUSB"}}), "m 134217728");
    EXPECT_EQ(cat::omni_request(CatCmd{CatCmd::SetMode{"USB"}}), "m 33554432");
    EXPECT_EQ(cat::omni_request(CatCmd{CatCmd::Ptt{true}}), "t 1");
    EXPECT_EQ(cat::omni_request(CatCmd{CatCmd::Ptt{false}}), "t 0");
    EXPECT_EQ(cat::omni_request(CatCmd{CatCmd::Split{14075500}}), "s 14075500");
    EXPECT_EQ(cat::omni_request(CatCmd{CatCmd::Split{std::nullopt}}), "x");

    EXPECT_EQ(cat::omni_ptt("P 4194304"), true);    // 0x00400000 transmit
    EXPECT_EQ(cat::omni_ptt("P 2097152"), false);   // 0x00200000 receive
    EXPECT_EQ(cat::omni_ptt("P 0"), std::nullopt);
    EXPECT_EQ(cat::omni_ptt("ERR comando"), std::nullopt);  // a bridge that does not know "p"

    // The order counts, as the link tries the programs from first to last: System32 comes before
    // SysWOW64. Without a Windows folder the paths start at C:\Windows.
    auto ps = cat::powershell_candidates(std::string("/win"));
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0], std::filesystem::path("/win/System32/WindowsPowerShell/v1.0/powershell.exe"));
    EXPECT_EQ(ps[1], std::filesystem::path("/win/SysWOW64/WindowsPowerShell/v1.0/powershell.exe"));
    EXPECT_EQ(cat::powershell_candidates(std::nullopt)[0].string().rfind("C:\\Windows", 0), 0u);
}

TEST(OmniRigLink, WholeSessionThroughTheBridge) {
    ScratchDir dir;
    auto bridge = fake_bridge(dir, "ps", "echo 'OK IC-7300'");
    std::filesystem::path script;
    {
        // The inner block destroys the link, so the checks after it see what is left behind. The
        // path is copied out first, because the link is needed to ask for it.
        auto link = OmniLink::start(2, {{bridge}}, kPatient);
        ASSERT_TRUE(link) << link.error();
        auto& l = **link;
        script = l.script();
        EXPECT_EQ(l.label(), "OmniRig · IC-7300");
        // This sends the one "g" of the log. The mode and the problem below come from the same
        // reply, without a request of their own, so get_freq has to be called before them.
        auto f = l.get_freq();
        ASSERT_TRUE(f) << f.error();
        EXPECT_EQ(*f, std::optional<std::uint64_t>(14074000));
        EXPECT_EQ(l.get_mode(), "USB");
        EXPECT_EQ(l.get_ptt().value(), std::optional<bool>(false));
        EXPECT_EQ(l.problem(), std::nullopt);
        EXPECT_EQ(l.command(CatCmd{CatCmd::SetFreq{7074000}}), 0);
        EXPECT_EQ(l.command(CatCmd{CatCmd::SetMode{"PKTUSB"}}), 0);
        EXPECT_EQ(l.command(CatCmd{CatCmd::Ptt{true}}), 1);  // the bridge's error is a refusal
        EXPECT_EQ(l.command(CatCmd{CatCmd::Split{7075500}}), 0);
        EXPECT_EQ(l.command(CatCmd{CatCmd::Split{std::nullopt}}), 0);
        // The fake answers a request it does not know with ERR. That counts as a refusal, like the
        // "t 1" above, and the link stays usable.
        EXPECT_EQ(l.ok("z"), 1);
        l.close();
    }
    EXPECT_EQ(lines_of(dir / "ps.args"),
              (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                        "-File", script.string(), "-Rig", "2"}));
    // "t 0" and "q" come from close(), which unkeys the radio before it ends the bridge, although
    // the earlier "t 1" was refused.
    EXPECT_EQ(lines_of(dir / "ps.log"), (std::vector<std::string>{"g", "p", "f 7074000", "m 134217728", "t 1",
                                                                   "s 7075500", "x", "z", "t 0", "q"}));
    // The bridge ran the built-in script from a private, uniquely named file,
    // which is gone with the link; so is the bridge process.
    EXPECT_EQ(slurp(dir / "ps.script"), cat::omnirig_script());
    // The fake took this while it ran: only the owner may read or write the script. The folder
    // around it is checked below in the same way.
    EXPECT_EQ(slurp(dir / "ps.mode"), "600\n");
    EXPECT_TRUE(script.filename().string().starts_with("kov-qup-omnirig-"));
    EXPECT_EQ(script.extension(), ".ps1");
    struct stat st{};
    ASSERT_EQ(::stat(script.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_TRUE(process_gone(dir / "ps.pid"));
}

TEST(OmniRigLink, RadioNotOnlineIsAProblemUntilItIs) {
    ScratchDir dir;
    auto bridge = fake_bridge(dir, "ps", "echo OK");
    auto link = OmniLink::start(1, {{bridge}}, kPatient);
    ASSERT_TRUE(link) << link.error();
    // The bridge said OK without a name, so the label falls back to the rig number.
    EXPECT_EQ((*link)->label(), "OmniRig 1");
    ASSERT_TRUE((*link)->get_freq());
    // The LSB bit is sent along on purpose: the mode must not be taken from a status that is not
    // online.
    set_status(dir, "S 2 14074000 67108864 Rig is not responding");
    auto f = (*link)->get_freq();
    ASSERT_TRUE(f);
    // A radio that is offline is no link failure: the call succeeds without a frequency and
    // problem() tells why.
    EXPECT_EQ(*f, std::nullopt);
    EXPECT_EQ((*link)->problem(),
              "OmniRig: Rig is not responding (controlla la radio nelle impostazioni di OmniRig)");
    EXPECT_EQ((*link)->get_mode(), "USB");  // kept from the last online status
    set_status(dir, "S 4 7074000 67108864 On line");
    ASSERT_TRUE((*link)->get_freq());
    EXPECT_EQ((*link)->problem(), std::nullopt);
    EXPECT_EQ((*link)->get_mode(), "LSB");
}

TEST(OmniRigLink, StartFailures) {
    ScratchDir dir;
    auto expect_error = [](const std::vector<std::filesystem::path>& programs, const std::string& error,
                           OmniTimeouts t = kPatient) {
        auto link = OmniLink::start(1, {programs}, t);
        ASSERT_FALSE(link);
        EXPECT_EQ(link.error(), error);
    };
    expect_error({}, "PowerShell non trovato");
    // A path that does not exist and a folder are both passed over, which leaves nothing to run,
    // as with the empty list.
    expect_error({dir / "missing.exe", dir.path()}, "PowerShell non trovato");
    expect_error({fake_bridge(dir, "err", "echo 'ERR Class not registered'; exit 1")},
                 "OmniRig non disponibile: Class not registered");

    // A bridge that ends without a word is noticed at once, not at the limit.
    auto t0 = std::chrono::steady_clock::now();
    expect_error({fake_bridge(dir, "quit", "exit 0")}, "OmniRig non risponde");
    // Half of the 60 s allowed for the first line, so waiting for the limit would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);

    // A silent one is killed at the limit, perhaps before it ran at all.
    const auto mute = fake_bridge(dir, "mute", "sleep 30");
    expect_error({mute}, "OmniRig non risponde", {300ms, 300ms});
    EXPECT_TRUE(testsupport::eventually([&] { return !running(mute); }));

    // A file that cannot be run gives the system's error, not "not found".
    std::ofstream(dir / "plain.exe") << "not a program";
    auto link = OmniLink::start(1, {{dir / "plain.exe"}}, kPatient);
    ASSERT_FALSE(link);
    EXPECT_NE(link.error(), "PowerShell non trovato");

    // No script is left behind by failed attempts.
    auto tmp = paths::private_temp_dir("kov-qup");
    ASSERT_TRUE(tmp);
    // The process id in the prefix restricts the check to scripts made by this process; the folder
    // may be shared with other runs.
    for (const auto& e : std::filesystem::directory_iterator(*tmp))
        EXPECT_FALSE(e.path().filename().string().starts_with("kov-qup-omnirig-" + std::to_string(::getpid()) + "-"))
            << e.path();
}

TEST(OmniRigLink, SecondBridgeIsTriedWhenTheFirstCannotReachOmniRig) {
    ScratchDir dir;
    auto first = fake_bridge(dir, "ps64", "echo 'ERR 64-bit cannot create OmniRig'; exit 1");
    auto second = fake_bridge(dir, "ps32", "echo 'OK FT-991'");
    auto link = OmniLink::start(1, {{first, second}}, kPatient);
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ((*link)->label(), "OmniRig · FT-991");
    // Shows that the first bridge was really run and turned down, not passed over.
    EXPECT_TRUE(std::filesystem::exists(dir / "ps64.args"));
}

// The start succeeds in each case and the first "g" fails. No reply, an ended bridge and a line of
// 70000 characters give the same message, while a readable but unexpected line such as "OK" is
// quoted.
TEST(OmniRigLink, BrokenBridgeFailsTheLink) {
    struct Case { const char* name; std::string replies; std::string error; } cases[] = {
        {"silent", "    g) ;;\n", "OmniRig non risponde"},
        {"wrong line", "    g) echo 'OK' ;;\n", "OmniRig: OK"},
        {"ended", "    g) exit 0 ;;\n", "OmniRig non risponde"},
        {"line too long", "    g) head -c 70000 /dev/zero | tr '\\0' x; echo ;;\n", "OmniRig non risponde"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        // Just the limit for replies is cut to 1.5 s. The one for the first line stays long, as
        // the fake needs time to start.
        auto link = OmniLink::start(1, {{fake_bridge(dir, "ps", "echo OK", c.replies)}}, {kPatient.first_line, 1500ms});
        ASSERT_TRUE(link) << link.error();
        auto t0 = std::chrono::steady_clock::now();
        auto f = (*link)->get_freq();
        ASSERT_FALSE(f) << c.name;
        EXPECT_EQ(f.error(), c.error) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s) << c.name;
    }
}

TEST(OmniRigWorker, ConnectsPollsAndShowsTheRigProblem) {
    ScratchDir dir;
    cat::CatConfig cfg;
    cfg.backend = cat::Backend::OmniRig2;
    cat::WorkerOptions opts;
    // Hands the worker the fake as its list of programs, so no PowerShell is looked for.
    opts.bridge = cat::omnirig::Bridge{{fake_bridge(dir, "ps", "echo 'OK IC-705'")}};
    opts.retry = 100ms;
    opts.poll = 100ms;
    auto c = cat::Cat::start(cfg, opts);
    ASSERT_TRUE(c) << c.error();
    // The dial is published on the first read, the mode at the next step.
    ASSERT_TRUE(testsupport::eventually([&] {
        auto s = c->snapshot();
        return s.freq == 14074000u && s.mode == "USB";
    }));
    auto st = c->snapshot();
    EXPECT_EQ(st.rig, "OmniRig · IC-705");
    EXPECT_EQ(st.text, "Collegato a OmniRig · IC-705");
    EXPECT_EQ(st.mode, "USB");
    EXPECT_TRUE(st.connected);

    set_status(dir, "S 1 0 0 Radio spenta");
    ASSERT_TRUE(testsupport::eventually([&] { return c->snapshot().error; }));
    st = c->snapshot();
    EXPECT_FALSE(st.connected);
    EXPECT_EQ(st.text, "OmniRig: Radio spenta (controlla la radio nelle impostazioni di OmniRig)");
    // The last dial frequency stays published after the radio is gone, though the state is no
    // longer connected.
    EXPECT_EQ(st.freq, 14074000u);
}

// No bridge is set, so the worker looks for PowerShell itself and the test expects a machine
// without one. Cat::start still succeeds, and the failure arrives later in the snapshot.
TEST(OmniRigWorker, NoPowerShellHereIsReportedAfterTheRetries) {
    cat::CatConfig cfg;
    cfg.backend = cat::Backend::OmniRig1;
    cat::WorkerOptions opts;
    opts.retry = 50ms;
    auto c = cat::Cat::start(cfg, opts);
    ASSERT_TRUE(c) << c.error();
    ASSERT_TRUE(testsupport::eventually([&] { return c->snapshot().error; }));
    EXPECT_EQ(c->snapshot().text, "Nessuna risposta da OmniRig 1 (PowerShell non trovato)");
}

}  // namespace
