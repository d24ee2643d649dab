// The log's files as the operator leaves them between runs and shares them
// with other programs: drafts kept across an exit, two stations on one home,
// a program appending to the log, an append-only log's upload marks across a
// restart, a log reached through a link, a log made read-only, a commit that
// appends and says "registrato" only once it is in the file, and contacts
// logged while the log is still being read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "core/app.h"
#include "core/logbook.h"
#include "core/settings.h"
#include "fakes/station.h"
#include "fakes/support.h"

#include "log_records.h"

namespace {

namespace fs = std::filesystem;
using logbook::FileState;
using testsupport::read_text;
using testsupport::write_text;

using logtext::kHeader;
using logtext::kNewYear;
using logtext::kOwnRecord;
// A log another program wrote: a field the station does not know makes it one
// that is only appended to.
constexpr std::string_view kForeignRecord =
    "<CALL:5>G4XYZ <CONTEST_ID:5>CQ-WW <BAND:3>40m <MODE:3>FT8 <QSO_DATE:8>20241230 <TIME_ON:4>1200 <EOR>";

const std::string kOwnLog = std::string(kHeader) + std::string(kOwnRecord) + "\n";

fs::path config(const testsupport::ScratchHome& home) { return home / ".config" / "KOV-QUP"; }

// One run of the station on a home, its clock scripted.
struct Station : testsupport::Station {
    explicit Station(bool load = true) : testsupport::Station(kNewYear + 3600, TestHome{}) {
        app.log_options.retry = std::chrono::milliseconds(50);
        if (!load) return;
        app.load_log();
        EXPECT_TRUE(app.log_settle());
    }
    LogEntry contact(std::string call) {
        app.dx_call = std::move(call);
        return app.draft_entry();
    }
};

std::vector<std::string> calls(const std::vector<LogEntry>& log) {
    std::vector<std::string> out;
    for (const LogEntry& e : log) out.push_back(e.call);
    return out;
}

std::vector<std::string> file_calls(const fs::path& file) { return calls(logbook::read_log(read_text(file)).entries); }

TEST(LogDrafts, WaitingDraftsComeBackAfterAnExitInOrderAsTyped) {
    testsupport::ScratchHome home;
    const fs::path drafts = config(home) / "kov-qup-drafts.adi";
    {
        Station a;
        a.app.dx_call = "K1ABC";
        a.app.log_qso();
        a.app.dx_call = "W9XYZ";
        a.app.log_qso();
        a.app.log_drafts[0].comment = "antenna nuova";
        a.app.log_drafts[1].call = "w9xyz/p";  // being typed
        a.app.update();                        // every frame hands the queue over as it stands
        ASSERT_TRUE(a.app.log_settle());
        EXPECT_TRUE(fs::exists(drafts));
    }  // gone without its exit hook: what a frame handed over is in the file
    {
        Station b;
        ASSERT_EQ(b.app.log_drafts.size(), 2u);
        EXPECT_EQ(b.app.log_drafts[0].call, "K1ABC");
        EXPECT_EQ(b.app.log_drafts[0].comment, "antenna nuova");
        EXPECT_EQ(b.app.log_drafts[1].call, "w9xyz/p");
        EXPECT_TRUE(b.app.log.empty());
        b.app.drop_draft();  // "Annulla": gone from the file too
        b.app.close_log();
    }
    {
        Station c;
        ASSERT_EQ(c.app.log_drafts.size(), 1u);
        EXPECT_EQ(c.app.log_drafts[0].call, "w9xyz/p");
        ASSERT_TRUE(c.app.confirm_draft(c.app.log_drafts.front()));
        c.app.close_log();
    }
    Station d;
    EXPECT_TRUE(d.app.log_drafts.empty());
    EXPECT_EQ(calls(d.app.log), std::vector<std::string>{"W9XYZ/P"});
    EXPECT_FALSE(fs::exists(drafts));
}

TEST(LogFile, TwoStationsOnOneHomeKeepEachOthersContacts) {
    testsupport::ScratchHome home;
    write_text(config(home) / "kov-qup-log.adi", kOwnLog);
    Station a, b;
    ASSERT_TRUE(a.app.commit_log(a.contact("Q1AAA")));
    ASSERT_TRUE(a.app.log_settle());
    ASSERT_TRUE(b.app.commit_log(b.contact("Q2BBB")));
    ASSERT_TRUE(b.app.log_settle());
    // A change that rewrites the file, made by the station that has not seen Q2BBB.
    a.app.log[1].cloudlog = true;
    a.app.store_change(a.app.log[1]);
    ASSERT_TRUE(a.app.log_settle());

    const fs::path file = config(home) / "kov-qup-log.adi";
    const auto read = logbook::read_log(read_text(file));
    EXPECT_EQ(read.state, FileState::Clean);
    ASSERT_EQ(calls(read.entries), (std::vector<std::string>{"K1ABC", "Q1AAA", "Q2BBB"}));
    EXPECT_EQ(read.entries[1].cloudlog, true);
    EXPECT_TRUE(read_text(file).starts_with(kOwnLog)) << "the old record is written back byte for byte";
    // Both read the file again before writing: each knows the other's contact.
    EXPECT_EQ(calls(a.app.log), calls(read.entries));
    EXPECT_EQ(calls(b.app.log), calls(read.entries));
    EXPECT_EQ(a.app.worked_status("Q2BBB"), cloudlog::Worked::ThisBand);
}

TEST(LogFile, ARecordAnotherProgramAppendsIsReadNotOverwritten) {
    testsupport::ScratchHome home;
    const fs::path file = config(home) / "kov-qup-log.adi";
    write_text(file, kOwnLog);
    Station a;
    ASSERT_EQ(a.app.log_state, FileState::Clean);
    write_text(file, kOwnLog + std::string(kForeignRecord) + "\n");  // another logbook adds one
    a.app.log[0].cloudlog = false;
    a.app.store_change(a.app.log[0]);
    ASSERT_TRUE(a.app.commit_log(a.contact("Q1AAA")));
    ASSERT_TRUE(a.app.log_settle());
    // Judged as at start: not fully understood now, so only appended to.
    EXPECT_EQ(a.app.log_state, FileState::AppendOnly);
    ASSERT_TRUE(a.app.log_notice);
    EXPECT_EQ(a.app.log_notice->color, theme::AMBER);
    EXPECT_EQ(read_text(file), kOwnLog + std::string(kForeignRecord) + "\n" + a.app.adif_record(a.app.log.back()) + "\n");
    EXPECT_EQ(calls(a.app.log), (std::vector<std::string>{"K1ABC", "G4XYZ", "Q1AAA"}));
    EXPECT_EQ(a.app.log[0].cloudlog, false) << "the station's own change is kept";
}

TEST(LogMarks, AnAppendOnlyLogKeepsUploadsAndRefreshesAcrossARestart) {
    testsupport::ScratchHome home;
    const fs::path file = config(home) / "kov-qup-log.adi";
    const std::string foreign = std::string(kHeader) + std::string(kForeignRecord) + "\n";
    write_text(file, foreign);
    std::string written;
    {
        Station a;
        ASSERT_EQ(a.app.log_state, FileState::AppendOnly);
        a.app.prompt_log = false;
        a.app.dx_call = "Q1AAA";
        a.app.log_qso();
        a.t += 60;
        a.app.rst_rcvd = "-03";
        a.app.log_qso();  // the 73 after the RR73: a refresh of the entry just logged
        for (const LogEntry& e : a.app.log) {
            cloudlog::CloudEvent answer;
            answer.entry = e.id;
            answer.ok = e.call == "Q1AAA";  // the foreign one failed
            a.app.cloudlog_answer(answer);
        }
        ASSERT_TRUE(a.app.log_settle());
        written = read_text(file);
        EXPECT_EQ(logbook::read_log(written).entries.back().rst_rcvd, "") << "the log itself is only appended to";
    }
    Station b;
    EXPECT_EQ(read_text(file), written);
    ASSERT_EQ(calls(b.app.log), (std::vector<std::string>{"G4XYZ", "Q1AAA"}));
    EXPECT_EQ(b.app.log[0].cloudlog, false);
    EXPECT_EQ(b.app.log[1].cloudlog, true) << "uploaded once: not sent again";
    EXPECT_EQ(b.app.log[1].rst_rcvd, "-03");
    EXPECT_EQ(uploads::sendable(b.app.log, b.app.upload_queue), 1u);
}

TEST(LogFile, LinksLeadTheWritesToTheirTargets) {
    testsupport::ScratchHome home;
    const fs::path sync = home / "Sync";
    write_text(sync / "kov-qup-log.adi", kOwnLog);
    write_text(sync / "settings.ini", "my_call=Q1KOV\n");
    fs::create_directories(config(home));
    for (const char* name : {"kov-qup-log.adi", "settings.ini"}) fs::create_symlink(sync / name, config(home) / name);
    Station a;
    ASSERT_TRUE(a.app.commit_log(a.contact("Q1AAA")));
    a.app.log[0].cloudlog = true;  // a rewrite as well as an append
    a.app.store_change(a.app.log[0]);
    ASSERT_TRUE(a.app.log_settle());
    a.app.my_call = "Q1NEW";
    ASSERT_TRUE(a.app.save_settings(true));
    for (const char* name : {"kov-qup-log.adi", "settings.ini"})
        EXPECT_TRUE(fs::is_symlink(config(home) / name)) << name;
    EXPECT_EQ(file_calls(sync / "kov-qup-log.adi"), (std::vector<std::string>{"K1ABC", "Q1AAA"}));
    EXPECT_EQ(logbook::read_log(read_text(sync / "kov-qup-log.adi")).entries[0].cloudlog, true);
    EXPECT_NE(read_text(sync / "settings.ini").find("my_call=Q1NEW\n"), std::string::npos);
}

TEST(LogFile, AReadOnlyLogKeepsItsBytesAndGetsTheContactsOnceWritable) {
    testsupport::ScratchHome home;
    const fs::path file = config(home) / "kov-qup-log.adi";
    const fs::path drafts = config(home) / "kov-qup-drafts.adi";
    write_text(file, kOwnLog);
    ::chmod(file.c_str(), 0444);
    {
        Station a;
        ASSERT_TRUE(a.app.log_notice);
        EXPECT_EQ(a.app.log_notice->color, theme::RED);
        EXPECT_NE(a.app.log_notice->text.find("sola lettura"), std::string::npos) << a.app.log_notice->text;
        EXPECT_NE(a.app.log_notice->text.find(file.string()), std::string::npos);
        ASSERT_TRUE(a.app.commit_log(a.contact("Q1AAA")));
        ASSERT_TRUE(a.app.log_settle());
        EXPECT_TRUE(a.toast_is(theme::RED, "QSO con Q1AAA tenuto in memoria"));
        a.app.close_log();
    }
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(read_text(file), kOwnLog);
    ASSERT_EQ(calls(logbook::read_drafts(read_text(drafts)).unsaved), std::vector<std::string>{"Q1AAA"});

    Station b;  // the next run still has it, and writes it once the file may be written
    EXPECT_EQ(calls(b.app.log), (std::vector<std::string>{"K1ABC", "Q1AAA"}));
    EXPECT_TRUE(b.app.log_drafts.empty()) << "a confirmed contact is not asked for again";
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(testsupport::eventually([&] {
        b.app.update();
        return !b.app.log_notice;
    }));
    ASSERT_TRUE(b.app.log_settle());
    EXPECT_EQ(file_calls(file), (std::vector<std::string>{"K1ABC", "Q1AAA"}));
    EXPECT_FALSE(fs::exists(drafts));
}

TEST(LogFile, ACommitIsAnAppendAndGreenOnlyOnceInTheFile) {
    testsupport::ScratchHome home;
    const fs::path file = config(home) / "kov-qup-log.adi";
    write_text(file, kOwnLog);
    struct stat before{}, after{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        Station a;
        ASSERT_TRUE(a.app.commit_log(a.contact("Q1AAA")));
        EXPECT_FALSE(a.toast_is(theme::GREEN, "registrato")) << "not before the file holds it";
        ASSERT_TRUE(a.app.log_settle());
        EXPECT_TRUE(a.toast_is(theme::GREEN, "QSO con Q1AAA registrato nel log"));
        ASSERT_TRUE(a.app.commit_log(a.contact("Q2BBB")));
    }  // released at once: the worker still writes what it was handed
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "appended to, not replaced";
    EXPECT_EQ(read_text(file).substr(0, kOwnLog.size()), kOwnLog);
    EXPECT_EQ(file_calls(file), (std::vector<std::string>{"K1ABC", "Q1AAA", "Q2BBB"}));
}

TEST(LogStart, ContactsLoggedWhileTheLogIsReadAreKeptOnceAfterIt) {
    testsupport::ScratchHome home;
    const fs::path file = config(home) / "kov-qup-log.adi";
    std::string big(kHeader);
    for (int i = 0; i < 2000; ++i) big += std::string(kOwnRecord) + "\n";
    write_text(file, big);
    Station a(false);
    a.app.load_log();
    ASSERT_TRUE(a.app.log_loading);
    ASSERT_TRUE(a.app.commit_log(a.contact("Q9NEW")));
    ASSERT_TRUE(a.app.log_settle());
    EXPECT_FALSE(a.app.log_loading);
    ASSERT_EQ(a.app.log.size(), 2001u);
    EXPECT_EQ(a.app.log.back().call, "Q9NEW");
    EXPECT_EQ(read_text(file), big + a.app.adif_record(a.app.log.back()) + "\n");
    EXPECT_EQ(a.app.worked_status("Q9NEW"), cloudlog::Worked::ThisBand);
    EXPECT_EQ(a.app.worked_status("K1ABC"), cloudlog::Worked::ThisBand);
}

// A large log's worked-before table is made in two halves: a call worked in
// both, on different bands, and one of the second half only are all known.
TEST(LogStart, ALargeLogKnowsTheCallsOfBothHalves) {
    testsupport::ScratchHome home;
    std::string big(kHeader);
    LogEntry e;
    e.mode = "FT8";
    e.freq_mhz = 14.0755;
    for (int i = 0; i < 30000; ++i) {
        e.call = "Q" + std::to_string(i % 100) + "AB";
        e.band = i < 15000 ? "20 m" : "40 m";
        if (i == 29999) e.call = "Q9LAST";
        e.time_on = e.time_off = kNewYear - 60.0 * (30000 - i);
        big += logbook::record(e, "Q1KOV", "JN35") + "\n";
    }
    write_text(config(home) / "kov-qup-log.adi", big);
    Station a;
    ASSERT_EQ(a.app.log.size(), 30000u);
    EXPECT_EQ(a.app.log_state, FileState::Clean);
    for (std::size_t band : {5u, 3u}) {  // 20 m, 40 m
        a.app.band = band;
        EXPECT_EQ(a.app.worked_status("Q7AB"), cloudlog::Worked::ThisBand) << band;
    }
    EXPECT_EQ(a.app.worked_status("Q9LAST"), cloudlog::Worked::ThisBand);  // 40 m
    a.app.band = 5;
    EXPECT_EQ(a.app.worked_status("Q9LAST"), cloudlog::Worked::OtherBand);
    EXPECT_EQ(a.app.log_worked.size(), 101u);
    EXPECT_EQ(a.app.worked_calls(), 101u);
}

}  // namespace

