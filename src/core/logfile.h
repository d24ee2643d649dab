// The station log's file worker: one thread that owns the log file
// "kov-qup-log.adi" and its two side files (the drafts waiting in "Registra
// QSO" with the contacts not yet written, and the changes to the records of
// a log the station does not rewrite), so that the window's thread only
// hands work over and takes the answers once per frame. It reads the log at
// start, and again whenever the file is no longer the one it last read or
// wrote; appends each new contact with a flush; rewrites the file, batched,
// for changes to old records; and reads the worked-before import file.
// Commands in, events out, both unbounded queues; nothing else is shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/logbook.h"
#include "core/records.h"
#include "core/worked.h"

namespace logfile {

/// Ids the worker gives the entries it reads; the window numbers the entries
/// it makes below this, so the two never meet.
inline constexpr std::uint64_t kFileIds = std::uint64_t{1} << 48;

/// The files the worker owns.
struct Files {
    std::filesystem::path log;     ///< the station log
    std::filesystem::path drafts;  ///< waiting drafts and contacts not yet in the log, beside it
    std::filesystem::path marks;   ///< changes to records of a log that is not rewritten, beside it
};

/// The log beside settings.ini (logbook::path) and its side files; none
/// without a settings folder.
std::optional<Files> station_files();

/// One piece of work for the worker, done in the order sent.
struct Cmd {
    struct Load {};  ///< read the log and its side files (the first command)
    struct Append {  ///< a new contact: the entry (its id set) and its record
        LogEntry entry;
        std::string text;
    };
    struct Update {  ///< an entry of the log changed: the entry and its new record
        LogEntry entry;
        std::string text;
    };
    struct Drafts {  ///< the waiting drafts' records in order, each ending "<EOR>"
        std::vector<std::string> records;
    };
    struct ReadImport {  ///< read the worked-before file
        std::filesystem::path path;
        std::uint64_t gen = 0;
    };
    struct Sync {  ///< answered with Synced once everything before it is written
        std::uint64_t n = 0;
    };
    std::variant<Load, Append, Update, Drafts, ReadImport, Sync> v;
};

/// One answer of the worker.
struct Event {
    struct Loaded {  ///< the log as read; at start, or after it changed under the station
        std::vector<LogEntry> entries;  ///< file order; a contact read before keeps its id
        worked::Table worked;           ///< the entries' calls and bands
        std::vector<LogEntry> drafts;   ///< drafts kept from the last run (start only)
        std::vector<LogEntry> unsaved;  ///< contacts of the last run not yet in the log (start only), ids given
        std::optional<std::string> drafts_error;  ///< the drafts file exists but cannot be read: it is left alone
        bool again = false;             ///< read again after the file changed
    };
    struct Stored {  ///< a contact handed over by Append: in the file, or why not (it is kept and retried)
        std::uint64_t id = 0;
        std::optional<std::string> error;
    };
    struct State {  ///< what may be done with the file, and the notice about it
        logbook::FileState state = logbook::FileState::NotRead;
        std::optional<logbook::Notice> notice;
    };
    struct Imported {  ///< the worked-before file read for ReadImport `gen`
        std::uint64_t gen = 0;
        std::optional<std::filesystem::file_time_type> mtime;  ///< none when its metadata could not be read
        std::expected<worked::Import, std::string> read;       ///< or the system's error text
    };
    struct Synced {
        std::uint64_t n = 0;
    };
    std::variant<Loaded, Stored, State, Imported, Synced> v;
};

/// The worker's timing, shortened by the tests.
struct Options {
    std::chrono::milliseconds batch{1000};   ///< changes to old records wait this long for more before a rewrite
    std::chrono::milliseconds retry{30000};  ///< a failed write is tried again after this (and with the next one)
    std::chrono::milliseconds drain{20000};  ///< the release waits at most this long for the work handed over
};

/// The worker handle; move-only.
class Writer {
public:
    /// Starts the thread. Without files (no settings folder) the log reads
    /// as Unreadable ("cartella delle impostazioni non trovata") and only the
    /// worked-before file is read. Error: "impossibile avviare la scrittura
    /// del registro: {}" when the thread cannot be created.
    static std::expected<Writer, std::string> start(std::optional<Files> files, Options opts = {});
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    /// Takes no more work and waits until the work handed over is done (the
    /// batched rewrite and the side files written at once), at most
    /// Options::drain; a worker stuck past it finishes alone.
    ~Writer();

    /// Queues one command; never blocks.
    void send(Cmd cmd);
    /// The oldest answer without waiting; none when there is none.
    std::optional<Event> poll();
    /// The oldest answer, waiting at most `limit` for one.
    std::optional<Event> wait(std::chrono::milliseconds limit);

    struct Shared;

private:
    explicit Writer(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
    void release();
    std::shared_ptr<Shared> shared_;
};

}  // namespace logfile
