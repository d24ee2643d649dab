// The transmit audio of an own period as it reaches playback: read back by
// the real jt9, cut and faded on a late start, mixed for several streams,
// refused, or given up without an output; the tune carrier and level, the
// marks and the waterfall pause. Playback is a shared record, no device.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app.h"
#include "engine/encode.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"
#include "platform/queue.h"

namespace {

using testsupport::eventually;

constexpr double kStart = 1735689600.0;  // start of an even FT8 (and FT4) period
constexpr std::uint32_t kRate = 48000;

// A station on a scripted clock whose playback is a record the test reads.
struct Station : testsupport::Station {
    std::shared_ptr<audio::Playback> out = std::make_shared<audio::Playback>();
    explicit Station(double start) : testsupport::Station(start) {
        app.audio_out.emplace(audio::AudioOut::over(out, kRate));
    }
    // Transmit `text` in the running period.
    void send(std::string text) {
        app.tx_text = std::move(text);
        app.tx_enabled = true;
        app.tx_slot = app.period;
    }
    std::vector<float> queued() const {
        std::lock_guard lock(out->wave_mu);
        return out->wave ? out->wave->samples : std::vector<float>{};
    }
    const float* queued_memory() const {
        std::lock_guard lock(out->wave_mu);
        return out->wave ? out->wave->samples.data() : nullptr;
    }
    std::size_t lead_in() const {
        std::lock_guard lock(out->wave_mu);
        return out->wave ? out->wave->delay : 0;
    }
};

std::vector<float> wave_of(const std::string& text, bool ft4, double f0) {
    auto tones = encode::tones(text, ft4);
    EXPECT_TRUE(tones) << text;
    return tones ? encode::waveform(*tones, ft4, f0, kRate) : std::vector<float>{};
}

TEST(TxAudio, PeriodStartWaveDecodesAtTxFreqLessShift) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    testsupport::FakeRigctld rig(testsupport::dummy_reply);
    Station s(kStart + 0.1);
    s.app.cat_config.backend = cat::Backend::HamlibNet;
    s.app.cat_config.port = rig.port();
    s.app.cat_config.split = cat::Split::Rig;
    s.app.cat_connect();
    ASSERT_TRUE(eventually([&] { return s.app.cat->snapshot().connected; }));
    s.app.set_freqs(s.app.rx_freq(), 2600);  // shift +1000: the audio lies at 1600 Hz
    s.send("K1ABC Q1KOV JN35");
    s.app.update();
    EXPECT_EQ(s.app.tx_audio_slot, s.app.period);
    EXPECT_EQ(s.app.tx_played_slot, s.app.period);
    EXPECT_NEAR(static_cast<double>(s.lead_in()), 0.4 * kRate, 1.0);
    const auto wave = s.queued();
    ASSERT_FALSE(wave.empty());

    // The period as a receiver at 12000 Hz hears it: every fourth sample (the
    // signal has nothing near 6 kHz), from 0.5 s on, over faint noise.
    std::vector<float> period(180000);
    std::uint32_t seed = 7;
    for (auto& v : period) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.01f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    for (std::size_t i = 0; i * 4 < wave.size() && 6000 + i < period.size(); ++i) period[6000 + i] += 0.3f * wave[i * 4];
    auto q = platform::make_queue<DecodeResult>();
    decoder::start(jt9, false, s.app.period, "000000", std::move(period), 3, DecodeHints{}, q);
    auto r = q->pop_for(std::chrono::seconds(120));
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->error) << *r->error;
    ASSERT_EQ(r->decodes.size(), 1u);
    EXPECT_EQ(r->decodes[0].text, "K1ABC Q1KOV JN35");
    EXPECT_NEAR(r->decodes[0].freq, 1600, 4);
}

TEST(TxAudio, LateStartCutsWhatIsPastAndFadesIn) {
    Station s(kStart + 3.0);
    s.send("CQ Q1KOV JN35");
    s.app.update();
    const auto full = wave_of("CQ Q1KOV JN35", false, 1500);
    const auto rest = s.queued();
    ASSERT_EQ(rest.size(), full.size() - 120000);  // 2.5 s of the signal are past
    EXPECT_EQ(s.lead_in(), 0u);
    EXPECT_EQ(rest[0], 0.0f);
    EXPECT_FLOAT_EQ(rest[120], full[120120] * 0.5f);
    EXPECT_EQ(rest[240], full[120240]);
    EXPECT_EQ(rest.back(), full.back());
    EXPECT_EQ(s.app.tx_played_slot, s.app.period);

    // Built once: a later frame of the period leaves the wave alone.
    s.out->stop();
    s.t += 1;
    s.app.update();
    EXPECT_TRUE(s.queued().empty());

    // Rebuilt after the message ended: nothing is played, nothing retried.
    Station late(kStart + 13.2);  // the message ended at 13.14 s
    late.send("CQ Q1KOV JN35");
    late.app.update();
    EXPECT_TRUE(late.queued().empty());
    EXPECT_EQ(late.app.tx_audio_slot, late.app.period);
    EXPECT_FALSE(late.app.tx_played_slot);
    EXPECT_TRUE(late.app.tx_enabled);
}

// The next transmission is built in the memory of the last, once playback
// has handed it back, and is the whole new wave, nothing of the old.
TEST(TxAudio, NextTransmissionIsBuiltInTheLastOnesMemory) {
    Station s(kStart + 0.1);
    s.send("CQ Q1KOV JN35");
    s.app.update();
    const float* first = s.queued_memory();
    ASSERT_NE(first, nullptr);
    s.out->stop();  // played out, or stopped: the memory goes back

    s.t += 30;  // the next even period, planned from the chosen message
    s.app.tx_msgs[s.app.tx_index] = "K1ABC Q1KOV -10";
    s.app.update();
    ASSERT_EQ(s.app.tx_text, "K1ABC Q1KOV -10");
    EXPECT_EQ(s.queued_memory(), first);
    const auto got = s.queued(), want = wave_of("K1ABC Q1KOV -10", false, 1500);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
}

TEST(TxAudio, SeveralStreamsShareTheLevelOfOne) {
    Station s(kStart + 0.25);
    s.send("");
    s.app.tx_plan = {{"K1ABC Q1KOV -10", 300}, {"W9XYZ Q1KOV RR73", 360}, {"G4ABC Q1KOV +02", 420}};
    s.app.update();
    std::vector<float> sum;
    for (const auto& [text, hz] : s.app.tx_plan) {
        const auto w = wave_of(text, false, hz);
        if (sum.size() < w.size()) sum.resize(w.size());
        for (std::size_t i = 0; i < w.size(); ++i) sum[i] += w[i];
    }
    const auto mix = s.queued();
    ASSERT_EQ(mix.size(), sum.size());
    for (std::size_t i = 0; i < mix.size(); i += 97) ASSERT_NEAR(mix[i], sum[i] / 3, 1e-6) << i;
    EXPECT_NEAR(static_cast<double>(s.lead_in()), 0.25 * kRate, 1.0);
}

TEST(TxAudio, RefusedMessageQueuesNothingAndStopsTransmitting) {
    const std::string bad = "THIS TEXT IS FAR TOO LONG";
    ASSERT_FALSE(encode::tones(bad, false));
    // Alone, and behind a good message of the same period.
    for (bool in_plan : {false, true}) {
        Station s(kStart + 0.2);
        s.send(bad);
        if (in_plan) s.app.tx_plan = {{"K1ABC Q1KOV -10", 600}, {bad, 700}};
        s.app.update();
        EXPECT_TRUE(s.queued().empty());
        EXPECT_FALSE(s.app.tx_slot);
        EXPECT_FALSE(s.app.tx_enabled);
        EXPECT_FALSE(s.app.tx_played_slot);
        ASSERT_TRUE(s.app.current_toast);
        EXPECT_TRUE(s.app.current_toast->text.starts_with("Messaggio non trasmissibile: ")) << s.app.current_toast->text;
        EXPECT_EQ(s.app.current_toast->color, theme::RED);
    }
}

TEST(TxAudio, NoOutputTurnsTransmitAndTuneOff) {
    for (bool tune : {false, true}) {
        Station s(kStart + 0.2);
        s.app.audio_out.reset();
        s.app.tx_device = "kov-nessun-dispositivo";
        s.send("CQ Q1KOV JN35");
        s.app.tune = tune;
        s.app.update();
        EXPECT_FALSE(s.app.audio_out);
        EXPECT_FALSE(s.app.tx_slot || s.app.tx_enabled || s.app.tune);
        EXPECT_FALSE(s.app.tx_played_slot);
        ASSERT_TRUE(s.app.current_toast);
        EXPECT_TRUE(s.app.current_toast->text.starts_with("Scheda audio TX non disponibile")) << s.app.current_toast->text;
    }
    // Idle, no stream is opened and nothing is said.
    Station idle(kStart + 0.2);
    idle.app.audio_out.reset();
    idle.app.update();
    EXPECT_FALSE(idle.app.current_toast);
}

TEST(TxAudio, TuneCarrierLevelMarksAndPause) {
    Station s(kStart + 0.2);
    s.app.ft4 = true;
    s.app.period = s.app.period_of(s.t);
    s.app.tx_level_db = -10;
    s.send("CQ Q1KOV JN35");
    s.app.update();
    ASSERT_FALSE(s.queued().empty());
    ASSERT_EQ(s.app.tx_marks.size(), 1u);
    EXPECT_EQ(s.app.tx_marks[0], (std::pair{s.t, std::string("TX  CQ Q1KOV JN35")}));
    EXPECT_TRUE(s.app.waterfall.paused);
    {
        std::lock_guard lock(s.out->state_mu);
        EXPECT_FALSE(s.out->state.tune);
        EXPECT_NEAR(s.out->state.gain, 0.3162, 1e-4);
    }

    // Tune switched on mid-transmission: the message stops, the carrier
    // takes over, the waterfall stays paused with no second mark.
    s.app.tune = true;
    s.t += 0.5;
    s.app.update();
    EXPECT_FALSE(s.out->playing());
    EXPECT_EQ(s.app.tx_marks.size(), 1u);
    EXPECT_TRUE(s.app.waterfall.paused);
    {
        std::lock_guard lock(s.out->state_mu);
        EXPECT_TRUE(s.out->state.tune);
        EXPECT_NEAR(s.out->state.freq, 1541.667, 1e-3);
    }

    // Off the air past 5.84 s; a mark 900 s old stays until the next one.
    s.app.tune = false;
    s.t = kStart + 5.9;
    s.app.update();
    EXPECT_FALSE(s.app.waterfall.paused);
    {
        std::lock_guard lock(s.out->state_mu);
        EXPECT_FALSE(s.out->state.tune);
    }
    s.t = kStart + 0.2 + 900;
    s.app.period = s.app.period_of(s.t);
    s.app.update();
    EXPECT_EQ(s.app.tx_marks.size(), 1u);
    s.app.tune = true;
    s.app.update();
    ASSERT_EQ(s.app.tx_marks.size(), 1u);
    EXPECT_EQ(s.app.tx_marks[0], (std::pair{s.t, std::string("TUNE")}));
}

TEST(TxAudio, StopNowSilencesAudioCarrierAndLine) {
    Station s(kStart + 0.2);
    s.send("CQ Q1KOV JN35");
    s.app.update();
    ASSERT_TRUE(s.out->playing());
    s.app.tx_stop_now();
    EXPECT_FALSE(s.out->playing());
    s.app.tune = true;
    s.app.update();
    s.app.tx_stop_now();
    std::lock_guard lock(s.out->state_mu);
    EXPECT_FALSE(s.out->state.tune);
}

}  // namespace
