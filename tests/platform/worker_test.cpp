#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "fakes/support.h"
#include "platform/worker.h"

using namespace std::chrono_literals;

TEST(JobWorker, JobsInOrderWithinTheLimitAndAReleaseThatNeverHangs) {
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<int>>(0);
    auto started = std::make_shared<std::atomic<int>>(0);
    {
        platform::Worker<int> w(3, 50ms);
        EXPECT_TRUE(w.take().empty());
        // The first job holds the thread; three more wait, a fifth is refused.
        ASSERT_TRUE(w.post([gate, finished, started] {
            ++*started;
            while (!*gate) std::this_thread::sleep_for(1ms);
            ++*finished;
            return 0;
        }));
        ASSERT_TRUE(testsupport::eventually([&] { return *started == 1; }));
        for (int i = 1; i <= 3; ++i) EXPECT_TRUE(w.post([i] { return i; }));
        EXPECT_FALSE(w.post([] { return 9; }));
        EXPECT_TRUE(w.post([]() -> int { throw 1; }) == false) << "the queue is still full";
        EXPECT_EQ(w.pending(), 4u);
        *gate = true;
        std::vector<int> got;
        ASSERT_TRUE(testsupport::eventually([&] {
            for (int v : w.take()) got.push_back(v);
            return got.size() == 4;
        }));
        EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3}));

        // A job that throws gives no result; the next one still runs.
        EXPECT_TRUE(w.post([]() -> int { throw 1; }));
        EXPECT_TRUE(w.post([] { return 5; }));
        ASSERT_TRUE(testsupport::eventually([&] { return w.pending() == 0; }));
        EXPECT_EQ(w.take(), std::vector<int>{5});

        // Released while a job is stuck: the release waits its bound, no more.
        *gate = false;
        EXPECT_TRUE(w.post([gate, finished, started] {
            ++*started;
            while (!*gate) std::this_thread::sleep_for(1ms);
            ++*finished;
            return 0;
        }));
        ASSERT_TRUE(testsupport::eventually([&] { return *started == 2; }));
    }
    EXPECT_EQ(*finished, 1);
    *gate = true;  // the stuck job ends by itself, holding only what it owns
    EXPECT_TRUE(testsupport::eventually([&] { return *finished == 2; }));
}
