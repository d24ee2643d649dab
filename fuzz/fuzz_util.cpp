// Arbitrary bytes into every message and locator reader of util: no crash,
// every answer within its stated range, and a message read once answering as
// the single readers do.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/util.h"
#include "platform/text.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Only the two ends count, so a bracket inside the text passes. Empty text is let through first,
// since front() and back() need at least one character.
bool no_outer_brackets(const std::string& s) {
    return s.empty() || (s.front() != '<' && s.front() != '>' && s.back() != '<' && s.back() != '>');
}

// No position is a valid answer. The bounds are inclusive, and a NaN fails them because its
// comparisons are false.
void check_position(const std::optional<util::LatLon>& p) {
    if (!p) return;
    check(p->lat_deg >= -90 && p->lat_deg <= 90);
    check(p->lon_deg >= -180 && p->lon_deg <= 180);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (std::string_view w : text::words(text)) {
        check(!w.empty());
        check(no_outer_brackets(util::clean_call(w)));
        const bool grid = util::is_grid(w);
        // One way only: an accepted grid has four characters and converts to a position, but text
        // that converts need not be an accepted grid.
        check(!grid || (w.size() == 4 && util::grid_to_latlon(w)));
    }
    check(no_outer_brackets(util::clean_call(text)));

    const auto to = util::addressee(text);
    if (to) check(no_outer_brackets(*to) && util::is_for(text, *to));
    const auto from = util::sender(text);
    if (from) check(no_outer_brackets(*from));
    if (const auto cq = util::cq_caller(text)) {
        check(no_outer_brackets(cq->call) && no_outer_brackets(cq->grid));
        check(from && *from == cq->call);
    }
    if (const auto dx = util::parse_dxped(text)) {
        check(no_outer_brackets(dx->rr73_call) && no_outer_brackets(dx->report_call));
        check(util::is_for(text, dx->report_call));
    }
    if (const auto step = util::message_step(text)) check(*step <= 5);
    const util::Message m = util::parse_message(text);
    check(m.addressee == to && m.sender == from && m.cq == util::cq_caller(text) &&
          m.dxped == util::parse_dxped(text) && m.step == util::message_step(text));
    check(m.grid.empty() || util::is_grid(m.grid));
    // A report may appear only at step 2 or 3; either step may still come with an empty one.
    check(m.report.empty() || m.step == util::Step{2} || m.step == util::Step{3});
    if (text.starts_with("CQ ")) check(util::message_step(text) == util::Step{0} && !to);

    check_position(util::grid_to_latlon(text));
    // Split the input in two to get a pair of locators.
    const std::string_view a = text.substr(0, size / 2);
    // With an odd size the second half takes the extra byte: 9 bytes split into 4 and 5, 8 into 4
    // and 4.
    const std::string_view b = text.substr(size / 2);
    if (const auto r = util::distance_bearing(a, b)) {
        check(std::isfinite(r->km) && r->km >= 0 && r->km <= 20015.1);
        check(std::isfinite(r->bearing_deg) && r->bearing_deg >= 0 && r->bearing_deg < 360);
    }

    const std::string country = util::country_of(text);
    check(!country.empty());

    std::int32_t db = 0;
    // With fewer than four bytes db stays 0; otherwise any 32-bit value, extremes included,
    // reaches fmt_report.
    if (size >= sizeof db) std::memcpy(&db, data, sizeof db);
    const std::string report = util::fmt_report(db);
    check(report.size() == 3 && (report[0] == '+' || report[0] == '-'));
    // "-07" gives 0 * 10 + 7 = 7. However large db is, the size shown must stay at 30 or less.
    const int v = (report[1] - '0') * 10 + (report[2] - '0');
    check(v >= 0 && v <= 30);
    return 0;
}
