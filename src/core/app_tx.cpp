// KovApp: the transmit audio of an own period, the tune carrier and output
// level, the transmit marks and the waterfall pause.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/app.h"
#include "core/txrules.h"
#include "engine/encode.h"

namespace {
constexpr double kMarkKeepS = 900;  // marks older than this go when the next is added
}  // namespace

void KovApp::set_freqs(float rx, float tx) {
    // The record's own fields: the accessors of the same name hide them everywhere else.
    keys::Values& rec = *this;
    rec.rx_freq = txrules::audio_hz(rx, rec.rx_freq);
    rec.tx_freq = txrules::audio_hz(tx, rec.tx_freq, fh_mode == FhMode::Hound ? txrules::kHoundMinHz : txrules::kMinAudioHz);
}

bool KovApp::transmitting() const { return tx_slot && *tx_slot == period; }

void KovApp::halt_tx() {
    tx_enabled = false;
    tx_slot.reset();
    tune = false;
    ptt_test = false;
}

double KovApp::elapsed(double t) const { return t - static_cast<double>(period) * period_len(); }

float KovApp::tx_shift() const {
    return txrules::shift(tx_freq(), txrules::shift_active(cat_config.split, cat.has_value(), cat_status.connected));
}

void KovApp::tx_audio_step(double t) {
    const bool tx = transmitting();
    const bool build = tx && !tune && tx_audio_slot != period;
    if ((build || tune) && !audio_out) {
        if (!audio_ready()) return;  // the library is still starting: a frame later
        set_output(tx_device);  // toasts the reason when it fails
        if (!audio_out) {
            tx_enabled = false;
            tune = false;
            tx_slot.reset();
            return;
        }
    }
    if (build) queue_tx_audio(t);
    if (!audio_out) return;
    if ((!transmitting() || tune) && audio_out->playing()) audio_out->stop();
    audio_out->set(tune, txrules::carrier_hz(tx_freq(), tx_shift(), ft4), txrules::gain(tx_level_db));
}

void KovApp::queue_tx_audio(double t) {
    const std::int64_t p = period;
    tx_audio_slot = p;  // a failure below is not retried in this period
    // A merged or queue plan is made again from the queue and the callers as
    // they stand, and acts only once its audio is handed over below.
    std::optional<txplan::PeriodPlan> fixed;
    if (tx_kind != txplan::PlanKind::Single && tx_played_slot != p) {
        fixed = plan_period();
        if (!fixed) {
            tx_slot.reset();
            return;
        }
        tx_text = fixed->text;
        tx_plan = fixed->messages;
        tx_kind = fixed->kind;
    }
    std::vector<std::pair<std::string, float>> msgs = tx_plan;
    if (msgs.empty()) msgs.emplace_back(tx_text, tx_freq());
    const std::uint32_t rate = audio_out->sample_rate;
    const float shift = tx_shift();
    // Each wave is built here in turn: a stream takes a fraction of a
    // millisecond, less than starting and scheduling a thread for it costs
    // on a busy machine. The first goes into the memory of the last
    // transmission, the others through one scratch wave kept from period to
    // period: megabytes taken fresh would cost a page fault every 4 KB, ten
    // times the work of the waves themselves.
    std::vector<float> mix = audio_out->reclaim();
    bool first = true;
    for (const auto& [text, hz] : msgs) {
        auto tones = encode::tones(text, ft4);
        if (!tones) {
            toast(fmt::format("Messaggio non trasmissibile: {}", tones.error()), theme::RED);
            tx_slot.reset();
            tx_enabled = false;
            if (tx_played_slot == p) tx_played_slot.reset();  // a wave queued earlier stops below
            return;
        }
        const double f0 = std::max(static_cast<double>(hz - shift), 100.0);
        if (first) {
            encode::waveform_into(*tones, ft4, f0, rate, mix);
            first = false;
        } else {
            encode::waveform_into(*tones, ft4, f0, rate, tx_scratch);
            txrules::add_into(mix, tx_scratch);
        }
    }
    if (msgs.size() > 1) {
        const float scale = 1.0f / static_cast<float>(msgs.size());
        for (float& s : mix) s *= scale;
    }

    const double delay = static_cast<double>(p) * period_len() - t + txrules::kAudioStart;
    if (delay >= 0) {
        audio_out->play(std::move(mix), delay);
    } else {
        auto rest = txrules::late_rest(mix, -delay, rate);
        if (rest.empty()) return;  // the whole message lies in the past
        audio_out->play(std::move(rest), 0);
    }
    tx_played_slot = p;
    if (fixed) settle_plan(std::move(*fixed));
}

void KovApp::tx_marks_step(double t) {
    const bool pause = txrules::waterfall_pause(tune, transmitting(), elapsed(t), ft4);
    if (pause && !waterfall.paused) {
        tx_marks.emplace_back(t, tune ? std::string("TUNE") : "TX  " + tx_text);
        std::erase_if(tx_marks, [&](const auto& m) { return t - m.first >= kMarkKeepS; });
    }
    waterfall.set_paused(pause, t);
}

void KovApp::tx_stop_now() {
    if (audio_out) {
        audio_out->stop();
        audio_out->set(false, txrules::carrier_hz(tx_freq(), tx_shift(), ft4), txrules::gain(tx_level_db));
    }
    serial_ptt.reset();  // drops the line, then closes the port
    serial_ptt_on = false;
}
