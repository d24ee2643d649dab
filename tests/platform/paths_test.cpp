/*
 * Runs the paths functions against real files, links and environment variables. Tests that touch
 * the disc work inside a ScratchDir of their own, and variables are set through EnvVar objects
 * whose scope is the block or test that needs them. Results are mostly checked from outside, with
 * the local read_file and mode_of looking at the disc directly, so a function under test does not
 * vouch for itself. Failures are expected as return values: an empty result, or an error the test
 * can compare.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "fakes/support.h"
#include "platform/paths.h"

namespace {

using testsupport::EnvVar;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, so
// comparing with non-empty text also proves that the file exists.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at the path itself, so a link would show its own mode and not its target's. If the
// call fails, the zeroed struct gives 0, which no test here expects.
mode_t mode_of(const std::filesystem::path& p) {
    struct stat st{};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

// APPDATA wins over HOME for the settings folder; with neither set there is no result at all, not
// a guessed folder.
TEST(Paths, FoldersFollowTheEnvironment) {
    {
        EnvVar a("APPDATA", "/x/appdata"), h("HOME", "/home/op");
        EXPECT_EQ(paths::settings_dir(), std::filesystem::path("/x/appdata/KOV-QUP"));
    }
    {
        EnvVar a("APPDATA", nullptr), h("HOME", "/home/op");
        EXPECT_EQ(paths::settings_dir(), std::filesystem::path("/home/op/.config/KOV-QUP"));
        // These join the two variables above, which are still in force: the data folder then has
        // only HOME to start from.
        EnvVar l("LOCALAPPDATA", nullptr), x("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(paths::local_data_dir(), std::filesystem::path("/home/op/.local/share"));
    }
    {
        EnvVar a("APPDATA", nullptr), h("HOME", nullptr);
        EXPECT_FALSE(paths::settings_dir());
    }
    {
        EnvVar k("KOV_HOME", "/opt/kov");
        EXPECT_EQ(paths::program_dir(), std::filesystem::path("/opt/kov"));
    }
    EXPECT_TRUE(paths::executable_path().has_value());
}

TEST(Paths, EnvironmentSwitchCountsWhenPresentAndValidText) {
    const char* name = "KOV_TEST_SWITCH";
    {
        // An empty value still counts as set: the result holds "" and is not absent.
        EnvVar v(name, "");
        EXPECT_EQ(paths::env_text(name), "");
    }
    {
        EnvVar v(name, "sì");
        EXPECT_EQ(paths::env_text(name), "sì");
    }
    {
        // The bytes 0xFF and 0xFE never occur in UTF-8, so the variable is set and yet gives no
        // value.
        EnvVar v(name, "\xff\xfe");
        EXPECT_FALSE(paths::env_text(name));
    }
    EnvVar v(name, nullptr);
    EXPECT_FALSE(paths::env_text(name));
}

TEST(Paths, FindsProgramsInGivenFoldersThenPathNeverRelative) {
    testsupport::ScratchDir dir;
    auto fake = testsupport::write_script(dir / "jt9", "exit 0\n");
    // The relative folder stands first, so the search has to pass over it and go on to the second
    // entry.
    std::filesystem::path dirs[] = {"relative/bin", dir.path()};
    EXPECT_EQ(paths::find_program("jt9", dirs), fake);
    // Stays in force to the end of the test: the two failing lookups below also search the scratch
    // folder.
    EnvVar p("PATH", ("bin:" + dir.path().string()).c_str());
    EXPECT_EQ(paths::find_program("jt9"), fake);
    EXPECT_FALSE(paths::find_program("no-such-program-kov"));
    // The stream closes at the end of the statement. It creates the file without execute bits, so
    // being found by name is not enough.
    std::ofstream(dir / "plain") << "not executable";
    EXPECT_FALSE(paths::find_program("plain"));
}

TEST(Paths, PrivateTempDirIsPrivateAndRefusesLinks) {
    testsupport::ScratchDir base;
    EnvVar t("TMPDIR", base.path().c_str());
    auto d = paths::private_temp_dir("kov-qup-decode");
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->parent_path(), base.path());
    EXPECT_EQ(mode_of(*d), 0700u);
    ::chmod(d->c_str(), 0777);  // widened by someone: made private again
    // The folder exists by now and is taken again under the same name; d still holds the path from
    // the first call, so the next check sees the same folder.
    ASSERT_TRUE(paths::private_temp_dir("kov-qup-decode"));
    EXPECT_EQ(mode_of(*d), 0700u);

    std::filesystem::create_directory(base / "elsewhere");
    // The link sits at the name the function uses for "kov-link", a dash and the user id:
    // kov-link-1000 for user 1000. It leads to a real folder of the same user, so being a link is
    // what gets it refused.
    std::filesystem::create_directory_symlink(base / "elsewhere",
                                              base / ("kov-link-" + std::to_string(::getuid())));
    EXPECT_FALSE(paths::private_temp_dir("kov-link"));
}

TEST(Paths, NewFilesAreExclusiveUniqueAndPrivate) {
    testsupport::ScratchDir dir;
    std::set<std::filesystem::path> made;
    std::vector<std::thread> writers;
    std::mutex m;
    // Four threads make 25 files each in one folder with the same prefix and ending. A name handed
    // out twice would leave fewer than 100 paths in the set.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                // The length 3 leaves out the literal's closing zero byte.
                auto p = paths::write_new_file(dir.path(), "kov", ".wav", std::as_bytes(std::span("abc", 3)));
                // A failed ASSERT leaves only this lambda, ending its thread; the count after the
                // joins then falls short as well.
                ASSERT_TRUE(p) << p.error();
                // Guards the set alone. The write stays outside the lock so that the threads
                // really compete for names.
                std::lock_guard l(m);
                made.insert(*p);
            }
        });
    for (auto& w : writers) w.join();
    ASSERT_EQ(made.size(), 100u);
    for (const auto& p : made) {
        EXPECT_EQ(read_file(p), "abc");
        EXPECT_EQ(mode_of(p), 0600u);
        EXPECT_EQ(p.extension(), ".wav");
    }
    // A missing folder is an error; it is not created on the way.
    EXPECT_FALSE(paths::write_new_file(dir / "missing", "kov", ".wav", {}));
}

TEST(Paths, AtomicWriteReplacesWholeOrLeavesTheOldFile) {
    testsupport::ScratchDir dir;
    auto file = dir / "settings.ini";
    ASSERT_TRUE(paths::write_atomic(file, "a=1\n"));
    ASSERT_TRUE(paths::write_atomic(file, "a=2\n"));
    EXPECT_EQ(read_file(file), "a=2\n");
    EXPECT_EQ(mode_of(file), 0600u);
    if (::geteuid() != 0) {  // root ignores folder permissions
        ::chmod(dir.path().c_str(), 0500);
        // The file itself is still writable (0600), so the failure comes from the folder, and the
        // old text must survive it.
        EXPECT_FALSE(paths::write_atomic(file, "a=3\n"));
        ::chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(read_file(file), "a=2\n");
    }
    EXPECT_FALSE(paths::write_atomic(dir / "no" / "such" / "file", "x"));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename(), "settings.ini");  // no temporary left behind
}

// A file kept in a synced folder and reached through a link: every write
// lands in the real file and the link stays a link.
TEST(Paths, WritesGoThroughLinksToTheirTarget) {
    namespace fs = std::filesystem;
    testsupport::ScratchDir dir;
    fs::create_directories(dir / "sync");
    struct Case {
        const char* what;
        fs::path link, target;
        std::string points_to;  // what the link holds
    };
    // A relative link counts from the folder that holds it, not from the working folder:
    // "sync/rel.ini" in dir means dir/sync/rel.ini.
    const Case cases[] = {
        {"absolute", dir / "abs.ini", dir / "sync" / "abs.ini", (dir / "sync" / "abs.ini").string()},
        {"relative", dir / "rel.ini", dir / "sync" / "rel.ini", "sync/rel.ini"},
        {"dangling", dir / "new.ini", dir / "sync" / "new.ini", "sync/new.ini"},
    };
    for (const Case& c : cases) {
        // The dangling case gets no target, so the first write has to create the file where the
        // link points.
        if (std::string_view(c.what) != "dangling") std::ofstream(c.target) << "old\n";
        fs::create_symlink(c.points_to, c.link);
        ASSERT_TRUE(paths::write_atomic(c.link, "a=1\n")) << c.what;
        EXPECT_TRUE(fs::is_symlink(c.link)) << c.what;
        EXPECT_EQ(read_file(c.target), "a=1\n") << c.what;
        ASSERT_TRUE(paths::append_whole(c.link, "b=2\n")) << c.what;
        EXPECT_EQ(read_file(c.target), "a=1\nb=2\n") << c.what;
        // A failure becomes an empty path, which differs from each target and so fails the check.
        EXPECT_EQ(paths::resolve_links(c.link).value_or(""), c.target) << c.what;
    }
    // A chain of two links, and a loop.
    fs::create_symlink("abs.ini", dir / "chain.ini");
    // Goes chain.ini, abs.ini, sync/abs.ini; the middle link is left from the first case above.
    ASSERT_TRUE(paths::write_atomic(dir / "chain.ini", "c=3\n"));
    EXPECT_EQ(read_file(dir / "sync" / "abs.ini"), "c=3\n");
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    // The two links name each other, so following them never reaches a file and has to end in an
    // error.
    EXPECT_FALSE(paths::write_atomic(dir / "loop1", "x"));
    for (const auto& e : fs::directory_iterator(dir / "sync"))
        EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
}

// A file the user made read-only is neither replaced nor appended to, even
// by root, whom the system would let write.
TEST(Paths, ReadOnlyFilesAreNotWritten) {
    testsupport::ScratchDir dir;
    const auto file = dir / "kov-qup-log.adi";
    { std::ofstream(file) << "old\n"; }
    ::chmod(file.c_str(), 0444);
    EXPECT_EQ(paths::write_atomic(file, "new\n"), std::unexpected(std::string(paths::kReadOnly)));
    EXPECT_EQ(paths::append_whole(file, "more\n"), std::unexpected(std::string(paths::kReadOnly)));
    EXPECT_EQ(read_file(file), "old\n");
    EXPECT_EQ(mode_of(file), 0444u);
    ::chmod(file.c_str(), 0644);
    // The same append now succeeds, which shows that the mode alone caused the refusals.
    EXPECT_TRUE(paths::append_whole(file, "more\n"));
    EXPECT_EQ(read_file(file), "old\nmore\n");
}

// Whatever another program does to a file shows in its stamp: appending,
// putting another file in its place, rewriting it at the same size and time.
TEST(Paths, AStampTellsAFileThatChanged) {
    namespace fs = std::filesystem;
    testsupport::ScratchDir dir;
    const auto file = dir / "kov-qup-log.adi";
    // A missing file still gets a stamp, so a file that appears later also counts as a change.
    EXPECT_FALSE(paths::stamp(file).exists);
    { std::ofstream(file) << "abc\n"; }
    const paths::FileStamp first = paths::stamp(file);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.tail, "abc\n");
    EXPECT_EQ(paths::stamp(file), first);
    const auto mtime = fs::last_write_time(file);
    { std::ofstream(file, std::ios::in | std::ios::out) << "abd"; }  // same size, then the same time again
    // Opening for input and output does not truncate, so three bytes were overwritten and the line
    // end stayed: "abd\n", again 4 bytes. With the time put back, the tail is what differs.
    fs::last_write_time(file, mtime);
    EXPECT_NE(paths::stamp(file), first) << "its last bytes";
    // Text, size and time all match the first stamp again; what differs is that another file now
    // bears the name.
    ASSERT_TRUE(paths::write_atomic(file, "abc\n"));
    fs::last_write_time(file, mtime);
    EXPECT_NE(paths::stamp(file), first) << "another file in its place";
    // Taken after the time was put back, so it describes the file just before the append from 4 to
    // 5 bytes.
    const paths::FileStamp replaced = paths::stamp(file);
    ASSERT_TRUE(paths::append_whole(file, "x"));
    EXPECT_NE(paths::stamp(file), replaced);
}

TEST(Paths, FileLockIsHeldByOneHolderAtATime) {
    testsupport::ScratchDir dir;
    const auto file = dir / "kov-qup.lock";
    {
        auto first = paths::FileLock::take(file);
        ASSERT_TRUE(first) << first.error().text;
        EXPECT_EQ(mode_of(file), 0600u);
        auto second = paths::FileLock::take(file);  // another open file: flock tells them apart
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().busy);
        // The move hands the lock on without letting go of it: the next attempt still fails, and
        // the end of the block releases it.
        paths::FileLock moved = std::move(*first);
        EXPECT_FALSE(paths::FileLock::take(file));
    }
    EXPECT_TRUE(paths::FileLock::take(file));
    auto none = paths::FileLock::take(dir / "no" / "such" / "kov-qup.lock");
    ASSERT_FALSE(none);
    // Not busy: a caller can tell a lock held elsewhere from a file that cannot be opened.
    EXPECT_FALSE(none.error().busy);
}

TEST(Paths, ReadFileGivesEveryByteOrTheSystemError) {
    testsupport::ScratchDir dir;
    std::string big(300000, 'x');
    // A zero byte near the start would cut the text short if it were handled as a C string. The
    // lone 0xE9 at the end is not valid UTF-8, so the bytes must come back unconverted.
    big[7] = '\0';
    big.back() = '\xE9';
    { std::ofstream(dir / "big.adi", std::ios::binary) << big; }
    EXPECT_EQ(paths::read_file(dir / "big.adi"), big);
    { std::ofstream(dir / "empty.adi", std::ios::binary); }
    EXPECT_EQ(paths::read_file(dir / "empty.adi"), "");
    auto missing = paths::read_file(dir / "none.adi");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().missing);
    EXPECT_EQ(missing.error().text, std::strerror(ENOENT));
    std::filesystem::create_directory(dir / "folder.adi");
    // On Linux a folder can be opened for reading and only the read fails, with EISDIR, so an
    // error after a successful open has to be reported too.
    auto folder = paths::read_file(dir / "folder.adi");
    ASSERT_FALSE(folder);
    EXPECT_FALSE(folder.error().missing);
    EXPECT_EQ(folder.error().text, std::strerror(EISDIR));
}
