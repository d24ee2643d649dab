// KovApp: the receive source, the transmit output and the simulated band's
// audio and history.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/app.h"
#include "core/audio_rig.h"
#include "core/format.h"
#include "platform/paths.h"

namespace {
std::optional<std::string_view> view_of(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}
}  // namespace

void KovApp::set_source(RxSource source, std::optional<std::string> device) {
    if (source == RxSource::SoundCard && !audio_ready()) {
        // Nothing can be open yet: the start's audio step opens this card
        // as soon as the library is ready.
        audio_source = RxSource::NoInput;
        audio_device = std::move(device);
        audio_pending = true;
        return;
    }
    if (audio_rig::source_unchanged(audio_source, source, device, capture_device, audio_in.has_value())) {
        // The card that stood in for a configured one may now be chosen itself.
        if (source == RxSource::SoundCard) audio_device = std::move(device);
        return;
    }
    audio_in.reset();
    capture_device.reset();
    if (source != RxSource::SoundCard) {
        audio_source = source;
        waterfall.clear();
        if (source == RxSource::Sim) sim_time = now();
        return;
    }
    auto in = audio::start(view_of(device));
    const RxSource from = audio_source;
    audio_source = audio_rig::source_after(from, source, in.has_value());
    // The choice stays in the settings whether or not the device opened.
    audio_device = std::move(device);
    if (!in) {
        audio_error(fmt::format("Scheda audio non disponibile: {}", in.error()));
        if (from == RxSource::SoundCard) waterfall.clear();
        return;
    }
    toast(fmt::format("Audio: {} ({} Hz)", in->name, in->sample_rate), theme::ACCENT);
    audio_in = std::move(*in);
    capture_device = audio_device;
    waterfall.clear();
    rx_ring.clear();
    // The running period started before capture did: none of its passes runs.
    decoded_slot = period_of(now());
    decode_passes = audio_rig::passes_per_period(ft4);
    act_rows.push_back(ActRow{ActRow::Separator{std::string(audio_rig::capture_separator(jt9.has_value()))}});
}

void KovApp::set_output(std::optional<std::string> device) {
    audio_out.reset();
    tx_device = std::move(device);
    if (!audio_ready()) return;  // opened by the next transmission or tune
    auto out = audio::start_output(view_of(tx_device));
    if (out) {
        toast(fmt::format("Uscita TX: {} ({} Hz)", out->name, out->sample_rate), theme::ACCENT);
        audio_out = std::move(*out);
    } else {
        audio_error(fmt::format("Scheda audio TX non disponibile: {} — scegli l'uscita in Impostazioni > Audio o "
                                "avvia un server audio",
                                out.error()));
    }
}

bool KovApp::audio_ready() { return !audio_startup || audio_startup->ready(); }

void KovApp::read_input_names() {
    if (audio_ready()) input_names = audio::input_devices();
}

void KovApp::read_output_names() {
    if (audio_ready()) output_names = audio::output_devices();
}

void KovApp::audio_error(std::string text) {
    if (text != audio_error_said) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        audio_error_said = text;
    }
    toast(std::move(text), theme::RED);
}

void KovApp::audio_start_step() {
    if (!audio_pending || !audio_ready()) return;
    audio_pending = false;
    const std::optional<Toast> shown = current_toast;
    read_input_names();
    read_output_names();
    if (audio_source == RxSource::NoInput) {
        const std::optional<std::string> chosen = audio_device;
        set_source(RxSource::SoundCard, chosen);
        if (audio_source != RxSource::SoundCard && chosen) {
            // The default card stands in for the one that failed; the
            // settings keep the card the operator chose.
            set_source(RxSource::SoundCard, std::nullopt);
            audio_device = chosen;
        }
    }
    if (shown) current_toast = shown;
    audio_startup.reset();  // a running capture holds the library from here on
}

void KovApp::generate_range(double from, double to) {
    std::vector<float> block(audio_rig::kBlock, 0.0f);
    for (const auto& b : audio_rig::sim_blocks(from, to)) {
        std::span<float> part(block.data(), b.n);
        sim.generate(b.t, part);
        waterfall.push(part, b.t);
    }
}

void KovApp::backfill(double now_s) {
    const double p = period_len();
    const auto h = audio_rig::history(now_s, p);
    const bool demo = paths::env_text("KOV_DEMO_TX").has_value();
    for (std::int64_t i = h.first; i < h.current; ++i) {
        const double begin = static_cast<double>(i) * p;
        const double end = static_cast<double>(i + 1) * p;
        const double start = std::max(now_s - audio_rig::kHistoryS, begin);
        const bool own_cq = demo && i == h.current - 1;
        sim.build_schedule(i, my_call);
        if (own_cq) {
            waterfall.set_paused(true, start);
            tx_marks.emplace_back(start, fmt::format("TX  CQ {} {}", my_call, my_grid));
        }
        generate_range(start, end);
        waterfall.set_paused(false, end);
        auto decodes = sim.decode(app::fmt_time(begin, "%H%M%S"));
        // The station was transmitting its CQ: it heard nothing.
        if (!own_cq) add_decodes(std::move(decodes), i, true);
    }
    sim.build_schedule(h.current, my_call);
    generate_range(static_cast<double>(h.current) * p, now_s);
    period = h.current;
    sim_time = now_s;
}
