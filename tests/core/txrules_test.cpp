// The transmit rules as tables: split shift, PTT and pause windows, keying
// paths, the split or retune at PTT on, band follow, the dial shown, the late
// start's cut and a change of the working mode.
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/txrules.h"

namespace {

using cat::Backend;
using cat::PttMethod;
using cat::Split;
using txrules::PttRoute;
using txrules::SplitEdge;
using Kind = txrules::SplitEdge::Kind;

// Tables of inputs with the results expected from the txrules functions, each walked by a loop
// that prints the inputs of a failing row. The functions get everything as arguments, clock and
// rig state included, so no test needs a station or depends on another. The rules lean on one
// another through the split shift: what shift() takes off the audio, split_edge() adds to the
// dial, and carrier_hz() subtracts it again when the tone is made. A change to the sign or step of
// the shift therefore touches several tables here.
TEST(TxRules, ShiftKeepsTheAudioBetween1500And2000) {
    struct Case {
        float tx;
        bool active;
        float shift;
    };
    // The shift moves in steps of 500 Hz and is subtracted from the audio: 1234 gets -500 and
    // leaves at 1734, 2600 gets 1000 and leaves at 1600. The range takes in its lower end and
    // leaves out its upper one, so 1999.9 stays put while 2000 drops to 1500.
    const Case cases[] = {
        {1234, true, -500},  {2600, true, 1000}, {1750, true, 0},     {500, true, -1000},
        {499, true, -1500},  {1999.9f, true, 0}, {2000, true, 500},   {100, true, -1500},
        {1234, false, 0},    {2600, false, 0},
    };
    for (const auto& c : cases) {
        const float s = txrules::shift(c.tx, c.active);
        EXPECT_EQ(s, c.shift) << c.tx;
        // Inactive rows are left out because their shift is 0 and 2600 stays at 2600; rows under
        // 500 Hz are checked by their exact shift alone.
        if (c.active && c.tx >= 500) {
            EXPECT_GE(c.tx - s, 1500.0f) << c.tx;
            EXPECT_LT(c.tx - s, 2000.0f) << c.tx;
        }
    }
    // Split counts only with a worker that reports a connection.
    EXPECT_TRUE(txrules::shift_active(Split::Rig, true, true));
    EXPECT_TRUE(txrules::shift_active(Split::Fake, true, true));
    EXPECT_FALSE(txrules::shift_active(Split::None, true, true));
    EXPECT_FALSE(txrules::shift_active(Split::Rig, false, true));
    EXPECT_FALSE(txrules::shift_active(Split::Rig, true, false));
}

TEST(TxRules, PttAndPauseWindows) {
    struct Case {
        bool ft4;
        double elapsed;
        bool ptt, pause;
    };
    // Rows come in pairs on both sides of a limit. In FT8 the PTT wish ends at 13.34 s and the
    // waterfall pause at 13.44 s, so for a tenth of a second the rig is released while the
    // waterfall still stands; in FT4 the PTT wish ends at 5.74 s.
    const Case cases[] = {
        {false, 0.0, true, true},    {false, 13.33, true, true}, {false, 13.34, false, true},
        {false, 13.439, false, true}, {false, 13.44, false, false}, {true, 5.73, true, true},
        {true, 5.74, false, true},   {true, 5.84, false, false},
    };
    for (const auto& c : cases) {
        // Both manual flags are off here, so only the own period and the elapsed time decide.
        EXPECT_EQ(txrules::ptt_wish(false, false, true, c.elapsed, c.ft4), c.ptt) << c.elapsed;
        EXPECT_EQ(txrules::waterfall_pause(false, true, c.elapsed, c.ft4), c.pause) << c.elapsed;
        // Not an own period: nothing.
        EXPECT_FALSE(txrules::ptt_wish(false, false, false, c.elapsed, c.ft4));
        EXPECT_FALSE(txrules::waterfall_pause(false, false, c.elapsed, c.ft4));
    }
    // "Prova PTT" and tune key whatever the time.
    EXPECT_TRUE(txrules::ptt_wish(true, false, false, 14.9, false));
    // 14.9 s lies past both FT8 limits and the period is not an own one, which leaves the manual
    // flag as the only possible reason to key.
    EXPECT_TRUE(txrules::ptt_wish(false, true, false, 14.9, false));
    EXPECT_TRUE(txrules::waterfall_pause(true, false, 14.9, false));
}

TEST(TxRules, KeyingPaths) {
    struct Case {
        PttMethod method;
        Backend backend;
        bool worker, screenshot;
        PttRoute route;
    };
    // At most one of the two route flags is set. CAT keying needs the worker and has no substitute
    // without it; VOX sets neither. DTR and RTS take the first flag only with a worker on
    // Backend::Hamlib and otherwise fall to the second, which screenshot mode suppresses, as the
    // row with RTS, no worker and screenshot shows.
    const Case cases[] = {
        {PttMethod::Cat, Backend::HamlibNet, true, false, {true, false}},
        {PttMethod::Cat, Backend::Hamlib, true, false, {true, false}},
        {PttMethod::Vox, Backend::Hamlib, true, false, {false, false}},
        {PttMethod::Dtr, Backend::Hamlib, true, false, {true, false}},
        {PttMethod::Rts, Backend::Hamlib, true, true, {true, false}},
        {PttMethod::Dtr, Backend::HamlibNet, true, false, {false, true}},
        {PttMethod::Rts, Backend::Flrig, true, false, {false, true}},
        {PttMethod::Dtr, Backend::Hamlib, false, false, {false, true}},  // rig control off
        {PttMethod::Rts, Backend::HamlibNet, false, true, {false, false}},
        {PttMethod::Cat, Backend::HamlibNet, false, false, {false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(txrules::ptt_route(c.method, c.backend, c.worker, c.screenshot), c.route)
            << static_cast<int>(c.method) << " " << static_cast<int>(c.backend) << " " << c.worker;
}

TEST(TxRules, SplitOrRetuneAtPttOn) {
    struct Case {
        Split split;
        Backend backend;
        float shift;
        std::uint64_t dial;
        SplitEdge edge;
    };
    // A rig split yields an edge even at shift 0, carrying the dial itself, while a retune by 0
    // yields the empty edge. Hrd answers Split::Rig with a retune. The dial is unsigned, so 1000 -
    // 1500 has to be caught and given as 0 instead of wrapping to a huge frequency.
    const Case cases[] = {
        {Split::Rig, Backend::HamlibNet, 1000, 14074000, {Kind::RigSplit, 14075000}},
        {Split::Rig, Backend::HamlibNet, 0, 14074000, {Kind::RigSplit, 14074000}},
        {Split::Rig, Backend::Flrig, -1000, 14074000, {Kind::RigSplit, 14073000}},
        {Split::Fake, Backend::HamlibNet, 1000, 14074000, {Kind::Retune, 14075000}},
        {Split::Fake, Backend::HamlibNet, 0, 14074000, {}},
        {Split::Rig, Backend::Hrd, 1000, 14074000, {Kind::Retune, 14075000}},
        {Split::Rig, Backend::Hrd, 0, 14074000, {}},
        {Split::Fake, Backend::HamlibNet, -1500, 1000, {Kind::Retune, 0}},  // not positive: 0
        {Split::None, Backend::HamlibNet, 1000, 14074000, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(txrules::split_edge(c.split, c.backend, c.shift, c.dial), c.edge) << c.shift << " " << c.dial;
}

TEST(TxRules, LeavingRigSplitSwitchesItOff) {
    struct Case {
        Split was, now;
        bool off;
    };
    // The order of the two values matters: Rig to Fake needs the switch-off, Fake to Rig does not.
    // Going to None needs it from either kind of split, and staying where one is never does.
    const Case cases[] = {
        {Split::Rig, Split::None, true},  {Split::Fake, Split::None, true}, {Split::Rig, Split::Fake, true},
        {Split::Fake, Split::Rig, false}, {Split::None, Split::Rig, false}, {Split::None, Split::Fake, false},
        {Split::Rig, Split::Rig, false},  {Split::None, Split::None, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(txrules::split_off_needed(c.was, c.now), c.off) << int(c.was) << " -> " << int(c.now);
}

TEST(TxRules, BandOfDial) {
    struct Case {
        std::uint64_t hz;
        std::optional<std::size_t> band;
    };
    // Band edges are inclusive: 2000000 is still band 0 and one hertz more is no band. Index 0 is
    // a real band, so "none" must be nullopt and not 0. The largest 64-bit value would turn
    // negative in a signed type and must still match nothing.
    const Case cases[] = {
        {1800000, 0},   {2000000, 0},    {2000001, std::nullopt}, {7074000, 3},  {14074000, 5},
        {14350000, 5},  {14500000, std::nullopt}, {10150000, 4}, {18068000, 6}, {29700000, 9},
        {146500000, 11}, {0, std::nullopt}, {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(txrules::band_of_dial(c.hz), c.band) << c.hz;
}

TEST(TxRules, DialShownFollowsTheConnectedRigElseTheBandTable) {
    struct Case {
        const char* what;
        bool connected;
        std::optional<std::uint64_t> rig_hz, saved_hz;
        std::size_t band;
        bool ft4;
        double mhz;
    };
    // While connected, the saved dial wins over the rig's reading, and the band table fills in
    // when neither is known. Without a connection both are ignored, even if they hold values: the
    // last row shows 7.074 from band 3, not 14.074.
    const Case cases[] = {
        {"no rig", false, {}, {}, 5, false, 14.074},
        {"no rig, FT4 on 40 m", false, {}, {}, 3, true, 7.0475},
        {"connecting", false, 7074000, {}, 5, false, 14.074},
        {"connected", true, 14075500, {}, 5, false, 14.0755},
        {"connected, dial not read yet", true, {}, {}, 5, false, 14.074},
        // A "Fake It" retune moved the rig: the operator's dial stays in view.
        {"Fake It pending", true, 14075500, 14074000, 5, false, 14.074},
        {"saved dial without a connection", false, 14075500, 14074000, 3, false, 7.074},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(txrules::dial_mhz(c.connected, c.rig_hz, c.saved_hz, c.band, c.ft4), c.mhz) << c.what;
}

TEST(TxRules, WorkingModeChangeMovesTxAndEmptiesTheQueue) {
    struct Case {
        FhMode from, to;
        float tx, tx_after;
        bool clear, toast;
    };
    // Fox keeps a TX of 900 and sends 900.5 to 300; Hound keeps 1000 and sends 999 to 1200. The
    // limits apply only on a real change, which is why Fox to Fox leaves 1500 alone.
    const Case cases[] = {
        {FhMode::Off, FhMode::Fox, 900, 900, true, true},
        {FhMode::Off, FhMode::Fox, 900.5f, 300, true, true},
        {FhMode::Fox, FhMode::Hound, 1000, 1000, true, true},
        {FhMode::Off, FhMode::Hound, 999, 1200, true, true},
        // The mode already set: nothing, the queue kept.
        {FhMode::Fox, FhMode::Fox, 1500, 1500, false, false},
        {FhMode::Hound, FhMode::Hound, 500, 500, false, false},
        // Back to normal: the queue goes, no toast, TX stays.
        {FhMode::Fox, FhMode::Off, 300, 300, true, false},
    };
    for (const Case& c : cases) {
        const txrules::ModeChange m = txrules::mode_change(c.from, c.to, c.tx);
        EXPECT_EQ(m.tx_hz, c.tx_after) << c.tx;
        EXPECT_EQ(m.clear_queue, c.clear) << c.tx;
        EXPECT_EQ(m.toast.has_value(), c.toast) << c.tx;
    }
    // A missing toast also fails this comparison, since an empty optional never equals a text.
    EXPECT_EQ(txrules::mode_change(FhMode::Off, FhMode::Fox, 1500).toast,
              "Modo Fox: rispondi a più stazioni insieme, sotto i 1000 Hz");
    EXPECT_EQ(txrules::mode_change(FhMode::Off, FhMode::Hound, 1500).toast, "Modo Hound: chiama la Fox sopra i 1000 Hz");
}

TEST(TxRules, LateRestCutsAndFadesIn) {
    // With all samples at 1, each output sample is the fade's gain itself and can be compared
    // directly.
    std::vector<float> mix(607000, 1.0f);
    // 2.5 s late at 48000 Hz: 120000 samples go, 240 fade in.
    auto rest = txrules::late_rest(mix, 2.5, 48000);
    ASSERT_EQ(rest.size(), 607000u - 120000u);
    EXPECT_EQ(rest[0], 0.0f);
    // The ramp is index / 240, so it starts at 0, passes 120 / 240 = 0.5 and reaches full level at
    // sample 240.
    EXPECT_FLOAT_EQ(rest[120], 0.5f);
    EXPECT_FLOAT_EQ(rest[239], 239.0f / 240.0f);
    EXPECT_EQ(rest[240], 1.0f);
    // A rest shorter than the fade fades over its own length.
    rest = txrules::late_rest(std::vector<float>(10, 1.0f), 0.5 / 12000, 12000);
    // Half a sample late rounds down to no cut, so all ten samples remain and sample 5 gets 5 / 10
    // of its level.
    ASSERT_EQ(rest.size(), 10u);
    EXPECT_FLOAT_EQ(rest[5], 0.5f);
    // Nothing left, or absurdly late.
    EXPECT_TRUE(txrules::late_rest(mix, 607000.0 / 48000, 48000).empty());
    // The product with the rate fits no integer type, and converting such a double is undefined in
    // C++; the lateness has to be judged before the conversion.
    EXPECT_TRUE(txrules::late_rest(mix, 1e300, 48000).empty());
    EXPECT_TRUE(txrules::late_rest(mix, std::numeric_limits<double>::infinity(), 48000).empty());
}

TEST(TxRules, MixCarrierAndGain) {
    // The sum grows to the longer of the two: the third sample is added to silence. A shorter
    // addend leaves the tail as it was.
    std::vector<float> mix{1, 2};
    txrules::add_into(mix, std::vector<float>{1, 1, 1});
    EXPECT_EQ(mix, (std::vector<float>{2, 3, 1}));
    txrules::add_into(mix, std::vector<float>{1});
    EXPECT_EQ(mix, (std::vector<float>{3, 3, 1}));
    EXPECT_NEAR(txrules::carrier_hz(1500, 0, true), 1541.6667f, 1e-3);
    // The shift comes off before the offset is added: 2600 - 1000 + 25 = 1625. With the last flag
    // set, as in the line above, the offset is 41.6667 instead.
    EXPECT_EQ(txrules::carrier_hz(2600, 1000, false), 1625.0f);
    // Decibels of amplitude, not power: 10^(-10/20) = 0.3162.
    EXPECT_NEAR(txrules::gain(-10), 0.3162f, 1e-4);
    EXPECT_EQ(txrules::gain(0), 1.0f);
}

}  // namespace
