// The jt9 decoder driver: the decode records shared by the whole station, and
// one decode pass (the period's samples written as a 12 kHz WAV file, WSJT-X's
// jt9 run on it, its output lines read back as Decode records). Also finds jt9
// on the machine and asks it whether it decodes FT8 with several threads.
// find_jt9 runs on the caller's thread (the window's) and never waits;
// supports_multithread runs jt9 and waits for it (the station calls it on a
// worker); start() runs the pass on a thread of its own that sends one
// DecodeResult.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/queue.h"

/// One decoded message, or (in the station core's lists) one own transmission.
/// A plain value shared by the decoder, the simulated band and the station core.
struct Decode {
    std::string time;          ///< UTC start of its period, "%H%M%S" (the caller's label)
    std::string text;          ///< message text, words joined by single blanks
    std::int64_t period = 0;   ///< floor(Unix seconds / period length)
    std::int32_t snr = 0;      ///< dB
    float dt = 0;              ///< time offset, s
    float freq = 0;            ///< audio frequency, Hz
    bool is_tx = false;        ///< the station's own message; never set by the decoder or the band

    bool operator==(const Decode&) const = default;
};

/// The outcome of one decode pass; every pass sends exactly one.
struct DecodeResult {
    std::vector<Decode> decodes;       ///< by freq ascending, equal neighbouring texts reduced to one; empty when error is set
    std::optional<std::string> error;  ///< Italian text when the pass failed
    std::int64_t period = 0;           ///< the period index the pass was started for
    double secs = 0;                   ///< seconds from the start of the pass to its result
};

/// What the station tells jt9 about itself and its partner. Texts arrive
/// trimmed and upper-cased; each goes to jt9 only when it is valid.
struct DecodeHints {
    std::string my_call;        ///< "-c" when >= 3 characters, all ASCII letters, digits or '/'
    std::string my_grid;        ///< "-G" with its first four characters when they form a locator
    std::string dx_call;        ///< "-x", same rule as my_call; empty when there is no partner
    std::string dx_grid;        ///< "-g", same rule as my_grid
    std::size_t threads = 0;    ///< FT8 decoder threads; 2 or more gives "-M -N min(threads, 12)"
    std::uint32_t rx_freq = 0;  ///< RX audio frequency, Hz; "-f" when not 0
};

namespace decoder {

/// The fields of one decode line of jt9's output.
struct Line {
    std::int32_t snr = 0;  ///< dB
    float dt = 0;          ///< s
    float freq = 0;        ///< Hz, always finite
    std::string text;      ///< the message, words joined by single blanks

    bool operator==(const Line&) const = default;
};

/// Reads one line of jt9 output: "<digits> <snr> <dt> <freq> <mode mark> <message...>",
/// words split at runs of Unicode white space. The mode mark is one of
/// # $ & + : @ ~ ` ; trailing words "a<digit>" and "?" are jt9's quality notes
/// and are dropped. Nothing for any other line (also a non-finite number).
std::optional<Line> parse_line(std::string_view line);

/// Sorts by frequency, ascending; records of equal frequency keep their order.
/// The frequencies must not be NaN (parse_line never gives one).
void sort_by_freq(std::vector<Decode>& list);

/// Turns jt9's whole standard output into the records of one pass: every line
/// that parses, with `label` and `period`, sorted by frequency (stable), each
/// run of neighbours with the same text reduced to its first record.
std::vector<Decode> collect(std::string_view output, std::string_view label, std::int64_t period);

/// The WAV file of a pass (RIFF, 16-bit PCM, mono, 12000 Hz, 44 + 2n bytes),
/// peak-normalised so that the loudest sample becomes +-20000; the gain is at
/// most 3000000, so silence stays silence. A sample that is not finite gives 0
/// and does not count toward the peak.
std::vector<std::byte> wav_image(std::span<const float> samples);

/// The path of jt9: the configured text (trimmed) as a file whatever its name,
/// else "jt9" inside that folder, else in its "bin" subfolder; then the
/// installation folders /opt, /usr/local and the local-data folder (each: "jt9"
/// in it, then in "bin" of every entry whose name begins with "wsjt" in any
/// case, in path order, then directly in that entry); then $PATH
/// (/usr/bin/jt9). A relative configured path is not used. Nothing when none
/// is found; file-system checks only.
std::optional<std::filesystem::path> find_jt9(std::string_view configured);

/// Runs `jt9 --help` (at most 3 s, 64 KiB of output kept) and answers whether
/// its help mentions "multithreadft8". False when it cannot be run or times
/// out. Waits for the child on the calling thread.
bool supports_multithread(const std::filesystem::path& jt9);

/// Everything one pass needs, owned by the pass.
struct Pass {
    std::filesystem::path jt9;
    bool ft4 = false;                  ///< FT4 (else FT8)
    std::int64_t period = 0;           ///< period index of the samples
    std::string label;                 ///< period start, "%H%M%S"
    std::vector<float> samples;        ///< 12000 Hz mono: 180000 (FT8) or 90000 (FT4)
    std::uint8_t depth = 1;            ///< 1..3; 0 counts as 1, more as 3
    DecodeHints hints;
    std::chrono::milliseconds time_limit{30000};  ///< jt9 is killed at this age
};

/// jt9's arguments for a pass, in order: -5|-8, -d depth, -a dir, -t dir,
/// -c -G -x -g (each only when valid), -f rx_freq, -M -N threads (FT8 only),
/// then the WAV file. argv[0] is the jt9 path.
std::vector<std::string> jt9_args(const Pass& pass, const std::filesystem::path& dir,
                                  const std::filesystem::path& wav);

/// Runs one pass on the calling thread and returns its result: the decode
/// folder (paths::private_temp_dir "kov-qup-decode"), a new WAV file created
/// exclusively ("{period mod 1000000}_{label}-{pid}-{n}.wav", the label kept
/// to letters and digits), jt9 run in that folder, the WAV deleted, the
/// output collected.
/// Errors (decodes then empty):
///  - the system's text alone when the folder or the WAV cannot be written;
///  - "impossibile avviare jt9: {}" when jt9 cannot be started;
///  - "jt9 non ha finito entro {} s ed è stato fermato" at the time limit;
///  - "jt9 non riuscito ({}): {}" (exit status, first line of its error output)
///    when it exited with a failure or a signal and gave no decode;
///  - "jt9 non riuscito: {}" (first line of its error output) when it exited
///    with status 0, gave no decode, complained on its error output and never
///    printed its closing "<DecodeFinished>" line (an option it refused).
DecodeResult run_pass(const Pass& pass);

/// Starts a detached thread that runs one pass (time limit twice the period:
/// 30 s FT8, 15 s FT4) and sends its one DecodeResult on `results`. Returns at
/// once. When the thread cannot be created the result (error "impossibile
/// avviare la decodifica: {}") is sent at once instead, so a caller waiting for
/// it is never left hanging; an exception inside the pass gives "errore
/// interno della decodifica: {}".
void start(std::filesystem::path jt9, bool ft4, std::int64_t period, std::string label,
           std::vector<float> samples, std::uint8_t depth, DecodeHints hints,
           platform::Sender<DecodeResult> results);

/// Starts a thread running `body`, detached; throws std::system_error when it
/// cannot. start() uses a std::thread; tests give one that fails.
using Spawner = std::function<void(std::function<void()> body)>;

/// start() with the thread creation of the caller's choice.
void launch(Pass pass, platform::Sender<DecodeResult> results, const Spawner& spawn);

}  // namespace decoder
