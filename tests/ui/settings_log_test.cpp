// The "Registro" tab: the test QSO byte for byte at a receiver (also with a
// "Fake It" shift pending on a real rigctld), a failing target told in red,
// the presets, the worked-before file through a fake open dialog, the
// export through a fake save dialog, and the Cloudlog group.
#include <gtest/gtest.h>

#include <chrono>

#include "core/app.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "harness.h"
#include "platform/sock.h"
#include "tab_host.h"
#include "ui/settings/net_view.h"
#include "ui/settings/tabs.h"

namespace {

using namespace std::chrono_literals;
using uitest::Harness;

// The harness clock starts here, and the expected texts below are derived from it: a test QSO ends
// at this second (080010) and begins 60 s earlier (075910).
constexpr double kT = 1'800'000'010;  // 2027-01-15 08:00:10 UTC

// Members are built in the order declared, so the scratch home is in place before the harness
// makes its app, and it is removed after the harness is gone. Keep that order.
struct LogStation {
    testsupport::ScratchHome home;
    Harness h{kT};
    LogStation() {
        uitest::start_tab(h, ui::settings::log_tab);
    }
    KovApp& app() { return h.app(); }
    std::string toast() { return h.app().current_toast ? h.app().current_toast->text : ""; }
    // The test QSO's outcome comes back from the forwarding worker a few frames later.
    std::string toast_starting(std::string_view start) {
        // Draws a frame before each look, because the toast is set from within the frames. The
        // toast is returned even when the wait runs out, so a failed comparison prints what was
        // really there.
        testsupport::eventually([&] {
            h.frame();
            return toast().starts_with(start);
        });
        return toast();
    }
};

std::string receive(sock::UdpSocket& s) {
    // Two layers to check: the outer one is a socket error, the inner one is empty when no
    // datagram came within 30 s. Either gives an empty string, so the caller's comparison fails
    // instead of a null being read.
    auto d = s.receive(30000ms);
    return d && *d ? (*d)->data : std::string();
}

TEST(NetView, TestQsoEntry) {
    const LogEntry e = netview::test_qso("20 m", true, 50, 14.08, kT);
    EXPECT_EQ(e.call, "TEST1X");
    EXPECT_EQ(e.mode, "FT4");
    EXPECT_EQ(e.time_on, kT - 60);
    EXPECT_EQ(e.time_off, kT);
    EXPECT_EQ(e.tx_pwr, "50");
    // The field is an optional, so this asks that no upload result is recorded at all; one that
    // held false would fail here.
    EXPECT_FALSE(e.cloudlog);
    using Toast = std::pair<std::string, Rgba>;
    // The empty braces stand for a send that succeeded; the unexpected value below carries the
    // reason that is added after the address.
    EXPECT_EQ(background::test_toast("hrd.local", 2333, {}), (Toast{"QSO di prova inviato a hrd.local:2333", theme::ACCENT}));
    EXPECT_EQ(background::test_toast("x", 1, std::unexpected(std::string("rete irraggiungibile"))),
              (Toast{"QSO di prova non inviato a x:1: rete irraggiungibile", theme::RED}));
    EXPECT_EQ(netview::import_line("Nessun file", false), (netview::Line{"Nessun file", theme::MUTED}));
    // The second argument picks the colour: green for a file that was read, muted otherwise.
    EXPECT_EQ(netview::import_line("3 QSO letti, 2 nominativi", true).colour, theme::GREEN);
    // Cloudlog being off wins over a status left from an earlier lookup. With it on, a failure
    // shows in amber, and neither a missing status nor an empty text gives a line.
    EXPECT_EQ(netview::lookup_line(false, StatusLine{true, "x"}),
              (netview::Line{"Attiva prima Cloudlog nella sua scheda.", theme::MUTED}));
    EXPECT_EQ(netview::lookup_line(true, StatusLine{false, "Cloudlog non raggiungibile: x"})->colour, theme::AMBER);
    EXPECT_FALSE(netview::lookup_line(true, std::nullopt));
    EXPECT_FALSE(netview::lookup_line(true, StatusLine{false, ""}));
}

TEST(LogTab, TestQsoByteForByteAndNowhereElse) {
    LogStation s;
    // Port 0 lets the system choose a free port, which is then read back for the forwarding
    // target, so parallel runs do not collide.
    auto rx = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(rx) << rx.error();
    s.app().fwd_host = "127.0.0.1";
    s.app().fwd_port = rx->local_port();
    s.app().fwd_enabled = false;  // the test goes out all the same
    s.app().log_worked["Q2AAA"] = {"20m"};
    // Snapshot of the worked-before list, compared at the end: a test QSO that were logged would
    // add TEST1X to it.
    const auto worked = s.app().log_worked;
    struct Case {
        bool ft4;
        const char* mode;
        const char* freq;
    };
    // ADIF knows FT4 as a submode of MFSK, so it takes two fields where FT8 takes one. The 20 m
    // frequency changes with the mode as well.
    for (const Case c : {Case{false, "<MODE:3>FT8 ", "14.074000"}, Case{true, "<MODE:4>MFSK <SUBMODE:3>FT4 ", "14.080000"}}) {
        s.app().ft4 = c.ft4;
        // Set again in each round, so the times in the record do not depend on how many frames ran
        // before the click.
        s.h.t = kT;
        s.h.click("Prova: invia un QSO di prova");
        EXPECT_EQ(receive(*rx), std::string("<CALL:6>TEST1X <GRIDSQUARE:4>JN45 ") + c.mode +
                                    "<BAND:3>20m <FREQ:9>" + c.freq +
                                    " <QSO_DATE:8>20270115 <TIME_ON:6>075910 <QSO_DATE_OFF:8>20270115 "
                                    "<TIME_OFF:6>080010 <RST_SENT:3>-10 <RST_RCVD:3>-10 <TX_PWR:2>50 "
                                    "<COMMENT:16>Prova da KOV-QUP <STATION_CALLSIGN:5>Q1KOV <MY_GRIDSQUARE:4>JN35 <EOR>");
        EXPECT_EQ(s.toast_starting("QSO di prova"), "QSO di prova inviato a 127.0.0.1:" + std::to_string(rx->local_port()));
        EXPECT_EQ(s.app().current_toast->color, theme::ACCENT);
    }
    EXPECT_FALSE(s.app().fwd_enabled);
    // Sending must leave no trace: nothing in the log, nothing queued or under way for Cloudlog,
    // and the worked-before list as it was.
    EXPECT_TRUE(s.app().log.empty());
    EXPECT_EQ(s.app().upload_queue.waiting() + s.app().upload_queue.in_flight(), 0u);
    EXPECT_EQ(s.app().log_worked, worked);
}

TEST(LogTab, TestQsoCarriesTheSavedDialWhileFakeItIsPending) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    auto daemon = testsupport::RealRigctld::start(rigctld);
    ASSERT_TRUE(daemon);
    // Puts the rig on 14.074 MHz before the app connects, so that this is the dial the app reads
    // and later saves.
    daemon->ask("F 14074000");
    LogStation s;
    auto rx = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(rx);
    s.app().fwd_port = rx->local_port();
    s.app().cat_config = testsupport::rigctld_config(daemon->port());
    s.app().cat_config.split = cat::Split::Fake;
    // With Fake It the dial itself moves while transmitting: 14074000 + 1000 gives the 14075000
    // awaited below.
    s.app().set_freqs(s.app().rx_freq(), 2600);  // a 1000 Hz shift
    s.app().cat_connect();
    auto frames_until = [&](const std::function<bool()>& pred) {
        return testsupport::eventually([&] {
            s.h.frame();
            return pred();
        });
    };
    // The dial must have been read before the PTT goes on, or there would be no known value to
    // save.
    ASSERT_TRUE(frames_until([&] { return s.app().cat_status.connected && s.app().cat_status.freq == 14074000u; }));
    s.app().ptt_test = true;
    // Both halves matter: the old dial is saved and the rig already reports the shifted one. A
    // click now falls within the shift, where taking the current dial would give 14.075000.
    ASSERT_TRUE(frames_until([&] { return s.app().saved_dial && s.app().cat_status.freq == 14075000u; }));
    s.h.click("Prova: invia un QSO di prova");
    EXPECT_NE(receive(*rx).find("<FREQ:9>14.074000 "), std::string::npos);
    s.app().ptt_test = false;
    // The saved dial is emptied once the shift has been undone; the rig is let go after that.
    ASSERT_TRUE(frames_until([&] { return !s.app().saved_dial; }));
    s.app().cat_release();
}

TEST(LogTab, AFailingTargetIsToldInRed) {
    LogStation s;
    s.app().fwd_host = "255.255.255.255";  // numeric: no name lookup; a plain socket may not send there
    s.app().fwd_port = 2333;
    s.h.click("Prova: invia un QSO di prova");
    // The reason after the colon comes from the system and may differ, so the text is compared up
    // to there.
    EXPECT_TRUE(s.toast_starting("QSO di prova").starts_with("QSO di prova non inviato a 255.255.255.255:2333: "))
        << s.toast();
    EXPECT_EQ(s.app().current_toast->color, theme::RED);
}

TEST(LogTab, PresetsReplaceHostAndPort) {
    LogStation s;
    // Blanks around the host and an unrelated port show that a preset overwrites both fields,
    // whatever they held.
    s.app().fwd_host = " 10.0.0.9 ";
    s.app().fwd_port = 9999;
    s.h.click("Log4OM, ADIF message (2234)");
    EXPECT_EQ(s.app().fwd_host, "127.0.0.1");
    EXPECT_EQ(s.app().fwd_port, 2234);
    s.h.click("Ham Radio Deluxe Logbook (2333)");
    EXPECT_EQ(s.app().fwd_port, 2333);
    s.app().fwd_port = 0;  // out of range, as a hand-edited settings file may hold
    // Drawing the tab is enough to bring the port back into range: 0 becomes 1, the lowest port
    // allowed.
    s.h.frames(1);
    EXPECT_EQ(s.app().fwd_port, 1);
}

TEST(LogTab, WorkedBeforeFileChosenCancelledAndReloaded) {
    LogStation s;
    testsupport::FakePath path;
    const auto fixture = s.home / "hrd.adi";
    // Three QSOs with two calls: Q2AAA on two bands counts once among the calls, hence "3 QSO
    // letti, 2 nominativi" and two entries in the imported list.
    testsupport::write_text(fixture, "<EOH>\n<CALL:5>Q2AAA <BAND:3>20m <EOR>\n<CALL:5>Q2AAA <BAND:3>40m <EOR>\n"
                                     "<CALL:5>Q3BBB <BAND:3>20m <EOR>\n");
    path.add("zenity", "sleep 0.3\necho '" + fixture.string() + "'\n");
    s.h.click("Scegli…");
    EXPECT_TRUE(s.app().import_dialog);  // the frames go on while it is open
    ASSERT_TRUE(testsupport::eventually([&] {
        s.h.frame();
        return !s.app().import_dialog;
    }));
    s.h.frames(1);
    EXPECT_EQ(s.app().b4_adif_path, fixture.string());
    ASSERT_TRUE(testsupport::eventually([&] {  // read beside the window's thread
        s.h.frame();
        return s.app().import_status != "Nessun file";
    }));
    EXPECT_TRUE(uitest::shows(s.h, "3 QSO letti, 2 nominativi"));
    EXPECT_TRUE(uitest::shows(s.h, "Ogni stazione decodificata è segnata NUOVO, B4 (già collegata su questa banda) o B4 su "
                         "altra banda. Fonti: il registro di KOV-QUP (2 nominativi in tutto), un file ADIF e Cloudlog."));

    // Zenity ends with status 1 and prints nothing when cancelled. Path and imported calls must
    // then stay as the first choice left them.
    path.add("zenity", "exit 1\n");
    s.h.click("Scegli…");
    ASSERT_TRUE(testsupport::eventually([&] {
        s.h.frame();
        return !s.app().import_dialog;
    }));
    EXPECT_EQ(s.app().b4_adif_path, fixture.string());
    EXPECT_EQ(s.app().imported.size(), 2u);
    uitest::save_tab_picture(s.h, "settings-log");

    s.app().b4_adif_path.clear();
    // With no path to read, a reload empties the imported list right away, so no wait is needed
    // here.
    s.h.click("Ricarica");
    EXPECT_TRUE(s.app().imported.empty());
    EXPECT_TRUE(uitest::shows(s.h, "Nessun file"));
}

TEST(LogTab, ExportThroughThePolledSaveDialog) {
    LogStation s;
    testsupport::FakePath path;
    const auto out = s.home / "copia.adi";
    path.add("zenity", "echo '" + out.string() + "'\n");
    s.h.click("Esporta ADIF…");
    ASSERT_TRUE(testsupport::eventually([&] {
        s.h.frame();
        // A closed dialog does not yet mean a written file; the toast tells that the export is
        // over.
        return !s.app().export_dialog && !s.toast().empty();
    }));
    EXPECT_EQ(s.toast(), "0 QSO esportati in " + out.string());
    EXPECT_EQ(testsupport::read_text(out).size(), 57u);  // the header alone
}

TEST(LogTab, CloudlogGroupInertWhileOffAndEachToggleEndsTheBackOff) {
    LogStation s;
    s.app().cloudlog.enabled = false;
    s.app().b4_cloudlog = true;
    // A lookup held back for two minutes. While Cloudlog is off, neither the box nor the slug
    // field may react, so this time must survive the click.
    s.app().next_lookup = kT + 120;
    s.h.frames(1);
    EXPECT_TRUE(uitest::shows(s.h, "Attiva prima Cloudlog nella sua scheda."));
    s.h.click("Chiedi a Cloudlog se ogni stazione è già collegata");
    EXPECT_TRUE(s.app().b4_cloudlog);
    EXPECT_EQ(s.app().next_lookup, kT + 120);
    s.h.click("b4_slug");
    s.h.type("abc");
    EXPECT_TRUE(s.app().b4_slug.empty());

    s.app().cloudlog.enabled = true;
    s.app().lookup_status = StatusLine{false, "Cloudlog non raggiungibile: rifiutata"};
    s.h.frames(1);
    EXPECT_FALSE(uitest::shows(s.h, "Attiva prima Cloudlog nella sua scheda."));
    EXPECT_TRUE(uitest::shows(s.h, "Cloudlog non raggiungibile: rifiutata"));
    // The box starts ticked, so the first click clears it and the second sets it. The delay is put
    // back before each click, to show that either direction ends it at once.
    for (bool want : {false, true}) {
        s.app().next_lookup = kT + 120;
        s.h.click("Chiedi a Cloudlog se ogni stazione è già collegata");
        EXPECT_EQ(s.app().b4_cloudlog, want);
        EXPECT_EQ(s.app().next_lookup, 0.0);
    }
}

}  // namespace
