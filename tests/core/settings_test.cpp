// The settings file: its place, the line reader, the four outcomes of a
// read, and a write that is whole or nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include "core/settings.h"
#include "fakes/support.h"

namespace fs = std::filesystem;

namespace {

using testsupport::put;
using testsupport::slurp;

// Returns the permission bits alone. The struct starts zeroed, so a failed stat gives 0, which
// matches none of the modes expected below.
unsigned mode_of(const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The place is spelled out here and not asked from settings::path, so the tests compare it with an
// independent value.
fs::path settings_file(const testsupport::ScratchHome& home) { return home / ".config/KOV-QUP/settings.ini"; }

// A line is cut at its first "=", and the key and the value are trimmed separately. There is no
// remark syntax: a line starting with "#" is skipped only if it has no "=".
TEST(SettingsParse, LinesKeysAndValues) {
    using settings::Map;
    struct Case {
        const char* what;
        std::string text;
        Map want;
    };
    // The literal with the no-break space is split in two because the "d" of "dipolo" is a hex
    // digit and would otherwise become part of the escape before it.
    const Case cases[] = {
        {"Windows line ends read like line feeds", "my_call=Q1KOV\r\nband=5\r\n", {{"my_call", "Q1KOV"}, {"band", "5"}}},
        {"blanks around the first = and a second = in the value",
         "  cloudlog_url =  https://log.example/index.php?x=1  \n",
         {{"cloudlog_url", "https://log.example/index.php?x=1"}}},
        {"a remark without = is skipped, one with = gives an unused key",
         "questa riga non conta\n# nota: a=b\n",
         {{"# nota: a", "b"}}},
        {"the later of two lines wins", "band=3\nband=7\n", {{"band", "7"}}},
        {"a last line without line feed counts, an empty key is kept", "=x\nmode=FT4", {{"", "x"}, {"mode", "FT4"}}},
        {"Unicode blanks are trimmed too, inner ones stay",
         "psk_antenna=\xC2\xA0" "dipolo 40 m\xE2\x80\x83\n",
         {{"psk_antenna", "dipolo 40 m"}}},
        {"empty lines and a lone carriage return", "\n\r\n\n", {}},
        {"an empty value", "audio_device=\n", {{"audio_device", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::parse(c.text), c.want) << c.what;
}

// Each carriage return or line feed in a value is written as one blank. "yagi\r\nband=0\rx"
// therefore becomes "yagi  band=0 x", with two blanks for the pair, and the "band=0" inside it
// cannot start a line of its own.
TEST(SettingsRender, NoValueBreaksALine) {
    const settings::Pair pairs[] = {{"my_call", "Q1KOV"},
                                    {"psk_antenna", "yagi\r\nband=0\rx"},
                                    {"cloudlog_url", "http://a/b?c=d"},
                                    {"audio_device", ""}};
    const std::string text = settings::render(pairs);
    EXPECT_EQ(text, "my_call=Q1KOV\npsk_antenna=yagi  band=0 x\ncloudlog_url=http://a/b?c=d\naudio_device=\n");
    // Read back: the same keys, the injected "band" line never appears.
    const auto back = settings::parse(text);
    EXPECT_EQ(back.size(), 4u);
    EXPECT_FALSE(back.contains("band"));
    // The second "=" survives the round trip because parsing cuts at the first one.
    EXPECT_EQ(back.at("cloudlog_url"), "http://a/b?c=d");
}

// APPDATA wins when it is set, HOME is used otherwise, and with neither there is no path. Loading
// then reports NoPath, and saving fails with a text that names both variables.
TEST(SettingsPath, FollowsAppdataElseHome) {
    testsupport::ScratchHome home;  // restores HOME and APPDATA afterwards
    EXPECT_EQ(settings::path(), settings_file(home));
    ::setenv("APPDATA", (home / "roaming").c_str(), 1);
    EXPECT_EQ(settings::path(), home / "roaming/KOV-QUP/settings.ini");
    ::unsetenv("APPDATA");
    ::unsetenv("HOME");
    EXPECT_FALSE(settings::path());
    EXPECT_EQ(settings::load().state, settings::FileState::NoPath);
    const settings::Pair one[] = {{"band", "5"}};
    auto saved = settings::save(one);
    // The failure is asserted before error() is read, as there is an error to read only after a
    // failed save.
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().find("APPDATA e HOME non impostate"), std::string::npos);
}

// The steps share one home and build on each other: the missing file has to be tested first,
// before put creates it.
TEST(SettingsLoad, TellsMissingReadRepairedAndUnreadableApart) {
    testsupport::ScratchHome home;
    const fs::path file = settings_file(home);
    using settings::FileState;

    auto missing = settings::load();
    EXPECT_EQ(missing.state, FileState::Missing);
    EXPECT_TRUE(missing.values.empty());

    put(file, "my_call=Q1KOV\nband=4\n");
    auto read = settings::load();
    EXPECT_EQ(read.state, FileState::Read);
    EXPECT_EQ(read.values, (settings::Map{{"my_call", "Q1KOV"}, {"band", "4"}}));
    // A clean read gives no notice; the repaired and unreadable ones below do.
    EXPECT_TRUE(read.notice.empty());

    // A Latin-1 "e acute" typed by another editor: the values still count.
    put(file, "psk_antenna=verticale \xE9 bella\nband=4\n");
    auto repaired = settings::load();
    EXPECT_EQ(repaired.state, FileState::Repaired);
    // The byte E9 alone is not valid UTF-8 and is replaced by U+FFFD, the three bytes EF BF BD.
    // The rest of the value and the other keys stay as they were.
    EXPECT_EQ(repaired.values.at("psk_antenna"), "verticale \xEF\xBF\xBD bella");
    EXPECT_EQ(repaired.values.at("band"), "4");
    EXPECT_NE(repaired.notice.find(file.string()), std::string::npos);
    EXPECT_NE(repaired.notice.find("UTF-8"), std::string::npos);

    // Root reads every file, so a folder in its place stands for one that cannot be read.
    fs::remove(file);
    fs::create_directory(file);
    auto unreadable = settings::load();
    EXPECT_EQ(unreadable.state, FileState::Unreadable);
    EXPECT_TRUE(unreadable.values.empty());
    // A result of 0 from rfind with position 0 means that the notice starts with this text. The
    // reason after the colon comes from outside the test, so it is not compared.
    EXPECT_EQ(unreadable.notice.rfind("Impossibile leggere " + file.string() + ": ", 0), 0u) << unreadable.notice;
}

TEST(SettingsSave, WritesTheWholeFilePrivately) {
    testsupport::ScratchHome home;
    const fs::path file = settings_file(home);
    // The line feed inside the key's value must come out as a blank, or it would add a second
    // my_call line that wins when read back.
    const settings::Pair first[] = {{"my_call", "Q1KOV"}, {"cloudlog_key", "segreta\nmy_call=X"}};
    ASSERT_TRUE(settings::save(first));
    EXPECT_EQ(slurp(file), "my_call=Q1KOV\ncloudlog_key=segreta my_call=X\n");
    EXPECT_EQ(mode_of(file), 0600u);
    // The folder is private as well, open to its owner alone.
    EXPECT_EQ(mode_of(file.parent_path()), 0700u);

    // A shorter list replaces the old text entirely, and the file stays private.
    fs::permissions(file, fs::perms(0644));
    const settings::Pair second[] = {{"band", "2"}};
    ASSERT_TRUE(settings::save(second));
    EXPECT_EQ(slurp(file), "band=2\n");
    // The wider mode set just before must not carry over to the file that is saved next.
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(settings::load().values, (settings::Map{{"band", "2"}}));
}

// Lowers the file-size limit for this process while it lives, so that a
// write fails half-way even for root; the signal it raises is ignored.
class FileSizeLimit {
public:
    // The old limit and the old handler are kept for the destructor. With SIGXFSZ ignored, a write
    // past the limit returns an error instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from the old values so that just the soft limit changes. The hard limit stays,
        // which lets the destructor raise the soft one again without privileges.
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lower);
    }
    // The limit is restored before the handler, so the signal stays ignored for as long as the low
    // limit applies.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// A save that fails must leave three things as they were: the old text, the folder's list of
// files, and the secrecy of the key.
TEST(SettingsSave, AFailedWriteLeavesTheOldFileWhole) {
    testsupport::ScratchHome home;
    const fs::path file = settings_file(home);
    const settings::Pair old_pairs[] = {{"my_call", "Q1KOV"}, {"cloudlog_key", "k-0123456789"}};
    ASSERT_TRUE(settings::save(old_pairs));
    const std::string before = slurp(file);

    {
        // The limit applies to the whole process, so it lives in a block of its own and is lifted
        // before the checks that follow.
        FileSizeLimit limit(4096);
        // The text of over 100000 bytes is far above 4096, so the write breaks off part way and
        // not at its start.
        const settings::Pair big[] = {{"cloudlog_key", "k-0123456789"}, {"psk_antenna", std::string(100000, 'a')}};
        auto failed = settings::save(big);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().rfind("Impostazioni non salvate in " + file.string() + ": ", 0), 0u)
            << failed.error();
        // The key is part of the values being saved, so the error may name the file and the reason
        // but not quote the content.
        EXPECT_EQ(failed.error().find("k-0123456789"), std::string::npos) << "the key must not be shown";
    }
    EXPECT_EQ(slurp(file), before);
    // A single entry means the settings file stands alone in its folder; a leftover from the
    // failed write would make it two.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file left behind";

    // The settings folder cannot be made where a file stands in its way.
    fs::remove_all(file.parent_path());
    put(file.parent_path(), "not a folder");
    auto blocked = settings::save(old_pairs);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().rfind("Impostazioni non salvate in ", 0), 0u);
    // The file in the way must keep its text: saving may not remove it to make room for the
    // folder.
    EXPECT_EQ(slurp(file.parent_path()), "not a folder");
}

}  // namespace
