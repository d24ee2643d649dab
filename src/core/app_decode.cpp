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
void learn_and_spot(KovApp& app, const std::vector<DecodeRow>& rows, std::int64_t slot) {
    const double dial = app.dial_mhz();
    for (const DecodeRow& row : rows) {
        const Decode& d = row.decode();
        if (d.is_tx) continue;
        if (auto learnt = intake::learnt_locator(row.message()))
            app.grid_cache[learnt->first] = std::move(learnt->second);
        if (!app.reporter) continue;
        if (!intake::spot_worthy(d.text, row.message())) continue;
        const std::string& from = *row.message().sender;
        const auto grid = app.grid_cache.find(seq::norm_call(from));
        pskreporter::Spot spot{from, grid != app.grid_cache.end() ? grid->second : std::string(),
                               app.ft4 ? "FT4" : "FT8", intake::spot_freq(d.freq, dial), d.snr,
                               intake::spot_time(slot, app.period_len())};
        app.reporter->send(pskreporter::Cmd{pskreporter::Cmd::Spot{std::move(spot)}});
    }
    if (app.grid_cache.size() > intake::kGridMax) app.grid_cache.clear();
}

void send_udp_decodes(KovApp& app, const std::vector<DecodeRow>& rows) {
    for (const DecodeRow& row : rows) {
        const Decode& d = row.decode();
        if (d.is_tx) continue;
        app.udp->decode(true, intake::udp_time_ms(d.period, app.period_len()), d.snr, static_cast<double>(d.dt),
                        intake::udp_df(d.freq), app.ft4 ? "+" : "~", d.text);
    }
}

// Queues a worked-before question per (sender, band) neither answered nor pending.
void queue_lookups(KovApp& app, const std::vector<DecodeRow>& rows) {
    const cloudlog::CloudlogConfig& c = app.cloudlog;
    if (!c.enabled || !app.b4_cloudlog || text::trim_space(c.url).empty() || text::trim_space(c.key).empty())
        return;
    const std::string band = worked::band_key(app.band_name());
    for (const DecodeRow& row : rows) {
        const auto& from = row.message().sender;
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
void route_to_me(KovApp& app, const DecodeRow& row) {
    const Decode& d = row.decode();
    if (app.fh_mode == FhMode::Fox || app.routes_to_queue(row)) {
        intake::file_in_queue(app.hounds, row.message(), d.snr, app.now());
        return;
    }
    const auto& dx = row.message().dxped;
    if (!dx) {
        app.handle_to_me(row, false);
        return;
    }
    auto reply = intake::dxped_reply(*dx, seq::norm_call(app.my_call), app.dx_call);
    if (!reply) return;
    Decode answered = d;
    answered.text = std::move(*reply);
    app.handle_to_me(DecodeRow(std::move(answered)), false);
}

}  // namespace

void KovApp::add_decodes(std::vector<Decode> decodes, std::int64_t slot, bool historic) {
    if (!decodes.empty() && separator_slot != slot) {
        separator_slot = slot;
        act_rows.push_back(ActRow{ActRow::Separator{intake::separator_text(slot, period_len(), band_name(), ft4)}});
        last_period_decodes = 0;
    }
    last_period_decodes += decodes.size();
    // Each text is read here, once; every rule below and the list rows read the row.
    std::vector<DecodeRow> rows;
    rows.reserve(decodes.size());
    for (Decode& d : decodes) rows.emplace_back(std::move(d));
    if (!historic) {
        if (audio_source == RxSource::SoundCard) learn_and_spot(*this, rows, slot);
        if (udp) send_udp_decodes(*this, rows);
        queue_lookups(*this, rows);
    }
    const std::string own = seq::norm_call(my_call);
    for (const DecodeRow& row : rows) {
        const Decode& d = row.decode();
        const bool for_me = seq::to_me(row.message(), own);
        const std::string sender = row.message().sender.value_or("");
        if (intake::in_rx_list(d.freq, rx_freq(), for_me, dx_call, sender)) rx_rows.push_back(row);
        tags.push_back(intake::tag_of(d, sender, slot, ft4, for_me));
        act_rows.push_back(ActRow{row});
        if (!historic && for_me) route_to_me(*this, row);
    }
    intake::trim_front(act_rows, intake::kActMax, intake::kActDrop);
    intake::trim_front(rx_rows, intake::kRxMax, intake::kRxDrop);
}
