/*
 * Builds tables from calls to band keys and answers from them whether a call was worked. Imported
 * BAND values and log labels pass through the same band_key(), so keys from both sources compare
 * equal. A Table keeps the call text, the items that point into it and a hash index of item
 * numbers; add() extends all three together, and slot() does the probing for adding and finding
 * alike. read_import() and merge() fill tables, local_answer() reads one or two, and best() weighs
 * the result against Cloudlog's.
 */
#include "core/worked.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/format.h"
#include "core/logbook.h"
#include "platform/text.h"

namespace worked {

namespace {

// The + 1 keeps an enumerator of value 0 above a missing answer, which ranks 0. Comparisons of
// ranks rest on the numeric order of the enumerators.
int rank(std::optional<cloudlog::Worked> w) { return w ? static_cast<int>(*w) + 1 : 0; }

// The bit of a band table key ("20m"), or -1 for any other text.
int band_bit(std::string_view key) {
    if (key.size() < 2 || key.size() > 4 || key.back() != 'm') return -1;
    const std::string_view label = key.substr(0, key.size() - 1);
    // The position in BANDS is the bit number in the 16-bit mask_, so BANDS may hold at most 16
    // bands.
    for (std::size_t i = 0; i < BANDS.size(); ++i)
        if (BANDS[i].label == label) return static_cast<int>(i);
    return -1;
}

// A log holds a dozen distinct band labels: each is keyed once.
class KeyCache {
public:
    // The reference lasts only until the next new label, since emplace_back may move the vector's
    // elements. Labels are compared as written, so "20 m" and "20m" take two entries with equal
    // keys.
    const Bands& bands(const std::string& label) {
        for (const auto& [l, b] : keys_)
            if (l == label) return b;
        keys_.emplace_back(label, Bands{band_key(label)});
        return keys_.back().second;
    }

private:
    std::vector<std::pair<std::string, Bands>> keys_;
};

bool has_lower(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

void Bands::insert(std::string_view key) {
    if (const int bit = band_bit(key); bit >= 0) {
        mask_ = static_cast<std::uint16_t>(mask_ | 1u << bit);
        return;
    }
    // Inserting at the lower bound keeps others_ sorted and free of duplicates, which the binary
    // search in contains() and the memberwise comparison both need.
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
    // Declared outside the branch because bytes may become a view of it and is read until the scan
    // ends.
    std::string repaired;
    if (!text::is_valid_utf8(bytes)) {
        repaired = text::repair_utf8(bytes);
        bytes = repaired;
    }
    // Record by record: a large file never holds all its records at once.
    Import out;
    logbook::scan_adif(bytes, [&](const logbook::Fields& r, std::string_view) {
        // Counted before the CALL checks, so the status can report more records than ever reach
        // the table.
        ++out.records;
        auto call = r.find("CALL");
        if (!call) return;
        std::string c = call_key(*call);
        if (c.empty()) return;
        auto band = r.find("BAND");
        // A record without BAND stores the key "", which leaves the set non-empty: the call then
        // answers OtherBand for a real band.
        out.calls[std::move(c)].insert(band ? band_key(*band) : std::string());
    });
    return out;
}

std::string import_status(const Import& imp) {
    return fmt::format("{} QSO letti, {} nominativi", imp.records, imp.calls.size());
}

Table::Table(std::initializer_list<std::pair<std::string_view, Bands>> calls) {
    for (const auto& [call, bands] : calls) (*this)[call].insert(bands);
}

// Linear probing: with 64 slots, hash 130 starts at 130 & 63 = 2 and steps on, wrapping at the
// end. The loop stops only at a match or a free slot, so index_ must not be empty and must have a
// slot free.
std::size_t Table::slot(std::string_view call, std::size_t hash) const {
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t k = index_[i];
        if (k == 0) return i;
        const Item& item = items_[k - 1];
        if (item.hash == hash && key(item) == call) return i;
    }
}

void Table::grow(std::size_t calls) {
    std::size_t size = 64;
    while (size < calls * 2) size *= 2;
    if (size <= index_.size()) return;
    // Slots depend on the mask, so the old index can't be copied: each item is placed again from
    // its stored hash. No text is compared, as the items are already distinct.
    std::vector<std::uint32_t> index(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t k = 0; k < items_.size(); ++k) {
        std::size_t i = items_[k].hash & mask;
        while (index[i] != 0) i = (i + 1) & mask;
        index[i] = static_cast<std::uint32_t>(k + 1);
    }
    index_ = std::move(index);
}

Bands& Table::add(std::string_view call, std::size_t hash) {
    // Growing comes before slot(), since it would move the slot found. The first call gives 64
    // slots; the 33rd needs 66 > 64, so the index goes to 128.
    if ((items_.size() + 1) * 2 > index_.size()) grow(std::max<std::size_t>(items_.size() * 2, 32));
    const std::size_t i = slot(call, hash);
    if (index_[i] != 0) return items_[index_[i] - 1].bands;
    index_[i] = static_cast<std::uint32_t>(items_.size() + 1);
    Item& item = items_.emplace_back();
    // The offset is the text's length before the call is appended. It has 32 bits, so all calls
    // together must stay below 4 GiB.
    item.off = static_cast<std::uint32_t>(keys_.size());
    item.len = static_cast<std::uint32_t>(call.size());
    item.hash = hash;
    keys_ += call;
    return item.bands;
}

Bands& Table::operator[](std::string_view call) { return add(call, std::hash<std::string_view>{}(call)); }

const Bands* Table::find(std::string_view call) const {
    // A new or cleared table has no index, and slot() needs at least one slot to probe.
    if (index_.empty()) return nullptr;
    const std::uint32_t k = index_[slot(call, std::hash<std::string_view>{}(call))];
    return k == 0 ? nullptr : &items_[k - 1].bands;
}

const Bands& Table::at(std::string_view call) const {
    const Bands* b = find(call);
    if (!b) throw std::out_of_range("worked::Table::at");
    return *b;
}

void Table::clear() {
    keys_.clear();
    items_.clear();
    index_.clear();
}

void Table::reserve(std::size_t calls) {
    items_.reserve(calls);
    grow(calls);
}

void Table::join(const Table& o) {
    // Sized as if no call were shared, so the loop never rebuilds the index. The hashes of o can
    // be reused because every table hashes calls the same way.
    reserve(size() + o.size());
    keys_.reserve(keys_.size() + o.keys_.size());
    for (const Item& item : o.items_) add(o.key(item), item.hash).insert(item.bands);
}

bool Table::operator==(const Table& o) const {
    // Calls are unique within a table, so equal sizes and each call found in o are enough; no pass
    // the other way is needed.
    if (size() != o.size()) return false;
    for (const Item& item : items_) {
        const Bands* b = o.find(key(item));
        if (!b || *b != item.bands) return false;
    }
    return true;
}

Table::const_iterator::value_type Table::const_iterator::operator*() const {
    const Item& item = t_->items_[i_];
    return {t_->key(item), item.bands};
}

void add_entry(Table& t, const LogEntry& e) {
    if (!e.call.empty()) t[text::upper(e.call)].insert(band_key(e.band));
}

Table merge(const Table& imported, std::span<const LogEntry> log) {
    Table t = imported;
    t.reserve(t.size() + log.size());
    KeyCache keys;
    // Lives outside the loop because call may view it; calls without lower-case letters are added
    // straight from the entry, with no copy.
    std::string upper;
    for (const LogEntry& e : log) {
        if (e.call.empty()) continue;
        std::string_view call = e.call;
        if (has_lower(call)) call = upper = text::upper(call);
        t.add(call, std::hash<std::string_view>{}(call)).insert(keys.bands(e.band));
    }
    return t;
}

std::optional<cloudlog::Worked> local_answer(const Table& t, const std::string& call, const std::string& band) {
    const Bands* b = t.find(call);
    if (!b) return std::nullopt;
    if (b->contains(band)) return cloudlog::Worked::ThisBand;
    // A call that operator[] added but gave no bands has an empty set and counts as unknown.
    if (!b->empty()) return cloudlog::Worked::OtherBand;
    return std::nullopt;
}

std::optional<cloudlog::Worked> local_answer(const Table& a, const Table& b, const std::string& call,
                                             const std::string& band) {
    auto x = local_answer(a, call, band);
    auto y = local_answer(b, call, band);
    // The higher rank equals the union's answer: if either table holds the band, ThisBand wins
    // over the other's OtherBand or none.
    return rank(y) > rank(x) ? y : x;
}

std::optional<cloudlog::Worked> best(std::optional<cloudlog::Worked> local, std::optional<cloudlog::Worked> cloud,
                                     bool lookups_possible) {
    std::optional<cloudlog::Worked> w = rank(cloud) > rank(local) ? cloud : local;
    if (!w && !lookups_possible) w = cloudlog::Worked::New;
    return w;
}

}  // namespace worked
