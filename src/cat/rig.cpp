/*
 * Turns the text of rig-control programs into typed values, picks a rig's mode name, opens the TCP
 * stream a link talks over, and works out when a PTT-on ends. The parsers keep no state and give
 * none for unusable text, so a link can tell a bad answer from a lost connection. ptt_live takes
 * its deadline from ptt_lapse, so both agree on the moment of lapse.
 */
#include "cat/rig.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text.h"

namespace cat {

std::expected<sock::TcpStream, std::string> tcp(std::string_view host, std::uint16_t port,
                                               std::chrono::milliseconds read_timeout) {
    auto stream = sock::TcpStream::connect(text::trim(host), port, std::chrono::seconds(2));
    if (!stream) return std::unexpected(stream.error());
    stream->set_read_timeout(read_timeout);
    return std::move(*stream);
}

bool ptt_live(const CatCmd::Ptt& p, std::chrono::steady_clock::time_point now) {
    // The comparison is strict: at exactly the lapse moment the wish no longer keys.
    return p.on && now < ptt_lapse(p);
}

std::chrono::steady_clock::time_point ptt_lapse(const CatCmd::Ptt& p) {
    const auto fresh_until = p.at + kPttFresh;
    // Given at 10.0 s, an end at 10.4 s lapses at 10.4 s, but an end at 12.0 s lapses at 11.0 s.
    return p.until ? std::min(*p.until, fresh_until) : fresh_until;
}

std::optional<bool> parse_ptt(std::string_view s) {
    auto v = text::parse_int<std::int32_t>(s);
    if (!v || *v < 0) return std::nullopt;
    return *v != 0;
}

bool is_data(std::string_view mode) {
    auto up = text::upper(mode);
    return up.starts_with("PKT") || up.find("DATA") != std::string::npos;
}

std::string pick_mode(std::span<const std::string> modes, std::string_view wanted) {
    // The order is the preference: a rig listing "DATA-U" before "PKTUSB" still gets "PKTUSB".
    static constexpr std::array<std::string_view, 12> kDataNames = {
        "PKT-U", "PKTUSB", "USB-D", "USB-D1", "DATA-U", "DIGU",
        "DIG-U", "D-U", "USB-DATA", "DATA-USB", "USB DATA", "DATA"};
    auto first_equal = [&](std::string_view name) -> const std::string* {
        // Iterates by reference because the returned pointer must point into `modes`, not at a
        // loop copy.
        for (const auto& m : modes)
            if (text::upper(m) == name) return &m;
        return nullptr;
    };
    if (is_data(wanted))
        for (auto name : kDataNames)
            if (auto* m = first_equal(name)) return *m;
    if (auto* m = first_equal("USB")) return *m;
    return "USB";
}

std::optional<std::uint64_t> parse_hz(std::string_view s) {
    s = text::trim(s);
    // std::from_chars takes no leading plus, so one is removed here; a second one is refused
    // below.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "14074000 Hz" gives none.
    if (p != s.data() + s.size()) return std::nullopt;
    // from_chars leaves `v` unchanged here, so the text itself decides: "1e400" saturates,
    // "1e-400" gives 0.
    if (ec == std::errc::result_out_of_range) {
        // A magnitude beyond double: saturate by its sign (a tiny one is 0).
        bool neg = s.front() == '-';
        auto e = s.find_first_of("eE");
        bool tiny = e != std::string_view::npos && s.find('-', e) != std::string_view::npos;
        if (neg || tiny) return 0;
        return std::numeric_limits<std::uint64_t>::max();
    }
    // from_chars also reads "nan" and "inf", hence the tests on the value.
    if (ec != std::errc{} || std::isnan(v)) return std::nullopt;
    if (std::isinf(v)) return v > 0 ? std::numeric_limits<std::uint64_t>::max() : 0;
    return text::sat_cast<std::uint64_t>(v);
}

bool tie_to_our_process(const proc::Child& child) { return child.pid() > 0; }

}  // namespace cat
