#include "platform/Thread.h"

#include <csignal>

#include <pthread.h>
#include <sched.h>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// As the main thread's: large enough for the crash handler's frames. A guard page below it turns
// an overflow of the handler itself into a fault instead of a write into other memory.
constexpr size_t kStackSize = 64 * 1024;

} // namespace

SignalStack::SignalStack() noexcept
{
    long page = ::sysconf(_SC_PAGESIZE);
    size_t guard = page > 0 ? size_t(page) : 4096;
    void* memory = ::mmap(nullptr, guard + kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                          -1, 0);
    if (memory == MAP_FAILED)
        return;
    ::mprotect(memory, guard, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(memory) + guard;
    stack.ss_size = kStackSize;
    stack_t previous = {};
    if (::sigaltstack(&stack, &previous) != 0) {
        ::munmap(memory, guard + kStackSize);
        return;
    }
    m_memory = memory;
    m_size = guard + kStackSize;
    m_previousBase = previous.ss_sp;
    m_previousSize = previous.ss_size;
    m_previousFlags = previous.ss_flags & SS_DISABLE;
}

SignalStack::~SignalStack()
{
    if (!m_memory)
        return;
    stack_t previous = {};
    previous.ss_sp = m_previousBase;
    previous.ss_size = m_previousSize;
    previous.ss_flags = m_previousFlags;
    if (::sigaltstack(&previous, nullptr) != 0) {
        stack_t none = {};
        none.ss_flags = SS_DISABLE;
        ::sigaltstack(&none, nullptr);
    }
    ::munmap(m_memory, m_size);
}

bool markCurrentThreadAsBatchWork() noexcept
{
    sched_param param = {};
    param.sched_priority = 0;
    return ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param) == 0;
}

} // namespace platform
