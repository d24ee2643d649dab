#include "core/worked.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/format.h"
#include "core/logbook.h"
#include "platform/text.h"

namespace worked {

namespace {

int rank(std::optional<cloudlog::Worked> w) { return w ? static_cast<int>(*w) + 1 : 0; }

// The bit of a band table key ("20m"), or -1 for any other text.
int band_bit(std::string_view key) {
    if (key.size() < 2 || key.size() > 4 || key.back() != 'm') return -1;
    const std::string_view label = key.substr(0, key.size() - 1);
    for (std::size_t i = 0; i < BANDS.size(); ++i)
        if (BANDS[i].label == label) return static_cast<int>(i);
    return -1;
}

// A log holds a dozen distinct band labels; keying each once keeps a rebuild
// of a large log to one hash insert per entry.
class KeyCache {
public:
    const std::string& key(const std::string& label) {
        for (const auto& [l, k] : keys_)
            if (l == label) return k;
        keys_.emplace_back(label, band_key(label));
        return keys_.back().second;
    }

private:
    std::vector<std::pair<std::string, std::string>> keys_;
};

void add(Table& t, KeyCache& keys, const LogEntry& e) {
    if (e.call.empty()) return;
    t[text::upper(e.call)].insert(keys.key(e.band));
}

}  // namespace

void Bands::insert(std::string_view key) {
    if (const int bit = band_bit(key); bit >= 0) {
        mask_ = static_cast<std::uint16_t>(mask_ | 1u << bit);
        return;
    }
    auto at = std::lower_bound(others_.begin(), others_.end(), key);
    if (at == others_.end() || *at != key) others_.insert(at, std::string(key));
}

void Bands::insert(const Bands& o) {
    mask_ = static_cast<std::uint16_t>(mask_ | o.mask_);
    for (const std::string& k : o.others_) insert(k);
}

bool Bands::contains(std::string_view key) const {
    if (const int bit = band_bit(key); bit >= 0) return (mask_ >> bit & 1u) != 0;
    return std::binary_search(others_.begin(), others_.end(), key);
}

std::size_t Bands::size() const { return static_cast<std::size_t>(std::popcount(mask_)) + others_.size(); }

std::string band_key(std::string_view label) { return text::lower(app::band_key(label)); }

std::string call_key(std::string_view call) { return text::upper(text::trim_space(call)); }

Import read_import(std::string_view bytes) {
    std::string repaired;
    if (!text::is_valid_utf8(bytes)) {
        repaired = text::repair_utf8(bytes);
        bytes = repaired;
    }
    // Record by record: a large file never holds all its records at once.
    Import out;
    logbook::scan_adif(bytes, [&](const logbook::Fields& r, std::string_view) {
        ++out.records;
        auto call = r.find("CALL");
        if (!call) return;
        std::string c = call_key(*call);
        if (c.empty()) return;
        auto band = r.find("BAND");
        out.calls[std::move(c)].insert(band ? band_key(*band) : std::string());
    });
    return out;
}

std::string import_status(const Import& imp) {
    return fmt::format("{} QSO letti, {} nominativi", imp.records, imp.calls.size());
}

void add_entry(Table& t, const LogEntry& e) {
    KeyCache keys;
    add(t, keys, e);
}

Table merge(const Table& imported, std::span<const LogEntry> log) {
    Table t = imported;
    t.reserve(imported.size() + log.size());
    KeyCache keys;
    for (const LogEntry& e : log) add(t, keys, e);
    return t;
}

std::optional<cloudlog::Worked> local_answer(const Table& t, const std::string& call, const std::string& band) {
    auto it = t.find(call);
    if (it == t.end()) return std::nullopt;
    if (it->second.contains(band)) return cloudlog::Worked::ThisBand;
    if (!it->second.empty()) return cloudlog::Worked::OtherBand;
    return std::nullopt;
}

std::optional<cloudlog::Worked> local_answer(const Table& a, const Table& b, const std::string& call,
                                             const std::string& band) {
    auto x = local_answer(a, call, band);
    auto y = local_answer(b, call, band);
    return rank(y) > rank(x) ? y : x;
}

std::optional<cloudlog::Worked> best(std::optional<cloudlog::Worked> local, std::optional<cloudlog::Worked> cloud,
                                     bool lookups_possible) {
    std::optional<cloudlog::Worked> w = rank(cloud) > rank(local) ? cloud : local;
    if (!w && !lookups_possible) w = cloudlog::Worked::New;
    return w;
}

}  // namespace worked
