#pragma once
// kj::StealableTask: one piece of work at a time that its owner hands to another thread and later
// waits for. Whichever gets to it first runs it: the other thread, through a ticket, or the wait,
// which runs work not yet begun on the waiting thread itself. So a busy, stopped or missing worker
// never holds the waiter up, and a ticket dropped unrun loses nothing. The state the task and its
// tickets share goes with the last of them: a ticket run or dropped after the task is gone, or
// after newer work was armed, does nothing.
//
//   kj::StealableTask task;
//   task.arm(&sortParticles, &preparation);        // the work, not begun
//   kj::StealableTask::Ticket ticket = task.ticket();
//   // on a worker: kj::StealableTask::run(ticket), or drop(ticket) to let it go
//   task.wait();                                   // finished, there or here
//
// The owner's calls (arm, ticket, wait, valid) come from one thread; run and drop from any.
#include <cstdint>

namespace kj {

class StealableTask {
    struct Cell;

public:
    using Body = void (*)(void* context);

    // What another thread holds of the armed work: run or drop each ticket once.
    class Ticket {
        friend class StealableTask;
        Cell* m_cell = nullptr;
        uint32_t m_generation = 0;
    };

    StealableTask();
    // Waits for armed work (running it here when it has not begun).
    ~StealableTask();
    StealableTask(const StealableTask&) = delete;
    StealableTask& operator=(const StealableTask&) = delete;

    // Arms body(context) as the work; work armed before is waited for first. context must stay
    // valid until the wait returns.
    void arm(Body body, void* context);
    // Work is armed and not yet waited for.
    bool valid() const noexcept;
    // Runs the armed work here unless another thread has begun it, then waits until it has
    // finished; valid() is false afterwards. Returns at once when nothing is armed. An exception
    // of a body run here passes through.
    void wait();

    // A ticket for the armed work.
    Ticket ticket() noexcept;
    // Runs the work unless it has begun, finished or been replaced; then lets the ticket go.
    static void run(Ticket ticket);
    static void drop(Ticket ticket) noexcept;

private:
    static void release(Cell* cell) noexcept;

    Cell* m_cell;
};

} // namespace kj
