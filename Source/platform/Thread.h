#pragma once
// Threads the engine starts. Each runs with an alternate signal stack of its own, so that the
// crash handler can report a fault on it (a stack overflow included: the handler cannot run on
// the stack that overflowed); the stack is freed when the thread's body returns.
//
//   std::thread feeder = platform::startThread([this] { runFeeder(); });
#include <cstddef>
#include <thread>
#include <utility>

namespace platform {

// An alternate signal stack for the calling thread while the object lives; the thread's stack
// before it is put back at the end. Without memory for it, the thread keeps the one it had.
class SignalStack {
public:
    SignalStack() noexcept;
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    void* m_memory = nullptr; // guard page and stack
    size_t m_size = 0;
    // The stack that was set before (sigaltstack's base, size and flags).
    void* m_previousBase = nullptr;
    size_t m_previousSize = 0;
    int m_previousFlags = 0;
};

// Marks the calling thread as batch work for the scheduler (SCHED_BATCH): waking it never preempts
// the thread that wakes it, which runs on to the end of its time slice. False, unchanged, where
// the system refuses.
bool markCurrentThreadAsBatchWork() noexcept;

// A std::thread running body with a SignalStack.
template <typename Body>
std::thread startThread(Body&& body)
{
    return std::thread([body = std::forward<Body>(body)]() mutable {
        SignalStack stack;
        body();
    });
}

} // namespace platform
