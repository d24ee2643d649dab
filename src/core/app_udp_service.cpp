// KovApp's WSJT-X UDP service, run after drawing: the Heartbeat every 15 s,
// a Status whenever the reported state changes (and every 15 s), and the
// requests of the companion programs, acted on in arrival order while
// accepting requests is on. The rules are in core/wsjtx.h.
#include "core/app.h"
#include "core/intake.h"
#include "core/upkeep.h"
#include "core/wsjtx.h"
#include "platform/text.h"

void KovApp::udp_service(double now) {
    if (!udp) return;
    if (upkeep::since(now, heartbeat_time) > wsjtx::kBeat_s) {
        udp->heartbeat();
        heartbeat_time = now;
    }
    const udp::UdpStatus s = udp_status(now);
    std::string key = wsjtx::status_key(s);
    if (key != udp_status_key || upkeep::since(now, status_time) > wsjtx::kBeat_s) {
        udp->status(s);
        udp_status_key = std::move(key);
        status_time = now;
    }
    // Read every frame so the socket never holds stale requests; with
    // accepting off they are dropped here as well as by the link, so none
    // acts on the station, now or later.
    std::vector<udp::Request> requests = udp->poll();
    if (!udp_config.accept) return;
    for (udp::Request& r : requests) {
        udp_request(std::move(r));
        if (!udp) return;
    }
}

udp::UdpStatus KovApp::udp_status(double now) const {
    const bool own = tx_slot && *tx_slot == period;
    udp::UdpStatus s;
    s.dial = dial_hz();
    s.mode = ft4 ? "FT4" : "FT8";
    s.dx_call = dx_call;
    s.report = util::fmt_report(rpt_sent);
    s.tx_enabled = tx_enabled;
    // Keyed by hand or from elsewhere counts too: what the companions show
    // is what the rig does.
    s.transmitting =
        wsjtx::transmitting(tune || ptt_test, own, now - static_cast<double>(period) * period_len(), ft4) ||
        rig_keyed();
    s.decoding = decoding;
    s.rx_df = intake::udp_df(rx_freq_);
    s.tx_df = intake::udp_df(tx_freq_);
    s.de_call = my_call;
    s.de_grid = my_grid;
    s.dx_grid = dx_grid;
    s.special = wsjtx::special(fh_mode);
    s.period = ft4 ? 8 : 15;
    s.tx_msg = s.transmitting ? tx_text : tx_msgs[std::min<std::size_t>(tx_index, tx_msgs.size() - 1)];
    return s;
}

void KovApp::udp_request(udp::Request req) {
    using R = udp::Request;
    std::visit(
        [&](auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, R::Reply>) udp_reply(r);
            else if constexpr (std::is_same_v<T, R::HaltTx>) udp_halt(r.auto_only);
            else if constexpr (std::is_same_v<T, R::FreeText>) udp_free_text(r);
            else if constexpr (std::is_same_v<T, R::Location>) udp_location(r.grid);
            else if constexpr (std::is_same_v<T, R::Highlight>) udp_highlight(r);
            else if constexpr (std::is_same_v<T, R::Configure>) udp_configure(r);
            else if constexpr (std::is_same_v<T, R::Clear>) udp_clear(r.window);
            else udp_replay();
        },
        req.v);
}

void KovApp::udp_reply(const udp::Request::Reply& r) {
    DecodeRow row = [&] {
        if (auto i = wsjtx::reply_row(act_rows, r.message, r.df)) return std::get<DecodeRow>(act_rows[*i].v);
        return DecodeRow(wsjtx::reply_decode(r, now(), period_len()));
    }();
    // Acted on after drawing, as a double click on the row would be; one
    // already waiting (a click, or a Reply earlier in this frame) goes first
    // so that none is lost.
    if (dbl_click) {
        const DecodeRow waiting = std::move(*dbl_click);
        dbl_click.reset();
        on_double_click(waiting);
    }
    dbl_click = std::move(row);
}

void KovApp::udp_halt(bool auto_only) {
    if (auto_only) tx_enabled = false;
    else halt_tx();
    toast(std::string(wsjtx::kHaltText), theme::AMBER);
}

void KovApp::udp_free_text(const udp::Request::FreeText& r) {
    const std::string_view t = text::trim(r.text);
    if (!t.empty()) tx_msgs[4] = text::upper(t);
    if (r.send) {
        tx_index = 4;
        tx_enabled = true;
    }
}

void KovApp::udp_location(std::string_view grid) {
    if (auto g = wsjtx::location(grid)) {
        my_grid = std::move(*g);
        gen_msgs();
    }
}

void KovApp::udp_highlight(const udp::Request::Highlight& r) {
    std::string call = text::upper(text::trim(r.call));
    if (r.background || r.foreground) {
        highlight[std::move(call)] = {r.background, r.foreground};
    } else {
        highlight.erase(call);
    }
}

void KovApp::udp_configure(const udp::Request::Configure& r) {
    if (auto want_ft4 = wsjtx::mode_ft4(r.mode); want_ft4 && *want_ft4 != ft4) change_band_or_mode(band, *want_ft4);
    if (r.rx_df) set_freqs(static_cast<float>(*r.rx_df), tx_freq_);
    if (const std::string_view call = text::trim(r.dx_call); !call.empty()) {
        std::string c = text::upper(call);
        if (c != dx_call) {
            qso_start = now();
            rst_rcvd.clear();
        }
        dx_call = std::move(c);
        dx_grid = text::upper(text::trim(r.dx_grid));
    }
    if (r.generate) {
        gen_msgs();
        tx_index = 0;
    }
}

void KovApp::udp_clear(std::uint8_t window) {
    const wsjtx::Clearing c = wsjtx::clearing(window);
    if (c.activity) clear_activity();
    if (c.rx) clear_rx();
}

void KovApp::udp_replay() {
    const double p = period_len();
    for (const Decode* d : wsjtx::replay_rows(act_rows))
        udp->decode(false, intake::udp_time_ms(d->period, p), d->snr, static_cast<double>(d->dt),
                    intake::udp_df(d->freq), ft4 ? "+" : "~", d->text);
}
