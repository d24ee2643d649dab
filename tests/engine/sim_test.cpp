/*
 * Plays a simulated band period by period and checks its stations, messages, decodes and audio.
 * One Sim holds the random generator, the stations and the current schedule (period, txs, phases).
 * build_schedule fills that schedule and moves the sending stations on, decode and generate then
 * turn the same txs into decoded lines or samples, and hear_me feeds in what the operator sent.
 * The tests write straight into these fields to set up a situation, and where the outcome is left
 * to chance they run many seeds or rounds and check a rate.
 */
#include "engine/sim.h"
#include "engine/util.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using sim::StationState;

// The operator's own call. A QSO with the operator keeps an empty partner, so the call in its
// messages comes from this argument of build_schedule.
constexpr std::string_view kMe = "Q9OP";

// Every station silent for a long time, so a test can place the ones it needs.
void silence(Sim& s) {
    // The wake value is a period number, and the highest period used after this call is 2000, so
    // build_schedule wakes nobody. The stations still count as idle, though: a decoded CQ can draw
    // one of them into a QSO whatever its wake value.
    for (auto& st : s.stations) st.state.v = StationState::Idle{1'000'000};
}

// std::get throws when the station is in another state, so each use also asserts the state and a
// wrong one fails the test.
template <class T>
const T& as(const sim::Station& st) {
    return std::get<T>(st.state.v);
}

// Divides by the number of samples, not by one less, and sums in double so that long float blocks
// lose no precision. The span must not be empty, as the division would give NaN.
double variance(std::span<const float> x) {
    double mean = 0, sq = 0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (float v : x) sq += (v - mean) * (v - mean);
    return sq / static_cast<double>(x.size());
}

TEST(Sim, SameSeedSameBand) {
    // Runs all four ways into the simulation in a fixed order, because each may draw from the
    // shared generator. Comparing the generator at the end also catches an extra draw that left no
    // other trace.
    auto run = [](std::uint64_t seed) {
        Sim s(seed, false);
        std::vector<Decode> heard;
        std::vector<float> audio(6000);
        for (std::int64_t p = 1000; p < 1040; ++p) {
            s.build_schedule(p, kMe);
            // 6000 samples at 12000 Hz are half a second, taken from 2 s into the 15 s period. The
            // buffer is reused, so the block of the last period is the one compared.
            s.generate(static_cast<double>(p) * 15.0 + 2.0, audio);
            auto d = s.decode("123000");
            heard.insert(heard.end(), d.begin(), d.end());
            // Happens in 10 of the 40 periods (1000, 1004 and so on to 1036). These are all even,
            // so the parity passed is 0.
            if (p % 4 == 0) s.hear_me("CQ Q9OP JN45", static_cast<unsigned>(p & 1), 1200);
        }
        return std::tuple(s.stations, heard, audio, s.rng);
    };
    auto a = run(42);
    EXPECT_EQ(a, run(42));
    EXPECT_NE(std::get<1>(a), std::get<1>(run(43)));
    EXPECT_GT(std::get<1>(a).size(), 40u) << "a lively band";

    Sim zero(0, false), one(1, false);
    EXPECT_EQ(zero.rng, one.rng);
    EXPECT_EQ(zero.stations, one.stations);
}

TEST(Sim, PopulationFollowsTheRules) {
    // prefix -> locators of the band's table, for the checks below.
    const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"DL", {"JO40", "JO51", "JN48", "JO62", "JO31"}}, {"DK", {"JO44", "JN58"}}, {"F", {"JN18", "IN88", "JN03", "JN25"}},
        {"G", {"IO91", "IO83", "JO01"}}, {"M", {"IO92", "IO70"}}, {"EA", {"IN80", "IM87", "JM08"}},
        {"I", {"JN45", "JN61", "JN52", "JN70", "JN54"}}, {"IZ", {"JN35", "JN63"}}, {"OE", {"JN78", "JN67"}},
        {"HB9", {"JN47", "JN36"}}, {"SP", {"JO91", "KO02"}}, {"OK", {"JN79", "JO70"}}, {"PA", {"JO22", "JO32"}},
        {"ON", {"JO20", "JO10"}}, {"SM", {"JO89", "JP80"}}, {"OH", {"KP20", "KP11"}}, {"UR", {"KN29", "KO50"}},
        {"YO", {"KN34", "KN15"}}, {"SV", {"KM18", "KM17"}}, {"9A", {"JN75", "JN95"}}, {"K", {"FN42", "EM79", "DM79", "EN52"}},
        {"W", {"FM18", "EL96", "CN87"}}, {"N", {"EM12", "FN31"}}, {"VE", {"FN25", "EN82"}}, {"JA", {"PM95", "QM07"}},
        {"PY", {"GG66", "GG87"}}, {"LU", {"GF05"}}, {"VK", {"QF56", "PF95"}}, {"ZS", {"KG33"}}, {"4X", {"KM72"}},
        {"CT", {"IM58"}}, {"EA8", {"IL18"}}};
    // Several prefixes can match one call, so a mismatch moves on to the next entry instead of
    // failing. EA8AB with IL18 first matches EA, whose locators do not fit, and is accepted later
    // by the entry EA8.
    auto fits = [&](const sim::Station& st) {
        for (const auto& [prefix, locs] : table) {
            if (!st.call.starts_with(prefix)) continue;
            std::string_view rest = std::string_view(st.call).substr(prefix.size());
            // A prefix ending in a letter needs one more digit before the suffix, while HB9 and
            // EA8 already bring theirs. The digit check also keeps IZ1AB from passing as prefix I,
            // since Z follows the I.
            if (!std::isdigit(static_cast<unsigned char>(prefix.back()))) {
                if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0]))) continue;
                rest.remove_prefix(1);
            }
            bool letters = (rest.size() == 2 || rest.size() == 3) &&
                           std::all_of(rest.begin(), rest.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
            if (letters && std::find(locs.begin(), locs.end(), st.locator) != locs.end()) return true;
        }
        return false;
    };
    std::set<std::string> prefixes_seen;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        for (bool ft4 : {false, true}) {
            Sim s(seed, ft4);
            ASSERT_EQ(s.stations.size(), 26u);
            std::set<std::string> calls;
            for (std::size_t i = 0; i < s.stations.size(); ++i) {
                const auto& st = s.stations[i];
                calls.insert(st.call);
                EXPECT_TRUE(fits(st)) << st.call << " " << st.locator;
                // Parity is the low bit of the periods a station sends in. Alternating it by index
                // puts 13 stations in the even periods and 13 in the odd ones.
                EXPECT_EQ(st.parity, i % 2);
                EXPECT_EQ(st.report, 0);
                // These limits are wider than the 220 to 2850 Hz checked for the first station
                // below, which has no neighbours when it is placed.
                EXPECT_GE(st.freq, 200.0f);
                EXPECT_LE(st.freq, 2900.0f);
                EXPECT_EQ(st.freq, std::round(st.freq));
                EXPECT_GE(st.snr, -22.0f);
                EXPECT_LE(st.snr, 4.0f);
                EXPECT_GE(st.dt, -0.2f);
                EXPECT_LE(st.dt, 1.1f);
                EXPECT_LE(st.cq_kind, 2);
                // A new station is either part of the way through its CQ calls, with 0 to 4
                // counted, or idle with wake period 0. A station already in a QSO would make as()
                // throw.
                if (auto* cq = std::get_if<StationState::Cq>(&st.state.v)) EXPECT_LT(cq->count, 5u);
                else EXPECT_EQ(as<StationState::Idle>(st).wake, 0);
                if (st.call.starts_with("HB9") || st.call.starts_with("EA8")) prefixes_seen.insert(st.call.substr(0, 3));
            }
            EXPECT_EQ(calls.size(), 26u) << "calls are unique";
            // The first station meets an empty band: its first draw is taken.
            EXPECT_GE(s.stations[0].freq, 220.0f);
            EXPECT_LE(s.stations[0].freq, 2850.0f);
        }
    }
    EXPECT_FALSE(prefixes_seen.empty()) << "no call with a digit-ending prefix was drawn";
}

TEST(Sim, ReportTexts) {
    Sim s(3, false);
    silence(s);
    auto& st = s.stations[0];
    // Matches the even period 10 scheduled below. With parity 1 the station would stay silent and
    // txs would be empty.
    st.parity = 0;
    st.report = -35;
    // The values are partner, tries, whether the partner is the operator, and step. The step
    // selects the message: 1 locator, 2 report, 3 R plus report, 4 RR73, 5 73. The station that
    // called CQ takes the even steps, the one that answers takes the odd ones. Here step 2 sends
    // the report, and -35 is limited to -30 in the text.
    st.state.v = StationState::Qso{"Q2AB", 0, false, 2};
    s.build_schedule(10, kMe);
    ASSERT_EQ(s.txs.size(), 1u);
    EXPECT_EQ(s.txs[0].text, "Q2AB " + st.call + " -30");
}

TEST(Sim, CqStationsCallEightTimesThenRest) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        Sim s(seed, false);
        silence(s);
        auto& st = s.stations[2];
        st.parity = 0;
        // Thirty seeds modulo 3 give each kind of CQ ten times.
        st.cq_kind = static_cast<std::uint8_t>(seed % 3);
        // Seven calls are already counted, so the one in period 20 is the eighth and last.
        st.state.v = StationState::Cq{7};
        s.build_schedule(20, kMe);
        ASSERT_EQ(s.txs.size(), 1u);
        const char* kinds[] = {"CQ ", "CQ DX ", "CQ POTA "};
        EXPECT_EQ(s.txs[0].text, kinds[seed % 3] + st.call + " " + st.locator);
        // build_schedule changes the state as it queues the message, so the station is already
        // idle while its last CQ is still in txs. Its rest lasts 4 to 16 periods, hence 24 to 36.
        const auto wake = as<StationState::Idle>(st).wake;
        EXPECT_GE(wake, 24);
        EXPECT_LE(wake, 36);
        // One phase for each transmission, starting at zero. generate carries it on from block to
        // block.
        EXPECT_THAT(s.phases, ElementsAre(0.0));
        EXPECT_EQ(s.period, 20);

        // Nobody sends in the other parity.
        s.build_schedule(21, kMe);
        EXPECT_TRUE(s.txs.empty());
    }

    // Idle stations past their wake period wake up a quarter of the time, and send at once.
    Sim s(5, true);
    // Wake period 8 is reached exactly in period 8, which is early enough. Parity 1 is wrong for
    // that period, so a station that wakes has to switch to parity 0 to send at once.
    for (auto& st : s.stations) {
        st.state.v = StationState::Idle{8};
        st.parity = 1;
    }
    std::size_t woke = 0;
    for (int round = 0; round < 20; ++round) {
        s.build_schedule(8, kMe);
        for (const auto& tx : s.txs) {
            auto st = std::find_if(s.stations.begin(), s.stations.end(), [&](auto& x) { return x.call == tx.call; });
            EXPECT_EQ(st->parity, 0);
            EXPECT_EQ(as<StationState::Cq>(*st).count, 1u);
            EXPECT_THAT(tx.text, ::testing::StartsWith("CQ"));
            ++woke;
            // Put back to sleep, so that each round again tries all 26 stations and no CQ from an
            // earlier round is counted.
            st->state.v = StationState::Idle{8};
            st->parity = 1;
        }
    }
    // 20 rounds of 26 stations make 520 trials, so about 130 should wake. The tolerance accepts 99
    // to 161.
    EXPECT_NEAR(static_cast<double>(woke) / (20 * 26), 0.25, 0.06);
}

// No decode call is needed here: between two simulated stations build_schedule alone carries the
// QSO forward.
TEST(Sim, TwoStationsRunAQsoToTheEnd) {
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        Sim s(seed, false);
        silence(s);
        auto& a = s.stations[0];
        auto& b = s.stations[1];
        a.parity = 0;
        a.report = -5;
        // Station a has called CQ and is about to send its report (step 2), while b answers with
        // its locator (step 1). Period 1 is odd, so b with parity 1 sends first.
        a.state.v = StationState::Qso{b.call, 0, false, 2};
        b.parity = 1;
        b.report = 3;
        b.state.v = StationState::Qso{a.call, 0, false, 1};
        const std::string A = a.call, B = b.call, lb = b.locator, la = a.locator;

        a.cq_kind = 0;
        std::vector<std::string> a_sent, b_sent;
        bool b_done = false;
        for (std::int64_t p = 1; p < 40 && !(a_sent.size() >= 3 && b_done); ++p) {
            s.build_schedule(p, kMe);
            for (const auto& tx : s.txs) {
                auto& v = tx.call == A ? a_sent : b_sent;
                // A station may send the same message in several periods before the QSO moves on.
                // Folding repeats leaves the order of the distinct messages.
                if (v.empty() || v.back() != tx.text) v.push_back(tx.text);
                // The 73 is still in txs when b has already left the QSO, so its rest can be
                // checked in the same period.
                if (tx.text.ends_with(" 73") && !std::holds_alternative<StationState::Qso>(s.stations[1].state.v)) {
                    b_done = true;
                    // The one that sent 73 rests for 3 to 12 periods.
                    EXPECT_GE(as<StationState::Idle>(s.stations[1]).wake, p + 3);
                    EXPECT_LE(as<StationState::Idle>(s.stations[1]).wake, p + 12);
                }
            }
        }
        // If a needs more periods to reach its CQ, b may have woken and sent something new, so
        // only its first three messages count. The min keeps resize from adding empty strings to a
        // shorter list.
        b_sent.resize(std::min<std::size_t>(b_sent.size(), 3));
        EXPECT_THAT(b_sent, ElementsAre(A + " " + B + " " + lb, A + " " + B + " R+03", A + " " + B + " 73"));
        ASSERT_GE(a_sent.size(), 3u);
        EXPECT_EQ(a_sent[0], B + " " + A + " -05");
        EXPECT_EQ(a_sent[1], B + " " + A + " RR73");
        EXPECT_EQ(a_sent[2], "CQ " + A + " " + la) << "the station that sent RR73 calls CQ again";
    }
}

TEST(Sim, DecodedCqMayBeAnsweredByAnIdleStation) {
    int answered = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        Sim s(seed, false);
        silence(s);
        auto& cq = s.stations[4];
        cq.parity = 0;
        // Strong enough that the CQ is decoded under every seed, which leaves the answer as the
        // only thing up to chance.
        cq.snr = 8;
        cq.state.v = StationState::Cq{0};
        s.build_schedule(2, kMe);
        auto d = s.decode("000030");
        ASSERT_EQ(d.size(), 1u);
        // Nobody answered: the CQ station stays as build_schedule left it, with its one call
        // counted.
        if (!std::holds_alternative<StationState::Qso>(s.stations[4].state.v)) {
            EXPECT_EQ(as<StationState::Cq>(s.stations[4]).count, 1u);
            continue;
        }
        ++answered;
        const auto& q = as<StationState::Qso>(s.stations[4]);
        auto j = std::find_if(s.stations.begin(), s.stations.end(), [&](auto& x) { return x.call == q.partner; });
        ASSERT_NE(j, s.stations.end());
        // One decode puts both sides into the QSO. The caller waits at step 2 with its report and
        // the other station starts at step 1, moved to the opposite parity so that the two take
        // turns.
        EXPECT_EQ(q, (StationState::Qso{j->call, 0, false, 2}));
        EXPECT_EQ(as<StationState::Qso>(*j), (StationState::Qso{s.stations[4].call, 0, false, 1}));
        EXPECT_EQ(j->parity, 1);
        EXPECT_GE(j->report, -20);
        EXPECT_LE(j->report, 5);
        EXPECT_GE(s.stations[4].report, -20);
        EXPECT_LE(s.stations[4].report, 5);
        // It answers from the next schedule on.
        s.build_schedule(3, kMe);
        // Period 3 is odd, so the caller with parity 0 is silent and the answer is the single
        // transmission.
        ASSERT_EQ(s.txs.size(), 1u);
        EXPECT_EQ(s.txs[0].text, s.stations[4].call + " " + j->call + " " + j->locator);
    }
    // Between 9 and 31 of the 60 seeds may bring an answer, which leaves wide room around the
    // chance of one.
    EXPECT_GT(answered, 8);
    EXPECT_LT(answered, 32);
}

TEST(Sim, DecodingDependsOnTheSignal) {
    struct Case {
        std::int32_t snr;
        double want_rate;
    };
    for (const auto& c : {Case{-19, 1.0}, Case{-26, 0.0}, Case{-22, 0.5}}) {
        Sim s(11, false);
        // The transmissions are placed by hand without build_schedule, so the period that decode
        // writes into its results has to be set too.
        s.period = 5;
        int heard = 0;
        for (int i = 0; i < 2000; ++i) {
            s.txs = {sim::Transmission{"Q2AB", "Q9OP Q2AB JN45", sim::tones_of("Q9OP Q2AB JN45", false), 900, c.snr, 0.44f}};
            for (const auto& d : s.decode("101500")) {
                ++heard;
                // The reported SNR varies from decode to decode, so it is copied into the expected
                // value and checked by itself below. The time offset 0.44 comes out rounded to
                // 0.4.
                EXPECT_EQ(d, (Decode{"101500", "Q9OP Q2AB JN45", 5, d.snr, 0.4f, 900, false}));
                EXPECT_GE(d.snr, c.snr - 1);
                EXPECT_LE(d.snr, c.snr + 1);
            }
        }
        EXPECT_NEAR(heard / 2000.0, c.want_rate, 0.04) << c.snr;
    }

    // The decodes come sorted by frequency.
    Sim s(12, false);
    s.build_schedule(0, kMe);
    // 0 dB is far above the -19 dB that was always decoded above, so no transmission may be lost
    // and the sizes must agree.
    for (auto& tx : s.txs) tx.snr = 0;
    auto d = s.decode("000000");
    EXPECT_EQ(d.size(), s.txs.size());
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end(), [](auto& x, auto& y) { return x.freq < y.freq; }));
}

TEST(Sim, OperatorCq) {
    // While a station works the operator, a CQ changes nothing and draws nothing.
    Sim busy(9, false);
    busy.stations[3].state.v = StationState::Qso{"", 2, true, 3};
    const auto before = busy.stations;
    const auto rng = busy.rng;
    busy.hear_me("CQ Q9OP JN45", 0, 1500);
    EXPECT_EQ(busy.stations, before);
    EXPECT_EQ(busy.rng, rng);

    // With nobody idle an answer brings a 27th station.
    int grew = 0, quiet = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Sim s(seed, false);
        // With every station calling CQ none is free to answer, so the band has to add a new one.
        for (auto& st : s.stations) st.state.v = StationState::Cq{0};
        s.hear_me("CQ Q9OP JN45", 1, 2850);
        if (s.stations.size() == 26) {
            ++quiet;
            continue;
        }
        ASSERT_EQ(s.stations.size(), 27u);
        ++grew;
        const auto& st = s.stations.back();
        EXPECT_EQ(as<StationState::Qso>(st), (StationState::Qso{"", 0, true, 1}));
        // The operator called in parity 1, so the answer must come in parity 0.
        EXPECT_EQ(st.parity, 0);
        // 2670 is 180 Hz below the operator's 2850 Hz. The upper limit is 2900 Hz, the same as for
        // the rest of the band.
        EXPECT_GE(st.freq, 2670.0f);
        EXPECT_LE(st.freq, 2900.0f);
        EXPECT_GE(st.report, -18);
        EXPECT_LE(st.report, 2);
        EXPECT_EQ(st.dt, 0.3f);
        EXPECT_EQ(std::count_if(s.stations.begin(), s.stations.end(), [&](auto& x) { return x.call == st.call; }), 1);
        // It answers in the next period of the other parity with its locator.
        s.build_schedule(4, kMe);
        // Other stations with parity 0 call CQ in the same period, so the answer is searched for
        // among all transmissions.
        EXPECT_TRUE(std::any_of(s.txs.begin(), s.txs.end(), [&](auto& t) { return t.text == "Q9OP " + st.call + " " + st.locator; }));
    }
    EXPECT_GT(grew, 10);
    EXPECT_GT(quiet, 5);
}

TEST(Sim, QsoWithTheOperator) {
    // Only a first call answers a CQ station; a report to it changes nothing.
    Sim s(21, false);
    silence(s);
    auto& st = s.stations[6];
    st.parity = 1;
    st.state.v = StationState::Cq{2};
    const std::string call = st.call, loc = st.locator;
    // A report is no valid first step towards a station calling CQ, so state and count must stay
    // as they are.
    s.hear_me(call + " Q9OP -10", 0, 1500);
    EXPECT_EQ(as<StationState::Cq>(st).count, 2u);
    while (std::holds_alternative<StationState::Cq>(st.state.v)) s.hear_me(call + " Q9OP JN45", 0, 1500);
    // A single message to the station may go unheard, so the operator's call is repeated until the
    // state changes. The later loops do the same for the R report and the 73.
    EXPECT_EQ(as<StationState::Qso>(st), (StationState::Qso{"", 0, true, 2}));
    EXPECT_GE(st.report, -18);
    EXPECT_LE(st.report, 2);
    const std::string rep = util::fmt_report(st.report);

    // The station repeats each message until the operator's next step arrives.
    std::int64_t p = 101;
    // Goes forward by two periods at a time, which keeps p odd and so in the station's parity. On
    // return p is already one turn past the last period sent.
    auto sends = [&](int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i, p += 2) {
            s.build_schedule(p, kMe);
            for (auto& t : s.txs) out.push_back(t.text);
        }
        return out;
    };
    EXPECT_THAT(sends(2), ElementsAre("Q9OP " + call + " " + rep, "Q9OP " + call + " " + rep));
    EXPECT_EQ(as<StationState::Qso>(st).tries, 2u);
    while (as<StationState::Qso>(st).step == 2) s.hear_me(call + " Q9OP R-12", 0, 1500);
    EXPECT_EQ(as<StationState::Qso>(st), (StationState::Qso{"", 0, true, 4}));
    EXPECT_THAT(sends(1), ElementsAre("Q9OP " + call + " RR73"));
    while (std::holds_alternative<StationState::Qso>(st.state.v)) s.hear_me(call + " Q9OP 73", 0, 1500);
    EXPECT_EQ(as<StationState::Cq>(st).count, 0u);
    EXPECT_THAT(sends(1), ElementsAre("CQ " + call + " " + loc));

    // Unanswered, it sends the same message six times in all, then calls CQ.
    st.state.v = StationState::Qso{"", 0, true, 3};
    // Seven turns: six with the unchanged R report, and in the seventh the station has given up
    // and calls CQ.
    auto six = sends(7);
    ASSERT_EQ(six.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(six[i], "Q9OP " + call + " R" + rep);
    EXPECT_EQ(six[6], "CQ " + call + " " + loc);

    // After its own 73 it goes to rest.
    st.state.v = StationState::Qso{"", 0, true, 5};
    EXPECT_THAT(sends(1), ElementsAre("Q9OP " + call + " 73"));
    // p - 2 is the period in which the 73 went out. Counting the turns above from 101 gives 123,
    // so the wake period lies from 125 to 131.
    EXPECT_GE(as<StationState::Idle>(st).wake, p - 2 + 2);
    EXPECT_LE(as<StationState::Idle>(st).wake, p - 2 + 8);
}

TEST(Sim, TonesImitateTheModes) {
    const auto a = sim::tones_of("CQ Q1ABC JN45", false);
    EXPECT_EQ(a, sim::tones_of("CQ Q1ABC JN45", false));
    EXPECT_NE(a, sim::tones_of("CQ Q1ABC JN46", false));
    ASSERT_EQ(a.size(), 79u);
    for (std::size_t at : {0u, 36u, 72u}) {
        EXPECT_THAT(std::vector<std::uint8_t>(a.begin() + at, a.begin() + at + 7), ElementsAre(3, 1, 4, 0, 6, 5, 2));
    }
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](auto t) { return t < 8; }));

    const auto b = sim::tones_of("", true);
    // These are the 103 FT4 symbols with one more at each end, so the sync blocks start at 1, 34,
    // 67 and 100 instead of 0, 33, 66 and 99.
    ASSERT_EQ(b.size(), 105u);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](auto t) { return t < 4; }));
    const std::pair<std::size_t, std::vector<std::uint8_t>> sync[] = {
        {1, {0, 1, 3, 2}}, {34, {1, 0, 2, 3}}, {67, {2, 3, 1, 0}}, {100, {3, 2, 0, 1}}};
    for (const auto& [at, want] : sync) EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + at, b.begin() + at + 4), want);
    // The empty text seeds its generator with 0x108586458a72bdbf; tone 0 is its first draw.
    std::uint64_t x = 0x108586458a72bdbfULL;
    // One xorshift step; the order of the three shifts matters. Position 0 lies before the first
    // sync block, so the draw stays visible there, reduced modulo 4 to a valid tone.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    EXPECT_EQ(b[0], x % 4);
}

TEST(Sim, AudioLevel) {
    Sim s(8, false);
    silence(s);
    auto& st = s.stations[0];
    st.parity = 0;
    st.snr = 8;
    st.dt = 0;
    st.state.v = StationState::Cq{0};
    const std::int64_t p = 2000;
    s.build_schedule(p, kMe);
    ASSERT_EQ(s.txs.size(), 1u);
    // Level and timing of the audio come from the transmission, not from the station, so exact
    // values are set here once the schedule is built.
    s.txs[0].snr = 8;
    s.txs[0].dt = 0;
    const double t0 = static_cast<double>(p) * 15.0;

    // Outside the scheduled period: noise of standard deviation 0.03 only.
    std::vector<float> before(24000);
    // 24000 samples are 2 s, so the block ends a full second before the period starts.
    s.generate(t0 - 3.0, before);
    EXPECT_NEAR(std::sqrt(variance(before)), 0.03, 0.0015);

    // Inside: noise plus a sine of amplitude sqrt(10^(snr/10) x 0.8333) x 0.03,
    // which is the SNR in 2500 Hz of the 6000 Hz noise band.
    std::vector<float> inside(12000 * 10);
    // The block covers 1.5 to 11.5 s of the period. The signal lasts from 0.5 to 13.14 s, so
    // neither fade falls inside and the amplitude is constant.
    s.generate(t0 + 1.5, inside);
    // A sine has power a * a / 2, hence the factor 0.8333 = 2 x 2500 / 6000. At 8 dB a is about
    // 0.0688, and the expected variance is 0.0009 + 0.00237 = 0.00327.
    const double a = std::sqrt(std::pow(10.0, 0.8) * 0.8333333) * 0.03;
    EXPECT_NEAR(variance(inside), 0.03 * 0.03 + a * a / 2, 0.0001);

    // Block by block the same audio as in one go: phases carry over.
    Sim one = s, two = s;
    std::vector<float> whole(6000), halves(6000);
    one.generate(t0 + 3.0, whole);
    two.generate(t0 + 3.0, std::span(halves).first(3000));
    // The second half has to start exactly 3000 samples, or 0.25 s, later. Both copies hold the
    // same generator state, so their noise agrees as well.
    two.generate(t0 + 3.0 + 3000.0 / 12000.0, std::span(halves).subspan(3000));
    for (std::size_t k = 0; k < whole.size(); ++k) ASSERT_NEAR(whole[k], halves[k], 1e-4) << k;

    // A band without a schedule is noise.
    Sim fresh(8, false);
    std::vector<float> n(12000);
    fresh.generate(t0, n);
    EXPECT_NEAR(std::sqrt(variance(n)), 0.03, 0.002);
}

// Two copies of one band draw the same noise, so the difference between a
// band with a transmission and the same band without it is the signal alone:
// it starts 0.5 s plus its dt into the period, fades in and out over 0.05 s,
// lasts N / B seconds at the SNR's amplitude, and stays inside its period.
TEST(Sim, SignalTimingAndFades) {
    struct Case {
        bool ft4;
        double period_s, length_s;
    };
    // Symbols divided by baud give 12.64 s for FT8 and 5.04 s for FT4. With the start at 0.75 s
    // both signals end well inside their period.
    for (const auto& c : {Case{false, 15.0, 79 / 6.25}, Case{true, 7.5, 105 / static_cast<double>(20.833334f)}}) {
        Sim s(17, c.ft4);
        const std::int64_t p = 3001;
        s.period = p;
        s.txs = {sim::Transmission{"Q2AB", "CQ Q2AB JN45", sim::tones_of("CQ Q2AB JN45", c.ft4), 1000, 0, 0.25f}};
        s.phases = {0.0};
        // Must be copied before either band generates audio, while both generators are still in
        // the same state. txs and phases belong together, so both are cleared.
        Sim quiet = s;
        quiet.txs.clear();
        quiet.phases.clear();

        const double start = static_cast<double>(p) * c.period_s;
        // One second more than the period, so that the loop also sees what follows its end.
        const auto n = static_cast<std::size_t>((c.period_s + 1.0) * 12000);
        std::vector<float> with(n), without(n);
        s.generate(start, with);
        quiet.generate(start, without);

        const double on = 0.5 + static_cast<double>(0.25f);  // seconds into the period
        const double off = on + c.length_s;
        const double a = std::sqrt(0.8333333) * 0.03;  // SNR 0 dB
        double outside = 0, fade_in = 0, full = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / 12000.0;
            const double v = std::abs(static_cast<double>(with[k]) - static_cast<double>(without[k]));
            // Samples within 1 ms of the signal's start and end are left out, since rounding may
            // put them on either side. The full level is read from 60 ms after the start, once the
            // 50 ms fade is over.
            if (t < on - 0.001 || t > off + 0.001) outside = std::max(outside, v);
            else if (t > on + 0.001 && t < on + 0.02) fade_in = std::max(fade_in, v);
            else if (t > on + 0.06 && t < off - 0.06) full = std::max(full, v);
        }
        // Exactly zero, not just small: outside the signal both bands must yield the same floats,
        // which also shows that a transmission takes no extra draws from the noise.
        EXPECT_EQ(outside, 0.0) << (c.ft4 ? "FT4" : "FT8") << ": nothing before, after or past the period";
        // After 20 of 50 ms a straight fade would stand at 0.4 of the full amplitude. The lower
        // bound makes sure that the signal has begun to rise.
        EXPECT_LE(fade_in, 0.4 * a + 1e-6) << "20 ms into a 50 ms fade";
        EXPECT_GT(fade_in, 0.1 * a);
        EXPECT_NEAR(full, a, 0.01 * a);
    }
}

TEST(Sim, ResetStartsAFreshPopulation) {
    Sim s(4, false);
    s.build_schedule(7, kMe);
    const auto old = s.stations;
    const auto rng = s.rng;
    // Changes the mode too, so the old schedule has to go: its tones belong to FT8, and its period
    // number counts 15 s steps instead of 7.5 s ones.
    s.reset(true);
    EXPECT_TRUE(s.ft4);
    EXPECT_FALSE(s.period);
    EXPECT_TRUE(s.txs.empty());
    EXPECT_TRUE(s.phases.empty());
    EXPECT_EQ(s.stations.size(), 26u);
    EXPECT_NE(s.stations, old);
    EXPECT_NE(s.rng, rng);
    s.build_schedule(8, kMe);
    // 105 tones instead of 79 show that the new schedule is built for FT4.
    for (const auto& tx : s.txs) EXPECT_EQ(tx.tones.size(), 105u);
}

}  // namespace
