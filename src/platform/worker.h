// A background worker for jobs that may wait (a name lookup, a datagram to a
// host that must be looked up first, a child's "--help"): one thread, a
// bounded queue of jobs in, a queue of results out that the owner drains
// once per frame without waiting. The window's thread owns workers like this
// so that it never waits on the network or on a child itself. A job owns
// what it uses (copies, shared pointers): a job stuck past the release bound
// finishes alone after its owner has gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

template <class R>
class Worker {
public:
    using Job = std::function<R()>;

    /// At most `limit` jobs wait at once; releasing waits at most
    /// `release_wait` for the queued jobs to finish. The thread starts with
    /// the first job.
    explicit Worker(std::size_t limit = 32,
                    std::chrono::milliseconds release_wait = std::chrono::milliseconds(500))
        : limit_(limit), release_wait_(release_wait) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    /// Queues a job; never blocks. False, the job dropped, when `limit` jobs
    /// wait already or no thread can be started.
    bool post(Job job) {
        if (!job) return false;
        if (!start()) return false;
        {
            std::lock_guard lock(sh_->mutex);
            if (sh_->jobs.size() >= limit_) return false;
            sh_->jobs.push_back(std::move(job));
        }
        sh_->wake.notify_one();
        return true;
    }

    /// Every result finished since the last call, oldest first; never waits.
    std::vector<R> take() {
        std::vector<R> out;
        if (!sh_) return out;
        std::lock_guard lock(sh_->mutex);
        out.swap(sh_->results);
        return out;
    }

    /// Jobs waiting or running.
    std::size_t pending() const {
        if (!sh_) return 0;
        std::lock_guard lock(sh_->mutex);
        return sh_->jobs.size() + (sh_->busy ? 1 : 0);
    }

    /// Takes no more jobs, waits at most the release bound for the queued
    /// ones, then leaves a thread that is still busy to end by itself.
    ~Worker() {
        if (!sh_) return;
        bool done = false;
        {
            std::unique_lock lock(sh_->mutex);
            sh_->closed = true;
            sh_->wake.notify_all();
            done = sh_->wake.wait_for(lock, release_wait_, [&] { return sh_->ended; });
        }
        if (thread_.joinable()) {
            if (done)
                thread_.join();
            else
                thread_.detach();
        }
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;  ///< a job or the close for the thread; the end for the owner
        std::deque<Job> jobs;
        std::vector<R> results;
        bool busy = false;
        bool closed = false;
        bool ended = false;
    };

    bool start() {
        if (sh_) return !sh_->ended;
        auto sh = std::make_shared<Shared>();
        try {
            thread_ = std::thread(run, sh);
        } catch (const std::system_error&) {
            return false;
        }
        sh_ = std::move(sh);
        return true;
    }

    // The thread: jobs in order, each result kept for take(); a job that
    // throws gives no result. Queued jobs still run after the close.
    static void run(std::shared_ptr<Shared> sh) {
        std::unique_lock lock(sh->mutex);
        for (;;) {
            sh->wake.wait(lock, [&] { return sh->closed || !sh->jobs.empty(); });
            if (sh->jobs.empty()) break;
            Job job = std::move(sh->jobs.front());
            sh->jobs.pop_front();
            sh->busy = true;
            lock.unlock();
            std::optional<R> r;
            try {
                r.emplace(job());
            } catch (...) {
            }
            job = nullptr;  // what it held goes before the lock is taken again
            lock.lock();
            sh->busy = false;
            if (r) sh->results.push_back(std::move(*r));
        }
        sh->ended = true;
        sh->wake.notify_all();
    }

    std::size_t limit_;
    std::chrono::milliseconds release_wait_;
    std::shared_ptr<Shared> sh_;
    std::thread thread_;
};

}  // namespace platform
