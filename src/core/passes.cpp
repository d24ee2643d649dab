/*
 * Decides when each decode pass of a receive period runs, what it is given and what is kept of its
 * result. schedule holds the rows that due_pass indexes, and pass_depth settles the depth of the
 * row picked. cut_period turns the ring and two clock times into one buffer of fixed length. No
 * state is kept here: the count of finished passes and the set of seen texts belong to the caller.
 */
#include "core/passes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/util.h"
#include "platform/text.h"

namespace passes {

namespace {
constexpr std::array<PassRow, 2> kFt8{{{11.8, 1}, {13.3, 0}}};
constexpr std::array<PassRow, 1> kFt4{{{5.7, 0}}};
constexpr std::string_view kHashMark = "<...>";
}  // namespace

std::span<const PassRow> schedule(bool ft4) {
    if (ft4) return kFt4;
    return kFt8;
}

std::size_t period_samples(bool ft4) { return ft4 ? 90000 : 180000; }

std::optional<std::size_t> due_pass(bool ft4, double period_s, std::int64_t period,
                                    std::optional<std::int64_t> decoded_slot, std::size_t passes_done, double now) {
    const auto rows = schedule(ft4);
    // An empty decoded_slot equals no period, so counting starts at 0. FT8 period 10 starts at 150
    // s: pass 0 is due from 161.8 s, pass 1 from 163.3 s.
    const std::size_t i = decoded_slot == period ? passes_done : 0;
    if (i >= rows.size()) return std::nullopt;
    if (now < static_cast<double>(period) * period_s + rows[i].offset_s) return std::nullopt;
    return i;
}

std::uint8_t pass_depth(const PassRow& row, std::uint8_t configured) { return row.depth ? row.depth : configured; }

std::vector<float> cut_period(const std::deque<float>& ring, double last_sample_time, double start, std::size_t n) {
    std::vector<float> out(n, 0.0f);
    const auto len = static_cast<std::int64_t>(ring.size());
    const double t0 = last_sample_time - static_cast<double>(len) / kRate;
    // With 24000 samples ending at 100 s, t0 is 98 s, so a start of 99 s gives index 12000.
    const auto s = text::sat_cast<std::int64_t>(std::round((start - t0) * kRate));
    // Ring indices s .. s + n - 1, clipped to the ring; the rest stays silent.
    const auto count = static_cast<std::int64_t>(n);
    // Leaving here when nothing overlaps also keeps s + count from overflowing after s has
    // saturated.
    if (s >= len || s <= -count) return out;
    const std::int64_t first = std::max<std::int64_t>(s, 0);
    const std::int64_t end = std::min(len, s + count);
    // A negative s leaves leading silence: s = -100 puts the first ring sample at out[100].
    std::copy(ring.begin() + first, ring.begin() + end, out.begin() + (first - s));
    return out;
}

std::string norm(std::string_view call) { return text::upper(text::trim_space(call)); }

DecodeHints hints(std::string_view my_call, std::string_view my_grid, std::string_view dx_call,
                  std::string_view dx_grid, float rx_freq) {
    DecodeHints h;
    h.my_call = norm(my_call);
    h.my_grid = norm(my_grid);
    h.dx_call = norm(dx_call);
    h.dx_grid = norm(dx_grid);
    h.rx_freq = text::sat_cast<std::uint32_t>(static_cast<double>(rx_freq));
    return h;
}

std::size_t thread_count(unsigned cores) { return cores == 0 ? 1 : cores - 1; }

std::string complete_hash(std::string text, std::string_view me, std::string_view dx) {
    if (dx.empty() || text.find(kHashMark) == std::string::npos || util::addressee(text) != me) return text;
    const std::string full = "<" + std::string(dx) + ">";
    // The search resumes behind the inserted text, so the loop ends even if the replacement equals
    // the mark.
    for (std::size_t at = text.find(kHashMark); at != std::string::npos; at = text.find(kHashMark, at + full.size()))
        text.replace(at, kHashMark.size(), full);
    return text;
}

std::vector<Decode> take_new(std::vector<Decode> decodes, std::unordered_set<std::string>& seen) {
    // insert tests and records in one step, so a text repeated within the same batch is dropped
    // too.
    std::erase_if(decodes, [&](const Decode& d) { return !seen.insert(d.text).second; });
    return decodes;
}

bool is_live(std::int64_t result_period, std::int64_t current) {
    return result_period >= current || result_period == current - 1;
}

}  // namespace passes
