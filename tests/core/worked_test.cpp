// Worked-before tables: the import file, the merge with the log and the
// answer per call on the current band.
#include "core/worked.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "core/app.h"
#include "fakes/support.h"

namespace {

using cloudlog::Worked;
using OptW = std::optional<Worked>;

// Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
// so the file is complete, with its final time, when write returns.
void write(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

LogEntry entry(std::string call, std::string band) {
    LogEntry e;
    e.call = std::move(call);
    e.band = std::move(band);
    return e;
}

TEST(WorkedRules, BestAnswerRanksLocalCloudAndLookups) {
    struct Case {
        // local is what the log and the import file say, cloud is a stored lookup answer; empty
        // means that the source knows nothing.
        OptW local, cloud;
        // Whether an answer may still come. It decides only the case where both sources are empty:
        // New without lookups, still open with them.
        bool lookups;
        OptW want;
    };
    // The stronger answer wins, whichever side gives it: ThisBand over OtherBand over New. So a
    // New from the server does not undo a local OtherBand, while its ThisBand raises one.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, Worked::New},
        {std::nullopt, std::nullopt, true, std::nullopt},  // the server is still to answer
        {std::nullopt, Worked::OtherBand, true, Worked::OtherBand},
        {std::nullopt, Worked::New, true, Worked::New},
        {Worked::OtherBand, Worked::ThisBand, true, Worked::ThisBand},
        {Worked::OtherBand, Worked::New, true, Worked::OtherBand},
        {Worked::ThisBand, Worked::OtherBand, false, Worked::ThisBand},
        {Worked::OtherBand, std::nullopt, true, Worked::OtherBand},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(worked::best(c.local, c.cloud, c.lookups), c.want)
            << (c.local ? int(*c.local) : -1) << " " << (c.cloud ? int(*c.cloud) : -1) << " " << c.lookups;
    }
}

TEST(WorkedRules, ImportTakesCallsAndBandKeysOfEveryRecord) {
    // Lower-case and padded calls, a BAND in capitals, a record without BAND,
    // one without CALL, one with a blank CALL and a byte that is not UTF-8.
    const std::string adif =
        "exported\n<eoh>\n"
        "<CALL:6> q2bbb<BAND:3>20M<EOR>\n"
        "<call:5>Q3CCC<band:4>40 m<eor>\n"
        "<CALL:5>Q3CCC<BAND:3>20m<NAME:3>J\xE9r<EOR>\n"
        "<CALL:5>Q4DDD<EOR>\n"
        "<BAND:3>20m<EOR>\n"
        "<CALL:2>  <BAND:3>20m<EOR>\n";
    const worked::Import imp = worked::read_import(adif);
    // All six records count, also the one without CALL and the one with a blank CALL, but those
    // two add no row. Q3CCC appears twice and keeps both bands in one row, which leaves three
    // calls.
    EXPECT_EQ(imp.records, 6u);
    const worked::Table want{{"Q2BBB", {"20m"}}, {"Q3CCC", {"40m", "20m"}}, {"Q4DDD", {""}}};
    EXPECT_EQ(imp.calls, want);
    EXPECT_EQ(worked::import_status(imp), "6 QSO letti, 3 nominativi");

    // Text without any tags is an empty import, not an error.
    EXPECT_EQ(worked::import_status(worked::read_import("not an ADIF file at all")), "0 QSO letti, 0 nominativi");
    EXPECT_EQ(worked::read_import("").records, 0u);
}

TEST(WorkedRules, MergeAddsTheLogAndTheIncrementalPathAgrees) {
    const worked::Table imported{{"Q2BBB", {"20m"}}};
    const std::vector<LogEntry> log{entry("Q2BBB", "40 m"), entry("q5eee", "2 m"), entry("", "20 m"),
                                    entry("Q6FFF", "160 m")};
    // Log bands lose their space to match the import's keys, "40 m" becoming "40m". Calls are put
    // in capitals, and the entry without a call adds nothing.
    const worked::Table want{{"Q2BBB", {"20m", "40m"}}, {"Q5EEE", {"2m"}}, {"Q6FFF", {"160m"}}};
    EXPECT_EQ(worked::merge(imported, log), want);
    worked::Table step = imported;
    // Adding entries one at a time must give the same table as a full merge, or the answers would
    // depend on which way the table was built.
    for (const LogEntry& e : log) worked::add_entry(step, e);
    EXPECT_EQ(step, want);
}

// The table grows far past its first index, tables made apart join as one,
// and equality does not depend on the order the calls came in.
TEST(WorkedRules, TablesGrowAndJoinAsOne) {
    worked::Table a, b, whole;
    for (int i = 0; i < 3000; ++i) {
        const std::string call = "Q" + std::to_string(i);
        const std::string band = i % 2 ? "20m" : "70cm";
        (i < 2000 ? a : b)[call].insert(band);
        // Calls 1500 to 1999 are in both tables with different bands, so the join has to unite the
        // bands and not just copy rows: 2000 + 1500 rows with 500 shared make 3000.
        if (i >= 1500 && i < 2000) b[call].insert("40m");  // in both
        whole[call].insert(band);
        if (i >= 1500 && i < 2000) whole[call].insert("40m");
    }
    a.join(b);
    EXPECT_EQ(a.size(), 3000u);
    EXPECT_EQ(a, whole);
    // Q1501 has 20m from a and 40m from b; Q2500 comes from b alone.
    EXPECT_EQ(a.at("Q1501"), (worked::Bands{"20m", "40m"}));
    EXPECT_EQ(a.at("Q2500"), (worked::Bands{"70cm"}));
    EXPECT_EQ(a.find("Q3000"), nullptr);
    worked::Table reversed;
    for (auto it = whole.begin(); it != whole.end(); ++it) reversed[(*it).first] = (*it).second;
    EXPECT_EQ(reversed, whole);
    // One extra band on one call is enough to make the tables differ.
    reversed["Q1"].insert("2m");
    EXPECT_NE(reversed, whole);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(a.contains("Q1"));
}

class WorkedApp : public ::testing::Test {
protected:
    // Declared before app, so the scratch home is in place when the app is built and is removed
    // only after the app is gone.
    testsupport::ScratchHome home;
    KovApp app{[] { return 1735689600.0; }};

    void cloud_on() {
        app.cloudlog.enabled = true;
        // These tests only ask worked_status(), which needs an address and a key to be set, so no
        // server has to listen here.
        app.cloudlog.url = "http://127.0.0.1:9";
        app.cloudlog.key = "k";
    }
};

TEST_F(WorkedApp, LogCallAnsweredPerBand) {
    app.log.push_back(entry("Q2BBB", "20 m"));
    // The log was changed directly, so the merged table that worked_status() reads has to be built
    // again.
    app.rebuild_worked();
    EXPECT_EQ(app.worked_status("Q2BBB"), Worked::ThisBand);
    EXPECT_EQ(app.worked_status(" q2bbb "), Worked::ThisBand);
    app.band = 3;  // 40 m
    EXPECT_EQ(app.worked_status("Q2BBB"), Worked::OtherBand);
    EXPECT_EQ(app.worked_status("Q9ZZZ"), Worked::New);
}

TEST_F(WorkedApp, CloudAnswerCountsOnlyWhenLookupsArePossible) {
    EXPECT_EQ(app.worked_status("Q7GGG"), Worked::New);
    cloud_on();
    // No answer yet, but one may come, so the status stays open instead of claiming New.
    EXPECT_EQ(app.worked_status("Q7GGG"), std::nullopt);
    app.cloud_worked[{"Q7GGG", "20m"}] = Worked::OtherBand;
    EXPECT_EQ(app.worked_status("q7ggg"), Worked::OtherBand);
    app.cloud_worked.clear();
    // Any missing piece of the lookup set-up gives New at once.
    for (auto off : {+[](KovApp& a) { a.cloudlog.enabled = false; }, +[](KovApp& a) { a.b4_cloudlog = false; },
                     +[](KovApp& a) { a.cloudlog.url = " \t"; }, +[](KovApp& a) { a.cloudlog.key = "  "; }}) {
        // Everything is switched on again first, so each round lacks exactly one piece. An address
        // or key of blanks counts as missing.
        cloud_on();
        app.b4_cloudlog = true;
        off(app);
        EXPECT_EQ(app.worked_status("Q7GGG"), Worked::New);
    }
}

TEST_F(WorkedApp, ImportStatusFollowsTheFile) {
    app.log.push_back(entry("Q1LOG", "20 m"));
    app.rebuild_worked();
    const auto file = home / "b4.adi";
    app.b4_adif_path = "  " + file.string() + " ";
    app.load_import();
    ASSERT_TRUE(app.log_settle());
    EXPECT_EQ(app.import_status, std::string("Impossibile leggere il file: ") + std::strerror(ENOENT));
    // A failed read leaves no file time behind.
    EXPECT_FALSE(app.import_mtime);
    EXPECT_EQ(app.worked_status("Q1LOG"), Worked::ThisBand);  // the log still counts

    write(file, "<CALL:5>Q2BBB <BAND:3>20M <EOR>\n<CALL:5>Q4DDD <EOR>\n");
    app.load_import();
    ASSERT_TRUE(app.log_settle());
    EXPECT_EQ(app.import_status, "2 QSO letti, 2 nominativi");
    // The time is stored with the content it belongs to, so a later rewrite can be told by a
    // different time.
    EXPECT_EQ(app.import_mtime, std::filesystem::last_write_time(file));
    EXPECT_EQ(app.worked_status("Q2BBB"), Worked::ThisBand);
    EXPECT_EQ(app.worked_status("Q4DDD"), Worked::OtherBand);  // no BAND: another band, on every band
    app.band = 0;
    EXPECT_EQ(app.worked_status("Q4DDD"), Worked::OtherBand);

    // Rewritten by the other logbook: the next read shows the new counts.
    write(file, "<CALL:5>Q8HHH <BAND:3>40m <EOR><CALL:5>Q8HHH <BAND:3>20m <EOR><CALL:5>Q2BBB <BAND:3>15m <EOR>");
    app.load_import();
    ASSERT_TRUE(app.log_settle());
    EXPECT_EQ(app.import_status, "3 QSO letti, 2 nominativi");
    // A new read replaces the import table instead of adding to it, so a call no longer in the
    // file is new again.
    EXPECT_EQ(app.worked_status("Q4DDD"), Worked::New);

    // Emptied while a reading is under way: its answer no longer counts.
    app.load_import();
    app.b4_adif_path = " ";
    app.load_import();
    EXPECT_EQ(app.import_status, "Nessun file");
    ASSERT_TRUE(app.log_settle());
    // Checked a second time after the older read has ended, since its late result could otherwise
    // overwrite the status and the table.
    EXPECT_EQ(app.import_status, "Nessun file");
    EXPECT_TRUE(app.imported.empty());
    EXPECT_EQ(app.worked_status("Q8HHH"), Worked::New);
    // The log has this call on 20 m and the band was switched to index 0 above, hence OtherBand.
    EXPECT_EQ(app.worked_status("Q1LOG"), Worked::OtherBand);
}

TEST_F(WorkedApp, UnreadableImportLeavesOnlyTheLog) {
    // A folder exists but cannot be read as a file, so the error differs from that of a missing
    // path.
    std::filesystem::create_directory(home / "folder.adi");
    app.b4_adif_path = (home / "folder.adi").string();
    // Put in by hand so that there is something to lose: an explicit load that fails empties the
    // import table, and only calls from the log keep their answers.
    app.imported["Q2BBB"] = {"20m"};
    app.log.push_back(entry("Q1LOG", "20 m"));
    app.rebuild_worked();
    app.load_import();
    ASSERT_TRUE(app.log_settle());
    EXPECT_EQ(app.import_status, std::string("Impossibile leggere il file: ") + std::strerror(EISDIR));
    EXPECT_TRUE(app.imported.empty());
    EXPECT_EQ(app.worked_status("Q2BBB"), Worked::New);
    EXPECT_EQ(app.worked_status("Q1LOG"), Worked::ThisBand);
}

}  // namespace
