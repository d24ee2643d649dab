// Cloudlog upload of log entries: the record sent, the queue of at most three
// uploads, entries found by id, and the answers' toasts.
#include "core/uploads.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "core/app.h"
#include "core/logbook.h"
#include "fakes/http_server.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/paths.h"

namespace {

using namespace std::chrono_literals;
using testsupport::HttpServer;

// Midnight UTC at the start of 2025. An entry that begins 60 s earlier therefore falls on the
// previous date, so the record test sees start and end dates that differ.
constexpr double kFoxEnd = 1735689600;  // one planning: every entry ends at the same second

// The state has three values: no value for an entry never tried, false for one whose upload
// failed, true for one uploaded. An id of 0 is used where the log gives the entry its own id
// later.
LogEntry entry(std::uint64_t id, std::string call, std::optional<bool> state = std::nullopt) {
    LogEntry e;
    e.id = id;
    e.call = std::move(call);
    e.band = "20 m";
    e.mode = "FT8";
    e.time_off = kFoxEnd;
    e.time_on = kFoxEnd - 60;
    e.freq_mhz = 14.0755;
    e.cloudlog = state;
    return e;
}

// An id is refused while it waits and while it is in flight; only finish() makes it free to be
// added again.
TEST(UploadRules, SchedulerKeepsThreeInFlightAndNeverTwice) {
    uploads::Scheduler s;
    for (std::uint64_t id : {1, 2, 3, 4, 5}) EXPECT_TRUE(s.add(id));
    EXPECT_FALSE(s.add(4));  // waiting already
    // start() hands out ids in the order they were added and returns nothing once three are in
    // flight, which ends the loop with 4 and 5 still waiting.
    std::vector<std::uint64_t> started;
    while (auto id = s.start()) started.push_back(*id);
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_FALSE(s.add(2));  // in flight
    // An id that was never started is not finished and frees no place.
    EXPECT_FALSE(s.finish(9));
    EXPECT_TRUE(s.finish(2));
    EXPECT_FALSE(s.finish(2));
    // Finishing 2 left 1 and 3 in flight, so one place was open and 4 takes it. The next start()
    // finds three in flight again, although 5 still waits.
    EXPECT_EQ(s.start(), 4u);
    EXPECT_EQ(s.start(), std::nullopt);
    EXPECT_TRUE(s.add(2));  // answered: may be sent again
    // Waiting are 5 and the 2 added again; in flight are 1, 3 and 4.
    EXPECT_EQ(s.waiting(), 2u);
    EXPECT_EQ(s.in_flight(), 3u);
}

TEST(UploadRules, SendableCountsEntriesNeitherUploadedNorQueued) {
    const std::vector<LogEntry> log{entry(1, "Q2AAA"), entry(2, "Q2BBB", false), entry(3, "Q2CCC", true),
                                    entry(4, "Q2DDD"), entry(5, "Q2EEE"), entry(6, "Q2FFF")};
    uploads::Scheduler s;
    // Six entries less the uploaded Q2CCC. The failed Q2BBB counts just like those never tried.
    EXPECT_EQ(uploads::sendable(log, s), 5u);  // uploaded ones never count
    for (std::uint64_t id : {1, 2, 4, 5}) s.add(id);
    EXPECT_TRUE(s.start());  // 1 in flight, 2, 4, 5 waiting
    EXPECT_TRUE(s.contains(1));
    EXPECT_TRUE(s.contains(4));
    EXPECT_FALSE(s.contains(6));
    // Only 6 is left: 3 is uploaded, and 1, 2, 4 and 5 are held by the scheduler, whether waiting
    // or in flight.
    EXPECT_EQ(uploads::sendable(log, s), 1u);
    // The scheduler doesn't touch the entry's own state, which is still unset here, so 1 joins 6
    // in the count.
    s.finish(1);  // answered: sendable again until its state says uploaded
    EXPECT_FALSE(s.contains(1));
    EXPECT_EQ(uploads::sendable(log, s), 2u);
}

TEST(UploadRules, RecordNamesProfileStationAndOperator) {
    LogEntry e = entry(1, "Q2BBB");
    // The length covers the trailing space: 20 characters of tag, 5 of call and 1 space make the
    // 26 in COMMENT. With the separator after the value, two spaces follow the call.
    e.comment = "<STATION_CALLSIGN:5>Q1AAA ";  // a value that looks like the field stays as it is
    const std::string base =
        "<CALL:5>Q2BBB <MODE:3>FT8 <BAND:3>20m <FREQ:9>14.075500 <QSO_DATE:8>20241231 <TIME_ON:6>235900 "
        "<QSO_DATE_OFF:8>20250101 <TIME_OFF:6>000000 <COMMENT:26><STATION_CALLSIGN:5>Q1AAA  ";
    struct Case {
        std::string station_call, my_call, my_grid, profile, tail;
    };
    // The operator's own call is the entry's station_call, or my_call where that is empty. The
    // profile's call goes out as the station, and OPERATOR is added only when the two differ. An
    // empty profile falls back to the own call, surrounding spaces are cut, and an empty locator
    // drops its field.
    const Case cases[] = {
        {"", "Q1AAA", "JN35", "Q1AAA", "<STATION_CALLSIGN:5>Q1AAA <MY_GRIDSQUARE:4>JN35 <EOR>"},
        {"", "Q1AAA", "JN35", " Q9XYZ ",
         "<STATION_CALLSIGN:5>Q9XYZ <OPERATOR:5>Q1AAA <MY_GRIDSQUARE:4>JN35 <EOR>"},
        {"", " Q1AAA", "", "Q9XYZ", "<STATION_CALLSIGN:5>Q9XYZ <OPERATOR:5>Q1AAA <EOR>"},
        {"", "Q1AAA", "JN35", "", "<STATION_CALLSIGN:5>Q1AAA <MY_GRIDSQUARE:4>JN35 <EOR>"},
        // An old entry keeps the call it was made with, also as the operator.
        {"Q1OLD", "Q1NEW", "JN35", "Q9XYZ",
         "<STATION_CALLSIGN:5>Q9XYZ <OPERATOR:5>Q1OLD <MY_GRIDSQUARE:4>JN35 <EOR>"},
        {"Q1OLD", "Q1NEW", "JN35", "Q1OLD", "<STATION_CALLSIGN:5>Q1OLD <MY_GRIDSQUARE:4>JN35 <EOR>"},
        // No own call known: nothing to name as the operator.
        {"", "", "JN35", "Q9XYZ", "<MY_GRIDSQUARE:4>JN35 <EOR>"},
    };
    for (const auto& c : cases) {
        e.station_call = c.station_call;
        EXPECT_EQ(uploads::record(e, c.my_call, c.my_grid, c.profile), base + c.tail)
            << c.station_call << "|" << c.my_call << "|" << c.profile;
    }
}

TEST(UploadRules, AnswerToasts) {
    struct Case {
        bool ok;
        std::string text, want;
        Rgba color;
    };
    // A success text is shown unchanged. A failure text gets the "Cloudlog: " prefix, even when
    // empty, except for the callsign mismatch, which is replaced by advice on what to set.
    const Case cases[] = {
        {true, "QSO inviato a Cloudlog", "QSO inviato a Cloudlog", theme::GREEN},
        {false, "errore 400: Station Callsign Does Not Match profile",
         "Cloudlog: ID del profilo stazione o nominativo non corrispondono. Impostazioni > Cloudlog: premi "
         "\"Carica profili\" e scegli il profilo giusto.",
         theme::RED},
        {false, "Duplicate", "Cloudlog: Duplicate", theme::RED},
        {false, "", "Cloudlog: ", theme::RED},
    };
    for (const auto& c : cases) {
        auto [text, color] = uploads::answer_toast(c.ok, c.text);
        EXPECT_EQ(text, c.want);
        EXPECT_EQ(color, c.color) << c.text;
    }
}

class UploadApp : public ::testing::Test {
protected:
    // Declared before the station so that it is destroyed after it: the server is still there
    // while the app shuts down.
    HttpServer srv;
    testsupport::Station station{kFoxEnd + 30};
    KovApp& app = station.app;

    void SetUp() override {
        // Success is the default answer; a test that calls reply() again replaces it for the
        // requests that follow.
        reply(201, R"({"status":"created"})");
        app.cloudlog.url = srv.url();
        app.cloudlog.key = "k3y";
        app.cloudlog.enabled = true;
    }
    void reply(int status, std::string body) {
        srv.on("POST", "/index.php/api/qso", {status, std::move(body), "application/json", {}, false});
    }
    // Takes `n` answers off the queue, each as the frame update would.
    void answer(std::size_t n) {
        // Taking an answer also makes room for the next waiting upload, so a test with more than
        // three entries has to keep calling this. A failed ASSERT leaves only this helper, not the
        // test that called it.
        for (std::size_t i = 0; i < n; ++i) {
            auto ev = app.cloud_rx->pop_for(30s);
            ASSERT_TRUE(ev) << "no upload answer";
            app.cloudlog_answer(*ev);
        }
    }
    // How many requests carried the record of `call`.
    std::size_t sent(const std::string& call) const {
        // The length and the closing space make the match cover the whole call, as in
        // "<CALL:5>Q2AAA ".
        const std::string field = "<CALL:" + std::to_string(call.size()) + ">" + call + " ";
        auto all = srv.seen();
        return static_cast<std::size_t>(
            std::ranges::count_if(all, [&](const auto& s) { return s.body.find(field) != std::string::npos; }));
    }
    // The index is a position in the log, not an id, so it shifts when an earlier entry is
    // removed.
    std::optional<bool> state(std::size_t i) const { return app.log[i].cloudlog; }
    // The entries as the log file the station finds at start (their ids then the log's).
    void seed(const std::vector<LogEntry>& entries) {
        testsupport::write_text(*logbook::path(), logbook::file_text(entries, "", ""));
        app.load_log();
        ASSERT_TRUE(app.log_settle());
        ASSERT_EQ(app.log.size(), entries.size());
    }
    // The upload states the log file holds, in file order ("" = never tried),
    // once the file worker has written what it was given.
    std::vector<std::string> file_states() {
        EXPECT_TRUE(app.log_settle());
        auto bytes = paths::read_file(*logbook::path());
        std::vector<std::string> out;
        if (!bytes) return out;
        for (auto& r : logbook::parse_adif(*bytes)) out.push_back(r["APP_KOVQUP_CLOUDLOG"]);
        return out;
    }
};

// With equal end times, only the id can tie an answer to its entry; the middle one is sent first
// so that a mix-up with either neighbour would show.
TEST_F(UploadApp, EntriesSharingAnEndTimeAreEachSentAndMarkedByTheirOwnAnswer) {
    seed({entry(0, "Q2AAA"), entry(0, "Q2BBB"), entry(0, "Q2CCC")});
    reply(200, R"({"status":"failed","reason":"Duplicate"})");
    app.cloudlog_send(app.log[1].id);
    answer(1);
    EXPECT_EQ(state(0), std::nullopt);
    EXPECT_EQ(state(1), false);
    EXPECT_EQ(state(2), std::nullopt);
    EXPECT_EQ(app.current_toast->text, "Cloudlog: Duplicate");
    EXPECT_EQ(file_states(), (std::vector<std::string>{"", "N", ""}));

    reply(201, R"({"status":"created"})");
    // The refused Q2BBB is pending again along with the two never tried, so three uploads start.
    app.cloudlog_send_pending();
    app.cloudlog_send_pending();  // a second click while they run adds nothing
    answer(3);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(state(i), true) << i;
    EXPECT_EQ(file_states(), (std::vector<std::string>{"Y", "Y", "Y"}));
    EXPECT_EQ(app.current_toast, (Toast{"QSO inviato a Cloudlog", kFoxEnd + 30, theme::GREEN}));
    app.cloudlog_send_pending();  // all uploaded: nothing to send
    EXPECT_EQ(sent("Q2AAA"), 1u);
    // Once refused and once accepted; with one request each for the other two, that makes the four
    // seen in all.
    EXPECT_EQ(sent("Q2BBB"), 2u);
    EXPECT_EQ(sent("Q2CCC"), 1u);
    EXPECT_EQ(srv.seen().size(), 4u);
    EXPECT_EQ(app.upload_queue.in_flight(), 0u);
}

TEST_F(UploadApp, ResendOfTenKeepsAtMostThreeAtTheServer) {
    for (std::uint64_t i = 0; i < 10; ++i) app.log.push_back(entry(100 + i, "Q3A" + std::string(1, char('A' + i))));
    app.log[4].cloudlog = false;
    // Held requests stay unanswered at the server, so the number there at one time can be counted.
    srv.hold(true);
    app.cloudlog_send_pending();
    std::size_t answered = 0;
    while (answered < 10) {
        // Ten entries go out in rounds of 3, 3, 3 and 1.
        const std::size_t expect = std::min<std::size_t>(3, 10 - answered);
        ASSERT_TRUE(testsupport::eventually([&] { return srv.held() == expect; })) << srv.held();
        app.cloudlog_send_pending();  // queued or in flight: nothing more
        srv.release();
        // The answers must be taken before the next round, because handling them is what starts
        // the waiting uploads.
        answer(expect);
        answered += expect;
    }
    EXPECT_EQ(srv.peak(), 3u);
    EXPECT_EQ(srv.seen().size(), 10u);
    for (const LogEntry& e : app.log) {
        EXPECT_EQ(e.cloudlog, true) << e.call;
        EXPECT_EQ(sent(e.call), 1u) << e.call;
    }
}

TEST_F(UploadApp, UploadBodyNamesProfileCallAndOperator) {
    app.my_call = "Q1AAA";
    app.cloudlog.station_call = "Q9XYZ";
    app.log = {entry(5, "Q2BBB")};
    app.cloudlog_send(5);
    answer(1);
    ASSERT_EQ(srv.seen().size(), 1u);
    const std::string body = srv.seen()[0].body;
    // The test sets neither the locator nor the profile id checked below; both are what the
    // station starts with.
    EXPECT_NE(body.find("<STATION_CALLSIGN:5>Q9XYZ <OPERATOR:5>Q1AAA <MY_GRIDSQUARE:4>JN35 <EOR>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find(R"("station_profile_id":"1")"), std::string::npos);
}

TEST_F(UploadApp, ACommitUploadsAtOnceOnlyWhenEnabledAndAutomatic) {
    app.my_call = "Q1AAA";
    app.cloudlog.station_call = "Q9XYZ";
    struct Case {
        const char* call;
        bool enabled, automatic;
    };
    app.load_log();  // no file yet: the first contact makes it
    // Each case has just one of the two switches off, which shows that both are needed.
    const Case quiet[] = {{"Q6AAA", false, true}, {"Q6BBB", true, false}};
    for (const Case& c : quiet) {
        app.cloudlog.enabled = c.enabled;
        app.cloudlog.auto_upload = c.automatic;
        ASSERT_TRUE(app.commit_log(entry(0, c.call)));
        // Both counts are summed because an upload that has started no longer shows as waiting.
        EXPECT_EQ(app.upload_queue.waiting() + app.upload_queue.in_flight(), 0u) << c.call;
    }
    app.cloudlog.enabled = true;
    app.cloudlog.auto_upload = true;
    ASSERT_TRUE(app.commit_log(entry(0, "Q6CCC")));
    answer(1);
    // The one request is for the third contact: turning the switches on does not send the two
    // logged before.
    ASSERT_EQ(srv.seen().size(), 1u);
    const std::string body = srv.seen()[0].body;
    EXPECT_NE(body.find("<CALL:5>Q6CCC "), std::string::npos) << body;
    EXPECT_NE(body.find("<STATION_CALLSIGN:5>Q9XYZ <OPERATOR:5>Q1AAA "), std::string::npos) << body;
    EXPECT_EQ(state(2), true);
    EXPECT_EQ(file_states(), (std::vector<std::string>{"", "", "Y"}));
}

TEST_F(UploadApp, ResendSkipsUploadedEntriesAndNeedsAddressAndKey) {
    app.log = {entry(1, "Q4AAA", true), entry(2, "Q4BBB", false), entry(3, "Q4CCC")};
    // Address and key are blanked in turn, with spaces only, which counts as not set.
    for (std::string* blank : {&app.cloudlog.url, &app.cloudlog.key}) {
        const std::string kept = *blank;
        *blank = "  ";
        app.cloudlog_send_pending();
        EXPECT_EQ(app.current_toast->text, "Cloudlog: inserisci indirizzo e chiave API nelle Impostazioni");
        EXPECT_EQ(app.current_toast->color, theme::AMBER);
        // Cleared so that the toast checked next can only come from the single send.
        app.current_toast.reset();
        app.cloudlog_send(3);
        EXPECT_TRUE(app.current_toast);
        *blank = kept;
    }
    EXPECT_EQ(app.upload_queue.waiting() + app.upload_queue.in_flight(), 0u);

    app.cloudlog.enabled = false;  // the buttons look at it, the upload does not
    app.cloudlog_send(99);         // no such entry
    app.cloudlog_send_pending();
    answer(2);
    EXPECT_EQ(sent("Q4AAA"), 0u);
    EXPECT_EQ(sent("Q4BBB"), 1u);
    EXPECT_EQ(sent("Q4CCC"), 1u);
    // The total also shows that the unknown id 99 sent nothing.
    EXPECT_EQ(srv.seen().size(), 2u);

    app.cloudlog_send(1);  // an explicit send of an uploaded entry goes out again
    answer(1);
    EXPECT_EQ(sent("Q4AAA"), 1u);
}

TEST_F(UploadApp, AnswerForAGoneEntryOrAnotherRequestChangesNoEntry) {
    app.log = {entry(7, "Q5AAA"), entry(8, "Q5BBB")};
    app.cloudlog_send(7);
    app.log.erase(app.log.begin());  // removed while its upload runs
    answer(1);
    // After the removal, position 0 holds Q5BBB, which must not receive the answer meant for
    // Q5AAA.
    EXPECT_EQ(state(0), std::nullopt);
    // The place is freed even though the entry is gone; otherwise it would count against the limit
    // of three.
    EXPECT_EQ(app.upload_queue.in_flight(), 0u);

    app.current_toast.reset();
    cloudlog::CloudEvent lookup;  // not an upload: no entry id
    lookup.text = "x";
    app.cloudlog_answer(lookup);
    EXPECT_FALSE(app.current_toast);
    EXPECT_EQ(state(0), std::nullopt);
}

}  // namespace
