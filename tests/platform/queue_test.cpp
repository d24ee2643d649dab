/*
 * Checks that values come out in the order pushed, that waits end by time-out or close, and that
 * several threads can push into one queue.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/queue.h"

using namespace std::chrono_literals;

TEST(Queue, KeepsOrderAndTimesOut) {
    platform::Queue<int> q;
    q.push(1);
    q.push(2);
    EXPECT_EQ(q.try_pop(), 1);
    EXPECT_EQ(q.pop_for(10ms), 2);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(q.pop_for(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 45ms);
}

TEST(Queue, CloseWakesWaitersAndKeepsQueuedValues) {
    platform::Queue<int> q;
    q.push(7);
    std::thread closer([&] {
        std::this_thread::sleep_for(30ms);
        q.close();
    });
    // Empties the queue, so the next wait has no value to return.
    EXPECT_EQ(q.pop(), 7);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(q.pop_for(60s));  // woken by close, not by the time-out
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    closer.join();
    q.push(8);  // dropped after close
    EXPECT_TRUE(q.closed());
    EXPECT_EQ(q.size(), 0u);
}

TEST(Queue, ManySendersOneReceiver) {
    auto q = platform::make_queue<int>();
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([q, t] {
            for (int i = 0; i < 1000; ++i) q->push(t * 1000 + i);
        });
    for (auto& s : senders) s.join();
    auto all = q->drain();
    ASSERT_EQ(all.size(), 4000u);
    // A value holds its sender and number: 2005 is number 5 from sender 2. Starting at -1 lets
    // number 0 pass the strict comparison.
    std::vector<int> last(4, -1);
    for (int v : all) {  // per sender, order is kept
        EXPECT_GT(v % 1000, last[v / 1000]);
        last[v / 1000] = v % 1000;
    }
}
