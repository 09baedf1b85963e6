// kj::StealableTask: the work runs once, on the worker that took it or on the waiting thread, and
// tickets that come late, for older work or after the task is gone, do nothing.
#include "engine/core/StealableTask.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// What a body records: how often it ran, on which thread; it can wait at a gate.
struct Work {
    std::atomic<int> runs{0};
    std::thread::id thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool useGate = false;
    bool gateReached = false;
    bool gateOpen = false;

    static void body(void* context)
    {
        Work& work = *static_cast<Work*>(context);
        work.thread = std::this_thread::get_id();
        if (work.useGate) {
            std::unique_lock<std::mutex> lock(work.mutex);
            work.gateReached = true;
            work.changed.notify_all();
            work.changed.wait(lock, [&] { return work.gateOpen; });
        }
        ++work.runs;
    }
    void waitAtGate()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return gateReached; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
};

TEST(StealableTask, AWaitRunsWorkNoOneBeganOnTheWaitingThread)
{
    kj::StealableTask task;
    EXPECT_FALSE(task.valid());
    task.wait(); // nothing armed
    Work work;
    task.arm(&Work::body, &work);
    EXPECT_TRUE(task.valid());
    EXPECT_EQ(work.runs, 0) << "arming runs nothing";
    const kj::StealableTask::Ticket ticket = task.ticket();
    task.wait();
    EXPECT_FALSE(task.valid());
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(work.thread, std::this_thread::get_id());
    kj::StealableTask::run(ticket);
    EXPECT_EQ(work.runs, 1) << "the late ticket finds it done";
}

// The worker has begun: the wait waits for it, and the work runs once, there.
TEST(StealableTask, AWaitWaitsForWorkAWorkerBegan)
{
    kj::StealableTask task;
    Work work;
    work.useGate = true;
    task.arm(&Work::body, &work);
    const kj::StealableTask::Ticket ticket = task.ticket();
    kjtest::ThreadGroup threads;
    std::thread::id worker;
    ASSERT_TRUE(threads.start([&] {
        worker = std::this_thread::get_id();
        kj::StealableTask::run(ticket);
    }));
    work.waitAtGate();
    std::atomic<bool> waited{false};
    ASSERT_TRUE(threads.start([&] {
        task.wait();
        waited = true;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waited) << "the work still runs";
    work.openGate();
    threads.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(work.runs, 1);
    EXPECT_EQ(work.thread, worker);
}

// Tickets of work waited for and replaced, dropped ones, and ones outliving the task.
TEST(StealableTask, LateTicketsRunNothing)
{
    Work first;
    Work second;
    kj::StealableTask::Ticket stale;
    kj::StealableTask::Ticket orphan;
    kj::StealableTask::Ticket dropped;
    {
        kj::StealableTask task;
        task.arm(&Work::body, &first);
        stale = task.ticket();
        task.arm(&Work::body, &second); // waits for (runs) the first
        EXPECT_EQ(first.runs, 1);
        kj::StealableTask::run(stale);
        EXPECT_EQ(first.runs, 1);
        EXPECT_EQ(second.runs, 0) << "a ticket of older work does not run newer work";
        dropped = task.ticket();
        orphan = task.ticket();
        kj::StealableTask::drop(dropped);
        EXPECT_EQ(second.runs, 0);
    } // the task's end runs the second
    EXPECT_EQ(second.runs, 1);
    kj::StealableTask::run(orphan);
    EXPECT_EQ(second.runs, 1);
}

TEST(StealableTask, AFailingBodyThrowsFromTheWaitAndTheTaskGoesOn)
{
    kj::StealableTask task;
    task.arm([](void*) { throw std::runtime_error("no room"); }, nullptr);
    EXPECT_THROW(task.wait(), std::runtime_error);
    EXPECT_FALSE(task.valid());
    Work work;
    task.arm(&Work::body, &work);
    task.wait();
    EXPECT_EQ(work.runs, 1);
}

} // namespace
