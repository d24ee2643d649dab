/*
 * Builds the six message texts of a contact from two callsigns, a grid and a report. The inputs
 * are trimmed and upper-cased first, because whether each callsign is standard then decides the
 * wording and which one goes in angle brackets. No state is kept between calls.
 */
#include "core/messages.h"

#include <fmt/format.h>

#include "engine/encode.h"
#include "engine/util.h"
#include "platform/text.h"

namespace messages {

std::array<std::string, 6> standard(std::string_view my_call, std::string_view my_grid,
                                    std::string_view dx_call, std::int32_t report) {
    std::string me = text::upper(text::trim_space(my_call));
    std::string dx = text::upper(text::trim_space(dx_call));
    std::u32string grid_cps = text::code_points(text::upper(text::trim_space(my_grid)));
    std::string g4;
    // Cuts by code point, not byte, so a multi-byte character is never split; a shorter grid stays
    // whole.
    for (std::size_t i = 0; i < grid_cps.size() && i < 4; ++i) text::append_utf8(g4, grid_cps[i]);
    std::string r = util::fmt_report(report);

    std::array<std::string, 6> out;
    const bool me_std = encode::is_standard_call(me);
    // Without a partner, entries 0 to 4 stay empty and only the CQ is filled.
    if (!dx.empty()) {
        const bool dx_std = encode::is_standard_call(dx);
        if (dx_std == me_std)
            out[0] = fmt::format("{} {} {}", dx, me, g4);
        else if (dx_std)  // own call non-standard
            out[0] = fmt::format("{} <{}>", dx, me);
        else  // partner non-standard
            out[0] = fmt::format("<{}> {}", dx, me);
        out[1] = report_form(dx, me, r);
        out[2] = report_form(dx, me, "R" + r);
        out[3] = closing_form(dx, me, "RR73");
        out[4] = closing_form(dx, me, "73");
    }
    out[5] = me_std ? fmt::format("CQ {} {}", me, g4) : fmt::format("CQ {}", me);
    return out;
}

std::string report_form(std::string_view dx, std::string_view me, std::string_view tail) {
    const bool dx_std = encode::is_standard_call(dx), me_std = encode::is_standard_call(me);
    // Equal also covers two non-standard calls, which both go unbracketed.
    if (dx_std == me_std) return fmt::format("{} {} {}", dx, me, tail);
    if (dx_std) return fmt::format("{} <{}> {}", dx, me, tail);
    return fmt::format("<{}> {} {}", dx, me, tail);
}

// A mixed pair brackets dx even when dx is the standard one: standard A and non-standard B give
// "<A> B 73", where report_form() would bracket B.
std::string closing_form(std::string_view dx, std::string_view me, std::string_view tail) {
    if (encode::is_standard_call(dx) == encode::is_standard_call(me)) return fmt::format("{} {} {}", dx, me, tail);
    return fmt::format("<{}> {} {}", dx, me, tail);
}

}  // namespace messages
