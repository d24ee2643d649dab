/*
 * Talks to a rig control server over TCP, one request frame and one reply frame at a time.
 * HrdLink::connect works in a fixed order: it lists the radios without a prefix, stores the prefix
 * of the first one, then asks for buttons and modes through that prefix. Later, the getters and
 * command() go through cmd(), which adds the prefix, to raw(), which frames the text, sends it and
 * reads the answer. The free functions keep no state; they turn text into frames and commands, and
 * replies into values.
 */
#include "cat/hrd.h"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "platform/bytes.h"
#include "platform/text.h"

namespace cat {

namespace {

const char* const BAD_REPLY = "risposta HRD non valida";

// Shifts in the highest byte first, so the byte at `at` ends up lowest: 26 00 00 00 (hex) gives
// 0x26, which is 38. The caller must make sure that four bytes exist from `at` on.
std::uint32_t get_u32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// UTF-8 to UTF-16 code units (invalid UTF-8 repaired first).
std::vector<std::uint16_t> to_utf16(std::string_view utf8) {
    std::vector<std::uint16_t> out;
    out.reserve(utf8.size());
    for (char32_t cp : text::code_points(utf8)) {
        if (cp >= 0x10000) {
            // A code point above the 16-bit range becomes two units of ten bits each: U+1F600
            // leaves 0xF600, whose upper bits 0x3D give 0xD83D and whose lower bits 0x200 give
            // 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

// Spaces separate the words of a command, so a button or mode name with a blank is joined into one
// word: "CW R" is sent as "CW~R".
std::string replace_blanks(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), ' ', '~');
    return out;
}

// Reads exactly n bytes before the deadline: a peer that trickles bytes cannot
// hold the worker longer than one reply's time-out.
std::expected<std::string, std::string> read_by(sock::TcpStream& s, std::size_t n,
                                                std::chrono::steady_clock::time_point deadline) {
    std::string out;
    // The length was announced by the peer, so at most 64 KiB is reserved ahead; beyond that,
    // memory grows only with bytes that really arrive.
    out.reserve(std::min<std::size_t>(n, 64 * 1024));
    while (out.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast rounds down to whole milliseconds, so less than one millisecond left already
        // counts as expired and a zero time-out is not passed to the socket.
        if (left.count() <= 0) return std::unexpected(std::string("tempo scaduto"));
        s.set_read_timeout(left);
        auto r = s.read_some(std::min<std::size_t>(n - out.size(), 64 * 1024));
        if (!r) return std::unexpected(r.error().text);
        out += *r;
    }
    return out;
}

}  // namespace

std::string hrd_frame(std::string_view text) {
    auto units = to_utf16(text);
    // The closing zero unit has to be added before the size is computed, because the size field
    // counts it.
    units.push_back(0);
    std::string out;
    out.reserve(HRD_HEADER + 2 * units.size());
    bytes::put_le(out, static_cast<std::uint32_t>(HRD_HEADER + 2 * units.size()));
    bytes::put_le(out, HRD_MAGIC1);
    bytes::put_le(out, HRD_MAGIC2);
    bytes::put_le(out, std::uint32_t{0});
    for (auto u : units) bytes::put_le(out, u);
    return out;
}

std::expected<std::size_t, std::string> hrd_header(std::string_view header) {
    if (header.size() < HRD_HEADER) return std::unexpected(std::string(BAD_REPLY));
    std::uint32_t size = get_u32(header, 0);
    // The lower bound is tested before the subtraction, which is unsigned and would wrap for a
    // size such as 10. A size of exactly 16 passes and means an empty payload.
    if (get_u32(header, 4) != HRD_MAGIC1 || size < HRD_HEADER || size - HRD_HEADER > HRD_MAX_PAYLOAD)
        return std::unexpected(std::string(BAD_REPLY));
    return size - HRD_HEADER;
}

std::string hrd_read(std::string_view payload) {
    std::string out;
    std::size_t n = payload.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(payload[2 * k]) |
                                          (static_cast<unsigned char>(payload[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < n; ++k) {
        std::uint16_t u = unit(k);
        if (u == 0) break;
        // A high surrogate is joined with the next unit only if that unit exists and is a low one:
        // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. Otherwise the next unit is not
        // consumed and is decoded on its own in the next round.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n) {
            std::uint16_t lo = unit(k + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                text::append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00));
                ++k;
                continue;
            }
        }
        text::append_utf8(out, u);  // a lone surrogate becomes U+FFFD
    }
    return std::string(text::trim(out));
}

std::vector<std::string> hrd_list(std::string_view reply) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The last piece sets `end` to the reply's size, so `start` moves one past it and the loop
    // stops. For "A, B," the starts are 0, 2, 5 and 6; the empty piece at 5 is dropped. An empty
    // reply runs once and yields an empty list.
    while (start <= reply.size()) {
        auto end = reply.find(',', start);
        if (end == std::string_view::npos) end = reply.size();
        auto piece = text::trim(reply.substr(start, end - start));
        if (!piece.empty()) out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

std::optional<HrdRadio> hrd_radio(std::string_view reply) {
    auto radios = hrd_list(reply);
    if (radios.empty()) return std::nullopt;
    std::string_view first = radios.front();
    auto colon = first.find(':');
    if (colon == std::string_view::npos) return HrdRadio{"1", std::string(first)};
    return HrdRadio{std::string(text::trim(first.substr(0, colon))),
                    std::string(text::trim(first.substr(colon + 1)))};
}

std::optional<std::string> hrd_ptt_button(std::string_view reply) {
    auto buttons = hrd_list(reply);
    // Exact names get a full pass of their own, so a later exact match beats an earlier partial
    // one: "TX Mon,PTT" gives "PTT", while "TX Mon" alone gives "TX~Mon".
    for (const auto& b : buttons) {
        auto up = text::upper(b);
        if (up == "MOX" || up == "PTT" || up == "TX") return replace_blanks(b);
    }
    for (const auto& b : buttons)
        if (text::upper(b).find("TX") != std::string::npos) return replace_blanks(b);
    return std::nullopt;
}

std::string hrd_mode_text(std::string_view reply) {
    auto colon = reply.find(':');
    if (colon == std::string_view::npos) return std::string(reply);
    return std::string(text::trim(reply.substr(colon + 1)));
}

std::string hrd_mode_command(const std::vector<std::string>& modes, std::string_view wanted) {
    std::string name = pick_mode(modes, wanted);
    std::size_t index = 0;
    auto it = std::find(modes.begin(), modes.end(), name);
    // The index is the zero-based place in the server's list, found with the blanks still in the
    // name. It stays 0 when the name is not in the list, for instance when the list is empty.
    if (it != modes.end()) index = static_cast<std::size_t>(it - modes.begin());
    return fmt::format("set dropdown Mode {} {}", replace_blanks(name), index);
}

std::int32_t hrd_reply_code(std::string_view reply) {
    if (reply.empty() || text::lower(reply.substr(0, 2)) == "ok") return 0;
    return 1;
}

std::expected<std::unique_ptr<HrdLink>, std::string> HrdLink::connect(
    std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout) {
    auto stream = tcp(host, port, timeout);
    if (!stream) return std::unexpected(stream.error());
    std::unique_ptr<HrdLink> link(new HrdLink(std::move(*stream), timeout));

    auto radios = link->raw("get radios");
    if (!radios) return std::unexpected(radios.error());
    auto radio = hrd_radio(*radios);
    if (!radio) return std::unexpected(std::string("HRD non ha radio collegate in Rig Control"));
    // cmd() puts this prefix before each text, so it must be set before the two queries below;
    // "get radios" had to use raw() because no id was known yet.
    link->context_ = fmt::format("[{}] ", radio->id);

    // Neither list is essential: a failed query counts as an empty reply.
    auto buttons = link->cmd("get buttons");
    link->ptt_button_ = hrd_ptt_button(buttons ? *buttons : std::string());
    auto modes = link->cmd("get dropdown-list {Mode}");
    link->modes_ = hrd_list(modes ? *modes : std::string());
    link->label_ = fmt::format("HRD · {}", radio->name);
    return link;
}

std::expected<std::string, std::string> HrdLink::raw(std::string_view text) {
    auto frame = hrd_frame(text);
    stream_.set_read_timeout(timeout_);
    if (auto w = stream_.write_all(frame); !w) return std::unexpected(w.error().text);
    // Header and payload share this one deadline, which starts after the request is written, so
    // the payload only gets the time the header left over.
    auto deadline = std::chrono::steady_clock::now() + timeout_;
    auto header = read_by(stream_, HRD_HEADER, deadline);
    if (!header) return std::unexpected(header.error());
    auto len = hrd_header(*header);
    if (!len) return std::unexpected(len.error());
    auto payload = read_by(stream_, *len, deadline);
    if (!payload) return std::unexpected(payload.error());
    return hrd_read(*payload);
}

std::expected<std::string, std::string> HrdLink::cmd(std::string_view text) {
    return raw(context_ + std::string(text));
}

std::expected<std::optional<std::uint64_t>, std::string> HrdLink::get_freq() {
    auto reply = cmd("get frequency");
    if (!reply) return std::unexpected(reply.error());
    return parse_hz(*reply);
}

std::expected<std::string, std::string> HrdLink::get_mode() {
    auto reply = cmd("get dropdown-text {Mode}");
    if (!reply) return std::unexpected(reply.error());
    return hrd_mode_text(*reply);
}

std::expected<std::optional<bool>, std::string> HrdLink::get_ptt() {
    // Without a button there is nothing to ask: the state is reported as unknown, with no exchange
    // and no error.
    if (!ptt_button_) return std::optional<bool>{};
    auto reply = cmd(fmt::format("get button-select {}", *ptt_button_));
    if (!reply) return std::unexpected(reply.error());
    return parse_ptt(*reply);
}

std::expected<std::int32_t, std::string> HrdLink::command(const CatCmd& c) {
    std::string line;
    if (auto* f = std::get_if<CatCmd::SetFreq>(&c.v)) {
        line = fmt::format("set frequency-hz {}", f->hz);
    } else if (auto* m = std::get_if<CatCmd::SetMode>(&c.v)) {
        line = hrd_mode_command(modes_, m->mode);
    } else if (auto* p = std::get_if<CatCmd::Ptt>(&c.v)) {
        if (!ptt_button_) return 2;
        line = fmt::format("set button-select {} {}", *ptt_button_, p->on ? 1 : 0);
    } else {
        return 0;  // split is done by retuning the dial; Stop never reaches a link
    }
    auto reply = cmd(line);
    if (!reply) return std::unexpected(reply.error());
    return hrd_reply_code(*reply);
}

// Releases PTT and ignores the outcome. Without a PTT button nothing is sent, and the stream
// itself is not touched here.
void HrdLink::close() {
    (void)command(CatCmd{CatCmd::Ptt{false}});
}

}  // namespace cat
