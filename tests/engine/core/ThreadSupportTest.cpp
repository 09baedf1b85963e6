// The tests' thread group (support/ThreadSupport.h): every started thread is joined on every
// path out of a test, and a thread that cannot start or that throws fails the test only.
#include "engine/core/Memory.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {

using kjtest::ThreadGroup;

// Copying it throws what std::thread throws when the system has no thread left to give, so the
// group's start meets the same failure as a refused pthread_create.
struct RefusedThread {
    RefusedThread() = default;
    RefusedThread(const RefusedThread&)
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    void operator()() const {}
};

void finishLater(std::atomic<int>& finished)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
}

TEST(ThreadGroup, AThreadThatCannotStartIsAFailedResultAndTheStartedOnesStillRun)
{
    std::atomic<int> finished{0};
    ThreadGroup group;
    ASSERT_TRUE(group.start([&finished] { finishLater(finished); }));
    ASSERT_TRUE(group.start([&finished] { finishLater(finished); }));

    RefusedThread refused;
    testing::AssertionResult result = group.start(refused);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("a thread could not be started"), std::string::npos)
        << result.message();
    EXPECT_EQ(group.count(), 2u) << "nothing was added for the refused thread";

    group.join();
    EXPECT_EQ(finished.load(), 2);
    EXPECT_EQ(group.count(), 0u);
}

TEST(ThreadGroup, AnExceptionLeavingTheScopeJoinsEveryThreadFirst)
{
    std::atomic<int> finished{0};
    auto failPartWay = [&finished] {
        ThreadGroup group;
        for (int t = 0; t < 3; ++t)
            if (!group.start([&finished] { finishLater(finished); }))
                return;
        throw kj::BadAlloc();
    };
    // Joinable std::threads left behind by the exception would have ended the process here.
    EXPECT_THROW(failPartWay(), kj::BadAlloc);
    EXPECT_EQ(finished.load(), 3) << "every thread ran to its end before the scope was left";
}

void throwFromTwoThreads()
{
    ThreadGroup group;
    std::atomic<int> finished{0};
    EXPECT_TRUE(group.start([] { throw kj::BadAlloc(); }));
    EXPECT_TRUE(group.start([] { throw std::runtime_error("second"); }));
    EXPECT_TRUE(group.start([&finished] { finishLater(finished); }));
    group.join();
    EXPECT_EQ(finished.load(), 1);
    // Joined once, the failures are not reported again by the next round.
    EXPECT_TRUE(group.start([&finished] { finishLater(finished); }));
    group.join();
    EXPECT_EQ(finished.load(), 2);
}

TEST(ThreadGroup, ThreadsThatThrowFailTheTestOnceWhenJoined)
{
    EXPECT_NONFATAL_FAILURE(throwFromTwoThreads(), "2 thread(s) threw");

    // The group's destructor reports too.
    EXPECT_NONFATAL_FAILURE(
        {
            ThreadGroup group;
            EXPECT_TRUE(group.start([] { throw kj::BadAlloc(); }));
        },
        "bad allocation");
}

} // namespace
