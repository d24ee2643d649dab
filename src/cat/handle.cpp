// The rig worker's handle, the reaper that lets released workers end off the
// window's thread, and the worker's fixed values (poll period, own rigctld's
// arguments).
#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "cat/cat.h"
#include "cat/worker.h"

namespace cat {

using std::chrono::milliseconds;

std::chrono::milliseconds poll_period(std::uint32_t poll) {
    // Zero counts as 1 and anything above 99 as 99, so the period runs from 700 ms (1 s less 300)
    // to 98700 ms; 5 gives 4700.
    const std::uint32_t s = poll == 0 ? 1 : std::min<std::uint32_t>(poll, 99);
    return milliseconds(static_cast<std::int64_t>(s) * 1000 - 300);
}

std::vector<std::string> daemon_args(const CatConfig& cfg) {
    std::vector<std::string> a{"-m", fmt::format("{}", cfg.model), "-t", fmt::format("{}", cfg.port),
                               "-T", "127.0.0.1"};
    auto conf = [&](std::string v) {
        a.push_back("-C");
        a.push_back(std::move(v));
    };
    // Hamlib's models 1 and 2 are the dummy rig and the rigctld network client, which use no
    // serial port. For the rest, a setting outside its listed values adds no option, which leaves
    // Hamlib's default in force.
    if (cfg.model >= 3) {
        a.insert(a.end(), {"-r", cfg.serial, "-s", fmt::format("{}", cfg.baud)});
        if (cfg.data_bits == 7 || cfg.data_bits == 8) conf(fmt::format("data_bits={}", cfg.data_bits));
        if (cfg.stop_bits == 1 || cfg.stop_bits == 2) conf(fmt::format("stop_bits={}", cfg.stop_bits));
        static constexpr const char* kHandshake[] = {"None", "XONXOFF", "Hardware"};
        // Settings 1 to 3 map to entries 0 to 2; 0 passes nothing.
        if (cfg.handshake >= 1 && cfg.handshake <= 3)
            conf(fmt::format("serial_handshake={}", kHandshake[cfg.handshake - 1]));
        if (cfg.dtr == 1 || cfg.dtr == 2) conf(fmt::format("dtr_state={}", cfg.dtr == 1 ? "ON" : "OFF"));
        if (cfg.rts == 1 || cfg.rts == 2) conf(fmt::format("rts_state={}", cfg.rts == 1 ? "ON" : "OFF"));
    }
    if (cfg.ptt_method == PttMethod::Dtr || cfg.ptt_method == PttMethod::Rts) {
        a.push_back("-P");
        a.push_back(cfg.ptt_method == PttMethod::Dtr ? "DTR" : "RTS");
        auto ptt = cfg.ptt_serial();
        // "-p" is needed when PTT uses another port than "-r", or when no "-r" was given.
        if (cfg.model < 3 || ptt != cfg.serial) {
            a.push_back("-p");
            a.push_back(std::move(ptt));
        }
    }
    return a;
}

bool WorkerEnd::ended() const {
    if (!s_) return true;
    std::lock_guard lock(s_->done_mutex);
    return s_->done;
}

std::expected<Cat, std::string> Cat::start(CatConfig cfg, WorkerOptions opts, std::vector<WorkerEnd> after) {
    auto sh = std::make_shared<WorkerShared>();
    // Set before the thread exists, so no lock is needed and the first snapshot already has a
    // text.
    sh->status.text = "Collegamento in corso…";
    // Read now, because `opts` is moved into the thread below.
    const auto wait = opts.release_wait;
    try {
        // The worker gets its own reference to the shared state, which therefore outlives this
        // handle if the thread is detached.
        std::thread t(worker_main, std::move(cfg), std::move(opts), sh, std::move(after));
        return Cat(std::move(sh), std::move(t), wait);
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("impossibile avviare il controllo radio: {}", e.what()));
    }
}

Cat::Cat(Cat&& o) noexcept = default;

Cat& Cat::operator=(Cat&& o) noexcept {
    if (this != &o) {
        // The old worker must be let go first: assigning over a joinable std::thread ends the
        // program.
        release(release_wait_);
        shared_ = std::move(o.shared_);
        thread_ = std::move(o.thread_);
        release_wait_ = o.release_wait_;
    }
    return *this;
}

Cat::~Cat() { release(release_wait_); }

void Cat::stop() {
    if (!shared_) return;
    // Stop is queued before the queue closes. This only asks and does not wait; release() calls it
    // again for a worker the reaper has already stopped.
    shared_->queue.push(CatCmd{CatCmd::Stop{}});
    shared_->queue.close();
}

bool Cat::ended() const { return WorkerEnd(shared_).ended(); }

WorkerEnd Cat::end() const { return WorkerEnd(shared_); }

bool Cat::release(milliseconds wait) {
    if (!shared_) return true;
    stop();
    // Emptying shared_ makes later calls harmless: a second release() returns true at once and
    // send() does nothing.
    auto sh = std::move(shared_);
    bool done = false;
    {
        std::unique_lock lock(sh->done_mutex);
        // The predicate is tested before waiting, so a worker that has already finished is seen
        // even with a wait of 0.
        done = sh->done_cv.wait_for(lock, wait, [&] { return sh->done; });
    }
    // A worker stuck past the bound finishes alone; it owns what it uses.
    if (thread_.joinable()) {
        if (done) thread_.join();
        else thread_.detach();
    }
    return done;
}

void Cat::send(CatCmd cmd) {
    if (shared_) shared_->queue.push(std::move(cmd));
}

CatStatus Cat::snapshot() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->status_mutex);
    return shared_->status;
}

Reaper::~Reaper() { wait(milliseconds(8000)); }

void Reaper::take(Cat cat) {
    // Asked to stop on arrival, so held workers wind down side by side.
    cat.stop();
    held_.push_back(std::move(cat));
}

void Reaper::reap() {
    // An ended worker's thread has only its return left: the join is at once.
    std::erase_if(held_, [](Cat& c) {
        if (!c.ended()) return false;
        c.release(milliseconds(0));
        return true;
    });
}

bool Reaper::wait(milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    bool all = true;
    for (Cat& c : held_) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
        // All workers share one deadline: if the first uses 3000 of 8000 ms, the next has 5000.
        // release() stands left of "&&" so that it still runs after an earlier worker has missed
        // the limit.
        all = c.release(std::max(left, milliseconds(0))) && all;
    }
    held_.clear();
    return all;
}

// Each entry refers to a worker's shared state, not to its Cat, so it stays usable after the
// reaper lets that Cat go.
std::vector<WorkerEnd> Reaper::ends() const {
    std::vector<WorkerEnd> out;
    out.reserve(held_.size());
    for (const Cat& c : held_) out.push_back(c.end());
    return out;
}

}  // namespace cat
