// The one-worker job queue: order, discarding, stopping.
#include "engine/app/BackgroundJobQueue.h"

#include "engine/core/Memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the jobs of a test write, and a gate a job can wait on.
struct Board {
    // Guards the other fields, which the worker writes and the test thread reads.
    std::mutex mutex;
    std::vector<int> ran;
    // Shared by three conditions: a value added, the gate reached and the gate opened. Hence each
    // change uses notify_all and each wait has its own predicate.
    std::condition_variable changed;
    bool gateOpen = false;
    bool gateReached = false;
};
// Jobs are plain function pointers with one argument, so they reach the current test's board
// through this global.
Board* g_board = nullptr;

struct Argument {
    int value;
    bool waitAtGate;
};

void record(void* argument)
{
    auto* a = static_cast<Argument*>(argument);
    std::unique_lock<std::mutex> lock(g_board->mutex);
    if (a->waitAtGate) {
        g_board->gateReached = true;
        g_board->changed.notify_all();
        // Waiting releases the mutex, which lets the test thread take it in openGate. The gate is
        // not closed again within a test, so only the first gated job blocks.
        g_board->changed.wait(lock, [] { return g_board->gateOpen; });
    }
    g_board->ran.push_back(a->value);
    g_board->changed.notify_all();
}

// Builds a job that runs record on a heap block from kj::allocate. Neither record nor the discard
// callback used below frees that block.
BackgroundJobQueue::Job job(int value, bool waitAtGate = false)
{
    auto* argument = static_cast<Argument*>(kj::allocate(sizeof(Argument)));
    *argument = {value, waitAtGate};
    return {record, argument};
}

class BackgroundJobQueueTest : public testing::Test {
protected:
    void SetUp() override { g_board = &board; }
    void TearDown() override
    {
        // Opened before stopping, because a job still held at the gate would keep the worker from
        // finishing. The board pointer is cleared last, as a running job reads it.
        openGate();
        queue.stop(worker);
        g_board = nullptr;
    }
    void start() { worker = std::thread([this] { queue.workerLoop(); }); }
    // Counts every value recorded since the test began, not since the last push.
    void waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(board.mutex);
        board.changed.wait(lock, [&] { return board.ran.size() >= count; });
    }
    void waitAtGate()
    {
        std::unique_lock<std::mutex> lock(board.mutex);
        board.changed.wait(lock, [&] { return board.gateReached; });
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(board.mutex);
        board.gateOpen = true;
        board.changed.notify_all();
    }

    // Declared before the queue, so it is destroyed after it.
    Board board;
    BackgroundJobQueue queue;
    std::thread worker;
};

TEST_F(BackgroundJobQueueTest, JobsRunInArrayOrderAndCallsInCallOrder)
{
    start();
    BackgroundJobQueue::Job first[] = {job(1), job(2), job(3)};
    BackgroundJobQueue::Job second[] = {job(4), job(5)};
    queue.push(first, 3);
    queue.push(second, 2);
    // Two pushes of three and two jobs give five values; once all are in, no job is left to change
    // the vector compared below.
    waitFor(5);
    EXPECT_EQ(board.ran, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(BackgroundJobQueueTest, MoreJobsThanTheReservedSlotsAllRunInOrder)
{
    // Queued before the worker starts: the ring grows past the 512 slots it reserves.
    std::vector<BackgroundJobQueue::Job> jobs;
    for (int i = 0; i < 1500; ++i)
        jobs.push_back(job(i));
    queue.push(jobs.data(), int32_t(jobs.size()));
    start();
    waitFor(1500);
    std::vector<int> expected;
    for (int i = 0; i < 1500; ++i)
        expected.push_back(i);
    EXPECT_EQ(board.ran, expected);
}

TEST_F(BackgroundJobQueueTest, DiscardAndWaitReturnsAfterTheRunningJobAndDropsTheRest)
{
    start();
    BackgroundJobQueue::Job jobs[] = {job(1, true), job(2), job(3)};
    queue.push(jobs, 3);
    // Job 1 must be running before the discard starts, or it could be dropped with the others.
    waitAtGate();
    std::atomic<bool> returned{false};
    std::thread discarder([&] {
        queue.discardAndWait();
        returned = true;
    });
    // The queued jobs are dropped while the first still runs.
    while (queue.queuedCount() != 0)
        std::this_thread::yield();
    // Job 1 is still held at the gate here, so the discarding thread must still be blocked.
    EXPECT_FALSE(returned);
    openGate();
    discarder.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(board.ran, (std::vector<int>{1}));

    // A job pushed afterwards runs normally.
    BackgroundJobQueue::Job later = job(7);
    queue.push(&later, 1);
    // Two, because the value from job 1 is still on the board.
    waitFor(2);
    EXPECT_EQ(board.ran, (std::vector<int>{1, 7}));
}

// waitUntilIdle returns once the running job and every queued one have run, not before.
TEST_F(BackgroundJobQueueTest, WaitUntilIdleReturnsOnceEveryQueuedJobHasRun)
{
    start();
    // On a queue with no jobs the call must return at once instead of blocking.
    queue.waitUntilIdle();
    BackgroundJobQueue::Job jobs[] = {job(1, true), job(2), job(3)};
    queue.push(jobs, 3);
    waitAtGate();
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        queue.waitUntilIdle();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(returned) << "a job still runs and two wait";
    openGate();
    waiter.join();
    std::lock_guard<std::mutex> lock(board.mutex);
    EXPECT_EQ(board.ran, (std::vector<int>{1, 2, 3}));
}

// A job dropped unrun has its discard callback called once, with its argument; one that ran has
// not, and jobs without one are freed as before.
TEST_F(BackgroundJobQueueTest, ADiscardedJobHasItsDiscardCallbackCalled)
{
    // Static so that the lambda below needs no capture and converts to a plain function pointer;
    // cleared because it outlives a single run of the test.
    static std::vector<int> discarded;
    discarded.clear();
    const auto withDiscard = [](int value, bool waitAtGate = false) {
        BackgroundJobQueue::Job made = job(value, waitAtGate);
        made.discard = [](void* argument) { discarded.push_back(static_cast<Argument*>(argument)->value); };
        return made;
    };
    start();
    BackgroundJobQueue::Job jobs[] = {withDiscard(1, true), withDiscard(2), job(3), withDiscard(4)};
    queue.push(jobs, 4);
    waitAtGate();
    std::thread discarder([&] { queue.discardAndWait(); });
    while (queue.queuedCount() != 0)
        std::this_thread::yield();
    openGate();
    discarder.join();
    EXPECT_EQ(board.ran, (std::vector<int>{1}));
    // Job 1 ran and job 3 has no callback, which leaves 2 and 4, in queue order.
    EXPECT_EQ(discarded, (std::vector<int>{2, 4}));

    // Queued when the queue goes: its end drops them too.
    {
        BackgroundJobQueue unstarted;
        BackgroundJobQueue::Job late = withDiscard(5);
        unstarted.push(&late, 1);
    }
    EXPECT_EQ(discarded, (std::vector<int>{2, 4, 5}));
}

TEST_F(BackgroundJobQueueTest, StoppingAnIdleQueueEndsTheWorker)
{
    start();
    // TearDown stops the queue again, so stop must also accept a thread that is no longer
    // joinable.
    queue.stop(worker);
    EXPECT_FALSE(worker.joinable());
}

TEST_F(BackgroundJobQueueTest, AJobThatThrowsIsLoggedAndTheQueueGoesOn)
{
    start();
    BackgroundJobQueue::Job failing = {[](void*) { throw std::runtime_error("broken texture"); },
                                       kj::allocate(8)};
    BackgroundJobQueue::Job after = job(2);
    queue.push(&failing, 1);
    queue.push(&after, 1);
    // The throwing job records nothing, so the one value awaited comes from the job after it.
    waitFor(1);
    queue.discardAndWait();
    EXPECT_EQ(board.ran, (std::vector<int>{2}));
}

} // namespace
