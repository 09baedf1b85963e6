#include "engine/core/Memory.h"

#include "platform/Memory.h"


namespace kj {

namespace {

thread_local AllocationStats t_stats;
thread_local int64_t t_failAfter = -1; // allocations to let through before one fails; -1: none

inline void record(std::size_t size, std::size_t alignment) noexcept
{
    t_stats.count++;
    t_stats.bytes += size;
    t_stats.lastSize = size;
    t_stats.lastAlignment = alignment;
}

} // namespace

AllocationStats allocationStats() noexcept
{
    return t_stats;
}

void* allocateNoThrow(std::size_t size, std::size_t alignment) noexcept
{
#if KJ_REPLACE_ALLOCATOR
    if (t_failAfter >= 0) [[unlikely]] {
        if (t_failAfter-- == 0)
            return nullptr;
    }
    record(size, alignment);
#endif
    return platform::_aligned_malloc(size, alignment);
}

bool failAllocationAfter(uint32_t count) noexcept
{
#if KJ_REPLACE_ALLOCATOR
    t_failAfter = count;
    return true;
#else
    (void)count;
    return false;
#endif
}

void stopFailingAllocations() noexcept
{
    t_failAfter = -1;
}

static void* engineAlloc(std::size_t size, std::size_t alignment)
{
    void* block = allocateNoThrow(size, alignment);
    if (!block)
        throw BadAlloc();
    return block;
}

void* allocate(std::size_t size)
{
    return engineAlloc(size, allocationAlignment(size));
}

void* allocateAligned(std::size_t size, std::size_t alignment)
{
    std::size_t a = allocationAlignment(size);
    return engineAlloc(size, alignment > a ? alignment : a);
}

void deallocate(void* block) noexcept
{
    platform::_aligned_free(block);
}

#if KJ_REPLACE_ALLOCATOR

bool allocationCountingAvailable() noexcept
{
    return true;
}

#else // the sanitizer's allocator serves malloc and operator new; count through its hooks

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

void mallocHook(const volatile void*, std::size_t size)
{
    record(size, 0);
}

void freeHook(const volatile void*) {}

const bool g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;

} // namespace

bool allocationCountingAvailable() noexcept
{
    return g_hooksInstalled;
}

#endif

void* alignedAlloc16(std::size_t size)
{
    return allocateAligned(size, 16);
}

} // namespace kj

#if KJ_REPLACE_ALLOCATOR

// The replaced global allocation functions: every form forwards to the engine allocator.

void* operator new(std::size_t size)
{
    return kj::allocate(size);
}

void* operator new[](std::size_t size)
{
    return kj::allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kj::allocateNoThrow(size, kj::allocationAlignment(size));
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return kj::allocateNoThrow(size, kj::allocationAlignment(size));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return kj::allocateAligned(size, std::size_t(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return kj::allocateAligned(size, std::size_t(alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    std::size_t a = kj::allocationAlignment(size);
    return kj::allocateNoThrow(size, std::size_t(alignment) > a ? std::size_t(alignment) : a);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}

void operator delete(void* block) noexcept { platform::_aligned_free(block); }
void operator delete[](void* block) noexcept { platform::_aligned_free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { platform::_aligned_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { platform::_aligned_free(block); }
void operator delete(void* block, std::size_t) noexcept { platform::_aligned_free(block); }
void operator delete[](void* block, std::size_t) noexcept { platform::_aligned_free(block); }
void operator delete(void* block, std::align_val_t) noexcept { platform::_aligned_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { platform::_aligned_free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { platform::_aligned_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { platform::_aligned_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { platform::_aligned_free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { platform::_aligned_free(block); }

#endif
