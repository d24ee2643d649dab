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
    for (std::size_t i = 0; i < grid_cps.size() && i < 4; ++i) text::append_utf8(g4, grid_cps[i]);
    std::string r = util::fmt_report(report);

    std::array<std::string, 6> out;
    bool me_std = encode::is_standard_call(me);
    if (!dx.empty()) {
        bool dx_std = encode::is_standard_call(dx);
        if (dx_std == me_std) {
            out[0] = fmt::format("{} {} {}", dx, me, g4);
            out[1] = fmt::format("{} {} {}", dx, me, r);
            out[2] = fmt::format("{} {} R{}", dx, me, r);
            out[3] = fmt::format("{} {} RR73", dx, me);
            out[4] = fmt::format("{} {} 73", dx, me);
        } else if (dx_std) {  // own call non-standard
            out[0] = fmt::format("{} <{}>", dx, me);
            out[1] = fmt::format("{} <{}> {}", dx, me, r);
            out[2] = fmt::format("{} <{}> R{}", dx, me, r);
            out[3] = fmt::format("<{}> {} RR73", dx, me);
            out[4] = fmt::format("<{}> {} 73", dx, me);
        } else {  // partner non-standard
            out[0] = fmt::format("<{}> {}", dx, me);
            out[1] = fmt::format("<{}> {} {}", dx, me, r);
            out[2] = fmt::format("<{}> {} R{}", dx, me, r);
            out[3] = fmt::format("<{}> {} RR73", dx, me);
            out[4] = fmt::format("<{}> {} 73", dx, me);
        }
    }
    out[5] = me_std ? fmt::format("CQ {} {}", me, g4) : fmt::format("CQ {}", me);
    return out;
}

}  // namespace messages
