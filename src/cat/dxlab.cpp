/*
 * Builds and reads the tagged text exchanged with DX Lab Commander over one TCP stream. The free
 * functions turn commands and frequencies into requests and cut one value out of received bytes;
 * DxLink runs the stream on top of them. A query clears the shared buffer, sends, then alternates
 * searching and timed reads until a value, a limit or an error ends it. Setting commands are
 * written and never read back, so anything they bring in is met by a later query, which skips it
 * by tag.
 */
#include "cat/dxlab.h"

#include <fmt/format.h>

#include <cmath>
#include <variant>

#include "platform/text.h"

namespace cat {

std::string dx_element(std::string_view name, std::string_view value) {
    return fmt::format("<{}:{}>{}", name, value.size(), value);
}

std::string dx_request(std::string_view command, std::string_view params) {
    // With params "<1:3>off", CmdSplit becomes "<command:8>CmdSplit<parameters:8><1:3>off"; empty
    // params still give "<parameters:0>".
    return fmt::format("<command:{}>{}<parameters:{}>{}", command.size(), command, params.size(), params);
}

std::string dx_khz(std::uint64_t hz) {
    // Integer arithmetic gives the exact three decimals without a locale.
    return fmt::format("{}.{:03}", hz / 1000, hz % 1000);
}

std::string dx_command(const CatCmd& c) {
    if (auto* f = std::get_if<CatCmd::SetFreq>(&c.v))
        return dx_request("CmdSetFreq", dx_element("xcvrfreq", dx_khz(f->hz)) + dx_element("SuppressDual", "Y"));
    if (auto* m = std::get_if<CatCmd::SetMode>(&c.v))
        return dx_request("CmdSetMode", dx_element("1", is_data(m->mode) ? "DATA-U" : "USB"));
    if (auto* p = std::get_if<CatCmd::Ptt>(&c.v)) return dx_request(p->on ? "CmdTX" : "CmdRX");
    if (auto* s = std::get_if<CatCmd::Split>(&c.v)) {
        if (s->tx_hz)
            return dx_request("CmdQSXSplit",
                              dx_element("xcvrfreq", dx_khz(*s->tx_hz)) + dx_element("SuppressDual", "Y"));
        return dx_request("CmdSplit", dx_element("1", "off"));
    }
    // An empty request means there is nothing to send; DxLink::command() tests for it.
    return {};
}

DxFound dx_find(std::string_view buf, std::string_view tag) {
    // The colon is part of the search text, so a longer tag that merely begins with `tag` does not
    // match.
    std::string open = fmt::format("<{}:", tag);
    auto at = buf.find(open);
    if (at == std::string_view::npos) return {};
    auto len_start = at + open.size();
    auto close = buf.find('>', len_start);
    if (close == std::string_view::npos) return {};
    auto len = text::parse_int<std::size_t>(buf.substr(len_start, close - len_start));
    if (!len) return {};
    auto value_start = close + 1;
    // Subtracting cannot wrap, because `close` lies inside `buf`; adding a huge announced length
    // to value_start could.
    if (buf.size() - value_start < *len) return {};
    return DxFound{true, text::repair_utf8(buf.substr(value_start, *len))};
}

std::optional<std::uint64_t> parse_khz(std::string_view s) {
    // Without a separator this is npos, which no index equals. For "14,074.000" it is 6, so the
    // comma is dropped and "14074.000" remains.
    auto point = s.find_last_of(",.");
    std::string number;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i == point) number.push_back('.');
        else if (s[i] >= '0' && s[i] <= '9') number.push_back(s[i]);
    }
    auto v = text::parse_double(number);
    if (!v) return std::nullopt;
    // Rounding absorbs the binary error of a decimal fraction, which truncation could turn into 1
    // Hz less.
    return text::sat_cast<std::uint64_t>(std::round(*v * 1000.0));
}

std::expected<std::unique_ptr<DxLink>, std::string> DxLink::connect(std::string_view host,
                                                                    std::uint16_t port,
                                                                    DxTimeouts timeouts) {
    auto stream = tcp(host, port, timeouts.read);
    if (!stream) return std::unexpected(stream.error());
    std::unique_ptr<DxLink> link(new DxLink(std::move(*stream), timeouts));
    // Proves that Commander answers, not just that the port is open; the value itself is not
    // parsed here.
    if (auto f = link->query("CmdGetFreq", "CmdFreq"); !f) return std::unexpected(f.error());
    return link;
}

std::expected<void, std::string> DxLink::send(std::string_view command, std::string_view params) {
    auto w = stream_.write_all(dx_request(command, params));
    if (!w) return std::unexpected(w.error().text);
    return {};
}

std::expected<std::string, std::string> DxLink::query(std::string_view command, std::string_view tag) {
    buf_.clear();
    if (auto w = send(command); !w) return std::unexpected(w.error());
    // Fixed once per query, so a stream of unrelated elements cannot prolong the wait.
    auto deadline = std::chrono::steady_clock::now() + timeouts_.answer;
    for (;;) {
        auto found = dx_find(buf_, tag);
        if (found.complete) {
            // Bytes that arrived behind the value are dropped with it.
            buf_.clear();
            return found.value;
        }
        if (buf_.size() > DX_MAX_BUFFER) {
            buf_.clear();
            return std::unexpected(std::string("risposta troppo lunga"));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            buf_.clear();
            return std::unexpected(std::string("Commander non risponde"));
        }
        // The last read is cut to the time left: with 100 ms to go it waits 100, not 250.
        stream_.set_read_timeout(std::min(timeouts_.read, left));
        auto r = stream_.read_some(1024);
        if (!r) {
            if (r.error().kind == sock::Fail::Timeout) continue;
            buf_.clear();
            return std::unexpected(r.error().kind == sock::Fail::Closed ? std::string("connessione chiusa")
                                                                        : r.error().text);
        }
        // Raw bytes are kept and repaired only in the value taken, so a
        // character split over two reads stays whole.
        buf_ += *r;
    }
}

std::expected<std::optional<std::uint64_t>, std::string> DxLink::get_freq() {
    auto v = query("CmdGetFreq", "CmdFreq");
    if (!v) return std::unexpected(v.error());
    return parse_khz(*v);
}

std::expected<std::string, std::string> DxLink::get_mode() {
    // A failed query keeps the old mode_ and drops the error, possibly after the full answer time.
    if (auto v = query("CmdSendMode", "CmdMode")) mode_ = std::string(text::trim(*v));
    return mode_;
}

std::expected<std::int32_t, std::string> DxLink::command(const CatCmd& c) {
    auto req = dx_command(c);
    if (req.empty()) return 0;
    auto w = stream_.write_all(req);
    if (!w) return std::unexpected(w.error().text);
    return 0;
}

// Unkeys the radio as a last request and ignores a write failure; stream_ is not closed here.
void DxLink::close() {
    (void)send("CmdRX");
}

}  // namespace cat
