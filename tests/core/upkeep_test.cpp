// The frame's background upkeep: Cloudlog worked-before lookups (three at
// once, the pause after a failure), the watch on the worked-before file, the
// settings autosave, the answers of profile loads and key tests, upload
// answers that mark the right entry, and the PSK Reporter worker following
// the settings. A scripted clock paces the steps; the fake logbook server
// and the collector run for real on 127.0.0.1.
#include "core/upkeep.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/keys.h"
#include "fakes/http_server.h"
#include "fakes/psk_collector.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "platform/paths.h"

namespace {

using namespace std::chrono_literals;
using testsupport::eventually;
using testsupport::HttpServer;

// Start value of the scripted clocks below. The tests move a local copy forward by hand, so a
// pause of two minutes passes without waiting.
constexpr double kT0 = 1735734600;  // 2025-01-01 12:30:00 UTC
const std::string kPrivateLookup = "/index.php/api/private_lookup";

TEST(UpkeepRules, ClockAndPause) {
    EXPECT_EQ(upkeep::since(100, 90), 10);
    // A clock set back gives an infinite age instead of a negative one, so a check such as "older
    // than 30 s" passes at once rather than waiting for the clock to catch up.
    EXPECT_EQ(upkeep::since(90, 100), std::numeric_limits<double>::infinity()) << "the clock was set back";
    struct Case { double now, next; bool open; };
    // The pause ends exactly at next, so 100 against 100 is open. A wait of 120 s is the longest
    // accepted: at 0 a next of 120 still blocks, while 120.5 lies too far ahead and opens the
    // lookups. One second later the same 120.5 is only 119.5 away and blocks again.
    const Case cases[] = {{100, 100, true}, {99.9, 100, false}, {0, 120, false}, {0, 120.5, true}, {1, 120.5, false}};
    for (const auto& c : cases) EXPECT_EQ(upkeep::lookups_open(c.now, c.next), c.open) << c.now << " " << c.next;
}

TEST(UpkeepRules, ReceiverDescriptionAndKey) {
    // Call and locator are trimmed and put in capitals; the antenna text is trimmed but keeps its
    // case.
    const auto st = upkeep::psk_station(" q1kov ", "jn35ab", "  Yagi 3el ");
    EXPECT_EQ(st.call, "Q1KOV");
    EXPECT_EQ(st.locator, "JN35AB");
    EXPECT_EQ(st.software, "KOV-QUP 0.1.0");
    EXPECT_EQ(st.antenna, "Yagi 3el");
    // The key joins call, locator and antenna but leaves the software name out. With no antenna
    // the last bar stays, so the number of parts does not change.
    EXPECT_EQ(upkeep::psk_key(st), "Q1KOV|JN35AB|Yagi 3el");
    EXPECT_EQ(upkeep::psk_key(upkeep::psk_station("Q1KOV", "JN35", "")), "Q1KOV|JN35|");
}

// Name and locator are fixed because the choice below turns on the id and the active flag alone.
cloudlog::StationProfile profile(std::string id, bool active, std::string call = "Q1KOV") {
    return {std::move(id), "casa", std::move(call), "JN35", active};
}

TEST(UpkeepRules, ProfileChoice) {
    using P = std::vector<cloudlog::StationProfile>;
    // want is an index into the list, and nullopt means that no profile may be picked for the
    // operator.
    struct Case { const char* what; P list; std::string id; std::optional<std::size_t> want; };
    const Case cases[] = {
        {"configured id first", {profile("1", true), profile("2", false), profile("3", true)}, "2", 1},
        {"id compares exactly", {profile("02", false), profile("2 ", true)}, "2", 1},
        {"else the first active", {profile("4", false), profile("5", true), profile("6", true)}, "1", 1},
        {"else the only one", {profile("9", false)}, "1", 0},
        {"three, none fits", {profile("4", false), profile("5", false), profile("6", false)}, "1", std::nullopt},
        {"empty list", {}, "1", std::nullopt},
    };
    // The rules apply in order: exact id, first active, sole entry. For id "2" the list {"02", "2
    // "} has no exact match, so the active "2 " at index 1 wins by the second rule, not by its id.
    for (const auto& c : cases) EXPECT_EQ(upkeep::choose_profile(c.list, c.id), c.want) << c.what;

    // A key test is told from other answers by its text, so the wording is part of the contract:
    // "Chiave valid" is one letter short and "Chiave non valida" breaks the phrase. The answer
    // must also be ok and the profiles still unknown.
    EXPECT_TRUE(upkeep::wants_profiles(true, "Chiave valida (solo lettura!)", false));
    EXPECT_FALSE(upkeep::wants_profiles(true, "Chiave valida (solo lettura!)", true)) << "profiles known";
    EXPECT_FALSE(upkeep::wants_profiles(false, "Chiave valida (lettura e scrittura)", false));
    EXPECT_FALSE(upkeep::wants_profiles(true, "Chiave valid", false));
    EXPECT_FALSE(upkeep::wants_profiles(true, "Chiave non valida: no", false));
}

// A station with Cloudlog lookups on, pointed at the fake logbook server.
class Lookups : public ::testing::Test {
protected:
    HttpServer srv;
    double t = kT0;
    // The app reads the time through this lambda, so changing t moves its clock. Members are built
    // in order and destroyed in reverse: t and the server must stay above app, so that both exist
    // before it and outlast it.
    KovApp app{[this] { return t; }};

    void SetUp() override {
        app.cloudlog.url = srv.url();
        app.cloudlog.key = "k3y";
        app.cloudlog.enabled = true;
        // Worked, but not on this band: the app has to turn this answer into OtherBand.
        srv.on("POST", kPrivateLookup, {200, R"({"call_worked":"true","call_worked_band":"false"})", "application/json", {}, false});
    }
    // One CQ per call, heard in the current period: each call is queued once.
    void hear(std::initializer_list<std::string> calls) {
        std::vector<Decode> ds;
        for (const std::string& c : calls) {
            Decode d;
            d.text = fmt::format("CQ {} JN45", c);
            d.freq = 1000;
            ds.push_back(d);
        }
        app.add_decodes(std::move(ds), app.period, false);
    }
    // Questions and answers are kept per call and band. 20m is the band the app starts on, and
    // these tests do not change it.
    CallBand key(std::string call) const { return {std::move(call), "20m"}; }
};

TEST_F(Lookups, AtMostThreeAtTheServerAndEveryCallAnswered) {
    // With answers held back, no lookup can finish by itself, so the counts below do not depend on
    // timing.
    srv.hold(true);
    hear({"Q2AA0", "Q2AA1", "Q2AA2", "Q2AA3", "Q2AA4", "Q2AA5", "Q2AA6", "Q2AA7", "Q2AA8", "Q2AA9"});
    ASSERT_EQ(app.lookup_queue.size(), 10u);
    app.update();
    EXPECT_EQ(app.lookups_in_flight, 3u) << "three start in the first frame";
    EXPECT_EQ(app.lookup_queue.size(), 7u);
    // The app counts a lookup when it starts it; the request reaches the server a little later,
    // hence the wait.
    ASSERT_TRUE(eventually([&] { return srv.held() == 3; }));
    app.update();
    EXPECT_EQ(app.lookups_in_flight, 3u) << "no fourth before an answer";

    // Each round releases every running lookup and waits for all of their
    // answers, so the next round starts only from questions still queued.
    while (app.cloud_worked.size() < 10) {
        // Polling has to call update(), which takes in answers and starts the next lookups. The
        // test for more than zero matters: with nothing running, 0 held equals 0 running and the
        // round would go on with nothing to release.
        ASSERT_TRUE(eventually([&] {
            app.update();
            return srv.held() == app.lookups_in_flight && app.lookups_in_flight > 0;
        })) << "held " << srv.held() << ", running " << app.lookups_in_flight << ", answered "
            << app.cloud_worked.size();
        ASSERT_LE(app.lookups_in_flight, 3u);
        // Taken before the release, while no answer can land. If the rounds start full, the
        // targets are 3, 6, 9 and then 9 + 1 = 10.
        const std::size_t want = app.cloud_worked.size() + app.lookups_in_flight;
        srv.release();
        ASSERT_TRUE(eventually([&] {
            app.update();
            return app.cloud_worked.size() >= want;
        })) << "answered " << app.cloud_worked.size() << " of " << want;
    }
    // The limit is checked again from the server's side, apart from the app's own counter. Ten
    // requests for ten calls also show that none was asked twice.
    EXPECT_EQ(srv.peak(), 3u);
    EXPECT_EQ(srv.seen().size(), 10u);
    EXPECT_EQ(app.lookups_in_flight, 0u);
    EXPECT_TRUE(app.cloud_pending.empty());
    EXPECT_EQ(app.cloud_worked.at(key("Q2AA7")), cloudlog::Worked::OtherBand);
    EXPECT_EQ(app.worked_status("q2aa7"), cloudlog::Worked::OtherBand);
    EXPECT_EQ(app.lookup_method, cloudlog::kPrivateLookup);
    EXPECT_EQ(app.lookup_status, (StatusLine{true, "Cloudlog risponde alle ricerche \"già collegato\""}));
    hear({"Q2AA3"});
    EXPECT_TRUE(app.lookup_queue.empty()) << "an answered call is not asked again";
}

TEST_F(Lookups, AFailurePausesTwoMinutesWhileRunningLookupsStillLand) {
    // The first lookup goes to a port where nobody listens; the next two to
    // the server, which holds them.
    app.cloudlog.url = fmt::format("http://127.0.0.1:{}", testsupport::free_port());
    hear({"Q3AAA"});
    // This lookup starts with the dead address. The setting is changed only afterwards, so the
    // running lookup must keep the address it began with.
    app.upkeep(t);
    app.cloudlog.url = srv.url();
    srv.hold(true);
    // One lookup is already running, so only two of these four start; Q3DDD and Q3EEE wait in the
    // queue.
    hear({"Q3BBB", "Q3CCC", "Q3DDD", "Q3EEE"});
    app.upkeep(t);
    ASSERT_EQ(app.lookups_in_flight, 3u);
    ASSERT_TRUE(eventually([&] { return srv.held() == 2; }));

    // Only the answers are taken in here and t stands still, so the end of the pause can be
    // compared exactly with t + 120.
    ASSERT_TRUE(eventually([&] {
        app.cloud_answers(t);
        return app.lookup_status.has_value();
    }));
    EXPECT_FALSE(app.lookup_status->ok);
    EXPECT_FALSE(app.lookup_status->text.empty());
    EXPECT_EQ(app.next_lookup, t + 120);
    EXPECT_TRUE(app.lookup_queue.empty()) << "the waiting questions are dropped";
    // Only the two running lookups stay pending. The failed call and the dropped ones leave the
    // set, which lets Q3DDD be queued again when it is heard next.
    EXPECT_EQ(app.cloud_pending, (std::unordered_set<CallBand, CallBandHash>{key("Q3BBB"), key("Q3CCC")}));
    EXPECT_EQ(app.lookups_in_flight, 2u);
    // A failure is not an answer: nothing is stored for the call, so it does not pass for a new
    // one.
    EXPECT_FALSE(app.cloud_worked.contains(key("Q3AAA")));

    // The pause has 0.1 s left. Two lookups are running and a third place is free, so only the
    // pause can hold Q3DDD back.
    t += 119.9;
    hear({"Q3DDD"});  // heard again: queued afresh, but not asked during the pause
    ASSERT_EQ(app.lookup_queue.size(), 1u);
    app.upkeep(t);
    EXPECT_EQ(app.lookups_in_flight, 2u);

    srv.release();
    ASSERT_TRUE(eventually([&] {
        app.cloud_answers(t);
        return app.lookups_in_flight == 0;
    }));
    EXPECT_TRUE(app.cloud_worked.contains(key("Q3BBB")) && app.cloud_worked.contains(key("Q3CCC")));
    // The late answers count in full and turn the status line from the failure back to ok.
    EXPECT_EQ(app.lookup_status, (StatusLine{true, "Cloudlog risponde alle ricerche \"già collegato\""}));

    srv.hold(false);
    // Now 120.1 s after the failure, just past next_lookup.
    t += 0.2;
    app.upkeep(t);
    EXPECT_EQ(app.lookups_in_flight, 1u) << "the pause is over";
    ASSERT_TRUE(eventually([&] {
        app.cloud_answers(t);
        return app.cloud_worked.contains(key("Q3DDD"));
    }));
}

TEST(ImportWatch, ReadsTheFileWhenItAppearsOrItsTimeChanges) {
    testsupport::ScratchDir dir;
    const auto file = dir / "b4.adi";
    double t = kT0;
    KovApp app([&] { return t; });
    app.b4_adif_path = " " + file.string() + " ";
    app.upkeep(t);
    // The time of the look is noted even when there is no file, so the next look is due only after
    // more than 30 s.
    EXPECT_EQ(app.import_check, t) << "looked at, but there is no file";
    EXPECT_EQ(app.import_status, "Nessun file");

    testsupport::write_text(file, "<CALL:5>Q2AAA <BAND:3>20m <EOR>\n");
    t += 30;
    app.upkeep(t);
    EXPECT_TRUE(app.imported.empty()) << "not before more than 30 s";
    // 30.5 s since the last look; the 30 s before were not enough because the limit itself does
    // not count.
    t += 0.5;
    app.upkeep(t);
    ASSERT_TRUE(app.log_settle());  // read beside the window's thread
    EXPECT_EQ(app.import_status, "1 QSO letti, 1 nominativi");
    EXPECT_TRUE(app.imported.contains("Q2AAA"));

    // Rewritten with the same modification time: not read again.
    const auto mtime = std::filesystem::last_write_time(file);
    testsupport::write_text(file, "<CALL:5>Q2AAA <BAND:3>20m <EOR>\n<CALL:5>Q2BBB <BAND:3>40m <EOR>\n");
    // Putting the old time back leaves the content as the only difference, which shows that the
    // watch goes by the modification time and does not compare the text.
    std::filesystem::last_write_time(file, mtime);
    t += 31;
    app.upkeep(t);
    ASSERT_TRUE(app.log_settle());
    EXPECT_EQ(app.import_status, "1 QSO letti, 1 nominativi");
    std::filesystem::last_write_time(file, mtime + 10s);
    t += 31;
    app.upkeep(t);
    ASSERT_TRUE(app.log_settle());
    EXPECT_EQ(app.import_status, "2 QSO letti, 2 nominativi");

    // Gone: the calls read last stay.
    std::filesystem::remove(file);
    // A missing file does not start a read, so neither the table nor its status is replaced.
    t += 31;
    app.upkeep(t);
    ASSERT_TRUE(app.log_settle());
    EXPECT_TRUE(app.imported.contains("Q2BBB"));
    EXPECT_EQ(app.import_status, "2 QSO letti, 2 nominativi");

    const double checked = app.import_check;
    app.b4_adif_path = "  ";
    t += 31;
    app.upkeep(t);
    EXPECT_EQ(app.import_check, checked) << "an empty path is never looked at";
}

TEST(Autosave, WritesOnlyAChangeThatLastsTwoSeconds) {
    testsupport::ScratchHome home;
    double t = kT0;
    KovApp app([&] { return t; });
    app.settings_snapshot = keys::canonical(app.settings_values());  // as at start
    const auto file = *settings::path();
    auto written = [&] { return std::filesystem::exists(file); };
    // The file is written off the window's thread: what the autosave decided
    // shows at once as the snapshot taking the text it handed over.
    std::string snap = app.settings_snapshot;
    // True once per change: exchange returns the text seen last and stores the present one, so a
    // second call without a new hand-over gives false.
    auto handed = [&] { return std::exchange(snap, app.settings_snapshot) != app.settings_snapshot; };

    app.autosave(t);
    EXPECT_FALSE(handed()) << "nothing changed";
    app.set_freqs(1234, app.tx_freq());
    t += 1.9;
    app.autosave(t);
    EXPECT_FALSE(handed()) << "compared at most every 2 s";
    // 1500 is the receive frequency the app started with, so the settings text equals the snapshot
    // again. The comparison 2.1 s after the first finds no difference.
    app.set_freqs(1500, app.tx_freq());
    t += 0.2;
    app.autosave(t);
    EXPECT_FALSE(handed()) << "changed and changed back";

    app.set_freqs(1234, app.tx_freq());
    // The 2 s count from the last comparison, not from the change: one second is too early, and
    // the next step reaches exactly 2.0 s, which is enough.
    t += 1.0;
    app.autosave(t);
    EXPECT_FALSE(handed());
    t += 1.0;
    app.autosave(t);
    ASSERT_TRUE(testsupport::eventually(written));  // off the window's thread, renamed in whole
    EXPECT_NE(testsupport::read_text(file).find("rx_freq=1234"), std::string::npos);
    // With the file gone, save_settings must still report nothing to write, as it goes by the
    // snapshot and not by the file on disk.
    std::filesystem::remove(file);
    t += 5;
    EXPECT_FALSE(app.save_settings(false)) << "written once per change";

    KovApp shot([&] { return t; }, std::filesystem::path(home / "shot.png"));
    shot.set_freqs(999, shot.tx_freq());
    shot.autosave(t);
    EXPECT_FALSE(written()) << "screenshot mode saves nothing";
}

TEST(CloudAnswers, KeyTestFetchesProfilesOnceAndTheLoadChoosesOne) {
    HttpServer srv;
    srv.on("GET", "/index.php/api/station_info/k3y",
           {200,
            R"([{"station_id":"4","station_callsign":"q1old","station_active":"0"},)"
            R"({"station_id":"7","station_callsign":"q1kov","station_active":"1"},)"
            R"({"station_id":"9","station_callsign":"q1kov/p","station_active":"0"}])",
            "application/json", {}, false});
    double t = kT0;
    KovApp app([&] { return t; });
    app.cloudlog.url = srv.url();
    app.cloudlog.key = "k3y";
    // An id that none of the three profiles has, so the choice must fall to the active one, "7".
    app.cloudlog.station_id = "1";
    // Pushed by hand in place of a real key test. The third field carries a profile list and the
    // last one tells whether the step succeeded.
    app.cloud_tx->push(cloudlog::CloudEvent{std::nullopt, "Chiave valida (lettura e scrittura)", std::nullopt,
                                            std::nullopt, true});
    // Taking in the valid key also starts the profile load. Its list comes back as a further
    // event, which the polling below collects.
    app.cloud_answers(t);
    EXPECT_EQ(app.cloud_status, (StatusLine{true, "Chiave valida (lettura e scrittura)"}));
    ASSERT_TRUE(eventually([&] {
        app.cloud_answers(t);
        return !app.profiles.empty();
    }));
    EXPECT_EQ(app.profiles.size(), 3u);
    EXPECT_EQ(app.cloudlog.station_id, "7") << "no profile has id 1: the active one";
    EXPECT_EQ(app.cloudlog.station_call, "Q1KOV");
    EXPECT_EQ(app.cloud_status, (StatusLine{true, "3 profili trovati"}));

    // A failed load keeps the known profiles; a later key test loads none.
    app.cloud_tx->push(cloudlog::CloudEvent{std::nullopt, "Cloudlog non raggiungibile: tempo scaduto",
                                            std::nullopt, std::nullopt, false});
    app.cloud_tx->push(cloudlog::CloudEvent{std::nullopt, "Chiave valida (solo lettura!)", std::nullopt,
                                            std::nullopt, true});
    // Both events are taken in one call and in order, so the status shows the second. The single
    // request seen by the server is the first load.
    app.cloud_answers(t);
    EXPECT_EQ(app.profiles.size(), 3u);
    EXPECT_EQ(app.cloud_status, (StatusLine{true, "Chiave valida (solo lettura!)"}));
    EXPECT_EQ(srv.seen().size(), 1u);

    // A list of one is chosen whatever its id.
    app.cloud_tx->push(cloudlog::CloudEvent{std::nullopt, "1 profili trovati",
                                            std::vector{profile("12", false, "Q1NEW")}, std::nullopt, true});
    app.cloud_answers(t);
    EXPECT_EQ(app.cloudlog.station_id, "12");
    EXPECT_EQ(app.cloudlog.station_call, "Q1NEW");
}

TEST(CloudAnswers, UploadAnswerMarksItsOwnEntryOfTwoEndingTogether) {
    testsupport::ScratchHome home;
    HttpServer srv;
    srv.on("POST", "/index.php/api/qso", {201, R"({"status":"created"})", "application/json", {}, false});
    double t = kT0;
    KovApp app([&] { return t; });
    app.load_log();
    app.cloudlog.url = srv.url();
    app.cloudlog.key = "k3y";
    for (std::string call : {"Q2AAA", "Q2BBB"}) {
        LogEntry e;
        e.call = call;
        e.band = "20 m";
        e.mode = "FT8";
        // Both entries share band, mode and both times, so an answer matched by time could mark
        // the wrong one. It has to be matched by the entry's id.
        e.time_off = kT0 - 5;  // one Fox planning: the same second
        e.time_on = kT0 - 65;
        app.commit_log(e);
    }
    ASSERT_TRUE(app.log_settle());  // the contacts' own toasts come first
    ASSERT_EQ(app.log.size(), 2u);
    // The second entry is sent on purpose: a search that stops at the first entry with this time
    // would mark log[0].
    app.cloudlog_send(app.log[1].id);
    ASSERT_TRUE(eventually([&] {
        app.update();
        return app.log[1].cloudlog.has_value();
    }));
    EXPECT_EQ(app.log[1].cloudlog, true);
    // The mark has three states, and an empty one means that no upload answer has come for this
    // entry.
    EXPECT_EQ(app.log[0].cloudlog, std::nullopt);
    EXPECT_EQ(app.current_toast->text, "QSO inviato a Cloudlog");
}

TEST(PskWorker, FollowsTheSettingsAndSendsTheLatestDescription) {
    testsupport::Receiver collector;
    double t = kT0;
    KovApp app([&] { return t; });
    app.psk_options.host = "127.0.0.1";
    app.psk_options.port = collector.port();
    app.upkeep(t);
    EXPECT_FALSE(app.reporter) << "reporting off";

    app.psk_enabled = true;
    // upkeep() creates the worker once reporting is on and notes the key of the description it was
    // given.
    app.upkeep(t);
    ASSERT_TRUE(app.reporter);
    EXPECT_EQ(app.psk_key, "Q1KOV|JN35|");
    pskreporter::Spot spot{"Q2AAA", "FN42", "FT8", 14075000, -10, 1735734600};
    app.reporter->send(pskreporter::Cmd{pskreporter::Cmd::Spot{spot}});
    // The flush makes the worker send now instead of waiting for its own schedule.
    app.reporter->send(pskreporter::Cmd{pskreporter::Cmd::Flush{}});
    ASSERT_TRUE(eventually([&] {
        app.upkeep(t);
        return app.psk_status.sent == 1;
    })) << "the worker's status is copied every frame";
    auto first = collector.next(30000ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(testsupport::parse(*first).receiver[3], "");

    app.psk_antenna = " Yagi 3el ";
    // The changed antenna gives a different key, which is how upkeep() notices that the worker
    // needs the new description.
    app.upkeep(t);
    EXPECT_EQ(app.psk_key, "Q1KOV|JN35|Yagi 3el");
    spot.call = "Q2BBB";
    app.reporter->send(pskreporter::Cmd{pskreporter::Cmd::Spot{spot}});
    app.psk_enabled = false;
    // No flush this time: switching off releases the worker, and the queued spot must still go
    // out, with the new antenna.
    app.upkeep(t);
    EXPECT_FALSE(app.reporter);
    // The copy is no longer refreshed once the worker is gone, so the spot sent during the release
    // is not counted in it.
    EXPECT_EQ(app.psk_status.sent, 1u) << "the last copy stays";
    auto last = collector.next(30000ms);  // the release sends what is queued
    ASSERT_TRUE(last);
    const auto p = testsupport::parse(*last);
    EXPECT_EQ(p.receiver, (std::vector<std::string>{"Q1KOV", "JN35", "KOV-QUP 0.1.0", "Yagi 3el"}));
    // Only the second spot is in this packet; the one already sent is not repeated.
    ASSERT_EQ(p.spots.size(), 1u);
    EXPECT_EQ(p.spots[0].call, "Q2BBB");
}

}  // namespace
