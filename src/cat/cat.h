// The rig worker and its handle. The station core starts one worker per
// connection with a copy of its CatConfig, sends it CatCmd values (never
// blocking) and copies the shared CatStatus once per frame. The worker owns
// the link (and, for Backend::Hamlib, the program's own rigctld), connects,
// retries, polls dial, mode and PTT and carries out the commands; it owns the
// rig's PTT (sent again until accepted, checked at every poll, unkeyed by
// itself when a PTT-on lapses) and holds every retune, mode or split change
// while the rig is keyed or away. GUI thread: start, send, snapshot, release
// (through a Reaper, which never waits).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cat/config.h"
#include "cat/links.h"
#include "cat/rig.h"

namespace cat {

/// The rig status, written by the worker only.
struct CatStatus {
    std::optional<std::uint64_t> freq;  ///< last dial read from the rig, Hz; none until known
    std::string mode;                   ///< last non-empty mode read from the rig
    std::string text;                   ///< Italian status line
    std::string rig;                    ///< label of the open link, "" when none
    bool connected = false;             ///< a link is open and healthy
    bool ptt = false;                   ///< the rig's PTT: as read at the last poll, else as last accepted
    bool error = false;                 ///< `text` reports a problem that needs the user
    bool operator==(const CatStatus&) const = default;
};

/// Test seams: shorter waits and substitute programs. Users never set these;
/// an empty field keeps the real value.
struct WorkerOptions {
    std::optional<std::chrono::milliseconds> retry;         ///< between connection attempts (0.8 s / 2 s)
    std::optional<std::chrono::milliseconds> poll;          ///< poll period (from CatConfig::poll)
    std::optional<std::chrono::milliseconds> read_timeout;  ///< rigctld read time-out (3 s)
    std::optional<std::filesystem::path> rigctld;           ///< own daemon program instead of the Hamlib one
    std::optional<omnirig::Bridge> bridge;                  ///< OmniRig bridge instead of the real one
    std::chrono::milliseconds release_wait{8000};           ///< longest wait of the handle's release, and of a new worker for the old
    /// Called on the worker thread after every status change, outside the lock.
    std::function<void(const CatStatus&)> on_status;
};

/// The poll period: (poll == 0 ? 1 : min(poll, 99)) s less 300 ms, so 700 ms
/// for the default 1 s and 98.7 s at most.
std::chrono::milliseconds poll_period(std::uint32_t poll);

/// The own rigctld's arguments after the program name: "-m", model, "-t",
/// port, "-T", "127.0.0.1"; for model 3 and up "-r", serial, "-s", baud and
/// the "-C" pairs of the set line codes; for DTR/RTS PTT "-P", "DTR"/"RTS"
/// and, when model < 3 or ptt_serial() differs from serial, "-p", ptt_serial().
std::vector<std::string> daemon_args(const CatConfig& cfg);

/// The record a worker shares with its handle (queue, status, end).
struct WorkerShared;

/// Tells whether a released worker has ended; it holds the worker's shared
/// record, so it outlives the handle.
class WorkerEnd {
public:
    explicit WorkerEnd(std::shared_ptr<WorkerShared> s) : s_(std::move(s)) {}
    bool ended() const;

private:
    std::shared_ptr<WorkerShared> s_;
};

/// The rig worker handle. Move-only; at most one exists.
class Cat {
public:
    /// Starts the worker on a copy of `cfg` and returns at once; start-up
    /// problems show later in the status. The worker first waits for the
    /// workers in `after` to end (at most WorkerOptions::release_wait, taking
    /// its commands meanwhile), so that their last commands reach the rig
    /// first and their own rigctld has freed its port. Error: "impossibile
    /// avviare il controllo radio: {}" when the thread cannot be created.
    static std::expected<Cat, std::string> start(CatConfig cfg, WorkerOptions opts = {},
                                                 std::vector<WorkerEnd> after = {});

    Cat(Cat&&) noexcept;
    Cat& operator=(Cat&&) noexcept;
    Cat(const Cat&) = delete;
    Cat& operator=(const Cat&) = delete;
    /// Queues Stop and waits until the worker closed its link and ended its
    /// own rigctld, at most WorkerOptions::release_wait (then it is left to
    /// finish alone).
    ~Cat();

    /// Queues a command; never blocks; dropped when the worker has ended.
    void send(CatCmd cmd);
    /// A copy of the shared status.
    CatStatus snapshot() const;

    /// Queues Stop behind what was sent; never waits.
    void stop();
    /// True once the worker thread has finished its work (also when none runs).
    bool ended() const;
    /// What a later worker waits for.
    WorkerEnd end() const;
    /// Queues Stop and waits at most `wait` for the worker to end; 0 never
    /// waits: a worker still running then finishes alone. The handle is
    /// empty afterwards. True when the worker had ended.
    bool release(std::chrono::milliseconds wait);

private:
    Cat(std::shared_ptr<WorkerShared> s, std::thread t, std::chrono::milliseconds wait)
        : shared_(std::move(s)), thread_(std::move(t)), release_wait_(wait) {}
    std::shared_ptr<WorkerShared> shared_;
    std::thread thread_;
    std::chrono::milliseconds release_wait_{8000};
};

/// Rig workers the station core has let go, kept until they end, so that
/// releasing one never waits on the window's thread. A worker taken here
/// still carries out what it was sent, then closes its link and ends its own
/// rigctld. GUI thread only.
class Reaper {
public:
    Reaper() = default;
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;
    /// Waits for the workers at most 8 s in all (the program's exit).
    ~Reaper();

    /// Takes a worker over and queues its Stop; never waits.
    void take(Cat cat);
    /// Lets go of the workers that have ended; never waits (every frame).
    void reap();
    /// Waits at most `limit` in all for every worker to end; those still
    /// running then finish alone. True when all ended.
    bool wait(std::chrono::milliseconds limit);
    /// What a new worker waits for: the ends of the workers held here.
    std::vector<WorkerEnd> ends() const;
    std::size_t size() const { return held_.size(); }

private:
    std::vector<Cat> held_;
};

}  // namespace cat
