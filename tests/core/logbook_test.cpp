// ADIF reading, ADIF times and the record the station writes.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "core/logbook.h"

namespace {

using logbook::parse_adif;

TEST(AdifReader, TolerantReadingOfHeadersTagsAndRecords) {
    // Lower-case names and end tag, a type indicator, a second header, a bad
    // length between good fields, two end tags in a row.
    auto recs = parse_adif(
        "junk <call:5>NOTME <eoh> <call:5>k1abc<Band:3:S>20m<EOH><X:abc>zz<GRIDSQUARE:4>FN42 < eor ><EOR>"
        "<CALL:5>W9XYZ<NAME:+3>Bob<EoR>");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].at("CALL"), "k1abc");
    EXPECT_EQ(recs[0].at("BAND"), "20m");
    EXPECT_EQ(recs[0].at("GRIDSQUARE"), "FN42");
    EXPECT_FALSE(recs[0].contains("X"));
    EXPECT_EQ(recs[1].at("NAME"), "Bob");

    EXPECT_EQ(parse_adif("<CALL:5>K1ABC<EOR>").size(), 1u);               // no header: read whole
    EXPECT_TRUE(parse_adif("<EOH><CALL:5>K1ABC<BAND:3>20m").empty());     // no end of record
    EXPECT_TRUE(parse_adif("<EOH><CALL:9>K1ABC<EOR>").empty());           // value runs past the end
    EXPECT_TRUE(parse_adif("<EOH><CALL:5>K1ABC<EOR").empty());            // unclosed tag
    for (const char* bad : {"<X:->a", "<X:-1>a", "<X:+>a", "<X:>a", "<X: 1 2>a", "<X:99999999999999999999999>a"})
        EXPECT_EQ(parse_adif(std::string(bad) + "<CALL:1>K<EOR>")[0].size(), 1u) << bad;
}

TEST(AdifReader, ValueCutInsideACharacterKeepsWholeCharacters) {
    // "Renè" is 5 bytes; announced as 4 the è is cut and dropped, and reading
    // goes on inside it.
    auto recs = parse_adif("<NAME:4>Ren\xc3\xa8<CALL:3>K1A<EOR>");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].at("NAME"), "Ren");
    EXPECT_EQ(recs[0].at("CALL"), "K1A");
    EXPECT_EQ(parse_adif("<NAME:5>Ren\xc3\xa8<EOR>")[0].at("NAME"), "Ren\xc3\xa8");
}

TEST(AdifTime, DatesAndTimes) {
    EXPECT_EQ(logbook::adif_time("20250101", "000000"), 1735689600.0);
    EXPECT_EQ(logbook::adif_time("20231114", "2213"), 1699999980.0);
    EXPECT_EQ(logbook::adif_time("20240229", "120000"), 1709208000.0);
    for (auto [d, t] : {std::pair{"20250230", "000000"}, {"20250101", ""}, {"2025011", "000000"},
                        {"20250101", "2400"}, {"2025O101", "000000"}, {"20250101", "12345"}})
        EXPECT_FALSE(logbook::adif_time(d, t).has_value()) << d << " " << t;
}

LogEntry sample() {
    LogEntry e;
    e.call = "K1ABC";
    e.band = "20 m";
    e.mode = "FT8";
    e.freq_mhz = 14.0755;
    e.time_on = 1735689600;     // 2025-01-01 00:00:00
    e.time_off = 1735689690;    // 00:01:30
    return e;
}

TEST(AdifRecord, ByteForByte) {
    LogEntry e = sample();
    EXPECT_EQ(logbook::record(e, "Q1KOV", "JN35"),
              "<CALL:5>K1ABC <MODE:3>FT8 <BAND:3>20m <FREQ:9>14.075500 <QSO_DATE:8>20250101 "
              "<TIME_ON:6>000000 <QSO_DATE_OFF:8>20250101 <TIME_OFF:6>000130 <STATION_CALLSIGN:5>Q1KOV "
              "<MY_GRIDSQUARE:4>JN35 <EOR>");
    e.mode = "FT4";
    e.band = "2 m";
    e.grid = "FN42";
    e.rst_sent = "-07";
    e.rst_rcvd = "+03";
    e.tx_pwr = "50";
    e.name = "Jos\xc3\xa9";
    e.comment = "Fox";
    e.cloudlog = false;
    e.station_call = "Q2OLD";
    e.my_grid = "JN45";
    EXPECT_EQ(logbook::record(e, "Q1KOV", "JN35"),
              "<CALL:5>K1ABC <GRIDSQUARE:4>FN42 <MODE:4>MFSK <SUBMODE:3>FT4 <BAND:2>2m <FREQ:9>14.075500 "
              "<QSO_DATE:8>20250101 <TIME_ON:6>000000 <QSO_DATE_OFF:8>20250101 <TIME_OFF:6>000130 "
              "<RST_SENT:3>-07 <RST_RCVD:3>+03 <TX_PWR:2>50 <NAME:5>Jos\xc3\xa9 <COMMENT:3>Fox "
              "<APP_KOVQUP_CLOUDLOG:1>N <STATION_CALLSIGN:5>Q2OLD <MY_GRIDSQUARE:4>JN45 <EOR>");
    e = sample();
    e.band = "160 m";
    e.time_on = e.time_off = 1e300;  // outside the calendar: no date fields
    e.cloudlog = true;
    EXPECT_EQ(logbook::record(e, "", ""),
              "<CALL:5>K1ABC <MODE:3>FT8 <BAND:4>160m <FREQ:9>14.075500 <APP_KOVQUP_CLOUDLOG:1>Y <EOR>");
    EXPECT_EQ(logbook::kFileHeader.size(), 57u);
    EXPECT_EQ(logbook::logged_adif("<EOR>"), "<adif_ver:5>3.1.4\n<programid:7>KOV-QUP\n<EOH>\n<EOR>");
}

TEST(AdifRecord, ReadsBackAsTheEntry) {
    LogEntry e = sample();
    e.name = "Ren\xc3\xa8 <x:3>";
    auto recs = parse_adif(std::string(logbook::kFileHeader) + logbook::record(e, "Q1KOV", "JN35") + "\n");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].at("NAME"), e.name);
    EXPECT_EQ(logbook::adif_time(recs[0].at("QSO_DATE_OFF"), recs[0].at("TIME_OFF")), e.time_off);
}

// A large log is read in two stretches at once; what it gives must not
// depend on that, also when the split would fall inside a value that holds a
// line of its own opening a tag.
TEST(AdifLog, ALargeLogReadsTheSameWhereverItSplits) {
    LogEntry e = sample();
    std::vector<std::string> calls;
    auto records = [&](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            e.call = fmt::format("Q{:05}", calls.size());  // one width: both stretches equal
            calls.push_back(e.call);
            out += logbook::record(e, "Q1KOV", "JN35") + "\n";
        }
        return out;
    };
    const std::string first = records(15000);
    LogEntry tricky = sample();
    tricky.call = "Q9TRK";
    // The middle of the file falls in the first run of x, and the first line
    // opening a tag after it is inside the value.
    tricky.comment = std::string(6000, 'x') + "\n<CALL:5>FAKE1 <EOR>\n" + std::string(2000, 'x');
    const std::string middle = logbook::record(tricky, "Q1KOV", "JN35") + "\n";
    const std::size_t before = calls.size();
    const std::string second = records(15000);
    for (const bool trick : {false, true}) {
        const std::string file = std::string(logbook::kFileHeader) + first + (trick ? middle : "") + second;
        ASSERT_GT(file.size(), std::size_t{5} << 20);
        const logbook::Loaded got = logbook::read_log(file);
        EXPECT_EQ(got.state, logbook::FileState::Clean) << trick << ": " << got.problem;
        std::vector<std::string> want = calls;
        if (trick) want.insert(want.begin() + static_cast<std::ptrdiff_t>(before), "Q9TRK");
        ASSERT_EQ(got.entries.size(), want.size()) << trick;
        for (std::size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got.entries[i].call, want[i]) << trick << " at " << i;
            ASSERT_EQ(got.texts[i], logbook::record(got.entries[i], "", "")) << trick << " at " << i;
        }
        if (trick) {
            EXPECT_EQ(got.entries[before].comment, tricky.comment);
        }
    }
}

// A large log read in stretches side by side is judged as one text: bytes
// that are not UTF-8 near its end hold for the records near its start, and
// records that give no entry, or a closing tag inside a value, leave no gap
// in the entries however the stretches fall.
TEST(AdifLog, ALargeLogIsJudgedAsOneText) {
    LogEntry e = sample();
    std::vector<std::string> calls;
    std::string body;
    auto own = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            e.call = fmt::format("Q{:05}", calls.size());
            calls.push_back(e.call);
            body += logbook::record(e, "Q1KOV", "JN35") + "\n";
        }
    };
    own(10000);
    body += "<NAME:3>Bob <EOR>\n";  // no call
    e.call = "Q9TAG";
    e.comment = "a <EOR> and <eor > inside";
    calls.push_back(e.call);
    body += logbook::record(e, "Q1KOV", "JN35") + "\n";
    e.comment.clear();
    own(10000);
    body += "<call:5>q9low <eor>\n";  // not as the station writes it
    calls.push_back("Q9LOW");
    own(10000);
    struct Case {
        std::string tail;
        std::string problem;
        std::string last_name;
    };
    const Case cases[] = {
        {"<CALL:5>Q9END <NAME:3>Bob <EOR>\n",
         "1 record senza nominativo; 2 record con campi o valori che il registro non riscrive così come sono", "Bob"},
        // Not UTF-8: nothing is compared back, anywhere in the file.
        {"<CALL:5>Q9END <NAME:3>B\xff" "b <EOR>\n", "il testo non è UTF-8; 1 record senza nominativo", "B\xef\xbf\xbd" "b"},
    };
    for (const Case& c : cases) {
        const std::string file = std::string(logbook::kFileHeader) + body + c.tail;
        ASSERT_GT(file.size(), std::size_t{4} << 20);
        const logbook::Loaded got = logbook::read_log(file);
        EXPECT_EQ(got.state, logbook::FileState::AppendOnly);
        EXPECT_EQ(got.problem, c.problem);
        ASSERT_EQ(got.entries.size(), calls.size() + 1) << c.problem;
        ASSERT_EQ(got.texts.size(), got.entries.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            ASSERT_EQ(got.entries[i].call, calls[i]) << c.problem << " at " << i;
            if (calls[i] != "Q9LOW") {
                ASSERT_EQ(got.texts[i], logbook::record(got.entries[i], "", "")) << i;
            }
        }
        EXPECT_EQ(got.texts[20001], "<call:5>q9low <eor>");
        EXPECT_EQ(got.entries.back().name, c.last_name);
        EXPECT_EQ(got.texts.back(), std::string_view(c.tail).substr(0, c.tail.size() - 1));
    }
}

}  // namespace

