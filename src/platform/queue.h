// The one message queue between threads: unbounded, a send never blocks, a
// receive can wait for a bounded time, and close() wakes every waiting receiver.
// Used by every worker (rig, PSK Reporter, decoder results, Cloudlog events).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

template <class T>
class Queue {
public:
    /// Appends a value; ignored (the value is dropped) once the queue is closed.
    void push(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            items_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    /// Takes the oldest value without waiting; nothing when empty.
    std::optional<T> try_pop() {
        std::lock_guard lock(mutex_);
        return take_locked();
    }

    /// Waits at most `timeout` for a value; nothing on time-out or when the
    /// queue is closed and empty (see closed()).
    template <class Rep, class Period>
    std::optional<T> pop_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [&] { return closed_ || !items_.empty(); });
        return take_locked();
    }

    /// Waits until a value arrives or the queue is closed and empty.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
        return take_locked();
    }

    /// Takes every waiting value, oldest first, without waiting.
    std::vector<T> drain() {
        std::lock_guard lock(mutex_);
        std::vector<T> out;
        out.reserve(items_.size());
        for (auto& v : items_) out.push_back(std::move(v));
        items_.clear();
        return out;
    }

    /// No more pushes are accepted; values already queued can still be taken.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    std::optional<T> take_locked() {
        if (items_.empty()) return std::nullopt;
        std::optional<T> v(std::move(items_.front()));
        items_.pop_front();
        return v;
    }

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
    bool closed_ = false;
};

/// A sending end that several threads can hold: a copy of the shared pointer.
/// Senders outliving the receiver is harmless.
template <class T>
using Sender = std::shared_ptr<Queue<T>>;

template <class T>
Sender<T> make_queue() {
    return std::make_shared<Queue<T>>();
}

}  // namespace platform
