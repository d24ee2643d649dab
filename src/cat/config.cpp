/*
 * Translates the rig-control enumerations to and from their settings keys and derives connection
 * and PTT-line facts from a CatConfig. Backend lookups go through the backend table, while the
 * other enumerations index the local key arrays. Both directions read the same table, so a key
 * written out reads back as the same value.
 */
#include "cat/config.h"

#include <array>

#include <fmt/format.h>

#include "cat/backends.h"
#include "platform/text.h"

namespace cat {
namespace {

// Position is the enumerator's value, so the order must follow the enumerations: PttMethod::Dtr is
// 2 and finds "dtr".
constexpr std::array<std::string_view, 4> kPttKeys = {"vox", "cat", "dtr", "rts"};
constexpr std::array<std::string_view, 3> kModeKeys = {"none", "usb", "data"};
constexpr std::array<std::string_view, 3> kSplitKeys = {"none", "rig", "fake"};

template <class E, std::size_t N>
std::string_view at(const std::array<std::string_view, N>& table, E e) {
    // A value cast from outside the enumeration yields an empty key instead of reading past the
    // array.
    auto i = static_cast<std::size_t>(e);
    return i < N ? table[i] : std::string_view{};
}

template <class E, std::size_t N>
std::optional<E> find(const std::array<std::string_view, N>& table, std::string_view s) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == s) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

std::string_view key(Backend b) { return row_of(b).key; }
std::string_view key(PttMethod p) { return at(kPttKeys, p); }
std::string_view key(ModeCtl m) { return at(kModeKeys, m); }
std::string_view key(Split s) { return at(kSplitKeys, s); }
std::string_view short_name(Backend b) { return row_of(b).short_name; }

// CatConfig's member initialisers call this, so it runs for each default-constructed
// configuration.
std::uint16_t default_port(Backend b) {
    const Endpoint* e = row_of(b).endpoint;
    return e ? e->default_port : 0;
}

std::optional<Backend> backend_from_key(std::string_view s) {
    for (const BackendRow& r : backend_rows())
        if (r.key == s) return r.backend;
    return std::nullopt;
}
std::optional<PttMethod> ptt_method_from_key(std::string_view s) {
    return find<PttMethod>(kPttKeys, s);
}
std::optional<ModeCtl> mode_ctl_from_key(std::string_view s) { return find<ModeCtl>(kModeKeys, s); }
std::optional<Split> split_from_key(std::string_view s) { return find<Split>(kSplitKeys, s); }

std::string CatConfig::address() const {
    const BackendRow& r = row_of(backend);
    if (!r.endpoint) return {};
    // A local row overrides only the host; the port still comes from the configuration.
    const std::string_view where = r.local ? std::string_view("127.0.0.1") : text::trim(this->*r.endpoint->host);
    return fmt::format("{}:{}", where, this->*r.endpoint->port);
}

std::string CatConfig::ptt_serial() const {
    auto p = text::trim(ptt_port);
    return p.empty() ? serial : std::string(p);
}

bool CatConfig::other_line_high(bool use_rts) const {
    // Both sides are trimmed because ptt_serial() returns `serial` untrimmed when `ptt_port` is
    // blank.
    if (text::trim(ptt_serial()) != text::trim(serial)) return false;
    // With PTT on RTS the other line is DTR: `dtr` 1 gives true, 0 or 2 false.
    return (use_rts ? dtr : rts) == 1;
}

}  // namespace cat
