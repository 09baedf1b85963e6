#include "engine/core/SpinLock.h"

#include <thread>

namespace kj {

void SpinLock::waitUntilFree() const noexcept
{
    // A holder runs for a short while: spin first, then give the core away so that a holder
    // that was preempted gets to run.
    for (int spins = 0; m_locked.load(std::memory_order_relaxed); ++spins) {
        if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

} // namespace kj
