/*
 * Takes one period of samples through the decoder and checks each stage on the way: the WAV image,
 * the jt9 command line, the child process, the parsing and sorting of its output, and the result
 * put on a queue. The pure stages are checked with tables of input and expected output. The
 * process stages run through a fixture that redirects the temporary folder, and use either the
 * installed jt9 or small shell scripts that play its part. Such a script records what it was given
 * or fails in a chosen way, and the test reads its traces once the pass has returned. Passes
 * started on another thread are detached, so the queue is the one place where their end can be
 * seen.
 */
#include "engine/decoder.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/encode.h"
#include "fakes/support.h"
#include "platform/proc.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads four bytes as a little-endian number, from the highest byte down, so the host's byte order
// plays no part. There is no bounds check: the caller must know that `at + 3` lies inside the
// image.
std::uint32_t u32_at(const std::vector<std::byte>& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint32_t>(b[at + i]);
    return v;
}

// Sample k sits right after the 44-byte header, at bytes 44 + 2k (low) and 45 + 2k (high). The
// last cast restores the sign: 0xD8F0 is 55536 unsigned and comes back as -10000.
std::int16_t sample_at(const std::vector<std::byte>& b, std::size_t k) {
    auto lo = std::to_integer<std::uint16_t>(b[44 + 2 * k]);
    auto hi = std::to_integer<std::uint16_t>(b[45 + 2 * k]);
    return static_cast<std::int16_t>(lo | (hi << 8));
}

// The 16-bit samples of a mono WAV file written by ft8sim, as floats.
std::vector<float> read_wav(const fs::path& p) {
    auto bytes = read_file(p);
    std::vector<float> out;
    // Starts past the 44-byte header. The `i + 1` test drops an odd last byte, and a file that is
    // missing or holds no samples gives an empty vector, which callers catch by checking the size.
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
        // Plain char may be signed. Without the cast to unsigned char a low byte of 0x80 or more
        // would be sign-extended, and the OR would overwrite the high byte with ones.
        auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        out.push_back(static_cast<float>(v) / 32768.0f);
    }
    return out;
}

// The station's limit for a pass (twice the period) is for real time; jt9 on
// a loaded test machine can take longer than that over one period.
constexpr std::chrono::seconds kJt9Limit{120};

// decoder::start() with that limit instead of the station's.
void start_pass(decoder::Pass pass, platform::Sender<DecodeResult> results) {
    pass.time_limit = kJt9Limit;
    // The thread is detached and cannot be joined, so a test has to wait on the queue before it
    // looks at files the pass leaves or removes.
    decoder::launch(std::move(pass), std::move(results),
                    [](std::function<void()> body) { std::thread(std::move(body)).detach(); });
}

std::vector<std::string> texts(const std::vector<Decode>& d) {
    std::vector<std::string> out;
    for (const auto& x : d) out.push_back(x.text);
    return out;
}

// Every test gets its own temporary folder, so the decode folder
// ("kov-qup-decode-<uid>") of one test never meets another's.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because a later setenv may invalidate the pointer getenv returned.
        // The optional keeps "not set" apart from "set but empty", so TearDown can restore either
        // state.
        old_tmp_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        ::setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    // Runs before the members are destroyed, so TMPDIR points back to its old place while tmp_
    // still exists.
    void TearDown() override {
        if (old_tmp_) ::setenv("TMPDIR", old_tmp_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    fs::path decode_dir() const { return tmp_.path() / ("kov-qup-decode-" + std::to_string(::getuid())); }
    // A decode folder that does not exist sets `ec` and gives an empty list. An empty result
    // therefore means "no such file left", not "the folder was made and cleaned".
    std::vector<fs::path> left_in_decode_dir(std::string_view ext) const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::directory_iterator it(decode_dir(), ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() == ext) out.push_back(it->path());
        }
        return out;
    }
    // Scripts go to scratch_, apart from TMPDIR, so neither they nor the files they record mix
    // with what the decoder writes.
    fs::path fake(std::string_view name, std::string_view body) { return testsupport::write_script(scratch_ / name, body); }
    // A valid one-second pass at 12000 Hz that tests adjust as they need. The single sample of
    // 0.25 keeps the WAV from being pure silence, and the 20 s limit leaves room for a slow script
    // start.
    decoder::Pass pass_with(const fs::path& jt9) {
        decoder::Pass p;
        p.jt9 = jt9;
        p.period = 123;
        p.label = "003045";
        p.samples.assign(12000, 0.0f);
        p.samples[100] = 0.25f;
        p.time_limit = std::chrono::milliseconds(20000);
        return p;
    }

    testsupport::ScratchDir tmp_;
    testsupport::ScratchDir scratch_;
    std::optional<std::string> old_tmp_;
};

TEST(ParseLine, AcceptsDecodeLinesAndRejectsTheRest) {
    struct Case {
        std::string_view line;
        std::optional<decoder::Line> want;
    };
    // The columns are time, level, time offset, frequency, mode mark and text. Tabs, U+3000 and
    // U+00A0 separate words like spaces do, and the text comes out with single plain spaces. A
    // trailing "a2 ?" is cut as a quality note, but "a12" and "A1" do not have that form (small a,
    // one digit) and stay in the text.
    const Case cases[] = {
        {"001530  -12  0.3 1234 ~  CQ Q1ABC JN45  a2 ?", decoder::Line{-12, 0.3f, 1234, "CQ Q1ABC JN45"}},
        {"000000 -15 -0.0 1800 ~  K1ABC W9XYZ R-09                        ", decoder::Line{-15, -0.0f, 1800, "K1ABC W9XYZ R-09"}},
        {"1 +7 0.1 700 + CQ K1ABC", decoder::Line{7, 0.1f, 700, "CQ K1ABC"}},
        {"1 -3 0.1 700 ` K1ABC W9XYZ", decoder::Line{-3, 0.1f, 700, "K1ABC W9XYZ"}},
        {"1\t-3\u30000.1 700 #  K1ABC\u00a0W9XYZ", decoder::Line{-3, 0.1f, 700, "K1ABC W9XYZ"}},
        {"1 0 0 700 ~ CQ Q1ABC JN45 a1 ?", decoder::Line{0, 0, 700, "CQ Q1ABC JN45"}},
        {"1 0 0 700 ~ CQ Q1ABC a12 A1", decoder::Line{0, 0, 700, "CQ Q1ABC a12 A1"}},
        {"1 0 0 700 ~ a1", std::nullopt},                    // only a quality note
        {"1 0 0 700 ~ ?", std::nullopt},
        {"1 0 0 700 ~", std::nullopt},                       // five words
        {"15:30 0 0 700 ~ CQ K1ABC", std::nullopt},          // time column not digits
        {"1 0 0 700 ~~ CQ K1ABC", std::nullopt},             // mode mark two characters
        {"1 0 0 700 * CQ K1ABC", std::nullopt},
        {"1 - 0 700 ~ CQ K1ABC", std::nullopt},              // sign alone
        {"1 +-4 0 700 ~ CQ K1ABC", std::nullopt},
        {"1 99999999999 0 700 ~ CQ K1ABC", std::nullopt},    // beyond 32 bits
        {"1 0 0 nan ~ CQ K1ABC", std::nullopt},              // never a NaN frequency
        {"1 0 inf 700 ~ CQ K1ABC", std::nullopt},
        {"1 0 0 1e39 ~ CQ K1ABC", std::nullopt},             // beyond float range
        {"1 0 0,5 700 ~ CQ K1ABC", std::nullopt},            // decimal comma
        {"<DecodeFinished>   0   3        0", std::nullopt},
        {"", std::nullopt},
    };
    // Both sides are optionals, so a line wrongly accepted and a line wrongly refused both show up
    // as a difference.
    for (const auto& c : cases) EXPECT_EQ(decoder::parse_line(c.line), c.want) << c.line;
}

TEST(Collect, SortsByFrequencyAndCollapsesEqualNeighbours) {
    const std::string out =
        "000000 -5 0.1 1800 ~ K1ABC W9XYZ R-09\r\n"
        "000000 -7 0.2  710 ~ CQ K1ABC FN42\n"
        "garbage line\n"
        "000000 -6 0.3  700 ~ CQ K1ABC FN42\n"
        "000000 -9 0.4 1200 ~ W9XYZ K1ABC -11\n"
        "000000 -1 0.0 1200 ~ CQ DX K2AA FN20\n"      // same frequency: jt9's order stays
        "000000 -2 0.0 2000 ~ CQ Q3ZZ JO40\n"
        "000000 -3 0.0 2100 ~ W9XYZ K1ABC -11\n"      // same text, not a neighbour: stays
        "000000 -4 0.0 2050 ~ CQ Q3ZZ JO40";          // last line without a line feed
    // Nine lines go in and six records come out. The garbage line is skipped, 700 and 710 Hz
    // merge, and 2050 moves next to 2000 once sorted and merges with it. Equal texts are compared
    // after the sort, not in the order jt9 printed them.
    auto d = decoder::collect(out, "001530", -7);
    EXPECT_THAT(texts(d), ElementsAre("CQ K1ABC FN42", "W9XYZ K1ABC -11", "CQ DX K2AA FN20", "K1ABC W9XYZ R-09",
                                      "CQ Q3ZZ JO40", "W9XYZ K1ABC -11"));
    // The time is the label passed in, not the line's "000000", and -7 is the period argument. The
    // level -6 and offset 0.3 belong to the 700 Hz line: of two merged records the one with the
    // lower frequency is kept.
    EXPECT_EQ(d[0], (Decode{"001530", "CQ K1ABC FN42", -7, -6, 0.3f, 700, false}));
    EXPECT_EQ(d[4].freq, 2000);

    // A third record between two equal texts keeps both.
    auto kept = decoder::collect("1 0 0 700 ~ CQ A1AA\n1 0 0 705 ~ CQ B1BB\n1 0 0 710 ~ CQ A1AA\n", "x", 0);
    EXPECT_THAT(texts(kept), ElementsAre("CQ A1AA", "CQ B1BB", "CQ A1AA"));
}

TEST(WavImage, HeaderAndPeakNormalisation) {
    auto empty = decoder::wav_image({});
    ASSERT_EQ(empty.size(), 44u);
    // The length 16 is given because the literal holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(empty.data()), 16), std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    // The RIFF size counts what follows its own field: the 44 header bytes less 8, plus the data.
    // With no data that is 36; the ten data bytes further down make it 46.
    EXPECT_EQ(u32_at(empty, 4), 36u);
    EXPECT_EQ(u32_at(empty, 16), 16u);
    // One 32-bit read covers two 16-bit fields: the low half is the format at byte 20, the high
    // half the channel count at byte 22. The read at 32 pairs two fields the same way.
    EXPECT_EQ(u32_at(empty, 20), 0x00010001u);  // PCM, mono
    EXPECT_EQ(u32_at(empty, 24), 12000u);
    EXPECT_EQ(u32_at(empty, 28), 24000u);
    EXPECT_EQ(u32_at(empty, 32), 0x00100002u);  // 2 bytes a frame, 16 bits
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(empty.data()) + 36, 4), "data");
    EXPECT_EQ(u32_at(empty, 40), 0u);

    std::vector<float> s{0, 0.5f, -0.25f, 0.1f, 0};
    auto img = decoder::wav_image(s);
    ASSERT_EQ(img.size(), 44u + 10u);
    EXPECT_EQ(u32_at(img, 4), 46u);
    EXPECT_EQ(u32_at(img, 40), 10u);
    EXPECT_EQ(sample_at(img, 0), 0);
    // The peak of 0.5 is brought to 20000, a gain of 40000, and the other samples follow it: -0.25
    // gives -10000 and 0.1 gives 4000.
    EXPECT_EQ(sample_at(img, 1), 20000);
    EXPECT_EQ(sample_at(img, 2), -10000);
    EXPECT_EQ(sample_at(img, 3), 4000);

    // With a peak of zero there is nothing to scale to; the samples must stay 0 and not become the
    // result of a division by zero.
    auto silent = decoder::wav_image(std::vector<float>(8, 0.0f));
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(sample_at(silent, k), 0);

    // A tiny signal meets the gain limit of 3000000 instead of the peak.
    auto tiny = decoder::wav_image(std::vector<float>{1e-6f, -1e-6f});
    // Scaling to the peak would give 20000 here. With the limit, 1e-6f times 3000000 falls just
    // below 3, because the float is slightly less than a millionth, and cutting off the fraction
    // leaves 2.
    EXPECT_EQ(sample_at(tiny, 0), 2);
    EXPECT_EQ(sample_at(tiny, 1), -2);

    // Samples that are not finite count for nothing and become 0.
    auto odd = decoder::wav_image(std::vector<float>{NAN, INFINITY, -0.5f, -INFINITY});
    EXPECT_EQ(sample_at(odd, 0), 0);
    EXPECT_EQ(sample_at(odd, 1), 0);
    // The peak comes from the finite samples alone, here 0.5. If infinity counted as the peak, the
    // gain would drop to zero and wipe out the good sample too.
    EXPECT_EQ(sample_at(odd, 2), -20000);
    EXPECT_EQ(sample_at(odd, 3), 0);
}

TEST(Jt9Args, HintsGoOnlyWhenValid) {
    struct Case {
        DecodeHints hints;
        bool ft4;
        std::uint8_t depth;
        std::vector<std::string> want;  // between "-t dir" and the WAV
        std::string want_depth;
    };
    // Grids are cut to four characters before the check, so "JN45AB" and "JN45;" both pass as
    // JN45. RR73 has the shape of a grid but is a sign-off, so it is refused. Depth is held to
    // 1..3 (0 gives 1, 7 gives 3) and threads to 12 at most; a single thread, or FT4, sends no
    // "-M" at all.
    const Case cases[] = {
        {{"Q1ABC", "JN45AB", "K1ABC/P", "FN42", 0, 0}, false, 2, {"-c", "Q1ABC", "-G", "JN45", "-x", "K1ABC/P", "-g", "FN42"}, "2"},
        {{"Q1", "JN4", "Q1-ABC", "RR73", 0, 0}, false, 0, {}, "1"},
        {{"-rf", "ZZ99", "K1 ABC", "JN45;", 0, 0}, false, 7, {"-g", "JN45"}, "3"},
        {{"", "", "", "", 8, 1500}, false, 3, {"-f", "1500", "-M", "-N", "8"}, "3"},
        {{"", "", "", "", 20, 0}, false, 3, {"-M", "-N", "12"}, "3"},
        {{"", "", "", "", 1, 0}, false, 3, {}, "3"},
        {{"", "", "", "", 8, 900}, true, 3, {"-f", "900"}, "3"},
    };
    for (const auto& c : cases) {
        decoder::Pass p;
        p.jt9 = "/usr/bin/jt9";
        p.ft4 = c.ft4;
        p.depth = c.depth;
        p.hints = c.hints;
        auto a = decoder::jt9_args(p, "/tmp/d", "/tmp/d/x.wav");
        // The same folder is given to both "-a" and "-t". The optional hints go between these and
        // the WAV, which stays last.
        std::vector<std::string> head{"/usr/bin/jt9", c.ft4 ? "-5" : "-8", "-d", c.want_depth, "-a", "/tmp/d", "-t", "/tmp/d"};
        auto want = head;
        want.insert(want.end(), c.want.begin(), c.want.end());
        want.push_back("/tmp/d/x.wav");
        EXPECT_EQ(a, want) << c.hints.my_call << " " << c.hints.threads;
    }
}

TEST(FindJt9, ConfiguredPathThenInstallFoldersThenPath) {
    KOV_REQUIRE_PEER(real, "jt9");
    testsupport::ScratchDir s;
    struct Restore {  // the search reads these; leave them as found
        std::vector<std::pair<const char*, std::optional<std::string>>> saved;
        Restore() {
            for (const char* k : {"XDG_DATA_HOME", "LOCALAPPDATA"}) {
                const char* v = std::getenv(k);
                saved.emplace_back(k, v ? std::optional<std::string>(v) : std::nullopt);
            }
        }
        // Runs on each way out of the test, including a failed ASSERT or a skip. As `restore` is
        // declared after `s`, the variables are put back before the scratch folder object is
        // destroyed.
        ~Restore() {
            for (auto& [k, v] : saved) v ? ::setenv(k, v->c_str(), 1) : ::unsetenv(k);
        }
    } restore;
    ::setenv("XDG_DATA_HOME", (s / "data").c_str(), 1);
    ::unsetenv("LOCALAPPDATA");
    fs::create_directories(s / "data");
    const auto fallback = decoder::find_jt9("");
    EXPECT_EQ(fallback, real) << "the PATH copy, when nothing is installed elsewhere";

    // A configured path to a file is taken whatever the file is called, after the blanks around it
    // are trimmed.
    auto odd = testsupport::write_script(s / "my-decoder", "exit 0\n");
    EXPECT_EQ(decoder::find_jt9("  " + odd.string() + "\t"), odd);

    // The order of creation matters: first only bin/jt9 exists and is found, then a jt9 directly
    // in the folder is added and takes precedence over it.
    fs::create_directories(s / "a" / "bin");
    auto in_bin = testsupport::write_script(s / "a" / "bin" / "jt9", "exit 0\n");
    EXPECT_EQ(decoder::find_jt9((s / "a").string()), in_bin);
    auto direct = testsupport::write_script(s / "a" / "jt9", "exit 0\n");
    EXPECT_EQ(decoder::find_jt9((s / "a").string()), direct);

    // A configured folder without a jt9 is no error; the search goes on as if nothing had been
    // configured.
    fs::create_directories(s / "empty");
    EXPECT_EQ(decoder::find_jt9((s / "empty").string()), fallback);
    EXPECT_EQ(decoder::find_jt9("a"), fallback) << "a relative path is never a search root";

    if (fallback != real) GTEST_SKIP() << "a jt9 is installed under /opt or /usr/local";
    // Three scripts are planted and one may win. The folder "other" must not be picked although it
    // holds a bin/jt9, and "WSJT-X 2.7/bin" must come before "wsjtx-2.6".
    for (auto d : {"other/bin", "wsjtx-2.6", "WSJT-X 2.7/bin", "WSJT-X 2.7/nothing"}) fs::create_directories(s / "data" / d);
    testsupport::write_script(s / "data" / "other" / "bin" / "jt9", "exit 0\n");
    testsupport::write_script(s / "data" / "wsjtx-2.6" / "jt9", "exit 0\n");
    auto installed = testsupport::write_script(s / "data" / "WSJT-X 2.7" / "bin" / "jt9", "exit 0\n");
    EXPECT_EQ(decoder::find_jt9(""), installed);
}

TEST_F(DecoderTest, MultithreadProbe) {
    KOV_REQUIRE_PEER(real, "jt9");
    EXPECT_FALSE(decoder::supports_multithread(real)) << "Debian's jt9 has no multithreaded FT8";
    // The option may be printed on the error stream and inside a longer help line. The next case
    // shows that the match is case-sensitive.
    EXPECT_TRUE(decoder::supports_multithread(fake("mt", "echo ' --multithreadft8   decode FT8 with threads' >&2\n")));
    EXPECT_FALSE(decoder::supports_multithread(fake("mt2", "echo 'MultiThreadFT8'\n")));
    EXPECT_FALSE(decoder::supports_multithread(scratch_ / "missing"));
    auto t0 = std::chrono::steady_clock::now();
    // This script prints the right word and then hangs, and the answer is still no: output counts
    // only from a probe that ends in time. `exec` makes sleep take over the shell's process, so
    // killing that one process leaves no sleeper behind.
    EXPECT_FALSE(decoder::supports_multithread(fake("hang", "echo multithreadft8\nexec sleep 60\n")));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

// The real jt9 on a period made by the wsjtx package's own simulator: the
// decodes come back sorted by frequency, one per text, and no WAV is left.
TEST_F(DecoderTest, RealJt9DecodesFt8simPeriod) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    KOV_REQUIRE_PEER(ft8sim, "ft8sim");
    // Listed out of frequency order on purpose. CQ K1ABC FN42 appears at 600 and 900 Hz, which are
    // neighbours after sorting, so four signals give three decodes.
    const std::pair<std::string, int> msgs[] = {
        {"K1ABC W9XYZ R-09", 1800}, {"CQ K1ABC FN42", 600}, {"W9XYZ K1ABC -11", 1200}, {"CQ K1ABC FN42", 900}};
    std::vector<float> mix;
    for (const auto& [text, hz] : msgs) {
        proc::Options o;
        o.cwd = scratch_.path();
        auto r = proc::run({ft8sim.string(), text, std::to_string(hz), "0.0", "0", "0", "1", "-8"}, {}, o);
        ASSERT_TRUE(r && r->exit.ok());
        auto s = read_wav(scratch_ / "000000_000001.wav");
        // 15 seconds at 12000 Hz. An equal length for each signal also keeps the sum below within
        // bounds.
        ASSERT_EQ(s.size(), 180000u);
        if (mix.empty()) mix.assign(s.size(), 0.0f);
        // The sum of four signals may go beyond 1.0. That does no harm, since the WAV is scaled by
        // its peak.
        for (std::size_t i = 0; i < s.size(); ++i) mix[i] += s[i];
        // The simulator uses the same file name on each run, so a file left here could be taken
        // for the output of the next one.
        fs::remove(scratch_ / "000000_000001.wav");
    }
    auto q = platform::make_queue<DecodeResult>();
    start_pass({jt9, false, 4242, "101530", std::move(mix), 2, DecodeHints{"K1ABC", "FN42", "", "", 0, 1200}}, q);
    // Waits ten seconds longer than the pass itself may take, so a jt9 that hangs shows up as an
    // error result and not as an empty queue.
    auto r = q->pop_for(kJt9Limit + std::chrono::seconds(10));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->error) << *r->error;
    EXPECT_EQ(r->period, 4242);
    EXPECT_GT(r->secs, 0.0);
    EXPECT_THAT(texts(r->decodes), ElementsAre("CQ K1ABC FN42", "W9XYZ K1ABC -11", "K1ABC W9XYZ R-09"));
    for (const auto& d : r->decodes) {
        EXPECT_EQ(d.time, "101530");
        EXPECT_EQ(d.period, 4242);
        EXPECT_FALSE(d.is_tx);
    }
    EXPECT_NEAR(r->decodes[1].freq, 1200, 3);
    EXPECT_TRUE(left_in_decode_dir(".wav").empty());
    EXPECT_FALSE(q->pop_for(std::chrono::milliseconds(300))) << "one result per pass";
}

// Our own transmit audio, FT8 and FT4, read back by the real jt9 through a pass.
TEST_F(DecoderTest, RealJt9DecodesOurOwnWaveform) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    for (bool ft4 : {false, true}) {
        const std::pair<std::string, double> msgs[] = {{"Q1ABC K1ABC FN42", 1700}, {"CQ DX W9XYZ EN37", 800}};
        // 7.5 s for FT4 and 15 s for FT8, at 12000 Hz.
        std::vector<float> period(ft4 ? 90000 : 180000);
        // A fixed seed gives the same noise on each run, so a failed decode can be repeated.
        std::uint32_t seed = 12345;
        for (auto& v : period) {  // faint noise, as a receiver would give
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly and divide to 0..1, with 1 excluded. Less 0.5
            // and times 0.01, the noise stays within ±0.005, far below the signals at 0.3.
            v = 0.01f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
        }
        for (const auto& [text, hz] : msgs) {
            auto tones = encode::tones(text, ft4);
            ASSERT_TRUE(tones) << tones.error();
            auto wave = encode::waveform(*tones, ft4, hz, 12000);
            // The signal starts 6000 samples in, which is 0.5 s. This check keeps the loop below
            // from writing past the end of the period.
            ASSERT_LT(6000 + wave.size(), period.size());
            for (std::size_t i = 0; i < wave.size(); ++i) period[6000 + i] += 0.3f * wave[i];
        }
        auto q = platform::make_queue<DecodeResult>();
        // As the station does: threads only when this jt9 offers them (Debian's does not).
        const std::size_t threads = decoder::supports_multithread(jt9) ? 4 : 0;
        start_pass({jt9, ft4, 99, "120000", std::move(period), 3,
                    DecodeHints{"K1ABC", "FN42", "", "", threads, 1500}}, q);
        auto r = q->pop_for(kJt9Limit + std::chrono::seconds(10));
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->error) << *r->error;
        EXPECT_THAT(texts(r->decodes), ElementsAre("CQ DX W9XYZ EN37", "Q1ABC K1ABC FN42")) << (ft4 ? "FT4" : "FT8");
        EXPECT_TRUE(left_in_decode_dir(".wav").empty());
    }
}

// Threads forced on a jt9 without them: it refuses "-M", and that is an error, not a quiet band.
TEST_F(DecoderTest, RealJt9RefusingAnOptionIsAnError) {
    KOV_REQUIRE_PEER(jt9, "jt9");
    if (decoder::supports_multithread(jt9)) GTEST_SKIP() << "this jt9 decodes FT8 with threads";
    auto p = pass_with(jt9);
    p.hints.threads = 4;
    auto r = decoder::run_pass(p);
    ASSERT_TRUE(r.error);
    EXPECT_THAT(*r.error, StartsWith("jt9 non riuscito"));
    EXPECT_THAT(*r.error, HasSubstr("-M"));
}

// What jt9 is given: its arguments, its folder, and a WAV that exists only while it runs.
TEST_F(DecoderTest, PassGivesJt9ItsArgumentsFolderAndWav) {
    const auto rec = scratch_.path();
    // The script writes one argument per line, then its working folder. The empty `for last` loop
    // leaves the final argument, the WAV, in `last`, so it can be copied while it still exists.
    // stat prints the mode of the WAV first and of the folder second.
    auto jt9 = fake("jt9", fmt::format("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '{0}/args'\n"
                                       "pwd > '{0}/cwd'\nfor last; do :; done\ncp \"$last\" '{0}/seen.wav'\n"
                                       "stat -c %a \"$last\" . > '{0}/modes'\n"
                                       "echo '000000  -5  0.2 1500 ~  CQ K1ABC FN42'\n",
                                       rec.string()));
    auto p = pass_with(jt9);
    p.period = -1;
    p.ft4 = true;
    p.depth = 3;
    // Three of these hints must vanish: the call with a hyphen, the empty grid, and the threads,
    // which FT4 does not use. That leaves 13 arguments plus the WAV.
    p.hints = {"Q1ABC", "JN45AB", "Q1-ABC", "", 8, 1000};
    auto r = decoder::run_pass(p);
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_EQ(r.decodes.size(), 1u);
    EXPECT_EQ(r.decodes[0], (Decode{"003045", "CQ K1ABC FN42", -1, -5, 0.2f, 1500, false}));

    const auto dir = decode_dir().string();
    std::istringstream args(read_file(rec / "args"));
    std::vector<std::string> a;
    for (std::string l; std::getline(args, l);) a.push_back(l);
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(a.begin(), a.end() - 1),
              (std::vector<std::string>{"-5", "-d", "3", "-a", dir, "-t", dir, "-c", "Q1ABC", "-G", "JN45", "-f", "1000"}));
    const fs::path wav = a.back();
    EXPECT_EQ(wav.parent_path(), decode_dir());
    // The period is -1 here; the name still gets six digits, wrapped round to 999999, and no minus
    // sign.
    EXPECT_THAT(wav.filename().string(), StartsWith("999999_003045"));
    EXPECT_EQ(wav.extension(), ".wav");
    EXPECT_EQ(read_file(rec / "cwd"), dir + "\n");
    EXPECT_EQ(read_file(rec / "modes"), "600\n700\n") << "private WAV in a private folder";
    auto want = decoder::wav_image(p.samples);
    // Built with an explicit size because the image is full of zero bytes. Equality means jt9 saw
    // the complete WAV, not one still being written.
    EXPECT_EQ(read_file(rec / "seen.wav"), std::string(reinterpret_cast<const char*>(want.data()), want.size()));
    EXPECT_FALSE(fs::exists(wav));

    // Whatever the label holds, the WAV stays a plain file of the decode folder.
    p.label = "../../x";
    ASSERT_FALSE(decoder::run_pass(p).error);
    std::istringstream again(read_file(rec / "args"));
    std::string last;
    for (std::string l; std::getline(again, l);) last = l;
    EXPECT_EQ(fs::path(last).parent_path(), decode_dir());
    // The six characters of "../../" each become an underscore. With the one that separates period
    // and label, that makes seven before the x.
    EXPECT_THAT(fs::path(last).filename().string(), StartsWith("999999_______x"));

    // An empty period is still a 44-byte WAV that jt9 gets to read.
    p.samples.clear();
    ASSERT_FALSE(decoder::run_pass(p).error);
    EXPECT_EQ(read_file(rec / "seen.wav").size(), 44u);
}

TEST_F(DecoderTest, FailingJt9IsAnErrorNeverAQuietBand) {
    struct Case {
        std::string name, body, want;
    };
    // The reason shown is the first line of the error stream that is not blank, trimmed; with
    // none, the message ends after the exit status. "crash" fails although it printed the finish
    // mark. "refused" exits with 0 and is still an error, because the finish mark never came.
    const Case cases[] = {
        {"libs", "echo 'jt9: error while loading shared libraries: libgfortran.so.5: cannot open shared object file' >&2\nexit 127\n",
         "jt9 non riuscito (codice di uscita 127): jt9: error while loading shared libraries: libgfortran.so.5: cannot open shared object file"},
        {"exit1", "printf '\\n  At line 12 of file decoder.f90  \\nFortran runtime error\\n' >&2\nexit 1\n",
         "jt9 non riuscito (codice di uscita 1): At line 12 of file decoder.f90"},
        {"silent1", "exit 1\n", "jt9 non riuscito (codice di uscita 1)"},
        {"crash", "echo '<DecodeFinished>'\nkill -SEGV $$\n", "jt9 non riuscito (terminato dal segnale 11)"},
        {"refused", "echo ' Usage: jt9 [OPTIONS] file1 [file2 ...]'\necho ' error: unrecognised option: -M' >&2\n",
         "jt9 non riuscito: error: unrecognised option: -M"},
    };
    for (const auto& c : cases) {
        auto r = decoder::run_pass(pass_with(fake(c.name, c.body)));
        EXPECT_EQ(r.error, std::optional<std::string>(c.want)) << c.name;
        EXPECT_TRUE(r.decodes.empty());
        EXPECT_EQ(r.period, 123);
    }
    EXPECT_TRUE(left_in_decode_dir(".wav").empty());
}

TEST_F(DecoderTest, OutputOfAFailedRunStillCounts) {
    // A failure exit after decodes keeps the decodes; malformed lines are skipped.
    auto r = decoder::run_pass(pass_with(fake("partial",
        "echo 'garbage'\necho '15:30 -5 0.1 1000 ~ CQ K1ABC'\necho '000000 -3 0.1 1600 ~ CQ W9XYZ EN37'\n"
        "echo '000000 -4 0.0  800 @ K1ABC W9XYZ -04 a3'\necho '<DecodeFinished>   0   2        0'\nexit 2\n")));
    // Exit code 2 is forgiven because two good lines were read. The "@" line is valid, loses its
    // "a3" note and sorts first at 800 Hz.
    EXPECT_FALSE(r.error);
    EXPECT_THAT(texts(r.decodes), ElementsAre("K1ABC W9XYZ -04", "CQ W9XYZ EN37"));

    // A quiet band is a normal exit with the finish mark and no decodes. Text on the error stream
    // alone does not turn it into a failure.
    auto quiet = decoder::run_pass(pass_with(fake("quiet", "echo 'noise' >&2\necho '<DecodeFinished>   0   0        0'\n")));
    EXPECT_FALSE(quiet.error);
    EXPECT_TRUE(quiet.decodes.empty());
}

TEST_F(DecoderTest, Jt9ThatCannotStart) {
    const fs::path missing = scratch_ / "no-such-jt9";
    {
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk. It gets no execute permission, which makes the start itself fail.
        std::ofstream(scratch_ / "not-executable") << "#!/bin/sh\necho hi\n";
    }
    for (const auto& p : {missing, scratch_ / "not-executable"}) {
        auto r = decoder::run_pass(pass_with(p));
        ASSERT_TRUE(r.error) << p;
        EXPECT_THAT(*r.error, StartsWith("impossibile avviare jt9: "));
        EXPECT_GT(r.error->size(), std::string_view("impossibile avviare jt9: ").size());
        EXPECT_TRUE(r.decodes.empty());
    }
    EXPECT_TRUE(left_in_decode_dir(".wav").empty());
}

TEST_F(DecoderTest, HangingJt9IsKilledAtTheTimeLimit) {
    // `exec` keeps the process id that was just recorded, so the check at the end looks at the
    // very process that was sleeping.
    auto p = pass_with(fake("hang", testsupport::pid_file_line(scratch_ / "pid") +
                                        "echo '000000 -3 0.1 1600 ~ CQ W9XYZ EN37'\nexec sleep 60\n"));
    // Time enough for the fake to record its id before it is killed.
    p.time_limit = std::chrono::milliseconds(5000);
    auto t0 = std::chrono::steady_clock::now();
    auto r = decoder::run_pass(p);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(40));
    EXPECT_EQ(r.error, std::optional<std::string>("jt9 non ha finito entro 5 s ed è stato fermato"));
    // The decode printed before the hang is thrown away: a timeout is an error even with good
    // lines, unlike a failed exit.
    EXPECT_TRUE(r.decodes.empty());
    EXPECT_GE(r.secs, 5.0);
    auto pid = testsupport::wait_pid_file(scratch_ / "pid");
    ASSERT_TRUE(pid) << "the fake never ran";
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
    // has waited for would still count as existing, so this also checks that it was reaped.
    EXPECT_NE(::kill(*pid, 0), 0) << "the child is gone";
    EXPECT_TRUE(left_in_decode_dir(".wav").empty());
}

TEST_F(DecoderTest, UnwritableDecodeFolderIsReported) {
    // The decode folder's place is taken by a file.
    std::ofstream(decode_dir()) << "x";
    auto q = platform::make_queue<DecodeResult>();
    // Goes through start() itself, so the failure to make the folder has to travel from the worker
    // to the queue. The period number comes back with it, which lets a receiver match the error to
    // its pass.
    decoder::start(scratch_ / "never-run", false, 9, "000000", {}, 1, {}, q);
    auto r = q->pop_for(std::chrono::seconds(30));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->error);
    EXPECT_FALSE(r->error->empty());
    EXPECT_EQ(r->period, 9);
}

TEST(Launch, OneResultEvenWithoutAThread) {
    auto q = platform::make_queue<DecodeResult>();
    decoder::Pass p;
    p.period = 77;
    // Stands in for a std::thread constructor that finds no resources. The body is never run, so
    // launch has to catch the exception and send the result itself.
    decoder::launch(std::move(p), q, [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    // No waiting is needed: the starter threw on this thread, so the result is already queued when
    // launch returns. The second try_pop makes sure the failure was not reported twice.
    auto r = q->try_pop();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->period, 77);
    ASSERT_TRUE(r->error);
    EXPECT_THAT(*r->error, StartsWith("impossibile avviare la decodifica: "));
    EXPECT_FALSE(q->try_pop());
}

}  // namespace
