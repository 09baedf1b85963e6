#pragma once
// BackgroundJobQueue: small jobs run one at a time on one worker thread, in the order queued.
// A job's argument is a plain block from kj::allocate; the queue owns it from the push on and
// frees it (no destructor runs) after the callback returned or when the job is discarded. A job
// discarded unrun first has its discard callback, if any, called with the argument (under the
// queue's lock: it must not use the queue), so that what the argument holds can be let go.
//
//   BackgroundJobQueue queue;
//   std::thread worker([&] { queue.workerLoop(); });
//   BackgroundJobQueue::Job job = {loadTexture, block};
//   queue.push(&job, 1);
//   ...
//   queue.stop(worker);          // discards what is queued, waits for the running job, joins
//
// discardAndWait returns with no job queued and none running; jobs pushed afterwards run.
// waitUntilIdle lets the queued jobs run first.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class BackgroundJobQueue {
public:
    struct Job {
        void (*callback)(void* argument);
        void* argument;
        void (*discard)(void* argument) = nullptr;
    };

    BackgroundJobQueue() = default;
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;
    // Frees the arguments of jobs still queued.
    ~BackgroundJobQueue();

    // Queues count jobs in array order and wakes the worker once.
    void push(const Job* jobs, int32_t count);
    // The worker thread's body, with a signal stack of its own (platform::SignalStack); returns
    // when the queue is stopped.
    void workerLoop();
    // Drops every queued job (freeing its argument) and waits until no job runs.
    void discardAndWait();
    // Waits until every queued job has run and none runs (returns at once once stopped).
    void waitUntilIdle();
    // Grows the ring to hold n jobs.
    void reserveSlots(int32_t n);
    // The owner's stop: discardAndWait, clear running, wake the worker and join it.
    void stop(std::thread& worker);

    int32_t queuedCount();

private:
    void reserveSlotsLocked(int32_t n);
    void freeQueuedLocked();

    int32_t m_head = 0;
    int32_t m_tail = 0;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Job* m_items = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_idle;
    bool m_running = true;
    bool m_busy = false;
};
