#pragma once
// kj::SpinLock: a lock for short sections that are rarely contended (a registry read each frame,
// written at load). Taking it free is one atomic exchange, releasing it one store; a waiter spins
// a little, then yields its time slice until the lock is free. Not recursive. It meets the
// standard Lockable requirements, so std::lock_guard and std::unique_lock take it.
#include <atomic>

namespace kj {

class SpinLock {
public:
    constexpr SpinLock() noexcept = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept
    {
        while (m_locked.exchange(true, std::memory_order_acquire)) [[unlikely]]
            waitUntilFree();
    }
    bool try_lock() noexcept
    {
        return !m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    // Returns once the lock was seen free (another thread may take it first).
    void waitUntilFree() const noexcept;

    std::atomic<bool> m_locked{false};
};

} // namespace kj
