// Worked-before rules: the tables of calls and band keys built from the
// station log and from an ADIF file another logbook exported, and the one
// answer the windows and the sequencer ask for (never worked, another band,
// this band, or not known yet). Pure functions; the window's thread calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "net/cloudlog.h"

namespace worked {

/// The set of band keys one call was worked on. The keys of the band table
/// ("160m" .. "2m") are kept as bits, any other one ("70cm", or "" for a
/// record without BAND) by its text, so a large log costs one allocation a
/// call, not one a band.
class Bands {
public:
    Bands() = default;
    Bands(std::initializer_list<std::string_view> keys) {
        for (std::string_view k : keys) insert(k);
    }
    void insert(std::string_view key);
    /// Every key of `o` too.
    void insert(const Bands& o);
    bool contains(std::string_view key) const;
    bool empty() const { return mask_ == 0 && others_.empty(); }
    std::size_t size() const;
    bool operator==(const Bands&) const = default;  ///< the same set (the others are kept sorted)

private:
    std::uint16_t mask_ = 0;
    std::vector<std::string> others_;
};

/// Call (upper case) to the band keys it was worked on. The calls are kept
/// end to end in one text and found through one open-addressed index, so a
/// table of 100 000 calls is three allocations, not one per call, and is
/// made and dropped at once. A reference to a call's bands lasts until the
/// next call is added.
class Table {
public:
    Table() = default;
    Table(std::initializer_list<std::pair<std::string_view, Bands>> calls);

    /// The bands of `call`, added with none when it is not in the table.
    Bands& operator[](std::string_view call);
    /// The bands of `call`; none when it is not in the table.
    const Bands* find(std::string_view call) const;
    bool contains(std::string_view call) const { return find(call) != nullptr; }
    std::size_t count(std::string_view call) const { return contains(call) ? 1 : 0; }
    /// The bands of a call the table holds; std::out_of_range for another.
    const Bands& at(std::string_view call) const;
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear();
    /// Room for `calls` calls in all without a new allocation.
    void reserve(std::size_t calls);
    /// Every call of `o` with its bands, joined to those this table holds.
    void join(const Table& o);
    /// The same calls with the same bands, in any order.
    bool operator==(const Table& o) const;

    /// The calls in the order they were first added, as (call, bands).
    class const_iterator {
    public:
        using value_type = std::pair<std::string_view, const Bands&>;
        value_type operator*() const;
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class Table;
        const_iterator(const Table* t, std::size_t i) : t_(t), i_(i) {}
        const Table* t_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, items_.size()}; }

private:
    friend Table merge(const Table& imported, std::span<const LogEntry> log);
    struct Item {
        std::uint32_t off = 0, len = 0;  // of the call in keys_
        std::size_t hash = 0;
        Bands bands;
    };
    std::string_view key(const Item& item) const { return std::string_view(keys_).substr(item.off, item.len); }
    /// The slot of `call` in index_: its item, or the free slot where it goes.
    std::size_t slot(std::string_view call, std::size_t hash) const;
    Bands& add(std::string_view call, std::size_t hash);
    void grow(std::size_t calls);

    std::string keys_;                  // every call, end to end
    std::vector<Item> items_;           // in the order first added
    std::vector<std::uint32_t> index_;  // a power of two long, at most half used: 1 + item number, 0 free
};

/// The key of a band label: white space removed, ASCII lower-cased.
/// "20 m" and "20M" both give "20m"; "" stays "".
std::string band_key(std::string_view label);

/// A call as the tables hold it: Unicode white space trimmed, ASCII upper-cased.
std::string call_key(std::string_view call);

/// What an import file gave.
struct Import {
    Table calls;              ///< every record with a non-empty CALL, under its BAND key ("" without BAND)
    std::size_t records = 0;  ///< records the reader found, with or without CALL
};

/// Reads the bytes of an ADIF file (invalid UTF-8 repaired first) into calls
/// and band keys. Never fails: a text that is not ADIF gives 0 records.
Import read_import(std::string_view bytes);

/// The status text of a read import: "{} QSO letti, {} nominativi".
std::string import_status(const Import& imp);

/// Adds one log entry: its call upper-cased under its band's key. An entry
/// without a call adds nothing.
void add_entry(Table& t, const LogEntry& e);

/// `imported` merged with every entry of the log.
Table merge(const Table& imported, std::span<const LogEntry> log);

/// The local answer for a call (already a call_key) on band key `band`:
/// ThisBand when its set holds the key, OtherBand when the set holds others,
/// none when the call is not in the table. Never New.
std::optional<cloudlog::Worked> local_answer(const Table& t, const std::string& call, const std::string& band);

/// The local answer of two tables taken as one (their union): the log's own
/// and the worked-before file's.
std::optional<cloudlog::Worked> local_answer(const Table& a, const Table& b, const std::string& call,
                                             const std::string& band);

/// The better of the local and the Cloudlog answer (none < New < OtherBand <
/// ThisBand; the local one on a tie). With neither it is New, unless Cloudlog
/// lookups are possible: then none (the server is still to answer).
std::optional<cloudlog::Worked> best(std::optional<cloudlog::Worked> local, std::optional<cloudlog::Worked> cloud,
                                     bool lookups_possible);

}  // namespace worked
