// The station's ADIF files: reading any ADIF text into plain records, ADIF
// dates and times, the exact record and file texts the station writes (its
// log "kov-qup-log.adi", the export, the UDP messages, the forwarding and the
// Cloudlog upload all use the one record form), and the reading of the log
// file into entries with the judgement of what may be written back to it.
// Pure functions apart from `path`; the window's thread calls them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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
/// least one field; a last record without "<EOR>" is dropped; of a field
/// given twice the last value counts. Never fails.
std::vector<Record> parse_adif(std::string_view text);

/// One field of a record as it stands in the text: the name trimmed (case
/// as written) and the value (cut as parse_adif cuts it).
struct Field {
    std::string_view name;
    std::string_view value;
};

/// The fields of one record in text order, viewing the text being read.
class Fields {
public:
    explicit Fields(std::span<const Field> all) : all_(all) {}
    std::span<const Field> all() const { return all_; }
    /// The value of the last field named `upper_name` (given in upper case;
    /// the text's name in any case); none when the record has no such field.
    std::optional<std::string_view> find(std::string_view upper_name) const;
    /// Fields whose name (any case) comes again later in the record.
    std::size_t repeated() const;
    /// The record as parse_adif gives it.
    Record record() const;

private:
    std::span<const Field> all_;
};

/// What a reading left out, beyond the records it gave.
struct Scan {
    /// Tags with a length that is not a number, other tags than "<EOR>",
    /// text that is not white space outside tags, values cut by the end of
    /// the text or back to a whole character, a last record without "<EOR>"
    /// and the fields it repeats. (A field name given twice in a record
    /// handed over is the reader's to count: Fields::repeated.)
    std::size_t skipped = 0;
    /// The text ends between records: no record, tag or value left open, so
    /// text appended after it is read as records of its own.
    bool ends_clean = true;
};

/// Called per record with its fields and its bytes, from its first tag to
/// the end of its "<EOR>"; both view the text and last only for the call.
using RecordFn = std::function<void(const Fields& fields, std::string_view raw)>;

/// The reading of `parse_adif`, record by record (nothing is collected, no
/// text is copied), and what it left out. A partial character at the end of
/// a value is dropped only when the text goes on with its continuation bytes
/// or ends there; other bytes that are not UTF-8 stay as they are.
Scan scan_adif(std::string_view text, const RecordFn& on_record);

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

/// record() appended to `out`.
void append_record(std::string& out, const LogEntry& e, std::string_view my_call, std::string_view my_grid);

/// The log table's date and time of an entry: its end as UTC "%d/%m/%Y %H:%M".
std::string time_text(const LogEntry& e);

/// The Logged ADIF text of the WSJT-X UDP message for one record.
std::string logged_adif(std::string_view record);

/// The whole file the station writes (log and export): kFileHeader, then
/// each entry's record and a line feed.
std::string file_text(std::span<const LogEntry> entries, std::string_view my_call,
                      std::string_view my_grid);

/// The entry of one log record (missing tags count as empty): CALL
/// upper-cased; times from QSO_DATE/TIME_ON (0 when unreadable) and
/// QSO_DATE_OFF (else QSO_DATE)/TIME_OFF (else the start); mode "FT4" when
/// MODE or SUBMODE is exactly "FT4", else "FT8"; BAND lower-cased without
/// trailing "m" as "{} m"; FREQ as MHz (0 when not a number); "Y"/"N" of
/// APP_KOVQUP_CLOUDLOG as uploaded/failed; STATION_CALLSIGN and MY_GRIDSQUARE
/// into the entry; the other texts unchanged, repaired to UTF-8 when `repair`.
/// None when CALL is missing or empty. The id stays 0.
std::optional<LogEntry> entry_of(const Fields& r, bool repair = false);
std::optional<LogEntry> entry_of(const Record& r, bool repair = false);

/// What may be done with the log file this run.
enum class FileState : std::uint8_t {
    NotRead,     ///< not loaded yet: never written
    Missing,     ///< no file: the first save creates it
    Clean,       ///< the station's entries write back exactly its records: rewritten whole
    AppendOnly,  ///< read, not fully understood: new entries only appended
    Unreadable,  ///< cannot be read, or ends inside a record: never written
};

/// A log file's bytes read into entries and judged.
struct Loaded {
    std::vector<LogEntry> entries;       ///< file order, ids 0
    std::vector<std::string_view> texts; ///< each entry's record in the bytes read (views into them)
    FileState state = FileState::Clean;  ///< Clean, AppendOnly or Unreadable
    /// Why not Clean, Italian, parts joined by "; ": "il testo non è UTF-8",
    /// "{} parti non lette", "{} record senza nominativo", "{} record con campi
    /// o valori che il registro non riscrive così come sono", and (Unreadable)
    /// "l'ultimo record è incompleto".
    std::string problem;
    bool newline_first = false;  ///< the file does not end with a line feed
};

/// Reads a log file's bytes. Clean when the text is UTF-8, the reading left
/// nothing out, every record has a call, and each entry's record (with its
/// own STATION_CALLSIGN/MY_GRIDSQUARE only) reads back as exactly the file's
/// record; else AppendOnly when the text ends between records, else
/// Unreadable. Records the station wrote are judged by one comparison of
/// bytes; others field by field.
Loaded read_log(std::string_view bytes);

/// A notice the window keeps showing about the log file.
struct Notice {
    std::string text;
    Rgba color;
    bool operator==(const Notice&) const = default;
};

/// What the file worker knows of the log file, for its notice.
struct FileView {
    FileState state = FileState::NotRead;
    std::string problem;      ///< why not Clean: read_log's text, or the system's read error
    bool read_only = false;   ///< the user took the write permission away
    std::size_t unsaved = 0;  ///< new contacts not in the file yet
    std::string error;        ///< why the last write failed
};

/// File names of the two side files beside the log.
inline constexpr std::string_view kDraftsFile = "kov-qup-drafts.adi";
inline constexpr std::string_view kMarksFile = "kov-qup-marks.adi";

/// The notice about the log file, the first that applies; none while it is
/// read and written as the station's own (NotRead, Missing, Clean).
/// Unreadable, RED: "Registro {file} non leggibile ({why}): il file non verrà
/// modificato, i nuovi QSO restano in memoria e nel file delle bozze
/// kov-qup-drafts.adi". Read-only, RED: "Registro {file} in sola lettura: i
/// nuovi QSO restano in memoria e nel file delle bozze kov-qup-drafts.adi
/// finché non torna scrivibile". Contacts not written, RED: "Registro {file}
/// non scritto ({error}): {n} QSO restano in memoria e nel file delle bozze
/// kov-qup-drafts.adi finché la scrittura non riesce". AppendOnly, AMBER:
/// "Registro {file} non del tutto riconosciuto ({why}): il file non verrà
/// riscritto, i nuovi QSO vengono aggiunti in fondo, gli invii a Cloudlog e
/// le correzioni dei QSO già presenti vanno in kov-qup-marks.adi".
std::optional<Notice> notice(const std::filesystem::path& file, const FileView& v);

// ---- The side files: waiting drafts and the changes a log that is not
// rewritten cannot hold. Both are ADIF files of the station's own records.

/// An entry's identity in the side files: call, start second as the file
/// stores it, band key and mode, "K1ABC|1735689540|20m|FT8".
std::string identity(const LogEntry& e);

/// The start or end time a record keeps of `t` (whole seconds, or 0 when
/// the record can hold no date for it).
double stored_time(double t);

/// The record of an entry's changes for the marks file: its identity (CALL,
/// QSO_DATE, TIME_ON, BAND, MODE/SUBMODE), then GRIDSQUARE, RST_RCVD and
/// APP_KOVQUP_CLOUDLOG as they stand.
std::string mark_record(const LogEntry& e);

/// Puts what a mark holds into an entry: the upload state, and the locator
/// and report received when the mark has them.
void apply_mark(LogEntry& e, const LogEntry& mark);

/// The field that marks a record of the drafts file as a confirmed contact
/// that could not yet be written to the log.
inline constexpr std::string_view kUnsavedField = "<APP_KOVQUP_UNSAVED:1>Y ";

/// What a drafts file holds, in file order.
struct Drafts {
    std::vector<LogEntry> waiting;  ///< drafts as typed (the call may be empty, its case kept)
    std::vector<LogEntry> unsaved;  ///< confirmed contacts (records carrying kUnsavedField)
};

/// Reads the drafts or marks file's bytes (the marks come back as `waiting`).
Drafts read_drafts(std::string_view bytes);

/// A side file's text: the header "KOV-QUP\n<ADIF_VER:5>3.1.4 <PROGRAMID:7>KOV-QUP <EOH>\n",
/// then each record and a line feed.
std::string side_file(std::span<const std::string> records);

}  // namespace logbook
