// The station log: entries drafted from the QSO state, merges of repeats,
// waiting drafts, the commit end to end (file, tables, toast, udp_daemon,
// forwarding over IPv4 and IPv6), the file read back, and every way the log
// file can be found or fail to be written without losing a byte of it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include "core/app.h"
#include "core/logbook.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/proc.h"
#include "platform/sock.h"
#include "platform/text.h"

#include "log_records.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using logbook::FileState;

using logtext::kHeader;
using logtext::kNewYear;
using logtext::kOwnRecord;

using testsupport::read_text;
using testsupport::write_text;

// A station in its own scratch home with a scripted clock.
struct Station : testsupport::Station {
    // The clock starts at 2025-01-01 01:00:00 UTC; the expected "time_off" text and the date in
    // the export's file name below rest on it.
    Station() : testsupport::Station(kNewYear + 3600) {}
    fs::path file() const { return *logbook::path(); }
    // The default arguments clear the grid and the report, so a call given alone leaves nothing of
    // the partner before.
    void partner(std::string call, std::string grid = "", std::string rcvd = "") {
        app.dx_call = std::move(call);
        app.dx_grid = std::move(grid);
        app.rst_rcvd = std::move(rcvd);
    }
};

// Limits the size of files this process may write, so that a write fails
// part-way as on a full disk (CI runs as root: permissions stop nothing).
class FileSizeLimit {
public:
    // Unless SIGXFSZ is ignored, the first write past the limit ends the whole process; ignored,
    // the write fails with an error the code can handle. The limit counts for the process, so it
    // reaches the file worker's thread too.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_IGN);
        // Lowering the soft limit and keeping the hard one is what lets the destructor raise it
        // again without privileges.
        rlimit r{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

// Checks the file layout by hand, apart from writer and reader: the header,
// one "<EOH>", one record per line each closed by one "<EOR>", and every
// length the UTF-8 byte count of its value (the value is followed by exactly
// one blank and the next tag). Returns the fields of each line.
std::vector<std::vector<std::pair<std::string, std::string>>> check_layout(const std::string& f) {
    std::vector<std::vector<std::pair<std::string, std::string>>> lines;
    EXPECT_TRUE(f.starts_with(kHeader));
    std::size_t eoh = 0;
    for (auto p = f.find("<EOH>"); p != std::string::npos; p = f.find("<EOH>", p + 1)) ++eoh;
    EXPECT_EQ(eoh, 1u);
    std::size_t at = kHeader.size();
    while (at < f.size()) {
        const std::size_t nl = f.find('\n', at);
        EXPECT_NE(nl, std::string::npos) << "last line without a line feed";
        // Leaves the loop because npos + 1 wraps to 0, and the scan would begin again from the
        // start of the file.
        if (nl == std::string::npos) break;
        const std::string line = f.substr(at, nl - at);
        at = nl + 1;
        auto& fields = lines.emplace_back();
        std::size_t p = 0;
        // The comparison takes the whole rest of the line: a tag counts as the closing one when
        // nothing follows it.
        while (p < line.size() && line.compare(p, std::string::npos, "<EOR>") != 0) {
            EXPECT_EQ(line[p], '<') << line;
            const std::size_t colon = line.find(':', p), gt = line.find('>', p);
            // EXPECT does not stop the function, so a malformed tag has to return here, with the
            // fields read so far, before the length is cut out at positions that may be npos.
            if (colon == std::string::npos || gt == std::string::npos || line[p] != '<') return lines;
            // With "<CALL:5>K1ABC <MODE" at p = 0 the colon is at 5 and '>' at 7: the length is 5,
            // the value takes 8 to 12, the blank is at 13 and the next tag begins at 7 + 2 + 5 =
            // 14. Positions in a std::string are bytes, so the length is checked as a byte count.
            const std::size_t len = std::stoul(line.substr(colon + 1, gt - colon - 1));
            const std::string value = line.substr(gt + 1, len);
            EXPECT_TRUE(text::is_valid_utf8(value)) << value;
            EXPECT_EQ(line.substr(gt + 1 + len, 2), " <") << "length of " << line.substr(p, gt - p);
            fields.emplace_back(line.substr(p + 1, colon - p - 1), value);
            p = gt + 2 + len;
        }
        EXPECT_EQ(line.substr(p), "<EOR>") << "one <EOR> closing the line";
    }
    return lines;
}

// A field that is absent and one that is empty both give "", and the first of two equal names
// wins.
std::string field(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view name) {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return "";
}

TEST(LogRules, DraftEntryFromTheQsoState) {
    struct Case {
        const char* what;
        std::optional<double> start_ago;  // s before now
        bool ft4;
        std::size_t band;
        std::int32_t rpt;
        double want_on_ago;
        const char* rst_sent;
        double dial_mhz;
    };
    // A start 20 minutes back is kept, while one 31 minutes back is treated like no start: the
    // contact then begins 60 s before now. Reports are held between -30 and +30 and written with a
    // sign and two digits, so 35 gives "+30" and 0 gives "+00".
    const Case cases[] = {
        {"20 min", 1200, false, 5, -7, 1200, "-07", 14.074},
        {"31 min", 1860, true, 11, 35, 60, "+30", 144.170},
        {"no start", std::nullopt, false, 0, 0, 60, "+00", 1.840},
        {"clamped low", std::nullopt, true, 3, -35, 60, "-30", 7.0475},
    };
    for (const Case& c : cases) {
        double t = kNewYear + 45.5;
        KovApp app([&] { return t; });
        app.dx_call = " k1abc ";
        app.dx_grid = "fn42 ";
        app.rst_rcvd = "-12";
        app.tx_power_w = 100;
        // The transmit tone of 1234 Hz is added to the dial: 14.074 MHz gives 14.075234 MHz in the
        // entry.
        app.set_freqs(app.rx_freq(), 1234);
        app.ft4 = c.ft4;
        app.band = c.band;
        app.rpt_sent = c.rpt;
        if (c.start_ago) app.qso_start = t - *c.start_ago;
        const LogEntry e = app.draft_entry();
        EXPECT_EQ(e.time_on, t - c.want_on_ago) << c.what;
        EXPECT_EQ(e.time_off, t) << c.what;
        // The text shows the end of the contact and not its start: 20 minutes or 60 s before
        // 00:00:45 would fall on 31/12/2024.
        EXPECT_EQ(logbook::time_text(e), "01/01/2025 00:00") << c.what;
        EXPECT_EQ(e.rst_sent, c.rst_sent) << c.what;
        EXPECT_DOUBLE_EQ(e.freq_mhz, c.dial_mhz + 0.001234) << c.what;
        EXPECT_EQ(e.mode, c.ft4 ? "FT4" : "FT8") << c.what;
        EXPECT_EQ(e.band, app.band_name()) << c.what;
        EXPECT_EQ(e.call, "K1ABC");
        EXPECT_EQ(e.grid, "FN42");
        EXPECT_EQ(e.rst_rcvd, "-12");
        EXPECT_EQ(e.tx_pwr, "100");
        EXPECT_FALSE(e.cloudlog);
        // The own call is left empty in a draft; the end-to-end test below finds it in the record
        // after the commit.
        EXPECT_TRUE(e.name.empty() && e.comment.empty() && e.station_call.empty());
    }
}

TEST(LogRules, LoadingTakesEachRecordByTheTable) {
    // Neither step is guarded: at(0) needs one complete record, and the dereference needs a CALL,
    // without which entry_of gives nothing, as the last line of this test shows.
    auto one = [](std::string rec) { return *logbook::entry_of(logbook::parse_adif(rec + "<EOR>").at(0)); };
    // Tags may follow each other without blanks. MFSK with the submode FT4 reads as FT4, "20M"
    // becomes "20 m", and the missing end time is taken from the start.
    LogEntry e = one("<CALL:5>k1abc<QSO_DATE:8>20240101<TIME_ON:4>1234<BAND:3>20M<MODE:4>MFSK<SUBMODE:3>FT4"
                     "<FREQ:7>14.0800<APP_KOVQUP_CLOUDLOG:1>y<STATION_CALLSIGN:5>Q2OLD<MY_GRIDSQUARE:4>JN45");
    EXPECT_EQ(e.call, "K1ABC");
    EXPECT_EQ(e.time_on, 1704112440);  // 2024-01-01 12:34:00
    EXPECT_EQ(e.time_off, e.time_on);
    EXPECT_EQ(logbook::time_text(e), "01/01/2024 12:34");
    EXPECT_EQ(e.mode, "FT4");
    EXPECT_EQ(e.band, "20 m");
    EXPECT_DOUBLE_EQ(e.freq_mhz, 14.08);
    EXPECT_FALSE(e.cloudlog);
    EXPECT_EQ(e.station_call, "Q2OLD");
    EXPECT_EQ(e.my_grid, "JN45");
    // A mode other than the station's own reads as FT8. The entry no longer holds the name JT65,
    // so a file rewritten from its entries would lose it.
    EXPECT_EQ(one("<CALL:1>K<MODE:4>JT65<BAND:4>70cm").mode, "FT8");
    EXPECT_EQ(one("<CALL:1>K<MODE:4>JT65<BAND:4>70cm").band, "70c m");
    EXPECT_EQ(one("<CALL:1>K<BAND:2>20<APP_KOVQUP_CLOUDLOG:1>N").band, "20 m");
    EXPECT_EQ(one("<CALL:1>K<APP_KOVQUP_CLOUDLOG:1>N").cloudlog, false);
    // 24:00 is outside the day, and an unusable time gives 0 and not a guess.
    EXPECT_EQ(one("<CALL:1>K<QSO_DATE:8>20240101<TIME_ON:4>2400").time_on, 0);
    EXPECT_FALSE(logbook::entry_of(logbook::parse_adif("<CALL:0><BAND:3>20m<EOR>").at(0)));
}

TEST(LogRules, WhatMayBeWrittenBackToAFile) {
    const std::string own = std::string(kHeader) + std::string(kOwnRecord) + "\n";
    struct Case {
        const char* what;
        std::string text;
        FileState state;
        std::size_t entries;
    };
    // What separates Clean from AppendOnly is whether writing the entries back could change what
    // the file says. Field order, tag case, CRLF and a missing header are tolerated; a call that
    // would come back in upper case, a field the entry has no place for or text between records is
    // not. A file that ends in the middle of a record is Unreadable.
    const Case cases[] = {
        {"own file", own, FileState::Clean, 1},
        {"empty", "", FileState::Clean, 0},
        {"header only", std::string(kHeader), FileState::Clean, 0},
        {"fields reordered, CRLF, no header",
         "<call:5>K1ABC <BAND:3>20m <MODE:3>FT8 <FREQ:9>14.075500 <QSO_DATE:8>20241231 <TIME_ON:6>235900 "
         "<QSO_DATE_OFF:8>20250101 <TIME_OFF:6>000000 <eor>\r\n",
         FileState::Clean, 1},
        {"lower-case call", own.substr(0, own.find("K1ABC")) + "k1abc" + own.substr(own.find("K1ABC") + 5),
         FileState::AppendOnly, 1},
        {"four-digit time", own + "<CALL:1>K <MODE:3>FT8 <BAND:3>20m <FREQ:9>14.075500 <QSO_DATE:8>20250101 "
                                  "<TIME_ON:4>0000 <QSO_DATE_OFF:8>20250101 <TIME_OFF:6>000000 <EOR>\n",
         FileState::AppendOnly, 2},
        {"other mode", own + "<CALL:1>K <MODE:4>JT65 <BAND:3>20m <EOR>\n", FileState::AppendOnly, 2},
        {"foreign field", own + std::string(kOwnRecord).insert(0, "<CONTEST_ID:5>CQ-WW ") + "\n",
         FileState::AppendOnly, 2},
        {"no call", own + "<BAND:3>20m <EOR>\n", FileState::AppendOnly, 1},
        {"bad length", own + "<CALL:x>K " + std::string(kOwnRecord) + "\n", FileState::AppendOnly, 2},
        {"field twice", own + "<NAME:1>A " + std::string(kOwnRecord).insert(0, "<NAME:1>B ") + "\n",
         FileState::AppendOnly, 2},
        {"text outside tags", own + "nota\n", FileState::AppendOnly, 1},
        {"Latin-1 byte", own + "<NAME:4>Ren\xe9 " + std::string(kOwnRecord) + "\n", FileState::AppendOnly, 2},
        {"ends inside a record", own + "<CALL:5>W9XYZ <BAND:3>20m ", FileState::Unreadable, 1},
        {"ends inside a value", own + "<CALL:5>W9X", FileState::Unreadable, 1},
        {"ends inside a tag", own + "<CALL:5", FileState::Unreadable, 1},
    };
    for (const Case& c : cases) {
        logbook::Loaded got = logbook::read_log(c.text);
        EXPECT_EQ(got.state, c.state) << c.what << ": " << got.problem;
        EXPECT_EQ(got.entries.size(), c.entries) << c.what;
        EXPECT_EQ(got.problem.empty(), c.state == FileState::Clean) << c.what;
    }
    // The invalid byte is kept by the reader and repaired in the entry.
    auto latin = logbook::read_log(own + "<NAME:4>Ren\xe9 " + std::string(kOwnRecord) + "\n");
    // The three bytes are U+FFFD, the replacement character, since a lone 0xE9 is not valid UTF-8.
    // Writing this entry back would lose the byte found in the file.
    EXPECT_EQ(latin.entries.at(1).name, "Ren\xef\xbf\xbd");
    EXPECT_NE(latin.problem.find("UTF-8"), std::string::npos);
}

TEST(LogQso, RepeatsMergeOnlyWithTheSameCallBandAndMode) {
    struct Case {
        const char* what;
        double later_s;
        std::size_t band;
        bool ft4;
        std::size_t entries;
    };
    // The window closes just short of 900 s after the first contact's end: 899 merges, 900 makes a
    // second entry. Band and mode must match as well, however short the gap.
    const Case cases[] = {
        {"73 after RR73", 899, 5, false, 1},
        {"900 s later", 900, 5, false, 2},
        {"other band", 10, 6, false, 2},
        {"other mode", 10, 5, true, 2},
    };
    for (const Case& c : cases) {
        Station s;
        s.app.load_log();
        // With the prompt off, log_qso commits at once instead of queueing a draft.
        s.app.prompt_log = false;
        s.partner("K1ABC");
        s.app.log_qso();
        const double first_end = s.t;
        s.t += c.later_s;
        s.app.band = c.band;
        s.app.ft4 = c.ft4;
        // Lower case and a trailing blank must not keep the repeat from matching K1ABC. The grid
        // and the report are new and fill the gaps that the first contact left.
        s.partner("k1abc ", "FN42", "-05");
        s.app.log_qso();
        ASSERT_EQ(s.app.log.size(), c.entries) << c.what;
        const LogEntry first = s.app.log.front();
        EXPECT_EQ(first.rst_rcvd, c.entries == 1 ? "-05" : "") << c.what;
        EXPECT_EQ(first.grid, c.entries == 1 ? "FN42" : "") << c.what;
        // A merge fills in details but does not move the end time, unlike the update of a waiting
        // draft, which takes the new time in the next test.
        EXPECT_EQ(first.time_off, first_end) << c.what;
        // The merge rewrites the file, batched, by the file worker.
        ASSERT_TRUE(s.app.log_settle());
        const auto file = logbook::read_log(read_text(s.file()));
        ASSERT_EQ(file.entries.size(), c.entries) << c.what;
        EXPECT_EQ(file.entries[0].rst_rcvd, first.rst_rcvd) << c.what;
        EXPECT_EQ(file.entries[0].grid, first.grid) << c.what;
    }
}

TEST(LogQso, WaitingDraftsQueueAndAreNeverDropped) {
    Station s;
    s.app.load_log();
    s.partner("K1ABC", "FN42");
    s.app.log_qso();
    s.t += 30;
    s.partner("K1ABC", "", "-03");  // the same contact again: updates its draft
    s.app.log_qso();
    s.app.ft4 = true;                // the same station in FT4 is another contact
    s.app.log_qso();
    s.app.ft4 = false;
    s.partner("W9XYZ");
    s.app.log_qso();
    // Three drafts from four calls: the second K1ABC contact in FT8 went into the first draft,
    // while the FT4 one and W9XYZ queued behind it.
    ASSERT_EQ(s.app.log_drafts.size(), 3u);
    EXPECT_EQ(s.app.log_drafts[0].rst_rcvd, "-03");
    EXPECT_EQ(s.app.log_drafts[0].time_off, s.t);
    EXPECT_EQ(s.app.log_drafts[1].mode, "FT4");
    EXPECT_EQ(s.app.log_drafts[2].call, "W9XYZ");
    s.app.open_log_dialog();  // something waits: no new draft
    EXPECT_EQ(s.app.log_drafts.size(), 3u);

    // "Registra" with the call erased: refused, and the draft keeps what was typed.
    LogEntry edited = s.app.log_drafts.front();
    edited.call = " ";
    edited.comment = "grazie";
    EXPECT_FALSE(s.app.confirm_draft(edited));
    EXPECT_TRUE(s.toast_is(theme::RED, "Manca il nominativo"));
    ASSERT_EQ(s.app.log_drafts.size(), 3u);
    EXPECT_EQ(s.app.log_drafts.front().comment, "grazie");
    EXPECT_TRUE(s.app.log.empty());

    edited.call = "k1abc";
    // Confirming removes the front draft, so drop_draft then takes the FT4 one, and W9XYZ is left.
    EXPECT_TRUE(s.app.confirm_draft(edited));
    s.app.drop_draft();
    ASSERT_EQ(s.app.log_drafts.size(), 1u);
    EXPECT_EQ(s.app.log_drafts.front().call, "W9XYZ");
    ASSERT_EQ(s.app.log.size(), 1u);
    EXPECT_EQ(s.app.log[0].call, "K1ABC");
    EXPECT_EQ(s.app.log[0].comment, "grazie");
}

TEST(LogQso, RecentlyLoggedLooksAtTheTenNewestOnly) {
    KovApp app([] { return kNewYear; });
    // Entries stand oldest first: index 0 is the eleventh newest and index 10, "Q10", the newest.
    // The one at index 5 is renamed K1ABC below, and the common end time is 100 s before New Year.
    for (int i = 0; i < 11; ++i) {
        LogEntry e;
        e.call = i == 0 ? "OLD11" : "Q" + std::to_string(i);
        e.time_off = kNewYear - 100;
        app.log.push_back(e);
    }
    app.log[5].call = "K1ABC";
    // 179 s after the end still counts as recent, 180 s no longer does. The call is compared as
    // given, so callers must pass it the way the log holds it, in upper case.
    EXPECT_TRUE(app.recently_logged("K1ABC", kNewYear - 100 + 179));
    EXPECT_FALSE(app.recently_logged("K1ABC", kNewYear - 100 + 180));
    EXPECT_FALSE(app.recently_logged("k1abc", kNewYear));
    EXPECT_FALSE(app.recently_logged("OLD11", kNewYear)) << "the 11th newest";
    EXPECT_TRUE(app.recently_logged("Q10", kNewYear));
}

// Waits until udp_daemon has discovered the link (it answers with a Replay).
bool daemon_knows(udp::UdpLink& link) {
    // The heartbeat is repeated on each try because a datagram sent before the daemon has bound
    // its port is lost.
    return testsupport::eventually([&] {
        link.heartbeat();
        return !link.poll().empty();
    });
}

std::optional<std::string> receive(sock::UdpSocket& s) {
    auto got = s.receive(10s);
    if (!got || !*got) return std::nullopt;
    return (*got)->data;
}

TEST(LogCommit, EndToEnd) {
    KOV_REQUIRE_PEER(daemon, "udp_daemon");
    Station s;
    const unsigned short port = testsupport::free_port(true);
    auto child = proc::Child::spawn({daemon.string(), "-p", std::to_string(port)});
    ASSERT_TRUE(child.has_value()) << child.error();
    s.app.udp_config.port = port;
    s.app.udp_config.jtalert = false;
    auto link = udp::UdpLink::open(s.app.udp_config);
    ASSERT_TRUE(link.has_value()) << link.error();
    s.app.udp.emplace(std::move(*link));
    ASSERT_TRUE(daemon_knows(*s.app.udp)) << "udp_daemon did not answer";
    // Port 0 lets the system choose a free port, read back below with local_port. Binding before
    // the commit means that the forwarded datagram finds its receiver already there.
    auto receiver = sock::UdpSocket::bind("127.0.0.1", 0);
    ASSERT_TRUE(receiver.has_value()) << receiver.error();
    s.app.fwd_enabled = true;
    s.app.fwd_host = " 127.0.0.1 ";
    s.app.fwd_port = receiver->local_port();
    s.app.cloudlog.enabled = false;

    s.app.load_log();
    ASSERT_TRUE(s.app.log_settle());
    EXPECT_EQ(s.app.log_state, FileState::Missing);
    s.app.prompt_log = false;
    s.app.qso_start = s.t - 120;
    s.partner("K1ABC", "FN42", "-12");
    s.app.log_qso();
    ASSERT_EQ(s.app.log.size(), 1u);
    // The worked table uses the ADIF form of the band, "20m", where the entry's own band reads "20
    // m".
    EXPECT_TRUE(s.app.log_worked.at("K1ABC").contains("20m"));
    // Green once the file holds it: the worker's answer, not the commit, says so.
    EXPECT_FALSE(s.toast_is(theme::GREEN, "registrato"));
    ASSERT_TRUE(s.app.log_settle());
    EXPECT_TRUE(s.toast_is(theme::GREEN, "QSO con K1ABC registrato nel log"));
    const std::string rec = s.app.adif_record(s.app.log[0]);
    EXPECT_EQ(receive(*receiver), rec) << "the record unchanged, one datagram";

    const std::string out = testsupport::read_until(*child, "<EOR>");
    // 14075500 Hz is the 20 m FT8 dial of 14074000 plus a transmit tone of 1500, and 01:00:00.0 is
    // the station's start time, as its clock has not moved.
    EXPECT_NE(out.find("Logged K1ABC grid: FN42 power: 50 sent: -10 recd: -12 freq: 14075500 "
                       "time_off: 2025-01-01 01:00:00.0 op:  my_call: Q1KOV my_grid: JN35"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<adif_ver:5>3.1.4\n<programid:7>KOV-QUP\n<EOH>\n" + rec), std::string::npos) << out;

    // A second QSO, a name of two-byte characters, a new own call: the first
    // keeps the station it was made with.
    s.app.my_call = "Q1NEW";
    LogEntry e = s.app.draft_entry();
    e.call = "W9XYZ";
    // Four letters but five bytes in UTF-8, so a length counted in characters would fail in
    // check_layout below.
    e.name = "José";
    ASSERT_TRUE(s.app.commit_log(e));
    ASSERT_TRUE(s.app.log_settle());
    const std::string f = read_text(s.file());
    auto lines = check_layout(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(field(lines[0], "CALL"), "K1ABC");
    EXPECT_EQ(field(lines[0], "STATION_CALLSIGN"), "Q1KOV");
    EXPECT_EQ(field(lines[1], "NAME"), "José");
    EXPECT_EQ(field(lines[1], "STATION_CALLSIGN"), "Q1NEW");
    EXPECT_NE(s.app.log[0].id, s.app.log[1].id);
    struct stat st{};
    ASSERT_EQ(::stat(s.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(s.file().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Read back by a fresh start: the same entries, and the file may be rewritten.
    KovApp again([&] { return s.t; });
    again.load_log();
    ASSERT_TRUE(again.log_settle());
    EXPECT_EQ(again.log_state, FileState::Clean);
    EXPECT_FALSE(again.log_notice);
    ASSERT_EQ(again.log.size(), 2u);
    // The file holds whole seconds, so the fractions are cut off before comparing, and the ids are
    // left out by copying them over. The remaining fields must come back exactly.
    for (std::size_t i = 0; i < 2; ++i) {
        LogEntry want = s.app.log[i];
        want.time_off = std::floor(want.time_off);
        want.time_on = std::floor(want.time_on);
        want.id = again.log[i].id;
        EXPECT_EQ(again.log[i], want) << i;
    }
}

TEST(LogCommit, ForwardingReachesIpv4AndIpv6) {
    Station s;
    const std::string rec = "<CALL:5>K1ABC <EOR>";
    // Forwarding starts switched off, which is reported as an error and not passed over as a
    // success.
    EXPECT_EQ(s.app.forward_adif(rec), std::unexpected(std::string("inoltro ADIF disattivato")));
    s.app.fwd_enabled = true;
    for (const char* host : {"127.0.0.1", "::1"}) {
        auto receiver = sock::UdpSocket::bind(host, 0);
        ASSERT_TRUE(receiver.has_value()) << host << ": " << receiver.error();
        s.app.fwd_host = host;
        s.app.fwd_port = receiver->local_port();
        auto sent = s.app.forward_adif(rec);
        EXPECT_TRUE(sent.has_value()) << host << ": " << (sent ? "" : sent.error());
        EXPECT_EQ(receive(*receiver), rec) << host;
    }
}

// ---- The log file as found at start, and writes that fail

const std::string kForeign = std::string(kHeader) + std::string(kOwnRecord) + "\n" +
                             "<GRIDSQUARE:4>FN42 <BAND:3>40m <EOR>\n" +
                             std::string(kOwnRecord).insert(0, "<CONTEST_ID:5>CQ-WW ") + "\n";

// Sets the call after drafting, so no partner is needed. Handing this straight to commit_log goes
// round the merging in log_qso: two in a row with the clock standing still are two entries, which
// the tests below count on.
LogEntry new_qso(const Station& s) {
    LogEntry e = s.app.draft_entry();
    e.call = "W9XYZ";
    return e;
}

TEST(LogFile, NotFullyUnderstoodIsOnlyAppendedTo) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t entries;
        const char* reason;
    };
    // Three records but two entries in the first case: the one without a call stays in the file
    // and gives no entry.
    const Case cases[] = {
        {"CALL-less record and a foreign field", kForeign, 2, "senza nominativo"},
        {"a 0xE9 byte, no last line feed",
         std::string(kHeader) + std::string(kOwnRecord).insert(0, "<NAME:4>Ren\xe9 "), 1, "UTF-8"},
    };
    for (const Case& c : cases) {
        Station s;
        write_text(s.file(), c.bytes);
        s.app.load_log();
        ASSERT_TRUE(s.app.log_settle());
        EXPECT_EQ(s.app.log_state, FileState::AppendOnly) << c.what;
        ASSERT_TRUE(s.app.log_notice) << c.what;
        EXPECT_EQ(s.app.log_notice->color, theme::AMBER);
        EXPECT_NE(s.app.log_notice->text.find(s.file().string()), std::string::npos);
        EXPECT_NE(s.app.log_notice->text.find(c.reason), std::string::npos) << s.app.log_notice->text;
        EXPECT_EQ(s.app.log.size(), c.entries) << c.what;

        ASSERT_TRUE(s.app.commit_log(new_qso(s)));
        ASSERT_TRUE(s.app.log_settle());
        EXPECT_TRUE(s.toast_is(theme::GREEN, "registrato nel log")) << c.what;
        // A file that ends without a line feed gets one first; otherwise the new record would be
        // joined to the last line.
        const std::string sep = c.bytes.ends_with('\n') ? "" : "\n";
        const std::string appended = c.bytes + sep + s.app.adif_record(s.app.log.back()) + "\n";
        EXPECT_EQ(read_text(s.file()), appended) << c.what;

        // A change to an old entry goes to the marks file; the log keeps its bytes.
        s.partner("W9XYZ", "EN50", "+01");
        // The clock has not moved, and call, band and mode match, so this merges into the entry
        // just appended. Its line is already in the file, which may not be rewritten in this
        // state.
        s.app.log_qso();
        EXPECT_EQ(s.app.log.back().rst_rcvd, "+01");
        ASSERT_TRUE(s.app.commit_log(new_qso(s)));
        ASSERT_TRUE(s.app.log_settle());
        // The text in appended was built before the merge, so the comparison shows that the first
        // W9XYZ line still has the old report.
        EXPECT_EQ(read_text(s.file()), appended + s.app.adif_record(s.app.log.back()) + "\n") << c.what;
        const auto marks = logbook::read_drafts(read_text(s.file().parent_path() / "kov-qup-marks.adi")).waiting;
        ASSERT_EQ(marks.size(), 1u) << c.what;
        EXPECT_EQ(marks[0].call, "W9XYZ");
        EXPECT_EQ(marks[0].rst_rcvd, "+01");
    }
}

TEST(LogFile, UnreadableIsNeverWritten) {
    struct Case {
        const char* what;
        bool folder;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder in its place", true, "", "Is a directory"},
        {"ends inside a record", false, std::string(kHeader) + "<CALL:5>K1ABC <BAND:3>20m ", "incompleto"},
    };
    for (const Case& c : cases) {
        Station s;
        if (c.folder)
            fs::create_directories(s.file());
        else
            write_text(s.file(), c.bytes);
        s.app.load_log();
        ASSERT_TRUE(s.app.log_settle());
        EXPECT_EQ(s.app.log_state, FileState::Unreadable) << c.what;
        ASSERT_TRUE(s.app.log_notice);
        EXPECT_EQ(s.app.log_notice->color, theme::RED);
        EXPECT_NE(s.app.log_notice->text.find(s.file().string()), std::string::npos);
        EXPECT_NE(s.app.log_notice->text.find(c.reason), std::string::npos) << s.app.log_notice->text;

        // commit_log returns true because the contact is accepted into memory; that it did not
        // reach the file shows in the red toast once the log has settled.
        ASSERT_TRUE(s.app.commit_log(new_qso(s)));
        ASSERT_TRUE(s.app.log_settle());
        EXPECT_TRUE(s.toast_is(theme::RED, "QSO con W9XYZ tenuto in memoria, non scritto nel file")) << c.what;
        // The half record in the second case gave no entry, so the new contact is alone in the
        // log.
        EXPECT_EQ(s.app.log.size(), 1u);
        EXPECT_EQ(s.app.log_worked.count("W9XYZ"), 1u);
        // Kept in the drafts file too, so an exit does not lose it.
        const auto kept = logbook::read_drafts(read_text(s.file().parent_path() / "kov-qup-drafts.adi"));
        ASSERT_EQ(kept.unsaved.size(), 1u) << c.what;
        EXPECT_EQ(kept.unsaved[0].call, "W9XYZ");
        if (c.folder)
            EXPECT_TRUE(fs::is_directory(s.file()) && fs::is_empty(s.file()));
        else
            EXPECT_EQ(read_text(s.file()), c.bytes) << c.what;
    }
}

TEST(LogFile, NothingIsWrittenBeforeTheFileWasRead) {
    Station s;
    const std::string own = std::string(kHeader) + std::string(kOwnRecord) + "\n";
    write_text(s.file(), own);
    // load_log has deliberately not been called. The red toast is there at once, without
    // log_settle, although the contact itself is accepted.
    ASSERT_TRUE(s.app.commit_log(new_qso(s)));
    EXPECT_TRUE(s.toast_is(theme::RED, "non ancora letto"));
    EXPECT_EQ(read_text(s.file()), own);
}

TEST(LogFile, FailedWritesLeaveTheOldFileWhole) {
    {  // a rewrite that fails keeps the file; the next one stores the entry too
        Station s;
        const std::string own = std::string(kHeader) + std::string(kOwnRecord) + "\n";
        write_text(s.file(), own);
        s.app.load_log();
        ASSERT_TRUE(s.app.log_settle());
        ASSERT_EQ(s.app.log_state, FileState::Clean);
        {
            // Twenty bytes beyond the old size is less than one more record needs, so the rewrite
            // breaks off part-way. log_settle must run inside this block: the write happens on the
            // worker and could succeed once the limit is lifted.
            FileSizeLimit limit(own.size() + 20);
            ASSERT_TRUE(s.app.commit_log(new_qso(s)));
            ASSERT_TRUE(s.app.log_settle());
        }
        EXPECT_TRUE(s.toast_is(theme::RED, "non scritto nel file"));
        EXPECT_EQ(read_text(s.file()), own);
        EXPECT_EQ(s.app.log.size(), 2u);
        // A rewrite stores the whole log from memory, so this one also brings in the contact that
        // failed: one entry read from the file plus two new ones make three.
        ASSERT_TRUE(s.app.commit_log(new_qso(s)));
        ASSERT_TRUE(s.app.log_settle());
        EXPECT_TRUE(s.toast_is(theme::GREEN, "registrato nel log"));
        EXPECT_EQ(logbook::read_log(read_text(s.file())).entries.size(), 3u);
    }
    {  // an append cut short by a full disk is taken back
        Station s;
        write_text(s.file(), kForeign);
        s.app.load_log();
        ASSERT_TRUE(s.app.log_settle());
        ASSERT_EQ(s.app.log_state, FileState::AppendOnly);
        {
            // The old bytes fit, and up to 20 bytes of the new record can get in before the
            // failure; the file must then be cut back to its old length.
            FileSizeLimit limit(kForeign.size() + 20);
            ASSERT_TRUE(s.app.commit_log(new_qso(s)));
            ASSERT_TRUE(s.app.log_settle());
        }
        EXPECT_TRUE(s.toast_is(theme::RED, "non scritto nel file"));
        EXPECT_EQ(read_text(s.file()), kForeign);
        // The next write takes the one that failed first, in order.
        ASSERT_TRUE(s.app.commit_log(new_qso(s)));
        ASSERT_TRUE(s.app.log_settle());
        EXPECT_EQ(read_text(s.file()), kForeign + s.app.adif_record(s.app.log[s.app.log.size() - 2]) + "\n" +
                                           s.app.adif_record(s.app.log.back()) + "\n");
    }
}

// A fake "zenity" first on PATH while it lives; it answers `answer` and keeps
// its arguments in "zenity.args".
class FakeDialog {
public:
    // The script puts the system folders back on PATH for itself, so it does not look its tools up
    // through the changed one, and printf writes one argument a line. The fake is found by
    // programs looked up by name after this constructor, so it has to exist before the export
    // starts.
    FakeDialog(const fs::path& dir, std::string_view script) : dir_(dir) {
        fs::create_directories(dir);
        testsupport::write_script(dir / "zenity", "PATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > '" +
                                                      (dir / "zenity.args").string() + "'\n" + std::string(script));
        // The pointer from getenv may become invalid with the next setenv, so the value is copied
        // into old_ first.
        const char* old = std::getenv("PATH");
        old_ = old ? old : "/usr/bin:/bin";
        ::setenv("PATH", (dir.string() + ":" + old_).c_str(), 1);
    }
    ~FakeDialog() { ::setenv("PATH", old_.c_str(), 1); }
    std::string args() const { return read_text(dir_ / "zenity.args"); }

private:
    fs::path dir_;
    std::string old_;
};

TEST(LogExport, WritesTheWholeLogWhereverTheOperatorChose) {
    struct Case {
        const char* what;
        std::size_t entries;
        std::string answer;  // the dialog's script after the arguments are kept
        std::optional<Rgba> toast;
        const char* text;
    };
    const Case cases[] = {
        {"two entries", 2, "echo \"$HOME/scelto.adi\"\n", theme::GREEN, "2 QSO esportati in "},
        {"empty log", 0, "echo \"$HOME/scelto.adi\"\n", theme::GREEN, "0 QSO esportati in "},
        {"cancelled", 2, "exit 1\n", std::nullopt, ""},
        {"no such folder", 2, "echo \"$HOME/manca/scelto.adi\"\n", theme::RED, "Impossibile salvare il log: "},
    };
    for (const Case& c : cases) {
        Station s;
        fs::create_directories(s.file());  // the log file itself is unreadable: the export still works
        fs::create_directories(s.home / "Documents");
        s.app.load_log();
        for (std::size_t i = 0; i < c.entries; ++i) ASSERT_TRUE(s.app.commit_log(new_qso(s)));
        // Removes a toast left by the commits, so that one seen later must come from the export.
        s.app.current_toast.reset();
        FakeDialog dialog(s.home / "bin", c.answer);
        s.app.export_adif();
        ASSERT_TRUE(s.app.export_dialog) << c.what;
        // export_adif just opens the dialog; export_poll collects the answer and clears
        // export_dialog. Once this loop ends the script has run, so its arguments can be read.
        ASSERT_TRUE(testsupport::eventually([&] {
            s.app.export_poll();
            return !s.app.export_dialog;
        })) << c.what;
        EXPECT_NE(dialog.args().find("--title=Esporta il registro in un file ADIF\n--filename=" +
                                     (s.home / "Documents" / "kov-qup-log-20250101.adi").string() + "\n"),
                  std::string::npos)
            << dialog.args();
        // The file is written off the window's thread; its outcome arrives as an answer.
        if (c.toast) {
            EXPECT_TRUE(testsupport::eventually([&] {
                s.app.take_files();
                return s.app.current_toast.has_value();
            })) << c.what;
        }
        // For the cancelled case this takes in a stray answer, if there is one, before the test
        // expects no toast.
        s.app.take_files();
        EXPECT_EQ(s.app.current_toast.has_value(), c.toast.has_value()) << c.what;
        if (!c.toast || !s.app.current_toast) continue;
        EXPECT_EQ(s.app.current_toast->color, *c.toast) << c.what;
        EXPECT_TRUE(s.app.current_toast->text.starts_with(c.text)) << s.app.current_toast->text;
        if (*c.toast != theme::GREEN) continue;
        const std::string f = read_text(s.home / "scelto.adi");
        EXPECT_EQ(check_layout(f).size(), c.entries) << c.what;
        // The log's own path is a folder here, so the exported entries can come from memory alone.
        EXPECT_EQ(f, logbook::file_text(s.app.log, s.app.my_call, s.app.my_grid)) << c.what;
        EXPECT_EQ(s.app.current_toast->text, fmt::format("{} QSO esportati in {}", c.entries,
                                                         (s.home / "scelto.adi").string()));
    }
}

TEST(LogExport, TheFrameLooksAtTheDialogUntilItAnswers) {
    Station s;
    s.app.load_log();
    ASSERT_TRUE(s.app.commit_log(new_qso(s)));
    ASSERT_TRUE(s.app.log_settle());
    s.app.current_toast.reset();  // the contact's own toast
    FakeDialog dialog(s.home / "bin", "echo \"$HOME/dal-frame.adi\"\n");
    s.app.export_adif();
    ASSERT_TRUE(s.app.export_dialog);
    // No one calls export_poll here: the frame does.
    ASSERT_TRUE(testsupport::eventually([&] {
        // One frame does both jobs: it polls the dialog and, in a later round, takes the worker's
        // answer. The toast can arrive after the dialog has gone, so the loop needs both
        // conditions.
        s.app.update();
        return !s.app.export_dialog && s.app.current_toast;
    }));
    EXPECT_TRUE(s.toast_is(theme::GREEN, "1 QSO esportati in "));
    EXPECT_EQ(read_text(s.home / "dal-frame.adi"), logbook::file_text(s.app.log, s.app.my_call, s.app.my_grid));
}

}  // namespace
