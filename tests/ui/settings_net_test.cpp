// The "Rete UDP" and "Cloudlog" tabs: what they derive (tables), the UDP
// link reopened once per edit against a plain receiver and the real
// udp_daemon, the map link at a fake opener, and the Cloudlog requests
// against the fake HTTP server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "core/app.h"
#include "fakes/http_server.h"
#include "fakes/support.h"
#include "fakes/udp_peer.h"
#include "harness.h"
#include "platform/proc.h"
#include "tab_host.h"
#include "ui/settings/net_view.h"
#include "ui/settings/tabs.h"

namespace {

using namespace std::chrono_literals;
using netview::Line;
using testsupport::FakeUdpServer;
using testsupport::wire_type;
using uitest::Harness;

// Every profile gets the same grid square, since these tests turn on id, name, call and the active
// mark.
cloudlog::StationProfile profile(std::string id, std::string name, std::string call, bool active = false) {
    return {std::move(id), std::move(name), std::move(call), "JN45", active};
}

// ---- Derived texts

TEST(NetView, UdpStatusLines) {
    udp::UdpConfig on;
    on.host = "239.255.0.0";
    on.port = 2238;
    // A copy that differs in the enabled flag alone, so the rows below compare like with like.
    udp::UdpConfig off = on;
    off.enabled = false;
    struct Case {
        const udp::UdpConfig* c;
        bool open, opening, shot;
        Line want;
    };
    // The rows fix which state wins: switched off beats screenshot mode, and the red line is left
    // for a link that is enabled, neither open nor opening, and not in a screenshot.
    const Case cases[] = {
        {&off, false, false, false, {"Spento", theme::MUTED}},
        {&off, false, false, true, {"Spento", theme::MUTED}},
        {&on, true, false, false, {"Attivo: invio a 239.255.0.0:2238", theme::GREEN}},
        {&on, false, true, false, {"In apertura: ricerca dell'indirizzo di 239.255.0.0…", theme::AMBER}},
        {&on, false, false, true, {"Non avviato (immagine di prova)", theme::MUTED}},
        {&on, false, false, false, {"Non avviato: controlla indirizzo e porta", theme::RED}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(netview::udp_status(*c.c, c.open, c.opening, c.shot), c.want) << c.want.text;

    // A companion may run while the configuration file failed: only the check's own verdict counts.
    EXPECT_EQ(netview::jtalert_line("File di configurazione per JTAlert non scritto: disco pieno", false),
              (Line{"File di configurazione per JTAlert non scritto: disco pieno", theme::RED}));
    // The flag decides between green and red, whatever the text says; an empty text gives no line
    // even when the flag is true.
    EXPECT_EQ(netview::jtalert_line("ok", true), (Line{"ok", theme::GREEN}));
    EXPECT_FALSE(netview::jtalert_line("", true));
}

TEST(NetView, UdpReopensOnlyOnceAnEditIsOverAndSomethingChanged) {
    // Both start from the defaults and so are equal. The third argument says that an edit is still
    // going on, which holds the reopening back even when the host differs.
    udp::UdpConfig applied, c;
    EXPECT_FALSE(netview::udp_reopen_due(c, applied, false));
    c.host = "127.0.0.2";
    EXPECT_TRUE(netview::udp_reopen_due(c, applied, false));
    EXPECT_FALSE(netview::udp_reopen_due(c, applied, true));
    c = applied;
    // The JTAlert flag alone is a difference too, because it changes the id the link presents
    // itself with.
    c.jtalert = !c.jtalert;
    EXPECT_TRUE(netview::udp_reopen_due(c, applied, false));
}

TEST(NetView, MapLinkEncodesTheCallAsAQueryValue) {
    // The call is trimmed and put in capitals before it is encoded, so "x=1" becomes X%3D1. The
    // slash of a portable call stays bare, an inner blank becomes %20, and È is encoded as its two
    // UTF-8 bytes.
    const std::pair<const char*, const char*> cases[] = {
        {" q1abc/p ", "Q1ABC/P"}, {"", ""}, {"Q1A&x=1", "Q1A%26X%3D1"}, {"Q1 A#", "Q1%20A%23"},
        {"È", "%C3%88"},
    };
    for (const auto& [call, enc] : cases)
        EXPECT_EQ(netview::psk_map_url(call),
                  fmt::format("https://pskreporter.info/pskmap.html?preset&callsign={}&txrx=rx&timerange=3600", enc))
            << call;
}

TEST(NetView, PskCounters) {
    // Without a time of the last sending, that part is left out altogether; it appears once the
    // time is set, cut to the minute.
    pskreporter::Status s;
    s.sent = 12;
    s.pending = 3;
    EXPECT_EQ(netview::psk_counters(s), "12 spot inviati · 3 in attesa");
    s.last = std::chrono::system_clock::time_point(std::chrono::seconds(1800000010));  // 08:00:10 UTC
    EXPECT_EQ(netview::psk_counters(s), "12 spot inviati · 3 in attesa · ultimo invio 08:00 UTC");
}

TEST(NetView, ProfileFacesRowsAndWarnings) {
    const std::vector<cloudlog::StationProfile> none;
    const std::vector<cloudlog::StationProfile> two = {profile("1", "Casa", "Q1ABC", true),
                                                       profile("7", "Portatile", "Q1ABC/P")};
    // With no list loaded, the face falls back to the remembered call, or to the bare id when
    // there is none. A loaded list wins: profile 7 shows Q1ABC/P and not the remembered OLD.
    EXPECT_EQ(netview::profile_face(none, "1", ""), "ID 1");
    EXPECT_EQ(netview::profile_face(none, "3", "Q1XYZ"), "3 · Q1XYZ");
    EXPECT_EQ(netview::profile_face(two, "7", "OLD"), "7 · Portatile (Q1ABC/P)");
    EXPECT_EQ(netview::profile_face(two, "9", ""), "ID 9");
    EXPECT_EQ(netview::profile_row(two[0]), "1 · Casa  (Q1ABC, attivo)");
    EXPECT_EQ(netview::profile_row(two[1]), "7 · Portatile  (Q1ABC/P)");

    EXPECT_FALSE(netview::unknown_profile(none, "99"));  // nothing loaded: no warning
    EXPECT_FALSE(netview::unknown_profile(two, "7"));
    EXPECT_EQ(netview::unknown_profile(two, "99"),
              "L'ID profilo 99 non esiste in questo Cloudlog: scegline uno dall'elenco.");

    // The last field has three outcomes: "-" for no warning, a call for a warning that offers to
    // adopt it, and an empty optional for a warning with nothing to adopt.
    struct Case {
        const char* theirs;
        const char* mine;
        std::optional<std::string> adopt;  // "-" for no warning at all
    };
    // Both calls are compared trimmed and without regard to case, and a profile without a call
    // raises no warning. A prefix as in PJ4/Q1ABC still makes a call to adopt, while a plain word
    // or a call with a blank inside does not.
    const Case cases[] = {
        {"", "Q1KOV", "-"},
        {"Q1ABC", " q1abc ", "-"},
        {" q1abc", "Q1ABC", "-"},
        {"Q1ABC", "Q1KOV", "Q1ABC"},
        {"PJ4/Q1ABC", "Q1KOV", "PJ4/Q1ABC"},
        {"STAZIONE", "Q1KOV", std::nullopt},
        {"Q1 ABC", "Q1KOV", std::nullopt},
    };
    for (const auto& c : cases) {
        auto m = netview::call_mismatch(c.theirs, c.mine);
        // An empty optional is not equal to "-", so the rows without a call to adopt go on to the
        // checks below.
        if (c.adopt == "-") {
            EXPECT_FALSE(m) << c.theirs;
            continue;
        }
        ASSERT_TRUE(m) << c.theirs;
        EXPECT_EQ(m->adopt, c.adopt) << c.theirs;
    }
    // The own call is given as q1kov and shown in capitals.
    EXPECT_EQ(netview::call_mismatch("Q1ABC", "q1kov")->text,
              "Il profilo è di Q1ABC, il tuo nominativo qui è Q1KOV: i QSO verranno inviati come Q1ABC.");
    EXPECT_EQ(netview::cloud_line({true, "Prova in corso…"}), (Line{"Prova in corso…", theme::GREEN}));
    EXPECT_EQ(netview::cloud_line({false, "x"}), (Line{"x", theme::RED}));
}

// ---- "Rete UDP"

// A station whose UDP link points at `server`, opened once, the first datagrams read.
struct UdpStation {
    testsupport::ScratchHome home;
    Harness h;
    explicit UdpStation(const udp::UdpConfig& cfg) {
        // A script that merely sleeps takes the place of the companion program, and it is set
        // before the link is applied.
        h.app().jtalert_program = testsupport::write_script(home / "companion", "sleep 60\n");
        h.app().udp_config = cfg;
        // Applied before the tab is drawn, so the tab finds the wanted and the applied settings
        // equal and has no reason to reopen. The tests count on a single opening.
        h.app().udp_apply();
        uitest::start_tab(h, ui::settings::udp_tab);
    }
    KovApp& app() { return h.app(); }
};

// Message types in the datagrams, Heartbeats (0) and Closes (6) only.
std::vector<std::uint32_t> greetings(const std::vector<std::string>& datagrams) {
    // Dropping the other message types lets the tests count openings and closings, whatever else
    // the link sends meanwhile.
    std::vector<std::uint32_t> out;
    for (const auto& d : datagrams)
        if (wire_type(d) == 0 || wire_type(d) == 6) out.push_back(wire_type(d));
    return out;
}

std::vector<std::string> drain(sock::UdpSocket& s) {
    std::vector<std::string> out;
    // A wait of zero takes what has already arrived. The loop ends on a socket error, through the
    // outer value, or when no datagram is left, through the inner one.
    while (auto d = s.receive(0ms)) {
        if (!*d) break;
        out.push_back((*d)->data);
    }
    return out;
}

TEST(UdpTab, AddressTypedKeyByKeyReopensOnceWhenLeft) {
    FakeUdpServer a = FakeUdpServer::start("127.0.0.1");
    // The second receiver has the same port on another loopback address, so editing the host alone
    // moves the link from one to the other.
    auto b = sock::UdpSocket::bind("127.0.0.2", a.sock.local_port());
    ASSERT_TRUE(b) << b.error();
    UdpStation s(a.config());
    ASSERT_TRUE(s.app().udp);
    EXPECT_EQ(greetings({a.next()}), std::vector<std::uint32_t>{0});
    // Whatever else came with the opening is thrown away here, so the later checks see just what
    // the edit causes.
    a.drain();

    s.h.click("udp_host");
    // Selects the old address, so that the typed one replaces it instead of being added to it.
    s.h.key(ImGuiKey_A, {.ctrl = true});
    s.h.type("127.0.0.2");
    // The wanted settings follow each key, while the applied ones keep describing the open link.
    // If they moved together, every half-typed address would close and reopen it.
    EXPECT_EQ(s.app().udp_config.host, "127.0.0.2");
    EXPECT_EQ(s.app().udp_applied.host, "127.0.0.1");  // nothing reopened while typing
    EXPECT_TRUE(greetings(a.drain()).empty());
    EXPECT_TRUE(greetings(drain(*b)).empty());

    s.h.key(ImGuiKey_Enter);
    s.h.frames(3);
    EXPECT_EQ(s.app().udp_applied.host, "127.0.0.2");
    // This wait takes the first Heartbeat off the socket itself, so the check on b two lines down
    // looks for any greeting that came after it.
    ASSERT_TRUE(testsupport::eventually([&] { return !greetings(drain(*b)).empty(); }));
    EXPECT_EQ(greetings(a.drain()), std::vector<std::uint32_t>{6});  // one Close from the old link
    EXPECT_TRUE(greetings(drain(*b)).empty());                        // and one Heartbeat, no more
    EXPECT_TRUE(uitest::shows(s.h, "Attivo: invio a 127.0.0.2:" + std::to_string(a.sock.local_port())));

    // Into the field and out again without a change: nothing is sent.
    s.h.click("udp_host");
    // Leaving the field ends an edit, as Enter does above, but the wanted and applied settings are
    // still equal, so no reopening is due.
    s.h.key(ImGuiKey_Tab);
    s.h.frames(3);
    EXPECT_TRUE(greetings(drain(*b)).empty());
}

TEST(UdpTab, PortDragReopensWhenReleased) {
    FakeUdpServer a = FakeUdpServer::start("127.0.0.1");
    UdpStation s(a.config());
    a.next();
    a.drain();
    auto port = s.h.find("udp_port");
    ASSERT_TRUE(port);
    const std::uint16_t before = s.app().udp_config.port;
    // Pulls the port 60 pixels to the right in 12 steps with the button held. The value reached is
    // not fixed by the test; it must differ from the old one, and the link must end up on it.
    s.h.drag(port->centre(), ImVec2(port->centre().x + 60, port->centre().y), 12);
    EXPECT_NE(s.app().udp_config.port, before);
    s.h.frames(2);
    EXPECT_EQ(s.app().udp_applied.port, s.app().udp_config.port);
    EXPECT_EQ(greetings(a.drain()), std::vector<std::uint32_t>{6});  // one Close for the whole drag
}

TEST(UdpTab, JtalertBoxClosesThenGreetsUnderTheNewId) {
    FakeUdpServer a = FakeUdpServer::start("127.0.0.1");
    // The link starts with JTAlert mode off, so the click below switches it on and changes the id.
    UdpStation s(a.config(false));
    a.next();
    a.drain();
    s.h.click("Compatibilità JTAlert (KOV-QUP si presenta come WSJT-X)");
    EXPECT_TRUE(s.app().udp_config.jtalert);
    // The order is part of the check: the receiver first gets a Close under the old id, which lets
    // it forget that station, and then a Heartbeat under the new one.
    EXPECT_EQ(a.next(), testsupport::Wire::header(6, "KOV-QUP").b);
    const std::string hb = a.next();
    EXPECT_EQ(wire_type(hb), 0u);
    // A Heartbeat carries more fields after the header, so its beginning alone is compared; the
    // Close above is the header and nothing else.
    EXPECT_TRUE(hb.starts_with(testsupport::Wire::header(0, "WSJT-X - KOV-QUP").b));
    // The check ran at once: its line is shown once the file's answer is in,
    // green only when it succeeded.
    ASSERT_TRUE(testsupport::eventually([&] {
        s.h.frame();
        return !s.app().jtalert_status.empty();
    }));
    s.h.frames(2);
    // The file may be written or not, depending on the machine, so the test looks for whatever
    // text the check gave.
    EXPECT_TRUE(uitest::shows(s.h, s.app().jtalert_status));
}

TEST(UdpTab, JtalertBoxSeenByUdpDaemon) {
    KOV_REQUIRE_PEER(daemon, "udp_daemon");
    const unsigned short port = testsupport::free_port(true);
    // The daemon is a separate process and prints each station it finds or loses; those lines are
    // what this test reads.
    auto child = proc::Child::spawn({daemon.string(), "-p", std::to_string(port)});
    ASSERT_TRUE(child) << child.error();
    udp::UdpConfig cfg;
    cfg.port = port;
    cfg.jtalert = false;
    UdpStation s(cfg);
    // Heartbeats until the daemon has seen the station.
    std::string out;
    ASSERT_TRUE(testsupport::eventually([&] {
        // A Heartbeat is sent in each round, because a datagram that arrives before the daemon has
        // opened its port is simply lost.
        s.app().udp->heartbeat();
        s.h.frame();
        auto line = child->read_line(100ms);
        // The outer value fails on a read error and the inner one is empty when no line came
        // within 100 ms; in both cases the round ends and the next one tries again.
        if (line && *line) out += **line + "\n";
        return out.find("Discovered WSJT-X instance: KOV-QUP") != std::string::npos;
    })) << out;
    s.h.click("Compatibilità JTAlert (KOV-QUP si presenta come WSJT-X)");
    // The new id ends in the old one, but the two searches cannot be confused: after "instance: "
    // one goes on with KOV-QUP and the other with WSJT-X.
    out += testsupport::read_until(*child, "Discovered WSJT-X instance: WSJT-X - KOV-QUP");
    const auto removed = out.find("Removed WSJT-X instance: KOV-QUP");
    ASSERT_NE(removed, std::string::npos) << out;
    // Positions in the collected output give the order: the old station must be removed before the
    // new one is found, or the daemon would list two stations for one program.
    EXPECT_GT(out.find("Discovered WSJT-X instance: WSJT-X - KOV-QUP"), removed) << out;
}

TEST(UdpTab, PresetsSendOnlyWhenTheyChangeSomething) {
    // The settings are built in a lambda called on the spot, since the station applies them in its
    // constructor.
    UdpStation s([] {
        udp::UdpConfig c;
        c.port = 2237;
        c.jtalert = false;
        return c;
    }());
    // Moves the clock on from the moment of opening, so that a reopening would stamp a later
    // heartbeat time and be noticed.
    s.h.advance(1);
    const double opened = s.app().heartbeat_time;
    s.h.click("Locale 2237");
    s.h.frames(2);
    EXPECT_EQ(s.app().heartbeat_time, opened);  // the same host and port: not reopened
    // This preset changes the host and keeps port 2237. One difference is enough, and the applied
    // host shows that the link was reopened.
    s.h.click("JTAlert multicast 239.255.0.0");
    EXPECT_EQ(s.app().udp_config.host, "239.255.0.0");
    EXPECT_EQ(s.app().udp_config.port, 2237);
    EXPECT_EQ(s.app().udp_applied.host, "239.255.0.0");  // reopened
}

TEST(UdpTab, UntickingClosesTheLinkAndReadsSpento) {
    FakeUdpServer a = FakeUdpServer::start("127.0.0.1");
    UdpStation s(a.config());
    a.next();
    a.drain();
    s.h.click("Attiva il server UDP");
    // The link is gone as soon as the click is handled, so the Close read next must have been sent
    // before it was dropped.
    EXPECT_FALSE(s.app().udp);
    EXPECT_EQ(a.next(), testsupport::Wire::header(6, "KOV-QUP").b);
    EXPECT_TRUE(uitest::shows(s.h, "Spento"));
    uitest::save_tab_picture(s.h, "settings-udp-off");
}

TEST(UdpTab, ScreenshotModeAndABadAddress) {
    Harness h;
    // An app made with a picture path is in screenshot mode: it opens no link, and the tab gives
    // that as the reason instead of the red error.
    h.set_app(std::make_unique<KovApp>(h.clock(), std::filesystem::path("/tmp/never-written.png")));
    uitest::start_tab(h, ui::settings::udp_tab);
    EXPECT_TRUE(uitest::shows(h, "Non avviato (immagine di prova)"));

    Harness live;
    live.app().udp_config.host = "300.1.2.3";  // no such address: the link cannot open
    live.app().udp_apply();
    uitest::start_tab(live, ui::settings::udp_tab);
    // The name is looked up on a worker; its answer comes a few frames later.
    EXPECT_TRUE(testsupport::eventually([&] { return uitest::shows(live, "Non avviato: controlla indirizzo e porta"); }));

    // While a name server keeps the lookup waiting, the tab says so and the
    // window goes on drawing; the answer opens the link.
    Harness slow;
    // The flag is shared by pointer because the resolver runs on a worker, which may still be
    // reading it when this function has returned.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    slow.app().resolver = [answered](std::string_view, std::uint16_t port, sock::Proto proto) {
        // Waits for the flag for at most 3000 times 10 ms, about 30 s, so a test that fails early
        // does not leave the worker waiting for good.
        for (int i = 0; i < 3000 && !*answered; ++i) std::this_thread::sleep_for(10ms);
        // The answer is a loopback address whatever name was asked for. The active line below
        // still shows companion.lan, so it uses the configured name and not the address found.
        return sock::resolve("127.0.0.1", port, proto);
    };
    slow.app().udp_config.host = "companion.lan";
    slow.app().udp_config.port = testsupport::free_port(true);
    slow.app().udp_apply();
    uitest::start_tab(slow, ui::settings::udp_tab);
    // Must be checked before the flag is set; afterwards the lookup may end at any moment and the
    // line change to the active one.
    EXPECT_TRUE(uitest::shows(slow, "In apertura: ricerca dell'indirizzo di companion.lan…"));
    uitest::save_tab_picture(slow, "settings-udp-opening");
    *answered = true;
    const std::string active = fmt::format("Attivo: invio a companion.lan:{}", slow.app().udp_config.port);
    EXPECT_TRUE(testsupport::eventually([&] { return uitest::shows(slow, active); }));
}

TEST(UdpTab, PskPartAndTheMapAtTheOpener) {
    testsupport::FakePath path;
    // An empty script in place of the real opener: no browser starts, and the arguments it was
    // called with can be read back.
    path.add("xdg-open", "");
    Harness h;
    h.app().udp_config.enabled = false;
    // Blanks and small letters on purpose: the link must carry Q1ABC/P, trimmed and in capitals.
    h.app().my_call = " q1abc/p ";
    uitest::start_tab(h, ui::settings::udp_tab);
    EXPECT_FALSE(uitest::shows(h, "Con la banda simulata non si inviano spot."));  // reporting off
    EXPECT_FALSE(uitest::shows(h, "0 spot inviati · 0 in attesa"));
    h.click("Apri la mappa dei miei spot");
    // The opener is a process of its own, so its run is awaited before its arguments are read.
    ASSERT_TRUE(testsupport::eventually([&] { return path.ran("xdg-open"); }));
    EXPECT_EQ(path.args("xdg-open"),
              std::vector<std::string>{
                  "https://pskreporter.info/pskmap.html?preset&callsign=Q1ABC/P&txrx=rx&timerange=3600"});

    // With reporting on, the counters, the last error and the note about the simulated band appear
    // together; none of them replaces another.
    h.app().psk_enabled = true;
    h.app().psk_status.error = "rete irraggiungibile";
    h.app().audio_source = RxSource::Sim;
    h.app().screenshot = std::filesystem::path("/tmp/never-written.png");  // no worker is started
    h.frames(2);
    EXPECT_TRUE(uitest::shows(h, "0 spot inviati · 0 in attesa"));
    EXPECT_TRUE(uitest::shows(h, "Ultimo invio non riuscito: rete irraggiungibile"));
    EXPECT_TRUE(uitest::shows(h, "Con la banda simulata non si inviano spot."));
    // Both settings go back before another frame is drawn, so reporting is off again by the time
    // screenshot mode ends.
    h.app().screenshot.reset();
    h.app().psk_enabled = false;
    uitest::save_tab_picture(h, "settings-udp");
}

// ---- "Cloudlog"

constexpr const char* kKey = "segreto42";

// The server is declared first and so destroyed last: requests the app still has under way find it
// alive until the harness is gone.
struct CloudStation {
    testsupport::HttpServer srv;
    Harness h;
    CloudStation() {
        h.app().cloudlog.enabled = true;
        h.app().cloudlog.url = srv.url();
        h.app().cloudlog.key = kKey;
        // The key is the last part of the path, so a request with a wrong key would not meet this
        // answer. The second profile has no active mark, and its call is a word that cannot be
        // taken as a call.
        srv.on("GET", std::string("/index.php/api/station_info/") + kKey,
               {200,
                R"([{"station_id":"1","station_profile_name":"Casa","station_callsign":"Q1ABC","station_active":"1"},)"
                R"({"station_id":"7","station_profile_name":"Portatile","station_callsign":"STAZIONE"}])",
                "application/json", {}, false});
        srv.on("GET", std::string("/index.php/api/auth/") + kKey,
               {200, R"({"status":"valid","rights":"rw"})", "application/json", {}, false});
        uitest::start_tab(h, ui::settings::cloudlog_tab);
    }
    KovApp& app() { return h.app(); }
    // Draws a frame before each check, since answers from the workers reach the app's state
    // through the frames.
    bool until(const std::function<bool()>& pred) {
        return testsupport::eventually([&] {
            h.frame();
            return pred();
        });
    }
};

TEST(CloudlogTab, LoadProfilesChooseOneAndTheWarnings) {
    CloudStation s;
    EXPECT_FALSE(uitest::shows(s.h, "Premi \"Carica profili\""));  // the list is closed
    s.srv.hold(true);  // the answer waits until the status has been seen
    s.h.click("Carica profili");
    EXPECT_TRUE(uitest::shows(s.h, "Leggo i profili…"));
    // Makes sure the request has reached the server before it is let go; otherwise the release
    // could come too early and find nothing to release.
    ASSERT_TRUE(testsupport::eventually([&] { return s.srv.held() == 1; }));
    // Holding is switched off before the release, so that requests arriving later are answered
    // directly.
    s.srv.hold(false);
    s.srv.release();
    ASSERT_TRUE(s.until([&] { return s.app().profiles.size() == 2; }));
    EXPECT_TRUE(uitest::shows(s.h, "2 profili trovati"));
    EXPECT_EQ(s.app().cloudlog.station_id, "1");  // the configured id exists
    EXPECT_EQ(s.app().cloudlog.station_call, "Q1ABC");

    // Q1ABC is not the own call Q1KOV: the amber warning and the button.
    s.h.frames(1);
    EXPECT_TRUE(uitest::shows(s.h, "Il profilo è di Q1ABC, il tuo nominativo qui è Q1KOV: i QSO verranno inviati come Q1ABC."));
    s.h.click("Usa Q1ABC come mio nominativo");
    // Adopting the call removes the mismatch, which is why the button is gone one frame later.
    EXPECT_EQ(s.app().my_call, "Q1ABC");
    EXPECT_NE(s.app().tx_msgs[5].find("Q1ABC"), std::string::npos);  // the messages follow at once
    s.h.frames(1);
    EXPECT_FALSE(uitest::shows(s.h, "Usa Q1ABC come mio nominativo"));

    // A profile whose call is no call: the warning without the button.
    s.h.click("clprofile");
    ASSERT_TRUE(uitest::shows(s.h, "7 · Portatile  (STAZIONE)"));
    s.h.click("7 · Portatile  (STAZIONE)");
    // Choosing a row stores the call along with the id, so the warning can be worked out from the
    // stored call.
    EXPECT_EQ(s.app().cloudlog.station_id, "7");
    EXPECT_EQ(s.app().cloudlog.station_call, "STAZIONE");
    s.h.frames(1);
    EXPECT_TRUE(uitest::shows(s.h, "Il profilo è di STAZIONE, il tuo nominativo qui è Q1ABC: i QSO verranno inviati come "
                         "STAZIONE."));
    EXPECT_FALSE(uitest::shows(s.h, "Usa STAZIONE come mio nominativo"));
    // The warning alone changes nothing: the own call remains the one adopted from the first
    // profile.
    EXPECT_EQ(s.app().my_call, "Q1ABC");

    // An id no loaded profile has: the red warning.
    s.app().cloudlog.station_id = "99";
    s.h.frames(1);
    EXPECT_TRUE(uitest::shows(s.h, "L'ID profilo 99 non esiste in questo Cloudlog: scegline uno dall'elenco."));
    uitest::save_tab_picture(s.h, "settings-cloudlog");
}

TEST(CloudlogTab, KeyTestLoadsTheProfilesByItself) {
    CloudStation s;
    s.app().cloud_status = StatusLine{false, "Chiave non valida: vecchia"};
    s.srv.hold(true);
    s.h.click("Prova collegamento");
    EXPECT_TRUE(uitest::shows(s.h, "Prova in corso…"));  // green while waiting, after a red answer
    ASSERT_TRUE(testsupport::eventually([&] { return s.srv.held() == 1; }));
    s.srv.hold(false);
    s.srv.release();
    ASSERT_TRUE(s.until([&] { return !s.app().profiles.empty(); }));
    s.h.frames(1);
    EXPECT_TRUE(uitest::shows(s.h, "2 profili trovati"));
    std::vector<std::string> asked;
    // Cuts each path at its last slash, which takes the key off: "/index.php/api/auth/segreto42"
    // becomes "/index.php/api/auth".
    for (const auto& r : s.srv.seen()) asked.push_back(r.target.substr(0, r.target.rfind('/')));
    // The whole list is compared, so this fixes the order and the number of requests: one key
    // test, then one request for the profiles.
    EXPECT_EQ(asked, (std::vector<std::string>{"/index.php/api/auth", "/index.php/api/station_info"}));
}

TEST(CloudlogTab, UnreachableServerNeverShowsTheKey) {
    // Connecting to this port is refused, which gives a quick failure without a server.
    testsupport::RefusedPort closed;
    Harness h;
    uitest::start_tab(h, ui::settings::cloudlog_tab);
    h.app().cloudlog.url = fmt::format("http://127.0.0.1:{}/{}", closed.port(), kKey);  // even inside the address
    h.app().cloudlog.key = kKey;
    h.click("Prova collegamento");
    ASSERT_TRUE(testsupport::eventually([&] {
        h.frame();
        // The waiting text is itself a status, so the loop goes on until another text has replaced
        // it.
        return h.app().cloud_status && h.app().cloud_status->text != "Prova in corso…";
    }));
    const std::string text = h.app().cloud_status->text;
    EXPECT_TRUE(text.starts_with("Cloudlog non raggiungibile: ")) << text;
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    EXPECT_FALSE(h.app().cloud_status->ok);
    h.frames(1);
    // Looks through every label of the window, in case the key turns up somewhere other than in
    // the status line.
    for (const auto& label : h.labels()) EXPECT_EQ(label.find(kKey), std::string::npos) << label;
}

TEST(CloudlogTab, SendPendingCountsWhatAResendWouldQueue) {
    CloudStation s;
    s.srv.hold(true);  // uploads stay in flight
    s.srv.on("POST", "/index.php/api/qso", {201, R"({"status":"created"})", "application/json", {}, false});
    for (int i = 0; i < 5; ++i) {
        LogEntry e;
        e.call = fmt::format("Q2A{}", static_cast<char>('A' + i));
        e.id = static_cast<std::uint64_t>(i + 1);
        // The first QSO is marked as uploaded, the second as failed and the other three have no
        // result yet. The last two kinds count as pending: 1 + 3 gives the 4 on the button.
        e.cloudlog = i == 0 ? std::optional<bool>(true) : (i == 1 ? std::optional<bool>(false) : std::nullopt);
        s.app().log.push_back(e);
    }
    s.h.frames(1);
    ASSERT_TRUE(uitest::shows(s.h, "Invia i QSO non ancora inviati (4)"));
    s.h.click("Invia i QSO non ancora inviati (4)");
    s.h.frames(1);
    // Three at the server, one waiting: none left to queue, the button disabled.
    EXPECT_TRUE(uitest::shows(s.h, "Invia i QSO non ancora inviati (0)"));
    // Three uploads run at a time, so of the four queued one waits. QSOs already queued are no
    // longer counted, which brings the button to 0.
    EXPECT_EQ(s.app().upload_queue.in_flight(), 3u);
    // A click on the disabled button must not queue anything twice: the total stays at four.
    s.h.click("Invia i QSO non ancora inviati (0)");
    EXPECT_EQ(s.app().upload_queue.in_flight() + s.app().upload_queue.waiting(), 4u);
    // Without this, the fourth upload, which starts when one of the three is done, would be held
    // at the server and the queue would not empty.
    s.srv.hold(false);
    s.srv.release();
    ASSERT_TRUE(s.until([&] { return s.app().upload_queue.in_flight() == 0 && s.app().upload_queue.waiting() == 0; }));
}

// The brightest pixel of the control `label` in the next frame's picture.
int brightest(Harness& h, std::string_view label) {
    const auto box = h.find(label);
    // No such control gives -1, which no real picture can: a wholly black control gives 0.
    if (!box) return -1;
    int w = 0, hh = 0;
    const auto px = h.pixels(w, hh);
    int most = 0;
    for (int y = static_cast<int>(box->min.y); y < static_cast<int>(box->max.y); ++y)
        for (int x = static_cast<int>(box->min.x); x < static_cast<int>(box->max.x); ++x) {
            // Four bytes a pixel, row after row: in a picture 800 wide, the pixel at x 10, y 2
            // starts at byte (2 * 800 + 10) * 4 = 6440.
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            // The sum of the three colours, at most 3 * 255 = 765; the fourth byte is left out.
            most = std::max(most, p[0] + p[1] + p[2]);
        }
    return most;
}

// With "Usa Cloudlog" off its settings are greyed and inert, as the log
// tab's Cloudlog group; the buttons act on what is stored all the same.
TEST(CloudlogTab, SwitchedOffTheSettingsAreGreyedAndInert) {
    CloudStation s;
    // Measured while the settings are live, as the level that the greyed field must fall below.
    const int lit = brightest(s.h, "cloudlog_url");
    s.app().cloudlog.enabled = false;
    s.h.frames(2);
    EXPECT_LT(brightest(s.h, "cloudlog_url"), lit);
    // Kept to compare with after the clicks and keys below, which must not reach the fields.
    const std::string url = s.app().cloudlog.url;
    s.h.click("cloudlog_url");
    s.h.type("x");
    s.h.click("cloudlog_key");
    s.h.type("y");
    EXPECT_EQ(s.app().cloudlog.url, url);
    EXPECT_EQ(s.app().cloudlog.key, kKey);
    const bool auto_upload = s.app().cloudlog.auto_upload;
    s.h.click("Invia subito ogni nuovo QSO");
    EXPECT_EQ(s.app().cloudlog.auto_upload, auto_upload);
    s.h.click("clprofile");
    EXPECT_FALSE(uitest::shows(s.h, "Premi \"Carica profili\""));  // its list stays closed
    // The button stays usable while Cloudlog is off and works with the stored address and key, so
    // the profiles still arrive.
    s.h.click("Carica profili");
    ASSERT_TRUE(s.until([&] { return s.app().profiles.size() == 2; }));

    // The same clicks are repeated with Cloudlog on. That they now take effect shows that the
    // controls were found before and were really inert.
    s.app().cloudlog.enabled = true;
    s.h.frames(2);
    s.h.click("cloudlog_url");
    s.h.type("x");
    EXPECT_EQ(s.app().cloudlog.url, url + "x");
    s.h.click("Invia subito ogni nuovo QSO");
    EXPECT_NE(s.app().cloudlog.auto_upload, auto_upload);
}

}  // namespace
