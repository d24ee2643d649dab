// The station's ADIF files: reading any ADIF text into plain records, ADIF
// dates and times, and the exact record and file texts the station writes
// (its log "kov-qup-log.adi", the export, the UDP messages, the forwarding
// and the Cloudlog upload all use the one record form). Pure functions apart
// from `path`; the window's thread calls them.
#pragma once

#include <optional>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records.h"

namespace logbook {

/// One ADIF record: upper-cased field name to its value, bytes as in the text.
using Record = std::unordered_map<std::string, std::string>;

/// The records of an ADIF text in file order. Reading starts after the first
/// "<EOH>" (any case), or at the start without one. Tags "<NAME:LEN>" or
/// "<NAME:LEN:TYPE>" take LEN bytes (cut at the end of the text and back to
/// the last whole UTF-8 character); a length that is not an unsigned decimal
/// makes the tag skipped; "<EOR>" (any case) closes a record holding at
/// least one field; a last record without "<EOR>" is dropped. Never fails.
std::vector<Record> parse_adif(std::string_view text);

/// Unix seconds (whole, UTC) of an ADIF date "YYYYMMDD" and time "HHMMSS" or
/// "HHMM"; none for anything else (empty, malformed, 30 February).
std::optional<double> adif_time(std::string_view date, std::string_view time);

/// The station log: "kov-qup-log.adi" beside settings.ini; none without a
/// settings folder.
std::optional<std::filesystem::path> path();

/// The 57-byte header of the files the station writes.
inline constexpr std::string_view kFileHeader =
    "KOV-QUP log\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KOV-QUP <EOH>\n";

/// One entry as its one-line record, ending "<EOR>" without a line feed.
/// Fields "<NAME:LEN>VALUE " in a fixed order, empty ones left out (LEN is
/// the UTF-8 byte count). STATION_CALLSIGN and MY_GRIDSQUARE are the entry's
/// own when it has them, else `my_call` and `my_grid` as stored in the settings.
std::string record(const LogEntry& e, std::string_view my_call, std::string_view my_grid);

/// The Logged ADIF text of the WSJT-X UDP message for one record.
std::string logged_adif(std::string_view record);

}  // namespace logbook
