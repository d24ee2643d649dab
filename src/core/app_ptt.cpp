// KovApp: the rig status copy, PTT (rig worker and serial line), split and
// retune at the PTT edges, and following the rig's dial to another band.
#include <algorithm>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "core/app.h"
#include "core/txrules.h"
#include "platform/text.h"

namespace {
constexpr double kHoldoffS = 2.5;  // the rig's dial is not followed this long after we moved it
}

void KovApp::rig_step(double t) {
    cat_reaper.reap();
    if (cat) cat_status = cat->snapshot();
    if (split_off_due) {
        if (cat_config.split == cat::Split::Rig) {
            split_off_due = false;  // the next transmission sets the rig's split anew
        } else if (cat && cat_status.connected) {
            cat->send(cat::CatCmd{cat::CatCmd::Split{std::nullopt}});
            split_off_due = false;
        }
    }
    const bool wish = txrules::ptt_wish(ptt_test, tune, transmitting(), elapsed(t), ft4);
    const bool edge = wish != ptt_on;
    ptt_on = wish;
    // The split or retune of a transmission goes out before it is keyed, the
    // dial restore after it is unkeyed: the rig never moves while keyed.
    if (cat && edge && wish) split_on_edge(true, t);
    const cat::CatConfig& keying = keying_config();
    const auto route = txrules::ptt_route(keying.ptt_method, keying.backend, cat.has_value(), screenshot.has_value());
    const cat::CatCmd::Ptt given = ptt_given(wish, t);
    if (cat) ptt_to_worker(route.worker ? given : cat::CatCmd::Ptt{false});
    if (cat && edge && !wish) split_on_edge(false, t);
    if (saved_dial) cat_holdoff = std::max(cat_holdoff, t + 1.0);
    serial_line(given, route.line);

    if (cat && t > cat_holdoff && cat_status.freq) {
        const auto b = txrules::band_of_dial(*cat_status.freq);
        if (b && *b != band) change_band_or_mode(*b, ft4);
    }
}

cat::CatCmd::Ptt KovApp::ptt_given(bool wish, double t) const {
    // A PTT-on is given again every frame and lapses where it is kept (the
    // rig worker, the serial line's keeper) when it is not, so a window's
    // thread that stands still cannot hold the transmitter keyed; one of an
    // own transmission carries its PTT-off moment, on the steady clock.
    cat::CatCmd::Ptt p{wish};
    if (wish) {
        if (auto left = txrules::ptt_left(ptt_test, tune, elapsed(t), ft4))
            p.until = p.at + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(std::max(*left, 0.0)));
    }
    return p;
}

void KovApp::ptt_to_worker(const cat::CatCmd::Ptt& p) {
    // A change goes to the worker connected or not: it keeps the latest wish
    // and applies it on reconnection.
    if (!p.on && !cat_ptt) return;
    cat->send(cat::CatCmd{p});
    cat_ptt = p.on;
}

void KovApp::set_split(cat::Split split) {
    const cat::Split was = cat_config.split;
    cat_config.split = split;
    // Sent by the frame's rig step, at once when the rig is connected, else
    // once it connects: a worker that is not connected drops every command
    // but PTT.
    if (txrules::split_off_needed(was, split)) split_off_due = true;
}

const cat::CatConfig& KovApp::keying_config() const {
    return cat && cat_started ? *cat_started : cat_config;
}

void KovApp::split_on_edge(bool wish, double t) {
    if (wish) {
        if (!cat_status.connected || cat_config.split == cat::Split::None) return;
        const std::uint64_t dial = cat_status.freq ? *cat_status.freq : mhz_to_hz(band_mhz(band, ft4));
        const auto edge = txrules::split_edge(cat_config.split, keying_config().backend, tx_shift(), dial);
        using Kind = txrules::SplitEdge::Kind;
        if (edge.kind == Kind::Retune) {
            saved_dial = dial;
            cat->send(cat::CatCmd{cat::CatCmd::SetFreq{edge.tx_hz}});
        } else if (edge.kind == Kind::RigSplit) {
            cat->send(cat::CatCmd{cat::CatCmd::Split{edge.tx_hz}});
        }
        cat_holdoff = t + kHoldoffS;
        return;
    }
    if (saved_dial) {
        // Sent after the PTT-off; the worker holds it until the rig took that.
        cat->send(cat::CatCmd{cat::CatCmd::SetFreq{*saved_dial}});
        saved_dial.reset();
        cat_holdoff = t + kHoldoffS;
    }
}

void KovApp::serial_line(const cat::CatCmd::Ptt& given, bool keyed_here) {
    if (!keyed_here) {
        serial_ptt.reset();  // drops the line, then closes the port
        serial_ptt_on = false;
        return;
    }
    const bool wish = given.on;
    if (wish == serial_ptt_on) {
        // Given again every frame while keyed: the line's keeper drops it
        // when this stops, whatever this thread is doing.
        if (wish && serial_ptt) serial_ptt->set(given);
        return;
    }
    serial_ptt_on = wish;
    const std::string port = keying_config().ptt_serial();
    const bool rts = keying_config().ptt_method == cat::PttMethod::Rts;
    if (wish && !(serial_ptt && serial_ptt->port() == text::trim(port) && serial_ptt->use_rts() == rts)) {
        serial_ptt.reset();
        auto opened = cat::SerialPtt::open(port, rts, keying_config().other_line_high(rts));
        if (!opened) {
            toast(fmt::format("PTT: {}", opened.error()), theme::RED);
            return;
        }
        serial_ptt.emplace(std::move(*opened));
    }
    if (serial_ptt && !serial_ptt->set(given) && wish)
        toast(fmt::format("PTT: {} non risponde", serial_ptt->port()), theme::RED);
}
