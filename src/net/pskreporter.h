// PSK Reporter uploader: one worker thread collects the stations heard
// (spots), drops repeats within 30 minutes, and sends them in batches to the
// PSK Reporter collector as IPFIX (version 10) datagrams over UDP, with the
// record layouts PSK Reporter defines under enterprise number 30351.
// The station core owns the `Reporter` on the window's thread; every network
// step runs on the worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/queue.h"
#include "platform/sock.h"

namespace pskreporter {

/// The receiver description, carried by every datagram.
struct Station {
    std::string call;      ///< own call, trimmed and upper-cased by the caller
    std::string locator;   ///< own locator, trimmed and upper-cased
    std::string software;  ///< "KOV-QUP 0.1.0"
    std::string antenna;   ///< antenna description, may be empty
};

/// One reception report.
struct Spot {
    std::string call;         ///< the sender's call; a spot without one is dropped
    std::string locator;      ///< the sender's locator, "" when unknown
    std::string mode;         ///< "FT8" or "FT4"
    std::uint32_t freq = 0;   ///< received frequency in Hz (dial + audio offset)
    std::int32_t snr = 0;     ///< dB; sent clamped to -128..127
    std::uint32_t time = 0;   ///< receive period start, Unix seconds
};

/// One command on the worker's queue. Call sites read:
/// `reporter->send({pskreporter::Cmd::Spot{spot}})`.
struct Cmd {
    struct Spot { pskreporter::Spot spot; };           ///< report a station heard
    struct Station { pskreporter::Station station; };  ///< replaces the receiver description
    struct Flush {};                                   ///< send what is queued now
    std::variant<Spot, Station, Flush> v;
};

/// The uploader's state as the window shows it. A new one has no error,
/// nothing sent or pending and no send time.
struct Status {
    std::optional<std::string> error;  ///< the last failure; none after a good send
    std::uint64_t sent = 0;            ///< spots sent since the worker started
    std::uint64_t pending = 0;         ///< spots waiting for the next send
    std::optional<std::chrono::system_clock::time_point> last;  ///< last send attempt
};

using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

/// Where and how often the worker sends, and the clocks it reads. The
/// defaults are the real collector and clocks; tests point `host` at a
/// receiver on 127.0.0.1 and inject their own clocks.
struct Options {
    std::string host = "report.pskreporter.info";  ///< the collector
    std::uint16_t port = 4739;                      ///< its UDP port
    std::chrono::seconds interval{300};             ///< between batches (plus the offset)
    std::function<MonoTime()> mono_now;             ///< empty: steady_clock::now
    std::function<WallTime()> wall_now;             ///< empty: system_clock::now
};

/// Datagram size the batching aims for: the spots of one datagram are taken
/// while the estimated length stays at or below it.
inline constexpr std::size_t kMaxDatagram = 1400;

/// Builds one IPFIX datagram: header, the two templates when `templates`,
/// the receiver record and, when `spots` is not empty, the spot records.
/// Texts longer than 254 bytes are cut to 254.
std::vector<std::uint8_t> packet(const Station& st, std::span<const Spot> spots, bool templates,
                                 std::uint32_t sequence, std::uint32_t domain, std::uint32_t export_time);

/// The instance number (observation domain): Unix seconds truncated to 32
/// bits XOR the process id rotated left by 16 bits. Its value modulo 30 is the
/// send offset in seconds.
std::uint32_t instance_number(WallTime now, std::uint32_t pid);

/// Whole Unix seconds truncated to 32 bits; 0 before 1970.
std::uint32_t unix_seconds(WallTime t);

/// What one send pass did, for the shared status.
struct PassResult {
    std::uint64_t sent = 0;            ///< spots that went out in this pass
    std::optional<std::string> error;  ///< none when every datagram went out
    bool attempted = true;             ///< false: the collector was unreachable, nothing was sent
};

/// The worker's state and rules without the thread: the repeat table, the
/// spot queue, the send times, the sequence number and the template count.
/// The thread of `Reporter` drives one; tests drive one with their own clock.
class Uploader {
public:
    /// Binds the UDP socket to 0.0.0.0:0 (without one every pass fails).
    /// First send at `now` + min(interval, 60 s) + instance % 30 seconds.
    Uploader(Station st, std::string host, std::uint16_t port, std::chrono::seconds interval,
             std::uint32_t instance, MonoTime now);
    Uploader(const Uploader&) = delete;
    Uploader& operator=(const Uploader&) = delete;

    /// Applies one command; returns true for Flush (a send is asked for).
    bool take(Cmd cmd);
    /// Runs a send pass when `asked` or the send time has come, provided
    /// spots are queued and the station has a call; nothing otherwise.
    std::optional<PassResult> tick(bool asked, MonoTime now, WallTime wall);

    std::size_t queued() const { return queue_.size(); }
    std::uint32_t instance() const { return instance_; }
    std::chrono::seconds offset() const { return std::chrono::seconds(instance_ % 30); }
    MonoTime next_send() const { return next_send_; }

private:
    PassResult send_pass(MonoTime now, WallTime wall);
    std::size_t batch_size(bool templates) const;

    Station station_;
    std::string host_;
    std::uint16_t port_;
    std::chrono::seconds interval_;
    std::uint32_t instance_;
    MonoTime next_send_;
    std::uint32_t sequence_ = 0;
    unsigned template_count_ = 0;
    MonoTime template_time_;
    std::vector<Spot> queue_;
    std::map<std::pair<std::string, std::uint32_t>, std::uint32_t> seen_;  ///< (call, MHz) -> time
    std::optional<sock::UdpSocket> socket_;
};

/// The status record shared by the worker (writer) and the window (reader).
struct SharedStatus {
    mutable std::mutex mutex;
    Status status;
};

/// The worker thread's body: waits up to 500 ms per command, publishes the
/// pending count after each wait, sends when due, and after the queue closes
/// makes a last send pass and ends (closing the queue for later senders).
void worker(Station st, platform::Sender<Cmd> queue, std::shared_ptr<SharedStatus> status,
            Options opts);

/// The handle the station core holds while reporting is on.
class Reporter {
public:
    /// Starts the detached worker thread. When the thread cannot be created
    /// the handle still works: commands are dropped and the status error reads
    /// "impossibile avviare il thread di PSK Reporter".
    static Reporter start(Station st, Options opts = {});

    /// Posts a command; dropped silently once the worker has ended.
    void send(Cmd cmd);
    /// A copy of the worker's status.
    Status snapshot() const;

    Reporter(Reporter&&) noexcept = default;
    Reporter& operator=(Reporter&& o) noexcept;
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;
    /// Posts Flush and closes the queue: the worker sends what is queued and
    /// ends by itself (nobody waits for it).
    ~Reporter();

private:
    Reporter() = default;
    void release();
    platform::Sender<Cmd> queue_;
    std::shared_ptr<SharedStatus> status_;
};

}  // namespace pskreporter
