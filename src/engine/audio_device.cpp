// The device half of the audio module: PortAudio sessions, device lookup and
// the capture and playback streams with their callbacks. Streams always use
// 32-bit float samples; PortAudio converts from the device's own format.
#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <portaudio.h>
#ifdef KOV_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef KOV_JACK
#include <jack/jack.h>
#endif

#include "engine/audio.h"
#include "platform/text.h"

namespace audio {

namespace {

#ifdef KOV_ALSA
// ALSA reports every device it cannot open while PortAudio probes them all
// (hundreds of lines at each start on a machine without a sound card); the
// station reports the one failure that matters itself, in Italian.
void alsa_silent(const char*, int, const char*, int, const char*, ...) {}
#endif
#ifdef KOV_JACK
void jack_silent(const char*) {}
#endif

// The sound libraries' own diagnostics off, once per process, before the
// first probe: their handlers are process-wide.
void quiet_sound_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
#ifdef KOV_ALSA
        snd_lib_error_set_handler(&alsa_silent);
#endif
#ifdef KOV_JACK
        jack_set_error_function(&jack_silent);
        jack_set_info_function(&jack_silent);
#endif
    });
}

std::string pa_text(PaError e) {
    switch (e) {
        case paNotInitialized:
        case paHostApiNotFound:
        case paInvalidHostApi: return "nessun sistema audio disponibile";
        case paUnanticipatedHostError: {
            const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
            if (info == nullptr || info->errorText == nullptr || info->errorText[0] == '\0')
                return "errore del sistema audio";
            return fmt::format("errore del sistema audio ({})", text::repair_utf8(info->errorText));
        }
        case paInvalidChannelCount: return "numero di canali non supportato dal dispositivo";
        case paInvalidSampleRate: return "frequenza di campionamento non supportata dal dispositivo";
        case paInvalidDevice: return "dispositivo audio non valido";
        case paSampleFormatNotSupported: return "formato dei campioni non supportato dal dispositivo";
        case paInsufficientMemory: return "memoria insufficiente per l'audio";
        case paTimedOut: return "il dispositivo audio non risponde";
        case paDeviceUnavailable: return "dispositivo audio occupato o non disponibile";
        default: break;
    }
    return fmt::format("errore audio: {}", text::repair_utf8(Pa_GetErrorText(e)));
}

// The library's start opens every PCM of ALSA's configuration to learn what
// it can do. "a52" (from the ALSA plugins) is no sound card but an AC-3
// encoder for a card's S/PDIF output, useless for a station's audio; opening
// it loads a video codec library and its dependencies (about 14 MB resident,
// 20 ms). It is taken out of this process's copy of the configuration before
// the library starts, while nothing else reads it; the files stay as they are.
void hide_encoder_pcms() {
#ifdef KOV_ALSA
    if (Pa_GetHostApiCount() >= 0) return;  // started already: its devices are known
    snd_config_t* a52 = nullptr;
    if (snd_config_update() >= 0 && snd_config != nullptr && snd_config_search(snd_config, "pcm.a52", &a52) == 0)
        snd_config_delete(a52);
#endif
}

// Pa_Initialize and Pa_Terminate count their calls: every user holds one.
class Session {
public:
    Session() : err_((quiet_sound_libraries(), hide_encoder_pcms(), Pa_Initialize())) {}
    ~Session() {
        if (err_ == paNoError) Pa_Terminate();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    std::expected<void, std::string> ok() const {
        if (err_ != paNoError) return std::unexpected(pa_text(err_));
        return {};
    }

private:
    PaError err_;
};

enum class Dir { In, Out };

int channels_of(const PaDeviceInfo& info, Dir dir) {
    return dir == Dir::In ? info.maxInputChannels : info.maxOutputChannels;
}

// A device with no name (or an empty one) counts as unreadable.
std::optional<std::string> name_of(const PaDeviceInfo& info) {
    if (info.name == nullptr || info.name[0] == '\0') return std::nullopt;
    return text::repair_utf8(info.name);
}

// The devices of the default host that work in `dir`, as (index, info).
std::expected<std::vector<std::pair<PaDeviceIndex, const PaDeviceInfo*>>, std::string> devices(Dir dir) {
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    if (host < 0) return std::unexpected(pa_text(host));
    const PaHostApiInfo* hinfo = Pa_GetHostApiInfo(host);
    if (hinfo == nullptr) return std::unexpected(pa_text(paInvalidHostApi));
    std::vector<std::pair<PaDeviceIndex, const PaDeviceInfo*>> out;
    for (int i = 0; i < hinfo->deviceCount; ++i) {
        const PaDeviceIndex d = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
        if (d < 0) continue;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
        if (info != nullptr && channels_of(*info, dir) > 0) out.emplace_back(d, info);
    }
    return out;
}

std::vector<std::string> list(Dir dir) {
    Session session;
    if (!session.ok()) return {};
    auto devs = devices(dir);
    if (!devs) return {};
    std::vector<std::string> names;
    for (const auto& [index, info] : *devs)
        if (auto n = name_of(*info)) names.push_back(std::move(*n));
    return names;
}

// The named device (exact, case-sensitive), else the host's default one.
std::expected<PaDeviceIndex, std::string> find_device(std::optional<std::string_view> name, Dir dir) {
    if (name) {
        auto devs = devices(dir);
        if (!devs) return std::unexpected(devs.error());
        for (const auto& [index, info] : *devs)
            if (name_of(*info) == *name) return index;
        return std::unexpected(fmt::format("dispositivo \"{}\" non trovato", *name));
    }
    const char* none = dir == Dir::In ? "nessun ingresso audio trovato" : "nessuna uscita audio trovata";
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    if (host < 0) return std::unexpected(none);
    const PaHostApiInfo* hinfo = Pa_GetHostApiInfo(host);
    const PaDeviceIndex d = hinfo ? (dir == Dir::In ? hinfo->defaultInputDevice : hinfo->defaultOutputDevice)
                                  : paNoDevice;
    const PaDeviceInfo* info = d >= 0 ? Pa_GetDeviceInfo(d) : nullptr;
    if (info == nullptr || channels_of(*info, dir) <= 0) return std::unexpected(none);
    return d;
}

struct Config {
    PaStreamParameters params{};
    double rate = 0;
};

// The device's default rate and at most two channels (mixed to or spread
// from mono anyway; a plug-in device such as "default" may report 32).
// Capture asks for the device's low latency so that every frame sees fresh
// samples; playback for its high one, since a gap in a transmission costs far
// more than a few tens of milliseconds of delay before it starts.
std::expected<Config, std::string> config_of(PaDeviceIndex d, Dir dir) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
    if (info == nullptr) return std::unexpected(pa_text(paInvalidDevice));
    Config c;
    c.rate = info->defaultSampleRate;
    if (!(c.rate >= 1000 && c.rate <= 768000))
        return std::unexpected(fmt::format("frequenza di campionamento del dispositivo non valida: {}", c.rate));
    c.params.device = d;
    c.params.sampleFormat = paFloat32;
    c.params.suggestedLatency = dir == Dir::In ? info->defaultLowInputLatency : info->defaultHighOutputLatency;
    const int max_ch = std::max(channels_of(*info, dir), 1);
    for (int ch = std::min(max_ch, 2); ch >= 1; --ch) {
        c.params.channelCount = ch;
        const PaError e = dir == Dir::In ? Pa_IsFormatSupported(&c.params, nullptr, c.rate)
                                         : Pa_IsFormatSupported(nullptr, &c.params, c.rate);
        if (e == paFormatIsSupported) return c;
        if (ch == 1) return std::unexpected(pa_text(e));
    }
    return std::unexpected(pa_text(paInvalidChannelCount));
}

// The device a stream is opened on and its settings. The session keeps the
// library, and with it the device index, alive until the stream holds its own.
struct Opening {
    std::unique_ptr<Session> session;
    PaDeviceIndex index = paNoDevice;
    Config cfg;
};

std::expected<Opening, std::string> prepare(std::optional<std::string_view> device, Dir dir) {
    Opening o;
    o.session = std::make_unique<Session>();
    if (auto ok = o.session->ok(); !ok) return std::unexpected(ok.error());
    auto index = find_device(device, dir);
    if (!index) return std::unexpected(index.error());
    auto cfg = config_of(*index, dir);
    if (!cfg) return std::unexpected(cfg.error());
    o.index = *index;
    o.cfg = *cfg;
    return o;
}

// Opens `stream` with `cfg` in direction `dir` and starts it; a stream that
// could not be opened stays null, one that opened is closed by its owner.
std::expected<void, std::string> open_and_start(PaStream*& stream, const Config& cfg, Dir dir,
                                                PaStreamCallback* callback, void* user) {
    const PaStreamParameters* in = dir == Dir::In ? &cfg.params : nullptr;
    const PaStreamParameters* out = dir == Dir::Out ? &cfg.params : nullptr;
    PaError e = Pa_OpenStream(&stream, in, out, cfg.rate, paFramesPerBufferUnspecified, paClipOff, callback, user);
    if (e != paNoError) {
        stream = nullptr;
        return std::unexpected(pa_text(e));
    }
    if ((e = Pa_StartStream(stream)) != paNoError) return std::unexpected(pa_text(e));
    return {};
}

std::string device_name(PaDeviceIndex d, const char* fallback) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(d);
    if (info == nullptr) return fallback;
    return name_of(*info).value_or(fallback);
}

// Stops and closes a stream; errors at this point change nothing.
void close_stream(PaStream*& s) {
    if (s == nullptr) return;
    Pa_StopStream(s);
    Pa_CloseStream(s);
    s = nullptr;
}

}  // namespace

// ---- The library's start

struct Startup::State {
    std::thread thread;
    std::future<std::unique_ptr<Session>> started;
    std::unique_ptr<Session> session;  // taken from `started` once it has ended
    bool ended = false;
};

Startup Startup::begin(std::function<void()> first) {
    Startup s;
    s.state_ = std::make_unique<State>();
    auto promise = std::make_shared<std::promise<std::unique_ptr<Session>>>();
    s.state_->started = promise->get_future();
    auto start = [promise, first = std::move(first)] {
        try {
            if (first) first();
            promise->set_value(std::make_unique<Session>());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    };
    try {
        s.state_->thread = std::thread(start);
    } catch (const std::system_error&) {
        start();  // no thread to be had: the window waits for the library instead
    }
    return s;
}

Startup::Startup() = default;
Startup::Startup(Startup&&) noexcept = default;

Startup& Startup::operator=(Startup&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

Startup::~Startup() { release(); }

void Startup::release() noexcept {
    // Still probing: the thread finishes on its own and releases the library itself.
    if (state_ && state_->thread.joinable() && !ready()) state_->thread.detach();
    state_.reset();
}

bool Startup::ready(std::chrono::milliseconds limit) {
    if (!state_ || state_->ended) return true;
    if (state_->started.wait_for(limit) != std::future_status::ready) return false;
    if (state_->thread.joinable()) state_->thread.join();
    try {
        state_->session = state_->started.get();
    } catch (...) {
        // Out of memory while starting: the next user starts the library itself.
    }
    state_->ended = true;
    return true;
}

// ---- Capture

struct AudioIn::Capture {
    Session session;                  // first in, last out
    PaStream* stream = nullptr;
    unsigned channels = 1;
    Resampler resampler;
    std::vector<float> block_out;     // reused per block
    std::shared_ptr<CaptureBuffer> buffer = std::make_shared<CaptureBuffer>();

    explicit Capture(double rate) : resampler(rate) {
        block_out.reserve(1024);
        buffer->samples.reserve(RX_BUFFER_MAX);
    }
    ~Capture() { close_stream(stream); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) noexcept {
        auto* self = static_cast<Capture*>(user);
        if (input == nullptr) return paContinue;
        try {
            self->block_out.clear();
            const std::span<const float> block(static_cast<const float*>(input), frames * self->channels);
            mix_block(block, self->channels, self->resampler, self->block_out);
            self->buffer->append(self->block_out);
        } catch (...) {
            // Out of memory: this block is lost, capture goes on.
        }
        return paContinue;
    }
};

AudioIn::AudioIn() = default;
AudioIn::AudioIn(AudioIn&&) noexcept = default;
AudioIn& AudioIn::operator=(AudioIn&&) noexcept = default;
AudioIn::~AudioIn() = default;

std::vector<float> AudioIn::take() {
    if (!buf_) return {};
    return buf_->take();
}

AudioIn AudioIn::over(std::shared_ptr<CaptureBuffer> buffer, std::string name) {
    AudioIn in;
    in.name = std::move(name);
    in.sample_rate = RX_RATE;
    in.channels = 1;
    in.buf_ = std::move(buffer);
    return in;
}

std::expected<AudioIn, std::string> start(std::optional<std::string_view> device) {
    auto o = prepare(device, Dir::In);
    if (!o) return std::unexpected(o.error());
    AudioIn in;
    in.name = device_name(o->index, "ingresso audio");
    in.sample_rate = text::sat_cast<std::uint32_t>(o->cfg.rate);
    in.channels = static_cast<unsigned>(o->cfg.params.channelCount);
    in.cap_ = std::make_unique<AudioIn::Capture>(o->cfg.rate);
    in.cap_->channels = in.channels;
    in.buf_ = in.cap_->buffer;
    auto started = open_and_start(in.cap_->stream, o->cfg, Dir::In, &AudioIn::Capture::callback, in.cap_.get());
    if (!started) return std::unexpected(started.error());
    return in;
}

std::vector<std::string> input_devices() { return list(Dir::In); }

// ---- Playback

struct AudioOut::Output {
    std::optional<Session> session;   // none for a playback without a device
    PaStream* stream = nullptr;
    unsigned channels = 1;
    std::shared_ptr<Playback> shared = std::make_shared<Playback>();
    Synth synth;
    std::vector<float> scratch;       // reused mono buffer; grows only for a larger block

    explicit Output(double rate) : session(std::in_place), synth(shared, rate) { scratch.resize(8192); }
    Output(std::shared_ptr<Playback> given, double rate) : shared(std::move(given)), synth(shared, rate) {}
    ~Output() { close_stream(stream); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) noexcept {
        auto* self = static_cast<Output*>(user);
        if (output == nullptr) return paContinue;
        const std::span<float> out(static_cast<float*>(output), frames * self->channels);
        try {
            if (self->scratch.size() < frames) self->scratch.resize(frames);
        } catch (...) {
            std::fill(out.begin(), out.end(), 0.0f);
            return paContinue;
        }
        const std::span<float> mono(self->scratch.data(), frames);
        self->synth.fill(mono);
        spread_block<float>(mono, self->channels, out);
        return paContinue;
    }
};

AudioOut::AudioOut() = default;
AudioOut::AudioOut(AudioOut&&) noexcept = default;
AudioOut& AudioOut::operator=(AudioOut&&) noexcept = default;
AudioOut::~AudioOut() = default;

void AudioOut::set(bool tune, float freq_hz, float gain) {
    if (out_) out_->shared->set(tune, freq_hz, gain);
}
void AudioOut::play(std::vector<float> samples, double delay_s) {
    if (out_) out_->shared->play(std::move(samples), delay_s, sample_rate);
}
void AudioOut::stop() {
    if (out_) out_->shared->stop();
}
bool AudioOut::playing() const { return out_ && out_->shared->playing(); }
std::vector<float> AudioOut::reclaim() { return out_ ? out_->shared->reclaim() : std::vector<float>{}; }

AudioOut AudioOut::over(std::shared_ptr<Playback> shared, std::uint32_t sample_rate, std::string name) {
    AudioOut out;
    out.name = std::move(name);
    out.sample_rate = sample_rate;
    out.channels = 1;
    out.out_ = std::make_unique<AudioOut::Output>(std::move(shared), sample_rate);
    return out;
}

std::expected<AudioOut, std::string> start_output(std::optional<std::string_view> device) {
    auto o = prepare(device, Dir::Out);
    if (!o) return std::unexpected(o.error());
    AudioOut out;
    out.name = device_name(o->index, "uscita audio");
    out.sample_rate = text::sat_cast<std::uint32_t>(o->cfg.rate);
    out.channels = static_cast<unsigned>(o->cfg.params.channelCount);
    out.out_ = std::make_unique<AudioOut::Output>(o->cfg.rate);
    out.out_->channels = out.channels;
    auto started = open_and_start(out.out_->stream, o->cfg, Dir::Out, &AudioOut::Output::callback, out.out_.get());
    if (!started) return std::unexpected(started.error());
    return out;
}

std::vector<std::string> output_devices() { return list(Dir::Out); }

}  // namespace audio
