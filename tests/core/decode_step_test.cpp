// The station's decode passes end to end: a fake jt9 (a shell script that
// records its arguments and the period it was handed) for the schedule, the
// failures and the band change; results put on the queue for the intake
// rules; and the real jt9 decoding one FT8 period fed frame by frame as the
// capture. The frames run on a scripted clock; the passes in real time.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/format.h"
#include "engine/encode.h"
#include "fakes/rigctld_peers.h"
#include "fakes/station.h"
#include "fakes/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::eventually;

constexpr std::int64_t N = 113'333'334;  // an FT8 period in 2023
constexpr double START = 15.0 * N;

// A station on a scripted clock in a scratch home, receiving from a capture
// buffer the test fills, with decoder files in a scratch temporary folder.
struct Station : testsupport::Station {
    testsupport::ScratchDir tmp;
    testsupport::EnvVar tmpdir{"TMPDIR", tmp.path().c_str()};
    std::shared_ptr<audio::CaptureBuffer> capture = std::make_shared<audio::CaptureBuffer>();

    explicit Station(double start, std::optional<fs::path> shot = std::nullopt)
        : testsupport::Station(start, std::move(shot)) {
        app.audio_source = RxSource::SoundCard;
        app.audio_in = audio::AudioIn::over(capture);
    }
    // One frame at `at`: the period the clock would show, then the decode
    // step and the receive feed in the frame's order.
    void frame(double at) {
        t = at;
        app.period = app.period_of(at);
        app.decode_step(at);
        app.feed_step(at);
    }
    bool result_waiting() {
        return eventually([&] { return app.decode_rx->size() > 0; }, 60s);
    }
};

// A jt9 stand-in: "--help" offers threads and is counted as "probe" in the
// log; a pass logs its arguments, keeps a copy of its WAV file as pass.wav,
// fails while the file "fail" exists, else prints the file "out".
fs::path fake_jt9(const fs::path& dir, const std::string& name = "jt9") {
    return testsupport::write_script(dir / name, fmt::format(R"(#!/bin/sh
d='{}'
if [ "$1" = "--help" ]; then
  while [ -f "$d/hold" ]; do sleep 0.05; done
  echo probe >> "$d/log"; echo "  --multithreadft8"; exit 0
fi
echo "$*" >> "$d/log"
for a; do last=$a; done
cp "$last" "$d/pass.wav"
if [ -f "$d/fail" ]; then echo "rotto" >&2; exit 3; fi
cat "$d/out" 2>/dev/null
echo "<DecodeFinished>   0   1        0"
)", dir.string()));
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<const Decode*> decodes_of(const KovApp& app) {
    std::vector<const Decode*> out;
    for (const auto& row : app.act_rows)
        if (const auto* r = std::get_if<DecodeRow>(&row.v)) out.push_back(&r->decode());
    return out;
}

std::vector<std::string> texts_of(const KovApp& app) {
    std::vector<std::string> out;
    for (const auto* d : decodes_of(app)) out.push_back(d->text);
    return out;
}

const char* const FAST_OUT =
    "000000 -5 0.1 600 ~ CQ K1ABC FN42\n"
    "000000 -9 0.2 1200 ~ W9XYZ K1ABC -11\n";
const char* const FULL_OUT =
    "000000 -4 0.1 601 ~ CQ K1ABC FN42\n"
    "000000 -8 0.2 1200 ~ W9XYZ K1ABC -11\n"
    "000000 -15 0.3 1800 ~ K1ABC W9XYZ R-09\n";

TEST(DecodePasses, FastAndFullPassTimings) {
    struct Case {
        double taken_at;      // s into period N at which the fast pass's result is taken in
        bool full_same_frame; // the full pass starts in that same frame
        bool full_runs;       // period N gets its full pass at all
    };
    for (const Case c : {Case{12.6, false, true}, Case{14.2, true, true}, Case{15.4, false, false}}) {
        SCOPED_TRACE(c.taken_at);
        testsupport::ScratchDir dir;
        Station s(START + 1);
        s.app.jt9 = fake_jt9(dir.path());
        testsupport::write_text(dir / "out", FAST_OUT);
        s.frame(START + 11.79);
        EXPECT_FALSE(s.app.decoding);
        s.frame(START + 11.8);
        ASSERT_TRUE(s.app.decoding);
        EXPECT_EQ(s.app.decoded_slot, N);
        EXPECT_EQ(s.app.decode_passes, 1u);
        ASSERT_TRUE(s.result_waiting());
        testsupport::write_text(dir / "out", FULL_OUT);

        s.frame(START + c.taken_at);
        EXPECT_THAT(texts_of(s.app), ElementsAre("CQ K1ABC FN42", "W9XYZ K1ABC -11"));
        for (const auto* d : decodes_of(s.app)) {
            EXPECT_EQ(d->period, N);
            EXPECT_EQ(d->time, app::fmt_time(START, "%H%M%S"));
        }
        EXPECT_GT(s.app.decode_secs, 0.0);
        EXPECT_EQ(s.app.decoding, c.full_same_frame);
        if (!c.full_same_frame && c.full_runs) {
            EXPECT_FALSE(s.app.decoding);
            s.frame(START + 13.29);
            EXPECT_FALSE(s.app.decoding);
            s.frame(START + 13.3);
        }
        if (c.full_runs) {
            ASSERT_TRUE(s.app.decoding);
            EXPECT_EQ(s.app.decode_passes, 2u);
            ASSERT_TRUE(s.result_waiting());
            s.frame(START + 14.9);
            // The full pass's repeats are dropped; only its new text arrives, same period.
            EXPECT_THAT(texts_of(s.app), ElementsAre("CQ K1ABC FN42", "W9XYZ K1ABC -11", "K1ABC W9XYZ R-09"));
            EXPECT_EQ(decodes_of(s.app).back()->period, N);
        } else {
            // The next period's fast pass comes at its own 11.8 s.
            s.frame(START + 15 + 11.7);
            EXPECT_FALSE(s.app.decoding);
            s.frame(START + 15 + 11.8);
            EXPECT_TRUE(s.app.decoding);
            EXPECT_EQ(s.app.decoded_slot, N + 1);
            ASSERT_TRUE(s.result_waiting());
        }
        const auto log = lines_of(dir / "log");
        ASSERT_EQ(log.size(), c.full_runs ? 3u : 2u);  // with the thread probe before the full pass
        EXPECT_THAT(log[0], HasSubstr("-8 -d 1 "));
        EXPECT_THAT(log.back(), HasSubstr(c.full_runs ? "-8 -d 3 " : "-8 -d 1 "));
    }
}

TEST(DecodePasses, FailureToastedOnceUntilASuccess) {
    testsupport::ScratchDir dir;
    Station s(START + 1);
    s.app.jt9 = fake_jt9(dir.path());
    testsupport::write_text(dir / "fail", "");
    testsupport::write_text(dir / "out", FAST_OUT);
    auto pass = [&](std::int64_t k) {
        s.frame(15.0 * k + 11.8);
        ASSERT_TRUE(s.app.decoding);
        ASSERT_TRUE(s.result_waiting());
        s.app.current_toast.reset();
        s.frame(15.0 * k + 12.0);
        EXPECT_FALSE(s.app.decoding);
    };
    pass(N);
    ASSERT_TRUE(s.app.current_toast);
    EXPECT_THAT(s.app.current_toast->text, HasSubstr("Decodifica non riuscita: jt9 non riuscito ("));
    EXPECT_THAT(s.app.current_toast->text, HasSubstr("rotto"));
    EXPECT_EQ(s.app.current_toast->color, theme::RED);
    pass(N + 1);
    EXPECT_FALSE(s.app.current_toast) << "the same failure again stays silent";
    fs::remove(dir / "fail");
    pass(N + 2);
    EXPECT_FALSE(s.app.current_toast);
    EXPECT_THAT(texts_of(s.app), ElementsAre("CQ K1ABC FN42", "W9XYZ K1ABC -11"));
    testsupport::write_text(dir / "fail", "");
    pass(N + 3);
    EXPECT_TRUE(s.app.current_toast) << "after a success the next failure is told";

    // A result with an error and decodes: nothing reaches the station, one toast.
    const auto rows = s.app.act_rows.size();
    s.app.decode_error_shown = false;
    s.app.decode_tx->push(DecodeResult{{Decode{"101500", "CQ W9XYZ EN37", N + 4, -3, 0, 900}}, "guasto", N + 4, 1});
    s.frame(15.0 * (N + 4) + 1);
    EXPECT_EQ(s.app.act_rows.size(), rows);
    ASSERT_TRUE(s.app.current_toast);
    EXPECT_EQ(s.app.current_toast->text, "Decodifica non riuscita: guasto");
}

// The fake keeps the WAV it was given; jt9's scaling puts the peak at 20000.
std::vector<std::int16_t> wav_samples(const fs::path& file) {
    const std::string bytes = testsupport::read_text(file);
    std::vector<std::int16_t> out;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

TEST(DecodePasses, FiveSecondsOfCaptureSitAtTheirPlace) {
    testsupport::ScratchDir dir;
    Station s(START + 6.7);
    s.app.jt9 = fake_jt9(dir.path());
    s.app.rx_gain_db = -6;
    // Capture started 6.7 s into the period: 50 frames of 0.1 s bring 5 s.
    for (int k = 1; k <= 50; ++k) {
        s.capture->append(std::vector<float>(1200, 0.25f));
        s.frame(START + 6.7 + 0.1 * k);
    }
    ASSERT_EQ(s.app.rx_ring.size(), 60000u);
    EXPECT_NEAR(s.app.rx_ring.front(), 0.25f * 0.501187f, 1e-5f);
    s.frame(START + 11.8);  // a frame with nothing captured keeps the ring's time
    EXPECT_EQ(s.app.last_sample_time, START + 6.7 + 0.1 * 50);
    ASSERT_TRUE(s.app.decoding);
    ASSERT_TRUE(s.result_waiting());
    const auto w = wav_samples(dir / "pass.wav");
    ASSERT_EQ(w.size(), 180000u);
    const auto heard = [&](std::size_t from, std::size_t to) {
        return std::all_of(w.begin() + from, w.begin() + to, [](std::int16_t v) { return v == 20000; });
    };
    const auto silent = [&](std::size_t from, std::size_t to) {
        return std::all_of(w.begin() + from, w.begin() + to, [](std::int16_t v) { return v == 0; });
    };
    EXPECT_TRUE(silent(0, 80400));
    EXPECT_TRUE(heard(80400, 140400));
    EXPECT_TRUE(silent(140400, 180000));
}

TEST(DecodePasses, NoPassWhereNoneBelongs) {
    testsupport::ScratchDir dir;
    struct Case {
        const char* what;
        std::function<void(Station&)> set;
        bool screenshot = false;
    };
    const Case cases[] = {
        {"own period", [](Station& s) { s.app.tx_slot = N; }},
        {"simulated band", [](Station& s) { s.app.audio_source = RxSource::Sim; }},
        {"no input", [](Station& s) { s.app.audio_source = RxSource::NoInput; }},
        {"no decoder", [](Station& s) { s.app.jt9.reset(); }},
        {"capture started in the period", [](Station& s) { s.app.decoded_slot = N; s.app.decode_passes = 2; }},
        {"screenshot mode", [](Station&) {}, true},
    };
    for (const auto& c : cases) {
        Station s(START + 1, c.screenshot ? std::optional<fs::path>(dir / "shot.png") : std::nullopt);
        s.app.jt9 = fake_jt9(dir.path());
        c.set(s);
        for (double into : {11.8, 12.5, 13.3, 14.9}) {
            s.frame(START + into);
            EXPECT_FALSE(s.app.decoding) << c.what << " at " << into;
        }
    }
    // The period after an own one is decoded again.
    Station s(START + 1);
    s.app.jt9 = fake_jt9(dir.path());
    s.app.tx_slot = N;
    s.frame(START + 13.3);
    EXPECT_FALSE(s.app.decoding);
    s.frame(START + 15 + 11.8);
    EXPECT_TRUE(s.app.decoding);
    ASSERT_TRUE(s.result_waiting());
}

TEST(DecodePasses, ThreadProbeOncePerDecoderPath) {
    testsupport::ScratchDir dir;
    Station s(START + 1);
    const fs::path first = fake_jt9(dir.path());
    s.app.jt9 = first;
    auto both_passes = [&](std::int64_t k) {
        for (double into : {11.8, 13.3}) {
            s.frame(15.0 * k + into);
            ASSERT_TRUE(s.app.decoding);
            ASSERT_TRUE(s.result_waiting());
            s.frame(15.0 * k + into + 0.1);
        }
    };
    auto probes = [&] {
        const auto log = lines_of(dir / "log");
        return std::count(log.begin(), log.end(), "probe");
    };
    s.app.decode_depth = 1;
    both_passes(N);
    EXPECT_EQ(probes(), 0) << "depth 1 never asks";
    for (const auto& l : lines_of(dir / "log")) EXPECT_THAT(l, AllOf(HasSubstr("-d 1 "), Not(HasSubstr("-M"))));
    s.app.decode_depth = 2;
    // "--help" answers only once the test lets it: the window's thread asks
    // and goes on with one decoder thread meanwhile.
    testsupport::write_text(dir / "hold", "");
    both_passes(N + 1);
    for (const auto& l : lines_of(dir / "log")) EXPECT_THAT(l, Not(HasSubstr("-M")));
    EXPECT_FALSE(s.app.mt_probe);
    fs::remove(dir / "hold");
    ASSERT_TRUE(testsupport::eventually([&] {
        s.app.take_background();
        return s.app.mt_probe.has_value();
    }));
    EXPECT_TRUE(s.app.mt_probe->second);
    both_passes(N + 2);
    EXPECT_EQ(probes(), 1);
    s.app.jt9 = fs::path(dir.path().string() + "//jt9");  // the same components written another way
    both_passes(N + 3);
    EXPECT_EQ(probes(), 1);
    s.app.jt9 = fake_jt9(dir.path(), "jt9-other");
    both_passes(N + 4);
    EXPECT_TRUE(testsupport::eventually([&] { return probes() == 2; })) << "a new decoder is asked again";
}

TEST(DecodePasses, PassOfTheOldBandDeliversNothing) {
    testsupport::ScratchDir dir;
    testsupport::write_text(dir / "out", "000000 -5 0.1 600 ~ Q1KOV K1ABC FN42\n");
    Station s(START + 1);
    s.app.jt9 = fake_jt9(dir.path());
    s.frame(START + 11.8);
    ASSERT_TRUE(s.app.decoding);
    s.app.change_band_or_mode(3, false);
    ASSERT_TRUE(s.result_waiting());
    const auto rows = s.app.act_rows.size();
    s.frame(START + 12.5);
    EXPECT_FALSE(s.app.decoding);
    EXPECT_EQ(s.app.act_rows.size(), rows);
    EXPECT_TRUE(s.app.rx_rows.empty());
    EXPECT_TRUE(s.app.tags.empty());
    EXPECT_EQ(s.app.dx_call, "") << "no sequencer step from the old band's signal";
    // The new band's own full pass is taken in as usual.
    s.frame(START + 13.3);
    ASSERT_TRUE(s.app.decoding);
    ASSERT_TRUE(s.result_waiting());
    s.frame(START + 13.4);
    EXPECT_THAT(texts_of(s.app), ElementsAre("Q1KOV K1ABC FN42"));
    EXPECT_EQ(s.app.dx_call, "K1ABC");
}

TEST(DecodeIntake, ResultsOfMissedPeriodsAreHistory) {
    struct Case {
        std::int64_t result_period;
        bool acted_on;
    };
    for (const Case c : {Case{N, true}, Case{N - 1, true}, Case{N - 2, false}, Case{N - 4, false}}) {
        Station s(START + 3);
        s.app.period = N;
        s.app.decode_tx->push(DecodeResult{{Decode{"000000", "Q1KOV K1ABC FN42", c.result_period, -5, 0.1f, 700}},
                                           std::nullopt, c.result_period, 1.2});
        s.frame(START + 3);
        ASSERT_EQ(decodes_of(s.app).size(), 1u) << c.result_period;
        EXPECT_EQ(s.app.dx_call, c.acted_on ? "K1ABC" : "") << N - c.result_period << " periods back";
    }
}

TEST(DecodeIntake, HashedCallOfThePartnerCompletedBeforeTheRepeatFilter) {
    Station s(START + 3);
    s.app.decoded_slot = N;  // as the launch of the period's passes leaves it
    s.app.my_call = " q1kov";
    s.app.dx_call = "pj4/k1abc ";
    auto push = [&](std::vector<std::string> texts) {
        std::vector<Decode> d;
        for (auto& t : texts) d.push_back(Decode{"000000", std::move(t), N, -5, 0.1f, 700});
        s.app.decode_tx->push(DecodeResult{std::move(d), std::nullopt, N, 1});
        s.frame(START + 3);
    };
    push({"Q1KOV <...> -10", "W9XYZ <...> -12"});
    push({"Q1KOV <PJ4/K1ABC> -10"});  // the full pass heard the call whole: a repeat
    EXPECT_THAT(texts_of(s.app), ElementsAre("Q1KOV <PJ4/K1ABC> -10", "W9XYZ <...> -12"));
}

// ---- The real jt9

// One FT8 period as a receiver gives it: faint noise and the messages at
// their audio frequencies, starting 0.5 s in.
std::vector<float> ft8_period(const std::vector<std::pair<std::string, double>>& msgs) {
    std::vector<float> period(180000);
    std::uint32_t seed = 777;
    for (auto& v : period) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.01f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    for (const auto& [text, hz] : msgs) {
        auto tones = encode::tones(text, false);
        EXPECT_TRUE(tones) << text;
        if (!tones) continue;
        const auto wave = encode::waveform(*tones, false, hz, 12000);
        for (std::size_t i = 0; i < wave.size() && 6000 + i < period.size(); ++i) period[6000 + i] += 0.3f * wave[i];
    }
    return period;
}

TEST(DecodeSlice, RealJt9TakesAPeriodFedAsTheCapture) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    const std::vector<std::pair<std::string, double>> msgs = {
        {"CQ K1ABC FN42", 700}, {"W9XYZ K1ABC -11", 1200}, {"Q1KOV <PJ4/K1ABC> -10", 1700}};
    const auto period = ft8_period(msgs);
    Station s(START);
    s.app.jt9 = jt9;
    s.app.dx_call = "PJ4/K1ABC";
    // Frames every 0.1 s; each brings the 1200 samples captured since the last.
    for (std::size_t k = 1; k <= 140; ++k) {
        const std::size_t from = (k - 1) * 1200;
        s.capture->append(std::span<const float>(period).subspan(from, std::min<std::size_t>(1200, period.size() - from)));
        const bool idle = !s.app.decoding;
        s.frame(START + 0.1 * static_cast<double>(k));
        // Wait for a pass that has just started, as the frames of a real
        // station would go on while it runs.
        if (idle && s.app.decoding) {
            ASSERT_TRUE(s.result_waiting()) << "pass at frame " << k;
        }
    }
    EXPECT_FALSE(s.app.decoding);
    EXPECT_EQ(s.app.decoded_slot, N);
    EXPECT_EQ(s.app.decode_passes, 2u);
    EXPECT_GT(s.app.decode_secs, 0.0);
    EXPECT_FALSE(s.app.current_toast && s.app.current_toast->text.starts_with("Decodifica non riuscita"));
    const auto texts = texts_of(s.app);
    for (const std::string want : {"CQ K1ABC FN42", "W9XYZ K1ABC -11", "Q1KOV <PJ4/K1ABC> -10"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), want), 1) << want << " in " << ::testing::PrintToString(texts);
    for (const auto* d : decodes_of(s.app)) {
        EXPECT_EQ(d->period, N);
        EXPECT_EQ(d->time, app::fmt_time(START, "%H%M%S"));
    }
    EXPECT_FALSE(s.app.waterfall.rows.empty());
}

}  // namespace
