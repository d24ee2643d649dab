/*
 * Turns one period of audio samples into decode records by running the external jt9 program on a
 * temporary WAV file. A pass begins in start, which fills a Pass and gives it to launch; the
 * spawned body calls run_pass, which writes the WAV, runs jt9 and has its output read line by line
 * into records. Each pass owns its samples and hints, and the functions here share no mutable
 * globals, so data flows only through arguments and results. Failures travel as text in the
 * result's error field, and the result goes back through the sender.
 */
#include "engine/decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <unistd.h>

#include "engine/util.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/proc.h"
#include "platform/text.h"

namespace decoder {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModeMarks = "#$&+:@~`";
constexpr std::size_t kErrorLineMax = 300;  // bytes of jt9's error line kept in the message

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<float> parse_float(std::string_view s) {
    auto v = text::parse_double(s);
    if (!v) return std::nullopt;
    float f = static_cast<float>(*v);
    // Checked after narrowing, because a number such as 1e39 is finite as a double but not as a
    // float. sort_by_freq relies on this: a NaN frequency would break its ordering.
    if (!std::isfinite(f)) return std::nullopt;
    return f;
}

// jt9 appends "a1".."a9" (a-priori decoding level) and "?" (low confidence).
bool is_quality_note(std::string_view w) {
    // Exactly two characters are needed, so "a10" or "A1" stays part of the message.
    return w == "?" || (w.size() == 2 && w[0] == 'a' && w[1] >= '0' && w[1] <= '9');
}

// Since '-' and blanks are refused, a call placed after "-c" or "-x" by jt9_args cannot look like
// another option.
bool valid_call(std::string_view call) {
    return call.size() >= 3 && std::all_of(call.begin(), call.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '/';
           });
}

// The first four characters of a locator hint, when they form a locator.
std::optional<std::string> grid_hint(std::string_view grid) {
    if (grid.size() < 4 || !util::is_grid(grid.substr(0, 4))) return std::nullopt;
    return std::string(grid.substr(0, 4));
}

// The first line of jt9's error output, trimmed and cut at a character boundary.
std::string first_line(std::string_view err) {
    // Trimming before the search for the line break keeps leading blank lines from yielding an
    // empty first line.
    auto t = text::trim(err);
    auto line = text::trim(t.substr(0, t.find('\n')));
    if (line.size() <= kErrorLineMax) return std::string(line);
    // line[cut] is the first byte dropped. While it is a UTF-8 continuation byte the cut moves
    // back: a three-byte character at 299 to 301 gives a cut at 299, so the whole character goes.
    std::size_t cut = kErrorLineMax;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80) --cut;
    return std::string(line.substr(0, cut)) + "…";
}

std::string failure_text(const proc::Exit& exit, std::string_view err) {
    auto line = first_line(err);
    // run_pass gets here with status 0 only when the error output has a first line, so this branch
    // needs no case for an empty one.
    if (exit.ok()) return fmt::format("jt9 non riuscito: {}", line);
    if (line.empty()) return fmt::format("jt9 non riuscito ({})", exit.describe());
    return fmt::format("jt9 non riuscito ({}): {}", exit.describe(), line);
}

// jt9 ends every run that got through the file with this line. One that
// refuses its options exits with status 0 too, but without it and with a
// complaint on its error output.
bool finished(std::string_view out) { return out.find("<DecodeFinished>") != std::string_view::npos; }

// "{period mod 1000000}_{label}"; the label is a "%H%M%S" time, and anything
// else in it is replaced so that the name stays one plain file name.
std::string pass_prefix(std::int64_t period, std::string_view label) {
    // % keeps the sign of the dividend, hence the correction below: 1234567 gives 234567, and -1
    // gives 999999.
    std::int64_t p = period % 1000000;
    if (p < 0) p += 1000000;
    std::string safe(label);
    for (char& c : safe) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) c = '_';
    }
    return fmt::format("{}_{}", p, safe);
}

DecodeResult finish(DecodeResult r, std::chrono::steady_clock::time_point t0) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0);
    r.secs = static_cast<double>(ns.count()) / 1e9;
    return r;
}

// An empty sender is accepted, and the result is then dropped.
void send(const platform::Sender<DecodeResult>& results, DecodeResult r) {
    if (results) results->push(std::move(r));
}

}  // namespace

std::optional<Line> parse_line(std::string_view line) {
    auto w = text::words(line);
    // Five fixed fields and at least one message word. The digits test on the first word also
    // turns away jt9's closing "<DecodeFinished>" line.
    if (w.size() < 6 || !all_digits(w[0])) return std::nullopt;
    auto snr = text::parse_int<std::int32_t>(w[1]);
    auto dt = parse_float(w[2]);
    auto freq = parse_float(w[3]);
    if (!snr || !dt || !freq) return std::nullopt;
    if (w[4].size() != 1 || kModeMarks.find(w[4][0]) == std::string_view::npos) return std::nullopt;
    // Notes are taken off from the end only, up to the first word that is not one. With nine words
    // ending "CQ K1ABC FN42 a1", end goes from 9 to 8 and the message is words 5 to 7; an "a1" in
    // the middle stays.
    std::size_t end = w.size();
    while (end > 5 && is_quality_note(w[end - 1])) --end;
    // Every message word was a quality note, so there is no text to report.
    if (end == 5) return std::nullopt;
    Line out{*snr, *dt, *freq, {}};
    for (std::size_t i = 5; i < end; ++i) {
        if (i > 5) out.text += ' ';
        out.text += w[i];
    }
    return out;
}

void sort_by_freq(std::vector<Decode>& list) {
    // Sorts indices instead of records: the original index breaks ties, which makes std::sort
    // stable here, and each record is moved just once afterwards.
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return list[a].freq < list[b].freq || (list[a].freq == list[b].freq && a < b);
    });
    std::vector<Decode> sorted;
    sorted.reserve(list.size());
    for (auto i : order) sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

std::vector<Decode> collect(std::string_view output, std::string_view label, std::int64_t period) {
    std::vector<Decode> list;
    std::size_t pos = 0;
    while (pos < output.size()) {
        auto nl = output.find('\n', pos);
        auto line = output.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Steps past the line break, or to the end when the last line has none, so an unterminated
        // last line is still read.
        pos = nl == std::string_view::npos ? output.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto l = parse_line(line)) {
            list.push_back(Decode{std::string(label), std::move(l->text), period, l->snr, l->dt, l->freq, false});
        }
    }
    sort_by_freq(list);
    // unique compares neighbours only, so the sort must come first. The same text at 1000 and 1001
    // Hz keeps the 1000 Hz record, but both stay if another text lies between them.
    auto last = std::unique(list.begin(), list.end(), [](const Decode& a, const Decode& b) { return a.text == b.text; });
    list.erase(last, list.end());
    return list;
}

std::vector<std::byte> wav_image(std::span<const float> samples) {
    float peak = 0;
    for (float s : samples) {
        if (std::isfinite(s)) peak = std::max(peak, std::fabs(s));
    }
    // A peak of 0.5 gives a gain of 40000, so a sample of 0.25 becomes 10000. The floor on the
    // peak avoids dividing by zero, and the cap takes over below a peak of about 0.0067: a peak of
    // 0.001 reaches only 3000.
    const double gain = std::min(20000.0 / std::max(static_cast<double>(peak), 0.000001), 3000000.0);
    const auto data_bytes = static_cast<std::uint32_t>(2 * samples.size());

    // Sized once and written in place: 44 header bytes, then 2 a sample.
    std::vector<std::byte> out(44 + 2 * samples.size());
    // Both lambdas below advance this pointer, so the order of their calls is the layout of the
    // header.
    std::byte* at = out.data();
    auto tag = [&at](std::string_view t) {
        for (char c : t) *at++ = static_cast<std::byte>(c);
    };
    // The argument's type sets the field's width, so changing one shifts every later field and
    // breaks the 44-byte total.
    auto le = [&at]<class T>(T v) {
        bytes::store_le(at, v);
        at += sizeof(T);
    };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data.
    le(std::uint32_t{36 + data_bytes});
    tag("WAVE");
    tag("fmt ");
    le(std::uint32_t{16});
    le(std::uint16_t{1});       // PCM
    le(std::uint16_t{1});       // mono
    le(std::uint32_t{12000});   // samples per second
    // Sample rate times bytes per frame, 12000 * 2; it must change along with either.
    le(std::uint32_t{24000});   // bytes per second
    le(std::uint16_t{2});       // bytes per frame
    le(std::uint16_t{16});      // bits per sample
    tag("data");
    le(data_bytes);
    // Clamped, then truncated toward zero; indexed stores the compiler can
    // do several samples at a time.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float s = samples[i];
        // The clamp keeps the value inside the 16-bit range, as converting an out-of-range
        // floating value to an integer is undefined.
        const double v = std::isfinite(s) ? std::clamp(static_cast<double>(s) * gain, -32767.0, 32767.0) : 0.0;
        // Going through uint16_t keeps the two's complement bits for the shifts below: -2 becomes
        // 0xfffe, stored as fe then ff.
        const auto q = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        at[2 * i] = static_cast<std::byte>(q & 0xff);
        at[2 * i + 1] = static_cast<std::byte>(q >> 8);
    }
    return out;
}

std::optional<std::filesystem::path> find_jt9(std::string_view configured) {
    const std::string name = paths::program_file("jt9");
    // The error_code overload makes an unreadable path count as "no file" instead of throwing.
    auto is_file = [](const fs::path& p) {
        std::error_code ec;
        return fs::is_regular_file(p, ec);
    };
    auto is_program = [&](const fs::path& p) { return is_file(p) && ::access(p.c_str(), X_OK) == 0; };

    fs::path given{std::string(text::trim(configured))};
    if (!given.empty() && given.is_absolute()) {
        // Only existence as a regular file is tested here, not the execute permission asked of the
        // searched folders, so a configured file wins even when it is not executable.
        for (const auto& c : {given, given / name, given / "bin" / name}) {
            if (is_file(c)) return c;
        }
    }

    std::vector<fs::path> roots{"/opt", "/usr/local"};
    if (auto data = paths::local_data_dir(); data && data->is_absolute()) roots.push_back(*data);
    for (const auto& root : roots) {
        if (is_program(root / name)) return root / name;
        for (const auto& e : paths::entries_with_prefix(root, "wsjt")) {
            if (is_program(e / "bin" / name)) return e / "bin" / name;
            if (is_program(e / name)) return e / name;
        }
    }
    return paths::find_program("jt9");
}

bool supports_multithread(const std::filesystem::path& jt9) {
    proc::RunLimits limits;
    limits.timeout = std::chrono::milliseconds(3000);
    limits.output_cap = 64 * 1024;
    auto r = proc::run({jt9.string(), "--help"}, limits);
    if (!r || r->timed_out) return false;
    // Both output streams are searched and the exit status is ignored, so help text counts
    // wherever it is printed.
    return (r->out + r->err).find("multithreadft8") != std::string::npos;
}

std::vector<std::string> jt9_args(const Pass& pass, const std::filesystem::path& dir,
                                  const std::filesystem::path& wav) {
    const auto& h = pass.hints;
    std::vector<std::string> a{pass.jt9.string(), pass.ft4 ? "-5" : "-8", "-d",
                               std::to_string(std::clamp<int>(pass.depth, 1, 3)), "-a", dir.string(), "-t",
                               dir.string()};
    if (valid_call(h.my_call)) a.insert(a.end(), {"-c", h.my_call});
    if (auto g = grid_hint(h.my_grid)) a.insert(a.end(), {"-G", *g});
    if (valid_call(h.dx_call)) a.insert(a.end(), {"-x", h.dx_call});
    if (auto g = grid_hint(h.dx_grid)) a.insert(a.end(), {"-g", *g});
    if (h.rx_freq != 0) a.insert(a.end(), {"-f", std::to_string(h.rx_freq)});
    // A thread count of 16 is passed as 12; with 0 or 1 both options are left out.
    if (h.threads >= 2 && !pass.ft4) a.insert(a.end(), {"-M", "-N", std::to_string(std::min<std::size_t>(h.threads, 12))});
    a.push_back(wav.string());
    return a;
}

DecodeResult run_pass(const Pass& pass) {
    const auto t0 = std::chrono::steady_clock::now();
    DecodeResult r;
    r.period = pass.period;

    auto dir = paths::private_temp_dir("kov-qup-decode");
    if (!dir) {
        r.error = dir.error();
        return finish(std::move(r), t0);
    }
    auto image = wav_image(pass.samples);
    // From here on the file exists and must be removed by this function.
    auto wav = paths::write_new_file(*dir, pass_prefix(pass.period, pass.label), ".wav", image);
    if (!wav) {
        r.error = wav.error();
        return finish(std::move(r), t0);
    }

    proc::RunLimits limits;
    limits.timeout = pass.time_limit;
    proc::Options opts;
    opts.cwd = *dir;
    // With no input to read, jt9 cannot sit waiting on the station's standard input.
    opts.in = proc::Stream::Null;
    auto run = proc::run(jt9_args(pass, *dir, *wav), limits, opts);
    std::error_code ec;
    // Removed before the outcome is looked at, so a failed start or a timeout also leaves no WAV
    // behind. A failed removal is ignored and does not cost the decodes.
    fs::remove(*wav, ec);

    if (!run) {
        r.error = fmt::format("impossibile avviare jt9: {}", run.error());
    } else if (run->timed_out) {
        r.error = fmt::format("jt9 non ha finito entro {} s ed è stato fermato",
                              std::chrono::duration_cast<std::chrono::seconds>(pass.time_limit).count());
    } else {
        // A view into run->out, so run must stay alive until collect has copied the texts.
        std::string_view out = run->out;
        // Past the output cap the last line may be cut anywhere: drop it.
        if (run->truncated) out = out.substr(0, out.rfind('\n') == std::string_view::npos ? 0 : out.rfind('\n'));
        r.decodes = collect(out, pass.label, pass.period);
        const bool refused = run->exit.ok() && !finished(out) && !first_line(run->err).empty();
        // Decodes outweigh a bad exit: if jt9 fails after printing some, they are returned without
        // an error. A quiet period that ends normally gives an empty list and no error.
        if (r.decodes.empty() && (!run->exit.ok() || refused)) r.error = failure_text(run->exit, run->err);
    }
    return finish(std::move(r), t0);
}

void launch(Pass pass, platform::Sender<DecodeResult> results, const Spawner& spawn) {
    // Copied first because pass is moved into the closure, and the handlers at the end still need
    // the period.
    const auto period = pass.period;
    try {
        // results is copied, not moved, so the outer handlers can still send when spawn throws.
        spawn([pass = std::move(pass), results]() mutable {
            // The pass owes its caller exactly one result, whatever happens in it.
            const auto t0 = std::chrono::steady_clock::now();
            DecodeResult r;
            try {
                // An exception leaving a detached thread's body would end the whole process, so
                // whatever run_pass throws is turned into a result.
                r = run_pass(pass);
            } catch (const std::exception& e) {
                r = finish(DecodeResult{{}, fmt::format("errore interno della decodifica: {}", e.what()), pass.period, 0}, t0);
            } catch (...) {
                r = finish(DecodeResult{{}, std::string("errore interno della decodifica"), pass.period, 0}, t0);
            }
            send(results, std::move(r));
        });
    } catch (const std::exception& e) {
        // The pass never ran, so its time is reported as 0.
        send(results, DecodeResult{{}, fmt::format("impossibile avviare la decodifica: {}", e.what()), period, 0});
    } catch (...) {
        send(results, DecodeResult{{}, std::string("impossibile avviare la decodifica"), period, 0});
    }
}

void start(std::filesystem::path jt9, bool ft4, std::int64_t period, std::string label,
           std::vector<float> samples, std::uint8_t depth, DecodeHints hints,
           platform::Sender<DecodeResult> results) {
    // Filled by position, so the order here must follow the member order of Pass.
    Pass pass{std::move(jt9), ft4, period, std::move(label), std::move(samples), depth, std::move(hints),
              std::chrono::milliseconds(ft4 ? 15000 : 30000)};
    launch(std::move(pass), std::move(results), [](std::function<void()> body) {
        // Detaching is possible because the body owns the pass and its sender and refers to
        // nothing local to start.
        std::thread(std::move(body)).detach();
    });
}

}  // namespace decoder
