// What the settings window's network actions rest on in the station core:
// forwarding that reports why a datagram did not go out, the worked-before
// file chosen in a polled open dialog (and a name that is not UTF-8 refused),
// the export's dialog answered by the frame, the resend count, the UDP
// settings the link was last opened with, and the Cloudlog requests' status.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/app.h"
#include "core/uploads.h"
#include "fakes/http_server.h"
#include "fakes/support.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakePath;

struct Station {
    testsupport::ScratchHome home;
    double t = 1'800'000'000;
    KovApp app{[this] { return t; }};
    bool toast_is(Rgba color, std::string_view has) const {
        return app.current_toast && app.current_toast->color == color &&
               app.current_toast->text.find(has) != std::string::npos;
    }
    // Frames until `pred` holds (the dialogs are children polled per frame).
    bool frames_until(const std::function<bool()>& pred) {
        return testsupport::eventually([&] {
            app.update();
            return pred();
        });
    }
};

const std::string kThreeRecordsTwoCalls =
    "<ADIF_VER:5>3.1.4 <EOH>\n"
    "<CALL:5>Q2AAA <BAND:3>20m <EOR>\n"
    "<CALL:5>Q2AAA <BAND:3>40m <EOR>\n"
    "<CALL:5>Q3BBB <BAND:3>20m <EOR>\n";

}  // namespace

TEST(NetActions, ForwardingTellsWhyNothingWentOut) {
    Station s;
    s.app.fwd_enabled = true;
    // A numeric broadcast address needs no name lookup, and a socket without
    // SO_BROADCAST may not send to it: the send itself fails.
    s.app.fwd_host = " 255.255.255.255 ";
    s.app.fwd_port = 2333;
    auto sent = s.app.forward_adif("<CALL:5>K1ABC <EOR>");
    ASSERT_FALSE(sent);
    EXPECT_FALSE(sent.error().empty());

    s.app.screenshot = fs::path("/tmp/x.png");
    sent = s.app.forward_adif("<CALL:5>K1ABC <EOR>");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "inoltro ADIF disattivato");
}

TEST(NetActions, ImportChosenInTheOpenDialog) {
    Station s;
    FakePath path;
    const fs::path fixture = s.home / "hrd log.adi";
    testsupport::write_text(fixture, kThreeRecordsTwoCalls);

    path.add("zenity", "echo '" + fixture.string() + "'\n");
    s.app.choose_import();
    ASSERT_TRUE(s.app.import_dialog);
    ASSERT_TRUE(s.frames_until([&] { return !s.app.import_dialog; }));
    EXPECT_EQ(s.app.b4_adif_path, fixture.string());
    ASSERT_TRUE(s.frames_until([&] { return s.app.import_status != "Nessun file"; }));  // read beside the window's thread
    EXPECT_EQ(s.app.import_status, "3 QSO letti, 2 nominativi");
    EXPECT_EQ(s.app.imported.size(), 2u);
    EXPECT_EQ(path.args("zenity").at(1), "--title=File ADIF esportato dal logbook");

    // Cancelled: nothing changes.
    path.add("zenity", "exit 1\n");
    s.app.choose_import();
    ASSERT_TRUE(s.frames_until([&] { return !s.app.import_dialog; }));
    EXPECT_EQ(s.app.b4_adif_path, fixture.string());
    EXPECT_EQ(s.app.import_status, "3 QSO letti, 2 nominativi");
    EXPECT_EQ(s.app.imported.size(), 2u);

    // A name that is not UTF-8 cannot be kept in the settings, and a
    // repaired one would be another file: refused, the path kept.
    path.add("zenity", "printf '/tmp/log\\377.adi\\n'\n");
    s.app.choose_import();
    ASSERT_TRUE(s.frames_until([&] { return !s.app.import_dialog; }));
    EXPECT_EQ(s.app.b4_adif_path, fixture.string());
    EXPECT_TRUE(s.app.import_status.starts_with("Impossibile leggere il file: ")) << s.app.import_status;
    EXPECT_NE(s.app.import_status.find("UTF-8"), std::string::npos);
    EXPECT_TRUE(s.app.imported.empty());
}

TEST(NetActions, OneOpenDialogAtATimeAndNoneWithoutAProgram) {
    Station s;
    FakePath path;
    const fs::path runs = path.bin() / "runs";
    path.add("zenity", "echo run >> '" + runs.string() + "'\nsleep 30\n");
    s.app.choose_import();
    s.app.choose_import();  // a second click while it is open
    s.app.export_adif();    // and the export's, from the other window
    ASSERT_TRUE(testsupport::eventually([&] { return !testsupport::read_text(runs).empty(); }));
    s.app.update();
    EXPECT_EQ(testsupport::read_text(runs), "run\n");
    EXPECT_TRUE(s.app.import_dialog);
    EXPECT_FALSE(s.app.export_dialog);
    s.app.import_dialog.reset();  // closes it

    FakePath none;
    s.app.choose_import();
    EXPECT_FALSE(s.app.import_dialog);
    EXPECT_TRUE(s.toast_is(theme::RED, "Nessuna finestra di dialogo disponibile"));
}

TEST(NetActions, ExportAnsweredByTheFrame) {
    Station s;
    FakePath path;
    const fs::path out = s.home / "export.adi";
    path.add("zenity", "echo '" + out.string() + "'\n");
    s.app.export_adif();
    ASSERT_TRUE(s.frames_until([&] { return !s.app.export_dialog; }));
    EXPECT_TRUE(s.toast_is(theme::GREEN, "0 QSO esportati in")) << (s.app.current_toast ? s.app.current_toast->text : "");
    EXPECT_TRUE(fs::exists(out));
}

TEST(NetActions, ResendCountsEntriesNeitherWaitingNorInFlight) {
    std::vector<LogEntry> log(6);
    const std::optional<bool> states[] = {std::nullopt, false, true, std::nullopt, false, std::nullopt};
    for (std::size_t i = 0; i < log.size(); ++i) {
        log[i].id = i + 1;
        log[i].cloudlog = states[i];
    }
    uploads::Scheduler q;
    EXPECT_EQ(uploads::sendable(log, q), 5u);  // failed and never tried alike; the uploaded one not
    q.add(1);
    q.add(2);
    EXPECT_EQ(uploads::sendable(log, q), 3u);  // waiting
    ASSERT_EQ(q.start(), std::optional<std::uint64_t>(1));
    EXPECT_EQ(uploads::sendable(log, q), 3u);  // in flight
    q.finish(1);
    EXPECT_EQ(uploads::sendable(log, q), 4u);  // answered, not yet marked
}

TEST(NetActions, UdpApplyRemembersTheSettingsItTook) {
    Station s;
    s.app.udp_config.enabled = false;
    s.app.udp_config.host = "127.0.0.9";
    EXPECT_NE(s.app.udp_applied, s.app.udp_config);
    s.app.udp_apply();
    EXPECT_EQ(s.app.udp_applied, s.app.udp_config);
}

TEST(NetActions, CloudlogRequestsSetTheirStatusAndTheAnswerReplacesIt) {
    Station s;
    testsupport::HttpServer srv;
    s.app.cloudlog.url = srv.url();
    s.app.cloudlog.key = "k123";
    srv.on("GET", "/index.php/api/auth/k123", {200, R"({"status":"valid","rights":"rw"})", "application/json", {}, false});
    srv.on("GET", "/index.php/api/station_info/k123",
           {200, R"([{"station_id":"4","station_callsign":"Q1ABC","station_active":"1"}])", "application/json", {},
            false});
    s.app.cloud_status = StatusLine{false, "Chiave non valida: vecchia"};
    s.app.cloudlog_test();
    EXPECT_EQ(s.app.cloud_status, (StatusLine{true, "Prova in corso…"}));
    // A valid key with no profiles known loads them by itself.
    ASSERT_TRUE(s.frames_until([&] { return !s.app.profiles.empty(); }));
    EXPECT_EQ(s.app.cloudlog.station_id, "4");
    EXPECT_EQ(s.app.cloud_status, (StatusLine{true, "1 profili trovati"}));

    s.app.cloudlog_load_profiles();
    EXPECT_EQ(s.app.cloud_status, (StatusLine{true, "Leggo i profili…"}));
    ASSERT_TRUE(s.frames_until([&] { return s.app.cloud_status->text != "Leggo i profili…"; }));
    EXPECT_EQ(srv.seen().size(), 3u);
}
