#pragma once
// Cache warming: start loading the line that holds an address, for a read or a write that comes
// soon. The address is never read, so it may lie past the end of an array or in freed memory.
// Written as instructions of their own: GCC drops some __builtin_prefetch calls, those of a
// loop whose addresses run before an array's start or past its end among them.

namespace kj {

[[gnu::always_inline]] inline void prefetch(const void* address) noexcept
{
#if defined(__x86_64__)
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(address, 0);
#endif
}

[[gnu::always_inline]] inline void prefetchForWrite(const void* address) noexcept
{
#if defined(__x86_64__)
    // A processor without the instruction runs it as a no-op.
    asm volatile("prefetchw (%0)" : : "r"(address));
#else
    __builtin_prefetch(address, 1);
#endif
}

} // namespace kj
