// kj::SpinLock: one holder at a time, and a waiter gets the lock once the holder lets go.
#include "engine/core/SpinLock.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using kjtest::ThreadGroup;

TEST(SpinLock, TryLockFailsWhileHeldAndSucceedsOnceReleased)
{
    kj::SpinLock lock;
    ASSERT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

// Unlocked increments from four threads would lose some; under the lock every one counts.
TEST(SpinLock, ThreadsIncrementingUnderTheLockLoseNoIncrement)
{
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    kj::SpinLock lock;
    long counter = 0;
    ThreadGroup group;
    for (int t = 0; t < kThreads; ++t)
        ASSERT_TRUE(group.start([&] {
            for (int i = 0; i < kIncrements; ++i) {
                std::lock_guard<kj::SpinLock> guard(lock);
                const long seen = counter;
                if (i % 64 == 0)
                    std::this_thread::yield();
                counter = seen + 1;
            }
        }));
    group.join();
    EXPECT_EQ(counter, long(kThreads) * kIncrements);
}

// A waiter that has fallen back to yielding still gets the lock when a long holder releases it.
TEST(SpinLock, AWaiterTakesTheLockAfterALongHolderReleasesIt)
{
    kj::SpinLock lock;
    lock.lock();
    std::atomic<bool> taken{false};
    ThreadGroup group;
    ASSERT_TRUE(group.start([&] {
        std::lock_guard<kj::SpinLock> guard(lock);
        taken = true;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken.load());
    lock.unlock();
    group.join();
    EXPECT_TRUE(taken.load());
}

} // namespace
