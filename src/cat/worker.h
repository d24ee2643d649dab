// Inside the rig module: the record a worker shares with its handle, and the
// worker's thread body. cat.cpp holds the worker, handle.cpp the handle and
// the reaper.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "cat/cat.h"
#include "platform/queue.h"

namespace cat {

struct WorkerShared {
    platform::Queue<CatCmd> queue;
    mutable std::mutex status_mutex;
    CatStatus status;
    mutable std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;
};

/// The worker thread's body: waits for `after`, then runs until Stop; marks
/// the shared record done last, also when something inside threw.
void worker_main(CatConfig cfg, WorkerOptions opts, std::shared_ptr<WorkerShared> sh,
                 std::vector<WorkerEnd> after);

}  // namespace cat
