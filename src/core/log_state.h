// The station log and the worked-before questions: one group of KovApp's
// record (core/app.h). Written by app_log.cpp, app_worked.cpp, app_upkeep.cpp
// and the frame update; read by the main and settings windows. Window's
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/logbook.h"
#include "core/logfile.h"
#include "core/records.h"
#include "core/worked.h"
#include "net/cloudlog.h"
#include "platform/desktop.h"

/// A (call, band key) pair of the worked-before questions.
using CallBand = std::pair<std::string, std::string>;

struct CallBandHash {
    std::size_t operator()(const CallBand& k) const noexcept;
};

struct LogState {
    std::vector<LogEntry> log;                  // the station log, oldest first
    std::deque<LogEntry> log_drafts;            // entries waiting for "Registra QSO", oldest first; kept in kov-qup-drafts.adi
    logbook::FileState log_state = logbook::FileState::NotRead;  // what the file worker may do with the log file
    std::optional<logbook::Notice> log_notice;  // about the log file; shown in the log card until dismissed or resolved
    bool log_notice_dismissed = false;          // the operator closed log_notice's line
    bool log_loading = false;                   // the file worker is reading the log
    std::unordered_set<std::uint64_t> log_unsaved;  // ids handed to the file worker and not yet in the file
    std::optional<logfile::Writer> log_writer;  // the file worker: log, drafts, marks, worked-before file
    logfile::Options log_options;               // its timing (tests shorten it)
    std::vector<std::string> drafts_sent;       // the drafts' records last handed to it
    std::uint64_t log_sync = 0;                 // number of the last log_settle
    std::uint64_t next_log_id = 1;              // id of the next entry made here (below logfile::kFileIds)
    std::optional<desktop::SaveDialog> export_dialog;  // the export's save dialog while open
    std::optional<desktop::OpenDialog> import_dialog;  // the worked-before file's open dialog while open
    worked::Table log_worked;                   // call -> band keys of the log
    worked::Table imported;                     // call -> band keys of the worked-before file
    std::uint64_t import_gen = 0;               // the last reading asked for; older answers are dropped
    std::optional<std::size_t> worked_count;    // worked_calls() while the tables stay as they are
    std::string import_status = "Nessun file";  // status of the worked-before file
    double import_check = 0;                    // Unix s of the last modification-time check
    std::optional<std::filesystem::file_time_type> import_mtime;  // of the file when read
    std::unordered_map<CallBand, cloudlog::Worked, CallBandHash> cloud_worked;  // Cloudlog answers
    std::unordered_set<CallBand, CallBandHash> cloud_pending;  // questions queued or running
    std::deque<CallBand> lookup_queue;          // questions waiting to be sent
    std::size_t lookups_in_flight = 0;          // at most 3
    double next_lookup = 0;                     // Unix s; none sent before (120 s after a failure)
    std::optional<std::uint8_t> lookup_method;  // the method that answered last
    std::optional<StatusLine> lookup_status;    // worked-before questions: working?, text
};
