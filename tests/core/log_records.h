// Log text the log tests share, typed out by hand as the station writes it,
// so that a change in the writer shows against a fixed text.
#pragma once

#include <string_view>

namespace logtext {

inline constexpr double kNewYear = 1735689600;  // 2025-01-01 00:00:00 UTC
inline constexpr std::string_view kHeader = "KOV-QUP log\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KOV-QUP <EOH>\n";
// A record as the station writes it.
inline constexpr std::string_view kOwnRecord =
    "<CALL:5>K1ABC <MODE:3>FT8 <BAND:3>20m <FREQ:9>14.075500 <QSO_DATE:8>20241231 <TIME_ON:6>235900 "
    "<QSO_DATE_OFF:8>20250101 <TIME_OFF:6>000000 <STATION_CALLSIGN:5>Q2OLD <MY_GRIDSQUARE:4>JN45 <EOR>";

}  // namespace logtext
