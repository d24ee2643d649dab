// The sound cards and the decoder: one group of KovApp's record
// (core/app.h). Written by app_audio.cpp, app_passes.cpp and the frame
// update; read by the audio tab and the status bar. Window's thread only;
// the decoder threads reach the station only through `decode_tx`.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/decoder.h"
#include "platform/queue.h"

struct AudioState {
    std::optional<audio::AudioIn> audio_in;     // the open capture stream
    std::optional<audio::AudioOut> audio_out;   // the open playback stream
    std::vector<float> tx_scratch;              // a further stream's wave before it joins the mix; memory kept
    std::optional<audio::Startup> audio_startup;  // the library starting beside the window; none once the start's audio ran
    bool audio_pending = false;                 // the start's capture and device lists still wait for the library
    std::string audio_error_said;               // the sound-card failure last written to the error stream
    std::optional<std::string> capture_device;  // device the running capture was asked for; none = default
    std::vector<std::string> input_names;       // capture devices offered
    std::vector<std::string> output_names;      // playback devices offered
    std::deque<float> rx_ring;                  // last 40 s at 12000 Hz, at most 480000 samples
    double last_sample_time = 0;                // Unix s of the newest sample in rx_ring
    std::optional<std::filesystem::path> jt9 = decoder::find_jt9("");  // the decoder found
    std::optional<std::pair<std::filesystem::path, bool>> mt_probe;  // (path probed, multithreaded FT8?)
    std::optional<std::filesystem::path> mt_probing;  // jt9 whose "--help" net_jobs is reading
    bool decoding = false;                      // a decode pass is running
    bool decode_error_shown = false;            // a decode failure was announced
    std::uint64_t band_gen = 0;                 // counts band and mode changes
    std::uint64_t pass_gen = 0;                 // band_gen when the running decode pass started
    platform::Sender<DecodeResult> decode_tx = platform::make_queue<DecodeResult>();  // copied into every decode pass
    platform::Sender<DecodeResult> decode_rx = decode_tx;  // drained by the frame update (same queue)
};
