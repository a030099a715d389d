#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace nivlet::serial_queue_test {
namespace {

TEST(SerialQueue, RunsOnTheCallersThreadAndHandsBackResultsAndErrors) {
    SerialQueue queue("test.queue");
    EXPECT_EQ(queue.label(), "test.queue");
    EXPECT_FALSE(queue.isCurrent());
    const auto caller = std::this_thread::get_id();
    EXPECT_EQ(queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        EXPECT_EQ(std::this_thread::get_id(), caller);
        return 7;
    }),
              7);
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("inside"); }), std::runtime_error);
    EXPECT_FALSE(queue.isCurrent());
    queue.sync([] {});  // the error left the queue free
}

TEST(SerialQueue, RefusesReEntryEvenThroughAnotherQueue) {
    SerialQueue a("a"), b("b");
    EXPECT_THROW(a.sync([&] { a.sync([] {}); }), SerialQueue::Reentered);
    int ran = 0;
    a.sync([&] {
        b.sync([&] {
            ++ran;
            EXPECT_TRUE(a.isCurrent());
            EXPECT_TRUE(b.isCurrent());
            EXPECT_THROW(a.sync([] {}), SerialQueue::Reentered);
        });
        EXPECT_FALSE(b.isCurrent());
    });
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, RunsOneClosureAtATime) {
    SerialQueue queue("test.queue");
    int counter = 0;  // unguarded: only the queue protects it
    std::atomic<int> inside = 0, most = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                queue.sync([&] {
                    most = std::max(most.load(), ++inside);
                    ++counter;
                    --inside;
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 3000);
    EXPECT_EQ(most, 1);
}

}  // namespace
}  // namespace nivlet::serial_queue_test
