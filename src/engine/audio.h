// Sound-card capture and transmit playback through PortAudio.
// Capture: a stream on an input device at its own default rate, mixed to mono
// and resampled to 12000 Hz on the library's capture thread into a shared
// buffer of at most the newest 48000 samples, which the station core empties
// once per frame. Playback: a stream on an output device rendering the queued
// transmit waveform (after a silent lead-in) or the tune carrier, with the
// output gain. Opening, listing and the AudioOut methods run on the GUI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

// ---- The library's start

/// The audio library's first start, which probes every sound system of the
/// machine (tens of milliseconds with ALSA and JACK), run on a thread of its
/// own so that the window opens meanwhile. Until it has ended nothing else
/// of this module may be called: the station asks ready() first. While it is
/// held it keeps the library started, so the first listing and stream need
/// no probing of their own. Made, asked and released on the window's thread.
class Startup {
public:
    /// Starts the library on a new thread (on this one when none can be made);
    /// `first`, when given, runs on that thread before it (tests hold the
    /// start back with it).
    static Startup begin(std::function<void()> first = {});
    Startup(Startup&&) noexcept;
    Startup& operator=(Startup&&) noexcept;
    /// Releases the library once the start has ended; a start still running
    /// is never waited for: its thread ends on its own.
    ~Startup();

    /// True once the start has ended, well or not (a library that did not
    /// start reports it at the next listing or stream); waits at most `limit`.
    bool ready(std::chrono::milliseconds limit = std::chrono::milliseconds(0));

private:
    Startup();
    void release() noexcept;
    struct State;
    std::unique_ptr<State> state_;
};

inline constexpr std::uint32_t RX_RATE = 12000;       ///< receive rate handed to the station, Hz
inline constexpr std::size_t RX_BUFFER_MAX = 48000;   ///< newest samples kept in the capture buffer (4 s)

// ---- Capture

/// Windowed-sinc converter from the device rate to 12000 Hz (Blackman window,
/// cut-off 4500 Hz, 128 table entries per input sample, no interpolation).
/// Output sample k stands for input position k * step and appears once input
/// sample k * step + half has arrived. Owned by one capture callback.
class Resampler {
public:
    /// `device_rate` in Hz, > 0.
    explicit Resampler(double device_rate);

    /// Takes one mono input sample; appends every output sample it completes to `out`.
    void push(float x, std::vector<float>& out);

    double step() const { return step_; }                       ///< input samples per output sample
    double half() const { return half_; }                       ///< filter half-width, input samples: 20 * max(1, step)
    std::span<const float> taps() const { return taps_; }       ///< filter table, 2 * half * 128 + 2 entries

private:
    std::vector<float> taps_;
    std::vector<float> buf_;      // input samples from absolute index offset_ on
    double step_;
    double half_;
    std::size_t offset_ = 0;
    double t_ = 0;                // absolute input position of the next output sample
};

/// Device sample to float: F32 unchanged, I32 * 2^-31, I16 * 2^-15,
/// U16 (v - 32768) * 2^-15. NaN and infinity become 0.
float to_float(float v);
float to_float(std::int32_t v);
float to_float(std::int16_t v);
float to_float(std::uint16_t v);

/// Mixes an interleaved block of `channels` (>= 1) to mono and feeds the
/// resampler; a partial frame at the end of the block is dropped.
template <typename T>
void mix_block(std::span<const T> block, unsigned channels, Resampler& rs, std::vector<float>& out);

/// Appends `fresh` to the shared capture buffer, keeping the newest RX_BUFFER_MAX.
void append_capped(std::vector<float>& buffer, std::span<const float> fresh);

/// The record a capture shares with the station core: 12000 Hz mono samples,
/// oldest first, at most RX_BUFFER_MAX, under one lock. The capture callback
/// (or a test standing for it) appends; the GUI thread takes. Any thread.
struct CaptureBuffer {
    /// Appends under the lock, keeping the newest RX_BUFFER_MAX (append_capped).
    void append(std::span<const float> fresh);
    /// Moves every sample out, leaving an empty buffer with room for a full
    /// one, so the appending side never grows it. The lock is held for the swap only.
    std::vector<float> take();

    std::mutex mu;
    std::vector<float> samples;
};

/// An open capture. Releasing it stops the stream and its callbacks.
class AudioIn {
public:
    AudioIn(AudioIn&&) noexcept;
    AudioIn& operator=(AudioIn&&) noexcept;
    ~AudioIn();

    /// Moves every captured sample (12000 Hz mono, oldest first) out; the
    /// buffer is left empty. Holds the buffer's lock only for the move.
    std::vector<float> take();

    /// A capture without a device over a given buffer: whatever another thread
    /// appends there is what take() hands out (tests feed a station this way).
    static AudioIn over(std::shared_ptr<CaptureBuffer> buffer, std::string name = "ingresso di prova");

    std::string name;               ///< device name, or "ingresso audio" when it cannot be read
    std::uint32_t sample_rate = 0;  ///< device rate in Hz (the resampler's input rate)
    unsigned channels = 0;          ///< channels opened (at most 2, mixed to mono)

    struct Capture;                 // the callback's state; defined in the source

private:
    friend std::expected<AudioIn, std::string> start(std::optional<std::string_view> device);
    AudioIn();
    std::shared_ptr<CaptureBuffer> buf_;  // shared with the capture callback
    std::unique_ptr<Capture> cap_;        // the device stream; none for over()
};

/// Opens and starts capture on the input device named exactly `device`, or on
/// the default input device. Errors: "dispositivo \"{}\" non trovato",
/// "nessun ingresso audio trovato", or the library's failure in Italian when
/// enumeration, the configuration or opening the stream fails ("nessun
/// sistema audio disponibile", "dispositivo audio occupato o non
/// disponibile", "errore del sistema audio ({})" with the sound system's own
/// text, ...).
std::expected<AudioIn, std::string> start(std::optional<std::string_view> device = std::nullopt);

/// Names of the devices that can capture, in enumeration order; devices with
/// no readable name are left out; empty when enumeration fails.
std::vector<std::string> input_devices();

// ---- Playback

/// The output settings, set by the station core every frame.
struct OutState {
    float freq = 1500.0f;   ///< tune carrier, Hz
    float gain = 0.3f;      ///< linear output gain, used clamped to 0..1
    bool tune = false;      ///< the tune carrier is wanted
};

/// One queued or playing transmit waveform.
struct TxWave {
    std::vector<float> samples;  ///< mono at the device rate, nominally -1..1
    std::size_t pos = 0;         ///< next sample to play
    std::size_t delay = 0;       ///< silent samples still to emit first
    bool ended = false;          ///< played to its end; kept until taken back, never freed by the callback
};

/// The two records shared between the GUI thread and the playback callback,
/// each under its own lock; no code path holds both at once.
struct Playback {
    /// Stores the three output settings.
    void set(bool tune, float freq_hz, float gain);
    /// Replaces any queued or playing waveform; the lead-in is
    /// truncate(rate_hz * max(delay_s, 0)) samples.
    void play(std::vector<float> samples, double delay_s, double rate_hz);
    /// Drops the queued or playing waveform.
    void stop();
    /// True while a waveform is queued (lead-in included) or playing.
    bool playing() const;
    /// The memory of the last waveform that ended, was replaced or dropped,
    /// for the next one to be built in (empty when there is none): the
    /// playback callback never frees a waveform, and a transmission built in
    /// memory already in use touches no fresh pages.
    std::vector<float> reclaim();

    mutable std::mutex state_mu;
    OutState state;
    mutable std::mutex wave_mu;
    std::optional<TxWave> wave;
    std::vector<float> spare;  ///< under wave_mu: what reclaim() hands back
};

/// Renders mono buffers from a Playback record (owned by the playback callback).
/// A waveform has priority over the carrier; the carrier fades with a
/// one-pole step of 0.002 per sample toward its target (gain when tuning, else 0).
class Synth {
public:
    Synth(std::shared_ptr<Playback> shared, double rate_hz) : shared_(std::move(shared)), rate_(rate_hz) {}

    /// Fills `out` (one mono buffer). Never allocates, never throws.
    void fill(std::span<float> out) noexcept;

    double phase() const { return phase_; }  ///< carrier phase, radians 0..2π
    float amp() const { return amp_; }       ///< current smoothed carrier amplitude

private:
    std::shared_ptr<Playback> shared_;
    double rate_;
    double phase_ = 0;
    float amp_ = 0;
};

/// Float to device sample: F32 unchanged; I32 x * 2147483647 (double),
/// I16 x * 32767, U16 x * 32767 + 32768; each truncated and saturated, NaN 0.
template <typename T>
T from_float(float x);
template <> float from_float<float>(float x);
template <> std::int32_t from_float<std::int32_t>(float x);
template <> std::int16_t from_float<std::int16_t>(float x);
template <> std::uint16_t from_float<std::uint16_t>(float x);

/// Writes each mono sample to every one of `channels` channels of `out`
/// (frames = out.size() / channels).
template <typename T>
void spread_block(std::span<const float> mono, unsigned channels, std::span<T> out);

/// An open playback. Releasing it stops the stream.
class AudioOut {
public:
    AudioOut(AudioOut&&) noexcept;
    AudioOut& operator=(AudioOut&&) noexcept;
    ~AudioOut();

    /// Tune flag, carrier frequency (Hz) and linear gain for the next buffers.
    void set(bool tune, float freq_hz, float gain);
    /// Queues `samples` (built at `sample_rate`) to start `delay_s` from now
    /// (negative: at the next buffer), replacing any waveform queued or playing.
    void play(std::vector<float> samples, double delay_s);
    /// Drops the queued or playing waveform.
    void stop();
    /// True while a waveform is queued or playing; false from the end of the
    /// first buffer that runs past its last sample.
    bool playing() const;
    /// Memory to build the next waveform in (Playback::reclaim).
    std::vector<float> reclaim();

    /// A playback with no device over a given shared record (tests): play,
    /// stop, set and playing act on `shared` at `sample_rate` (> 0) as they
    /// would for a stream; nothing renders it unless the caller runs a Synth.
    static AudioOut over(std::shared_ptr<Playback> shared, std::uint32_t sample_rate,
                         std::string name = "uscita di prova");

    std::string name;               ///< device name, or "uscita audio"
    std::uint32_t sample_rate = 0;  ///< device rate, Hz; transmit waveforms are built at it
    unsigned channels = 0;          ///< channels opened (at most 2, all carry the same signal)

    struct Output;                  // the callback's state; defined in the source

private:
    friend std::expected<AudioOut, std::string> start_output(std::optional<std::string_view> device);
    AudioOut();
    std::unique_ptr<Output> out_;
};

/// Opens and starts playback on the output device named exactly `device`, or
/// on the default output device. Errors: "dispositivo \"{}\" non trovato",
/// "nessuna uscita audio trovata", or the library's failure as for start().
std::expected<AudioOut, std::string> start_output(std::optional<std::string_view> device = std::nullopt);

/// Names of the devices that can play, in enumeration order; devices with no
/// readable name are left out; empty when enumeration fails.
std::vector<std::string> output_devices();

}  // namespace audio
