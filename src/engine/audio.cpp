// The sample-level half of the audio module: resampler, sample conversions,
// mixing and spreading of interleaved blocks, the playback records and the
// renderer. No device access here (see audio_device.cpp).
#include "engine/audio.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/text.h"

namespace audio {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;
constexpr double TABLE_STEPS = 128;  // table entries per input-sample interval
constexpr std::size_t KEEP_SPARE = 4096;

}  // namespace

// ---- Resampler

Resampler::Resampler(double device_rate)
    : step_(device_rate / RX_RATE), half_(std::max(1.0, device_rate / RX_RATE) * 20.0) {
    // 4500 Hz cut-off leaves the transition band below the 6000 Hz output Nyquist.
    const double fc = 4500.0 / device_rate;
    // At 48000 Hz half_ is 80, so the table has 80 * 2 * 128 + 2 = 20482 entries. Offsets from -80
    // to +80 use indices 0 to 20480; the last entry is a margin for rounding.
    const auto n = static_cast<std::size_t>(half_ * 2.0 * TABLE_STEPS) + 2;
    taps_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(i) / TABLE_STEPS - half_;
        const double a = 2.0 * fc * d;
        // At the centre, sin(x) / x would be 0 / 0, so its limit is used. The factor 2 * fc makes
        // taps one input sample apart add up to about 1, which keeps the level of the passband.
        const double s = std::abs(a) < 1e-9 ? 2.0 * fc
                                            : 2.0 * fc * std::sin(std::numbers::pi * a) / (std::numbers::pi * a);
        const double w = static_cast<double>(i) / (2.0 * TABLE_STEPS * half_);
        const double b = 0.42 - 0.5 * std::cos(TAU * w) + 0.08 * std::cos(2.0 * TAU * w);
        taps_[i] = static_cast<float>(b * s);
    }
    buf_.reserve(8192);
}

// Absolute positions link the members: buf_[i] is input sample offset_ + i, and t_ is where the
// next output falls. At 48000 Hz the first output needs inputs up to index 80, then one follows
// every 4 samples. A device rate below 12000 Hz makes step_ less than 1, so one push can yield
// several outputs.
void Resampler::push(float x, std::vector<float>& out) {
    buf_.push_back(x);
    const auto newest = static_cast<double>(offset_ + buf_.size() - 1);
    const std::size_t n_taps = taps_.size();
    while (t_ + half_ <= newest) {
        const double first = std::ceil(t_ - half_);
        // At the start t_ - half_ is negative and saturates to 0, so inputs before the first count
        // as silence. The maximum with offset_ keeps the subtraction below from wrapping.
        const std::size_t lo = std::max(text::sat_cast<std::size_t>(first), offset_);
        const auto hi = text::sat_cast<std::size_t>(std::floor(t_ + half_));
        // Table index of input j: (j - t + half) * 128, taken from the first
        // j and advanced by 128 per input sample.
        const double base = (static_cast<double>(lo) - t_ + half_) * TABLE_STEPS;
        const float* in = buf_.data() + (lo - offset_);
        float sum = 0.0f;
        for (std::size_t j = lo; j <= hi; ++j, ++in) {
            // The cast drops the fraction, so the filter position is resolved to 1/128 of an input
            // sample.
            const auto k = static_cast<std::size_t>(base + static_cast<double>(j - lo) * TABLE_STEPS);
            if (k >= n_taps) break;
            sum += *in * taps_[k];
        }
        out.push_back(sum);
        t_ += step_;
    }
    // Samples before t - half are no longer needed; compact only once more
    // than 4096 of them have gathered, so the move is amortised.
    const double g_pos = std::max(t_ - half_ - 2.0, 0.0);
    const auto g = static_cast<std::size_t>(g_pos);
    if (g > offset_ + KEEP_SPARE) {
        // The erased range stays inside buf_: after the loop t_ is at most one step beyond newest
        // - half_, and half_ is at least 20 steps. offset_ must move by the same count, or later
        // indices would read the wrong samples.
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(g - offset_));
        offset_ = g;
    }
}

// ---- Conversions and blocks

float to_float(float v) { return std::isfinite(v) ? v : 0.0f; }
// A double holds every 32-bit integer exactly, so rounding happens once, in the cast to float; the
// largest input becomes 1.
float to_float(std::int32_t v) { return static_cast<float>(static_cast<double>(v) * 0x1p-31); }
float to_float(std::int16_t v) { return static_cast<float>(v) * 0x1p-15f; }
float to_float(std::uint16_t v) { return static_cast<float>(static_cast<int>(v) - 32768) * 0x1p-15f; }

template <typename T>
void mix_block(std::span<const T> block, unsigned channels, Resampler& rs, std::vector<float>& out) {
    // Zero channels count as one, which avoids a division by zero. The channels are averaged, so
    // two equal ones at 0.8 give 0.8 and not 1.6. The resampler carries its history over, so
    // successive blocks of a stream need the same `rs`.
    const unsigned ch = std::max(channels, 1u);
    const std::size_t frames = block.size() / ch;
    const T* p = block.data();
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (unsigned c = 0; c < ch; ++c) sum += to_float(*p++);
        rs.push(sum / static_cast<float>(ch), out);
    }
}

// The template's body is in this source, so other sources can link only to the types instantiated
// here; a new sample type needs a to_float overload and a line of its own.
template void mix_block<float>(std::span<const float>, unsigned, Resampler&, std::vector<float>&);
template void mix_block<std::int32_t>(std::span<const std::int32_t>, unsigned, Resampler&, std::vector<float>&);
template void mix_block<std::int16_t>(std::span<const std::int16_t>, unsigned, Resampler&, std::vector<float>&);
template void mix_block<std::uint16_t>(std::span<const std::uint16_t>, unsigned, Resampler&, std::vector<float>&);

void append_capped(std::vector<float>& buffer, std::span<const float> fresh) {
    // A block this large replaces everything held, so the old samples are not moved first.
    // Otherwise, 47000 held plus 2000 fresh makes 49000, and the oldest 1000 go.
    if (fresh.size() >= RX_BUFFER_MAX) {
        buffer.assign(fresh.end() - static_cast<std::ptrdiff_t>(RX_BUFFER_MAX), fresh.end());
        return;
    }
    buffer.insert(buffer.end(), fresh.begin(), fresh.end());
    if (buffer.size() > RX_BUFFER_MAX)
        buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(RX_BUFFER_MAX));
}

void CaptureBuffer::append(std::span<const float> fresh) {
    std::lock_guard lock(mu);
    append_capped(samples, fresh);
}

std::vector<float> CaptureBuffer::take() {
    std::vector<float> out;
    // Allocating before the lock means an append never waits for it.
    out.reserve(RX_BUFFER_MAX);
    std::lock_guard lock(mu);
    out.swap(samples);
    return out;
}

template <>
float from_float<float>(float x) { return x; }
template <>
std::int32_t from_float<std::int32_t>(float x) {
    // A float cannot represent 2147483647, so the product is formed in double; 1.0 then gives
    // exactly the largest value.
    return text::sat_cast<std::int32_t>(static_cast<double>(x) * 2147483647.0);
}
template <>
std::int16_t from_float<std::int16_t>(float x) { return text::sat_cast<std::int16_t>(x * 32767.0f); }
template <>
std::uint16_t from_float<std::uint16_t>(float x) {
    return text::sat_cast<std::uint16_t>(x * 32767.0f + 32768.0f);
}

template <typename T>
void spread_block(std::span<const float> mono, unsigned channels, std::span<T> out) {
    const unsigned ch = std::max(channels, 1u);
    // The shorter side sets the count: 500 mono samples for 512 stereo frames leave the last 12
    // frames as they were.
    const std::size_t frames = std::min(out.size() / ch, mono.size());
    T* p = out.data();
    for (std::size_t f = 0; f < frames; ++f) {
        const T v = from_float<T>(mono[f]);
        for (unsigned c = 0; c < ch; ++c) *p++ = v;
    }
}

template void spread_block<float>(std::span<const float>, unsigned, std::span<float>);
template void spread_block<std::int32_t>(std::span<const float>, unsigned, std::span<std::int32_t>);
template void spread_block<std::int16_t>(std::span<const float>, unsigned, std::span<std::int16_t>);
template void spread_block<std::uint16_t>(std::span<const float>, unsigned, std::span<std::uint16_t>);

// ---- Playback records

void Playback::set(bool tune, float freq_hz, float gain) {
    std::lock_guard lock(state_mu);
    state = {freq_hz, gain, tune};
}

// The new waveform is built before the lock and swapped in, after which `fresh` holds the previous
// one. That one's memory becomes the spare. A delay of 0.5 s at 48000 Hz gives 24000 silent
// samples, a negative one none.
void Playback::play(std::vector<float> samples, double delay_s, double rate_hz) {
    std::optional<TxWave> fresh = TxWave{std::move(samples), 0,
                                         text::sat_cast<std::size_t>(rate_hz * std::max(delay_s, 0.0))};
    std::vector<float> old;
    {
        std::lock_guard lock(wave_mu);
        wave.swap(fresh);
        if (fresh) old = std::exchange(spare, std::move(fresh->samples));
    }
    // A spare that was never taken back is freed here, outside the lock.
}

// Swapping with an empty optional clears the waveform, whose memory becomes the spare; a displaced
// spare is freed after the lock is released, so the callback does not wait for it.
void Playback::stop() {
    std::optional<TxWave> dropped;
    std::vector<float> old;
    {
        std::lock_guard lock(wave_mu);
        wave.swap(dropped);
        if (dropped) old = std::exchange(spare, std::move(dropped->samples));
    }
}

bool Playback::playing() const {
    std::lock_guard lock(wave_mu);
    return wave.has_value() && !wave->ended;
}

std::vector<float> Playback::reclaim() {
    std::lock_guard lock(wave_mu);
    // An ended waveform is handed over before the spare, which stays for a later call; one still
    // queued or playing is left alone. The vector comes back with its old samples in it.
    if (wave && wave->ended) {
        std::vector<float> s = std::move(wave->samples);
        wave.reset();
        return s;
    }
    return std::exchange(spare, {});
}

// ---- Renderer

void Synth::fill(std::span<float> out) noexcept {
    OutState st;
    {
        std::lock_guard lock(shared_->state_mu);
        st = shared_->state;
    }
    // A 1500 Hz carrier at 48000 Hz advances about 0.196 radians per sample. A result that is not
    // finite becomes 0, so it cannot spoil phase_ for later buffers.
    double inc = TAU * static_cast<double>(st.freq) / rate_;
    if (!std::isfinite(inc)) inc = 0;
    const float g = st.gain > 0.0f ? std::min(st.gain, 1.0f) : 0.0f;  // NaN plays silence

    // Held for the whole buffer, so play() and stop() take effect between buffers, never within
    // one.
    std::lock_guard lock(shared_->wave_mu);
    if (auto& w = shared_->wave; w && !w->ended) {
        bool ended = false;
        for (float& o : out) {
            if (w->delay > 0) {
                o = 0.0f;
                --w->delay;
            } else if (w->pos < w->samples.size()) {
                o = w->samples[w->pos++] * g;
            } else {
                o = 0.0f;
                // Set only when a sample is wanted past the last: 1000 samples in buffers of 500
                // end in the third buffer.
                ended = true;
            }
        }
        // A carrier wanted after the waveform then fades in from silence instead of resuming at
        // its earlier level.
        amp_ = 0.0f;
        // Freeing megabytes here would stall the audio thread: the memory
        // goes back to the station, which builds the next waveform in it.
        if (ended) w->ended = true;
        return;
    }
    // The carrier fades with a one-pole step instead of switching hard
    // (time constant 500 samples, about 10 ms at 48000 Hz).
    const float target = st.tune ? g : 0.0f;
    // This also runs with tune off, so the carrier can fade out: after 500 samples about 37 % of
    // its level remains.
    for (float& o : out) {
        amp_ += (target - amp_) * 0.002f;
        phase_ += inc;
        if (phase_ > TAU) phase_ -= TAU;
        // One subtraction is enough for steps up to a full turn; this handles larger and negative
        // ones, so a phase of -1 becomes TAU - 1.
        if (phase_ > TAU || phase_ < 0) phase_ = std::fmod(std::fmod(phase_, TAU) + TAU, TAU);
        o = std::sin(static_cast<float>(phase_)) * amp_;
    }
}

}  // namespace audio
