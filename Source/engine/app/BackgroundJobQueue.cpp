/*
 * Keeps the jobs in a growing ring guarded by m_mutex: m_head is the oldest job, m_tail the next
 * free slot, and m_count tells a full ring from an empty one. workerLoop takes a job under the
 * lock but runs it unlocked, with m_busy marking it for the waiting methods. m_workAvailable wakes
 * the worker, m_idle those who wait for it.
 */
#include "engine/app/BackgroundJobQueue.h"

#include "engine/core/Memory.h"
#include "engine/io/Log.h"
#include "platform/Thread.h"

#include <exception>

BackgroundJobQueue::~BackgroundJobQueue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    freeQueuedLocked();
    kj::deallocate(m_items);
}

void BackgroundJobQueue::reserveSlotsLocked(int32_t n)
{
    if (m_capacity >= n)
        return;
    int32_t capacity = n > m_capacity * 2 ? n : m_capacity * 2;
    if (capacity < 4)
        capacity = 4;
    auto* items = static_cast<Job*>(kj::allocate(sizeof(Job) * size_t(capacity)));
    // Copied oldest first, which undoes the wrap: with capacity 4 and head 3, slots 3, 0, 1, 2
    // become 0 to 3. The new capacity is larger than m_count, so the tail needs no wrap.
    for (int32_t i = 0; i < m_count; ++i)
        items[i] = m_items[(m_head + i) % m_capacity];
    kj::deallocate(m_items);
    m_items = items;
    m_capacity = capacity;
    m_head = 0;
    m_tail = m_count;
}

void BackgroundJobQueue::reserveSlots(int32_t n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    reserveSlotsLocked(n);
}

void BackgroundJobQueue::push(const Job* jobs, int32_t count)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int32_t i = 0; i < count; ++i) {
            reserveSlotsLocked(m_count + 1);
            m_items[m_tail] = jobs[i];
            m_tail = (m_tail + 1) % m_capacity;
            ++m_count;
        }
    }
    m_workAvailable.notify_one();
}

void BackgroundJobQueue::workerLoop()
{
    // Whoever started the thread, a fault in a job is reported by the crash handler.
    platform::SignalStack signalStack;
    reserveSlots(512);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workAvailable.wait(lock, [this] { return m_count > 0 || !m_running; });
            if (!m_running)
                return;
            job = m_items[m_head];
            m_head = (m_head + 1) % m_capacity;
            --m_count;
            // Set under the same lock that lowers m_count; otherwise waitUntilIdle could find
            // nothing queued and nothing running while this job is about to start.
            m_busy = true;
        }
        // A callback that throws must not end the process from the worker thread, nor leave the
        // queue busy for ever (discardAndWait would never return).
        try {
            job.callback(job.argument);
        } catch (const std::exception& error) {
            print_message("Error: %s\n", error.what());
        } catch (...) {
            print_message("Error: Unknown exception!\n");
        }
        // Freed before m_busy is cleared, so the argument is gone when a waiter returns.
        kj::deallocate(job.argument);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

void BackgroundJobQueue::freeQueuedLocked()
{
    while (m_count > 0) {
        const Job& job = m_items[m_head];
        if (job.discard)
            job.discard(job.argument);
        kj::deallocate(job.argument);
        m_head = (m_head + 1) % m_capacity;
        --m_count;
    }
}

void BackgroundJobQueue::discardAndWait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    freeQueuedLocked();
    // The wait releases the mutex, which the worker needs to clear m_busy. Called from a job's
    // callback it would never return, as m_busy stays set until the callback ends.
    m_idle.wait(lock, [this] { return !m_busy; });
}

void BackgroundJobQueue::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_count == 0 && !m_busy) || !m_running; });
}

void BackgroundJobQueue::stop(std::thread& worker)
{
    discardAndWait();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }
    m_workAvailable.notify_all();
    m_idle.notify_all();
    if (worker.joinable())
        worker.join();
}

int32_t BackgroundJobQueue::queuedCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}
