// The transmit planner's rules: how long a caller waits for the double
// answer, which caller a closing RR73 picks up, the reports of the
// DXpedition-style messages, and the planning of the Fox / double-reply
// queue (who gets which message on which audio frequency, and who is done).
// Pure functions on plain values; KovApp::plan_tx (app_txplan.cpp) applies
// them once per own period on the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"

namespace txplan {

/// One message of a period with its audio frequency, Hz.
using Planned = std::pair<std::string, float>;

/// A caller is kept while period − its slot is at most this.
inline constexpr std::int64_t kCallerPeriods = 8;
/// Index of Tx4 (the RR73 message) and Tx2 (the report) among the six.
inline constexpr std::size_t kRr73Index = 3;
inline constexpr std::size_t kReportIndex = 1;
/// Messages sent together in double reply.
inline constexpr std::size_t kDoubleStreams = 2;
/// At most this many Fox messages at once.
inline constexpr std::size_t kMaxStreams = 5;
/// Audio spacing of the messages of one period, Hz: message i at TX + 60 × i.
inline constexpr float kStreamStepHz = 60;
/// A station in "report sent" is given up once it has had this many reports.
inline constexpr std::uint8_t kMaxTries = 3;
/// Between the texts of one period in `KovApp::tx_text`.
inline constexpr std::string_view kJoin = "  |  ";

/// Removes every caller whose slot lies more than 8 periods before `period`
/// (a caller of period p is still there when p + 8 is planned).
void drop_stale_callers(std::vector<Caller>& callers, std::int64_t period);

/// The Fox stream count as planned: 0 counts as 1, more than 5 as 5.
std::size_t fox_streams(std::size_t setting);

/// The report text a DXpedition message sends for an SNR: the DXpedition
/// report (encode::dxped_report, −30..+32) clamped to −30..+30, with its sign
/// and two digits (+40 dB gives "+30", −27 dB "-28").
std::string dxped_report_text(std::int32_t snr);

/// "{dx} RR73; {next} <{me}> {report}": ends the QSO with `dx` and sends
/// `next` its report in the same message.
std::string dxped_text(std::string_view dx, std::string_view next, std::string_view me,
                       std::string_view report);

/// The caller a closing RR73 to `dx` also answers: the first in arrival
/// order whose call differs from `dx` (as calls compare) and is a standard
/// call. None when `dx` or `me` (trimmed, upper-cased) is not standard.
std::optional<std::size_t> merge_pick(const std::vector<Caller>& callers, std::string_view dx,
                                      std::string_view me);

/// What one planning of the queue gives.
struct QueuePlan {
    std::vector<Planned> messages;  ///< empty: nothing to send
    std::vector<Hound> completed;   ///< stations whose QSO ended now, as they stood: to be logged
    bool operator==(const QueuePlan&) const = default;
};

/// Plans one own period from the queue, at most `streams` messages (1..5),
/// and advances `hounds` in place. In order: every station in "R received"
/// gets its RR73 (combined with the report to the first waiting station of
/// standard call, when its own call and `me` are standard) and is done;
/// stations in "report sent" not yet addressed get their report again,
/// at most three in all; waiting stations, strongest first, get their first
/// report. Then done stations and those given up (three reports, not
/// addressed now) leave the queue. With no message at all the CQ `cq` is
/// sent as it stands, unless it is blank. Message i goes at `tx_freq` + 60 × i
/// Hz. `me` is the own call, trimmed and upper-cased.
QueuePlan plan_queue(std::vector<Hound>& hounds, std::string_view me, std::size_t streams,
                     std::string_view cq, float tx_freq);

/// The texts joined by "  |  ".
std::string joined(const std::vector<Planned>& plan);

/// How the plan of a period was made. A merged or queue plan is fixed for its
/// period: no single answer replaces it, since what it closes is logged
/// when it goes on the air.
enum class PlanKind : std::uint8_t { Single, Merged, Queue };

/// What one own period sends, and what that does once its audio has gone
/// to playback (KovApp::settle_plan): nothing before.
struct PeriodPlan {
    PlanKind kind = PlanKind::Single;
    std::string text;                  ///< on the air; several joined by "  |  "
    std::vector<Planned> messages;     ///< a queue plan's messages and audio Hz; empty otherwise
    std::vector<Hound> queue;          ///< a queue plan: the queue as it is once the plan went out
    std::vector<Hound> completed;      ///< a queue plan: the stations it sends RR73, to be logged
    std::optional<std::size_t> caller; ///< a merge: the caller it also answers (index into the callers)
    std::int32_t report = 0;           ///< a merge: that caller's report value, dB
};

/// What a queue QSO's log entry takes from the station beside the Hound.
struct Station {
    std::string band;    ///< "{} m"
    bool ft4 = false;
    std::int32_t power_w = 0;
    double freq_mhz = 0;  ///< dial + TX audio offset
    bool fox = false;     ///< comment "Fox"; empty in double reply
};

/// The log entry of a completed queue QSO ending at `now` (Unix s): call,
/// locator and reports from the Hound, its first call as the start.
LogEntry queue_entry(const Hound& h, const Station& st, double now);

}  // namespace txplan
