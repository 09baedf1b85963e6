/*
 * Lets one piece of work be run at most once, by its owner or by a ticket holder, through a small
 * state machine in a shared heap cell. arm moves the cell from Idle to Armed; whichever of run and
 * wait first turns Armed into Running under the mutex calls the body, and wait then brings
 * Finished back to Idle. The cell counts its holders, so a ticket can outlive the task.
 */
#include "engine/core/StealableTask.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kj {

struct StealableTask::Cell {
    enum class State : uint8_t { Idle, Armed, Running, Finished };

    mutable std::mutex mutex;
    std::condition_variable finished;
    // The task and every ticket not yet run or dropped.
    std::atomic<int32_t> holders{1};
    // Goes up with each arm, so a ticket of earlier work stops matching: one taken at 1 does
    // nothing once arm has made this 2.
    uint32_t generation = 0;
    State state = State::Idle;
    Body body = nullptr;
    void* context = nullptr;

    // Runs the work this thread claimed (the state is Running); it is finished however it ends.
    void runClaimed()
    {
        struct Finish {
            Cell& cell;
            ~Finish()
            {
                {
                    std::lock_guard<std::mutex> lock(cell.mutex);
                    cell.state = State::Finished;
                }
                // The mutex is free by now, yet the cell still exists: the running thread is in
                // the task's wait or has not released its ticket.
                cell.finished.notify_all();
            }
        } finish{*this};
        body(context);
    }
};

StealableTask::StealableTask() : m_cell(new Cell) {}

StealableTask::~StealableTask()
{
    try {
        wait();
    } catch (...) {
        // A destructor has no one to hand the body's failure to.
    }
    release(m_cell);
}

void StealableTask::arm(Body body, void* context)
{
    // No thread may still be using body and context when they are overwritten below.
    wait();
    std::lock_guard<std::mutex> lock(m_cell->mutex);
    ++m_cell->generation;
    m_cell->body = body;
    m_cell->context = context;
    m_cell->state = Cell::State::Armed;
}

bool StealableTask::valid() const noexcept
{
    std::lock_guard<std::mutex> lock(m_cell->mutex);
    return m_cell->state != Cell::State::Idle;
}

void StealableTask::wait()
{
    std::unique_lock<std::mutex> lock(m_cell->mutex);
    if (m_cell->state == Cell::State::Idle)
        return;
    if (m_cell->state == Cell::State::Armed) {
        m_cell->state = Cell::State::Running;
        lock.unlock();
        try {
            m_cell->runClaimed();
        } catch (...) {
            lock.lock();
            m_cell->state = Cell::State::Idle;
            throw;
        }
        lock.lock();
    }
    // After a body run above the state is already Finished, so this blocks only while another
    // thread runs the work.
    m_cell->finished.wait(lock, [this] { return m_cell->state == Cell::State::Finished; });
    m_cell->state = Cell::State::Idle;
}

StealableTask::Ticket StealableTask::ticket() noexcept
{
    m_cell->holders.fetch_add(1, std::memory_order_relaxed);
    Ticket ticket;
    ticket.m_cell = m_cell;
    std::lock_guard<std::mutex> lock(m_cell->mutex);
    ticket.m_generation = m_cell->generation;
    return ticket;
}

void StealableTask::run(Ticket ticket)
{
    Cell* cell = ticket.m_cell;
    if (!cell)
        return;
    // Declared before the lock, so destroyed after it: the mutex must be unlocked before the cell
    // may be deleted.
    struct Release {
        Cell* cell;
        ~Release() { StealableTask::release(cell); }
    } release{cell};
    {
        std::lock_guard<std::mutex> lock(cell->mutex);
        if (cell->state != Cell::State::Armed || cell->generation != ticket.m_generation)
            return;
        cell->state = Cell::State::Running;
    }
    cell->runClaimed();
}

void StealableTask::drop(Ticket ticket) noexcept
{
    if (ticket.m_cell)
        release(ticket.m_cell);
}

void StealableTask::release(Cell* cell) noexcept
{
    if (cell->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete cell;
}

} // namespace kj
