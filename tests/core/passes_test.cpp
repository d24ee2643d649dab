// The decode passes' rules as tables: when a pass is due and at which depth,
// the period cut from the receive ring, jt9's hints and threads, the
// partner's hashed call, the repeat filter and which results drive the
// station.
#include "core/passes.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(PassSchedule, DuePassAndDepth) {
    const std::int64_t n = 113'333'334;
    const double start8 = 15.0 * n, start4 = 7.5 * n;
    struct Case {
        bool ft4;
        std::optional<std::int64_t> decoded_slot;
        std::size_t done;
        double into;  // s after the period start
        std::optional<std::size_t> want;
    };
    const Case cases[] = {
        {false, n - 1, 2, 11.79, std::nullopt},  // fast pass not yet
        {false, n - 1, 2, 11.8, 0},              // a new period starts from pass 0
        {false, std::nullopt, 0, 12.0, 0},
        {false, n, 1, 13.29, std::nullopt},      // full pass not yet
        {false, n, 1, 13.3, 1},
        {false, n, 1, 14.9, 1},                  // late: still started
        {false, n, 2, 14.0, std::nullopt},       // both ran
        {true, n - 1, 1, 5.69, std::nullopt},
        {true, n - 1, 1, 5.7, 0},
        {true, n, 1, 7.0, std::nullopt},         // FT4 has one pass
    };
    for (const auto& c : cases) {
        const double start = c.ft4 ? start4 : start8;
        EXPECT_EQ(passes::due_pass(c.ft4, c.ft4 ? 7.5 : 15, n, c.decoded_slot, c.done, start + c.into), c.want)
            << (c.ft4 ? "FT4 " : "FT8 ") << c.into << " s, " << c.done << " done";
    }
    const auto ft8 = passes::schedule(false);
    ASSERT_EQ(ft8.size(), 2u);
    EXPECT_EQ(passes::pass_depth(ft8[0], 3), 1);  // the fast pass is always shallow
    EXPECT_EQ(passes::pass_depth(ft8[1], 3), 3);
    EXPECT_EQ(passes::pass_depth(ft8[1], 1), 1);
    EXPECT_EQ(passes::pass_depth(passes::schedule(true)[0], 2), 2);
    EXPECT_EQ(passes::period_samples(false), 180000u);
    EXPECT_EQ(passes::period_samples(true), 90000u);
}

TEST(PassSchedule, PeriodCutFromTheRing) {
    const double start = 15.0 * 1000;  // the period start, Unix s
    struct Case {
        const char* what;
        std::size_t ring_len;
        double newest;  // last_sample_time − start, s
        std::size_t out_from, ring_from, count;
    };
    const Case cases[] = {
        {"5 s received at the fast pass", 60000, 11.8, 81600, 0, 60000},
        {"full ring at the fast pass", 480000, 11.8, 0, 338400, 141600},
        {"full ring at the full pass", 480000, 13.3, 0, 320400, 159600},
        {"the period start is older than the ring", 24000, 10.0, 96000, 0, 24000},
        {"nothing of the period yet", 12000, -0.5, 0, 0, 0},
        {"received up to the period start", 12000, 0.0, 0, 0, 0},
        {"the ring ended long before", 12000, -100.0, 0, 0, 0},
        {"the ring starts long after", 12000, 1000.0, 0, 0, 0},
        {"empty ring", 0, 11.8, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::deque<float> ring(c.ring_len);
        for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = static_cast<float>(i + 1);
        const auto out = passes::cut_period(ring, start + c.newest, start, 180000);
        ASSERT_EQ(out.size(), 180000u) << c.what;
        std::size_t wrong = 0;
        for (std::size_t j = 0; j < out.size(); ++j) {
            const bool inside = j >= c.out_from && j < c.out_from + c.count;
            const float want = inside ? static_cast<float>(c.ring_from + (j - c.out_from) + 1) : 0.0f;
            wrong += out[j] != want;
        }
        EXPECT_EQ(wrong, 0u) << c.what;
    }
    // A time that is not a number puts the period start at ring index 0.
    const std::deque<float> ring(100, 1.0f);
    const auto out = passes::cut_period(ring, NaN, start, 180000);
    EXPECT_EQ(out[99], 1.0f);
    EXPECT_EQ(out[100], 0.0f);
}

TEST(PassSchedule, HintsAndThreads) {
    const DecodeHints h = passes::hints(" q1kov ", "jn35\t", " pj4/k1abc", "fn42", 1499.9f);
    EXPECT_EQ(h.my_call, "Q1KOV");
    EXPECT_EQ(h.my_grid, "JN35");
    EXPECT_EQ(h.dx_call, "PJ4/K1ABC");
    EXPECT_EQ(h.dx_grid, "FN42");
    EXPECT_EQ(h.threads, 0u);
    EXPECT_EQ(h.rx_freq, 1499u);
    for (auto [hz, want] : {std::pair{-5.0f, 0u}, {0.0f, 0u}, {2950.7f, 2950u},
                            {std::numeric_limits<float>::quiet_NaN(), 0u}})
        EXPECT_EQ(passes::hints("", "", "", "", hz).rx_freq, want) << hz;
    for (auto [cores, want] : {std::pair{0u, 1u}, {1u, 0u}, {2u, 1u}, {3u, 2u}, {16u, 15u}})
        EXPECT_EQ(passes::thread_count(cores), std::size_t{want}) << cores;
}

TEST(PassIntake, PartnersHashedCallCompleted) {
    const std::string me = passes::norm(" q1kov "), dx = passes::norm("pj4/k1abc ");
    struct Case {
        std::string text, dx, want;
    };
    const Case cases[] = {
        {"Q1KOV <...> -10", dx, "Q1KOV <PJ4/K1ABC> -10"},
        {"Q1KOV <...> RR73 <...>", dx, "Q1KOV <PJ4/K1ABC> RR73 <PJ4/K1ABC>"},  // every mark
        {"K1ABC <...> -10", dx, "K1ABC <...> -10"},                            // for another station
        {"Q1KOV <...> -10", "", "Q1KOV <...> -10"},                            // no partner
        {"CQ <...>", dx, "CQ <...>"},
        {"Q1KOV <..> -10", dx, "Q1KOV <..> -10"},                              // not the mark
        {"Q1KOV K1ABC -10", dx, "Q1KOV K1ABC -10"},
    };
    for (const auto& c : cases) EXPECT_EQ(passes::complete_hash(c.text, me, c.dx), c.want) << c.text;
}

TEST(PassIntake, RepeatsOfThePeriodDropped) {
    auto dec = [](std::string text, float hz) { return Decode{"101500", std::move(text), 7, -5, 0.1f, hz}; };
    std::unordered_set<std::string> seen;
    auto first = passes::take_new({dec("CQ K1ABC FN42", 600), dec("W9XYZ K1ABC -11", 1200)}, seen);
    EXPECT_EQ(first.size(), 2u);
    // The full pass finds the same texts again, at other strengths and offsets.
    Decode again = dec("CQ K1ABC FN42", 603);
    again.snr = 3;
    auto second = passes::take_new({again, dec("K1ABC W9XYZ R-09", 1800), dec("W9XYZ K1ABC -11", 1201)}, seen);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], dec("K1ABC W9XYZ R-09", 1800));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(PassIntake, OnlyRecentPeriodsDriveTheStation) {
    struct Case {
        std::int64_t result, current;
        bool live;
    };
    const Case cases[] = {{100, 100, true}, {99, 100, true}, {98, 100, false}, {10, 100, false},
                          {101, 100, true}, {std::numeric_limits<std::int64_t>::min(), 0, false},
                          {0, std::numeric_limits<std::int64_t>::min(), true}};
    for (const auto& c : cases) EXPECT_EQ(passes::is_live(c.result, c.current), c.live) << c.result << " in " << c.current;
}

}  // namespace
