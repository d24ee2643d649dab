// What the settings window's network actions rest on in the station core:
// forwarding that reports why a datagram did not go out, the worked-before
// file chosen in a polled open dialog (and a name that is not UTF-8 refused),
// the export's dialog answered by the frame, the resend count, the UDP
// settings the link was last opened with, the Cloudlog requests' status, and
// a name server that does not answer while a contact is forwarded and the
// UDP link is opened to a host name.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "core/app.h"
#include "core/uploads.h"
#include "fakes/http_server.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FakePath;
using namespace std::chrono_literals;

// A name server that does not answer: every lookup waits until the test lets
// it go (at most 30 s) and then gives 127.0.0.1. Its state outlives the
// station, whose workers may still hold it.
class SilentResolver {
public:
    sock::Resolver resolver() const {
        return [sh = sh_](std::string_view host, std::uint16_t port, sock::Proto proto) {
            std::unique_lock lock(sh->mutex);
            sh->hosts.emplace_back(host);
            sh->changed.notify_all();
            if (!sh->changed.wait_for(lock, 30s, [&] { return sh->released; })) ++sh->unanswered;
            return sock::resolve("127.0.0.1", port, proto);
        };
    }
    // Lookups begun so far, by host, in order.
    std::vector<std::string> asked() const {
        std::lock_guard lock(sh_->mutex);
        return sh_->hosts;
    }
    // Lookups that ran into the limit: nobody answered while they waited.
    int unanswered() const {
        std::lock_guard lock(sh_->mutex);
        return sh_->unanswered;
    }
    void answer() {
        std::lock_guard lock(sh_->mutex);
        sh_->released = true;
        sh_->changed.notify_all();
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> hosts;
        bool released = false;
        int unanswered = 0;
    };
    std::shared_ptr<Shared> sh_ = std::make_shared<Shared>();
};

struct Station : testsupport::Station {
    Station() : testsupport::Station(1'800'000'000) {}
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
    auto sent = background::forward(sock::resolve, "255.255.255.255", 2333, "<CALL:5>K1ABC <EOR>");
    ASSERT_FALSE(sent);
    EXPECT_FALSE(sent.error().empty());

    s.app.screenshot = fs::path("/tmp/x.png");
    sent = s.app.forward_adif("<CALL:5>K1ABC <EOR>");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "inoltro ADIF disattivato");
}

TEST(NetActions, SilentNameServerNeverHoldsTheWindowsThread) {
    Station s;
    SilentResolver dns;
    s.app.resolver = dns.resolver();
    auto logbook = sock::UdpSocket::bind("127.0.0.1", 0);
    auto companion = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(logbook && companion);
    s.app.load_log();
    s.app.prompt_log = false;
    s.app.fwd_enabled = true;
    s.app.fwd_host = " logbook.lan ";
    s.app.fwd_port = logbook->local_port();
    s.app.udp_config.enabled = true;
    s.app.udp_config.jtalert = false;
    s.app.udp_config.host = "companion.lan";
    s.app.udp_config.port = 9;  // replaced below while the first lookup waits
    std::chrono::steady_clock::duration longest{};
    auto step = [&](auto&& f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        longest = std::max(longest, std::chrono::steady_clock::now() - t0);
    };

    // Every call below returns while the lookups it started still wait.
    step([&] { s.app.udp_apply(); });
    EXPECT_TRUE(s.app.udp_opening);
    EXPECT_FALSE(s.app.udp);
    ASSERT_TRUE(testsupport::eventually([&] { return dns.asked().size() == 1; }));
    step([&] {
        s.app.udp_config.port = 10;
        s.app.udp_apply();  // queued behind the waiting lookup, then replaced by the next
        s.app.udp_config.port = companion->local_port();
        s.app.udp_apply();
    });
    s.app.dx_call = "K1ABC";
    step([&] { s.app.log_qso(); });
    ASSERT_EQ(s.app.log.size(), 1u);
    ASSERT_TRUE(testsupport::eventually([&] {
        step([&] { s.app.update(); });
        return dns.asked().size() == 2;
    }));
    for (int i = 0; i < 5; ++i) step([&] { s.app.update(); });
    EXPECT_EQ(dns.asked(), (std::vector<std::string>{"companion.lan", "logbook.lan"}));
    EXPECT_FALSE(s.app.udp) << "no link while its name is looked up";
    EXPECT_EQ(dns.unanswered(), 0) << "the window's thread stood inside a lookup";
    std::cout << "longest step while the name server was silent: "
              << std::chrono::duration<double, std::milli>(longest).count() << " ms\n";

    dns.answer();
    auto got = logbook->receive(30s);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->data, s.app.adif_record(s.app.log[0]));
    ASSERT_TRUE(s.frames_until([&] { return s.app.udp.has_value(); }));
    EXPECT_FALSE(s.app.udp_opening);
    EXPECT_EQ(s.app.udp->target().port(), companion->local_port()) << "only the newest opening counts";
    auto beat = companion->receive(30s);
    ASSERT_TRUE(beat && *beat);
    EXPECT_EQ(dns.asked().size(), 3u) << "the replaced opening was never looked up";
}

TEST(NetActions, ForwardingQueueHasALimit) {
    Station s;
    SilentResolver dns;
    s.app.resolver = dns.resolver();
    s.app.fwd_enabled = true;
    s.app.fwd_host = "logbook.lan";
    std::size_t taken = 0;
    std::expected<void, std::string> last;
    while (taken < 100 && (last = s.app.forward_adif("<CALL:5>K1ABC <EOR>"))) ++taken;
    EXPECT_EQ(last, std::unexpected(std::string("troppi inoltri in attesa")));
    EXPECT_GE(taken, 32u);
    EXPECT_LE(taken, 33u) << "32 waiting, and perhaps one already running";
    dns.answer();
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
    // Written off the window's thread: the frame that took the file name
    // has not waited for the write, whose answer a later frame tells.
    EXPECT_FALSE(s.app.current_toast);
    ASSERT_TRUE(s.frames_until([&] { return s.app.current_toast.has_value(); }));
    EXPECT_TRUE(s.toast_is(theme::GREEN, "0 QSO esportati in")) << s.app.current_toast->text;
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
