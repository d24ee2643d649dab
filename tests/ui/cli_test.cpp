// Command line: the scan, the stub's process id, the relaunch arguments and
// decision as tables; then the built program's tools.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/keys.h"
#include "fakes/support.h"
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

#endif

}  // namespace
