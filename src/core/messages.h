// The six standard FT8/FT4 messages Tx1..Tx6 of a QSO, built from the own
// call, the own locator, the partner and the report. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace messages {

/// Tx1..Tx6 (index 0..5). Calls are trimmed and upper-cased, the locator cut
/// to its first four characters, the report clamped to -30..30 ("-07",
/// "+00"). Without a partner Tx1..Tx5 are empty. When exactly one of the two
/// calls is not a standard call, that call travels in angle brackets and Tx1
/// carries no locator; Tx4 and Tx5 then bracket the partner. Tx6 is
/// "CQ {call} {grid}", or "CQ {call}" for a non-standard own call.
std::array<std::string, 6> standard(std::string_view my_call, std::string_view my_grid,
                                    std::string_view dx_call, std::int32_t report);

/// "{dx} {me} {tail}" for a report or an R-report (`tail` as it goes on the
/// air: "-07", "R+02"), with the call that is not a standard call in angle
/// brackets when exactly one of the two is not: Tx2/Tx3's forms. Calls are
/// taken as given (already trimmed and upper-cased).
std::string report_form(std::string_view dx, std::string_view me, std::string_view tail);

/// "{dx} {me} {tail}" for RR73, RRR or 73: with exactly one non-standard
/// call the partner goes in brackets ("<{dx}> {me} RR73"), Tx4/Tx5's forms.
std::string closing_form(std::string_view dx, std::string_view me, std::string_view tail);

}  // namespace messages
