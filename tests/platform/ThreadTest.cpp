#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

namespace {

// Batch work is the calling thread's alone: a started thread that marks itself runs as batch
// work, and the thread that started it keeps its own policy, as does the next thread started.
TEST(BatchWork, MarksTheCallingThreadOnly)
{
    const int before = sched_getscheduler(0);
    int marked = -1, unmarked = -1;
    bool accepted = false;
    std::thread worker = platform::startThread([&] {
        accepted = platform::markCurrentThreadAsBatchWork();
        marked = sched_getscheduler(0);
    });
    worker.join();
    std::thread other = platform::startThread([&] { unmarked = sched_getscheduler(0); });
    other.join();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(marked, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), before);
    EXPECT_EQ(unmarked, before);
}

} // namespace
