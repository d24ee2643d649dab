// Decode intake: one period's decodes into the lists, the waterfall labels,
// the learnt locators, PSK Reporter, the WSJT-X UDP clients, the Cloudlog
// worked-before questions, and the routing of messages for the operator.
#include "core/app.h"
#include "core/intake.h"
#include "core/sequencer.h"
#include "core/worked.h"
#include "platform/text.h"

namespace {

// Locators learnt from the decodes and their PSK Reporter spots.
void learn_and_spot(KovApp& app, const std::vector<Decode>& decodes, std::int64_t slot) {
    const double dial = app.dial_mhz();
    for (const Decode& d : decodes) {
        if (d.is_tx) continue;
        if (auto learnt = intake::learnt_locator(d.text)) app.grid_cache[learnt->first] = std::move(learnt->second);
        if (!app.reporter) continue;
        const auto from = util::sender(d.text);
        if (!intake::spot_worthy(d.text, from)) continue;
        const auto grid = app.grid_cache.find(seq::norm_call(*from));
        pskreporter::Spot spot{*from, grid != app.grid_cache.end() ? grid->second : std::string(),
                               app.ft4 ? "FT4" : "FT8", intake::spot_freq(d.freq, dial), d.snr,
                               intake::spot_time(slot, app.period_len())};
        app.reporter->send(pskreporter::Cmd{pskreporter::Cmd::Spot{std::move(spot)}});
    }
    if (app.grid_cache.size() > intake::kGridMax) app.grid_cache.clear();
}

void send_udp_decodes(KovApp& app, const std::vector<Decode>& decodes) {
    for (const Decode& d : decodes) {
        if (d.is_tx) continue;
        app.udp->decode(true, intake::udp_time_ms(d.period, app.period_len()), d.snr, static_cast<double>(d.dt),
                        intake::udp_df(d.freq), app.ft4 ? "+" : "~", d.text);
    }
}

// Queues a worked-before question per (sender, band) neither answered nor pending.
void queue_lookups(KovApp& app, const std::vector<Decode>& decodes) {
    const cloudlog::CloudlogConfig& c = app.cloudlog;
    if (!c.enabled || !app.b4_cloudlog || text::trim_space(c.url).empty() || text::trim_space(c.key).empty())
        return;
    const std::string band = worked::band_key(app.band_name());
    for (const Decode& d : decodes) {
        const auto from = util::sender(d.text);
        if (!from) continue;
        CallBand key{worked::call_key(*from), band};
        if (!intake::lookup_worthy(key.first) || app.cloud_worked.contains(key) || app.cloud_pending.contains(key))
            continue;
        app.cloud_pending.insert(key);
        app.lookup_queue.push_back(std::move(key));
    }
}

// A message for the operator: to the Fox / double-reply queue, or to the
// sequencer (a DXpedition message as the plain message it asks to answer).
void route_to_me(KovApp& app, const Decode& d) {
    if (app.fh_mode == FhMode::Fox || app.routes_to_queue(d)) {
        intake::file_in_queue(app.hounds, d.text, d.snr, app.now());
        return;
    }
    const auto dx = util::parse_dxped(d.text);
    if (!dx) {
        app.handle_to_me(d, false);
        return;
    }
    auto reply = intake::dxped_reply(*dx, seq::norm_call(app.my_call), app.dx_call);
    if (!reply) return;
    Decode answered = d;
    answered.text = std::move(*reply);
    app.handle_to_me(answered, false);
}

}  // namespace

void KovApp::add_decodes(std::vector<Decode> decodes, std::int64_t slot, bool historic) {
    if (!decodes.empty() && separator_slot != slot) {
        separator_slot = slot;
        act_rows.push_back(ActRow{ActRow::Separator{intake::separator_text(slot, period_len(), band_name(), ft4)}});
        last_period_decodes = 0;
    }
    last_period_decodes += decodes.size();
    if (!historic) {
        if (audio_source == RxSource::SoundCard) learn_and_spot(*this, decodes, slot);
        if (udp) send_udp_decodes(*this, decodes);
        queue_lookups(*this, decodes);
    }
    for (Decode& d : decodes) {
        const bool for_me = seq::to_me(d.text, seq::norm_call(my_call));
        const std::string sender = util::sender(d.text).value_or("");
        if (intake::in_rx_list(d.freq, rx_freq_, for_me, dx_call, sender)) rx_rows.push_back(d);
        tags.push_back(intake::tag_of(d, sender, slot, ft4, for_me));
        act_rows.push_back(ActRow{d});
        if (!historic && for_me) route_to_me(*this, d);
    }
    intake::trim_front(act_rows, intake::kActMax, intake::kActDrop);
    intake::trim_front(rx_rows, intake::kRxMax, intake::kRxDrop);
}
