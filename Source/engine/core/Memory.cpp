#include "engine/core/Memory.h"

#include "platform/Memory.h"

#include <cstring>
#include <mutex>
#include <new>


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

void* alignedAlloc64(std::size_t size)
{
    return allocateAligned(size, 64);
}

#if KJ_REPLACE_ALLOCATOR && !defined(__SANITIZE_ADDRESS__)

namespace {

// Classes of pooled blocks: 16 and 32 bytes, then every multiple of 64 up to the largest. A
// class of a multiple of 64 bytes in a chunk aligned to 64 holds blocks aligned to 64; the two
// small ones hold blocks aligned to their size, as allocationAlignment asks.
constexpr int32_t kPoolClasses = 2 + int32_t(kMaxPooledBlockBytes / 64);
// Blocks a thread keeps spare in one class; it hands kTradedBlocks at a time to the shared list
// and takes as many from it.
constexpr int32_t kKeptBlocks = 64;
constexpr int32_t kTradedBlocks = 16;
constexpr std::size_t kChunkBytes = 16 * 1024;

static_assert(kMaxPooledBlockBytes % 64 == 0);

constexpr int32_t poolClassOf(std::size_t size) noexcept
{
    return size <= 16 ? 0 : size <= 32 ? 1 : int32_t((size + 63) / 64) + 1;
}

constexpr std::size_t poolClassBytes(int32_t poolClass) noexcept
{
    return poolClass == 0 ? 16 : poolClass == 1 ? 32 : std::size_t(poolClass - 1) * 64;
}

struct PoolSpares {
    void* head = nullptr;
    int32_t count = 0;

    void push(void* block) noexcept
    {
        std::memcpy(block, &head, sizeof(head));
        head = block;
        ++count;
    }
    void* pop() noexcept
    {
        void* block = head;
        std::memcpy(&head, block, sizeof(head));
        --count;
        return block;
    }
    void moveTo(PoolSpares& to, int32_t n) noexcept
    {
        for (; n > 0 && head; --n)
            to.push(pop());
    }
};

// The spare blocks every thread can take, and the chunks, which live until the process ends.
struct SharedPools {
    std::mutex mutex;
    PoolSpares spare[kPoolClasses];
    void* chunks = nullptr; // each chunk's first 64 bytes hold the link to the previous one
};

SharedPools& sharedPools()
{
    // Made in place, never destroyed: no allocation of its own, and alive past every exit handler.
    alignas(SharedPools) static unsigned char storage[sizeof(SharedPools)];
    static SharedPools* pools = new (storage) SharedPools;
    return *pools;
}

thread_local PoolSpares t_poolSpares[kPoolClasses];

// Where the thread stands: its end not yet registered, registered, or passed.
enum class PoolThreadState : int8_t { Fresh, Registered, Ended };
thread_local PoolThreadState t_poolState = PoolThreadState::Fresh;

// Hands the thread's spare blocks to the shared lists when the thread ends; later releases on
// the thread go to the shared lists directly.
struct PoolThreadEnd {
    PoolThreadEnd() noexcept { t_poolState = PoolThreadState::Registered; }
    ~PoolThreadEnd()
    {
        SharedPools& pools = sharedPools();
        const std::lock_guard<std::mutex> lock(pools.mutex);
        for (int32_t c = 0; c < kPoolClasses; ++c)
            t_poolSpares[c].moveTo(pools.spare[c], t_poolSpares[c].count);
        t_poolState = PoolThreadState::Ended;
    }
};

void registerPoolThreadEnd() noexcept
{
    static thread_local PoolThreadEnd end;
    (void)end;
}

// Fills the thread's spare list of the class from the shared one, which gets a new chunk when
// it is empty. A thread that has ended takes one block at a time. Throws kj::BadAlloc.
[[gnu::noinline]] void refillPool(int32_t poolClass)
{
    if (t_poolState == PoolThreadState::Fresh)
        registerPoolThreadEnd();
    SharedPools& pools = sharedPools();
    const std::lock_guard<std::mutex> lock(pools.mutex);
    PoolSpares& shared = pools.spare[poolClass];
    if (!shared.head) {
        void* raw = platform::_aligned_malloc(kChunkBytes, 64);
        if (!raw)
            throw BadAlloc();
        char* chunk = static_cast<char*>(raw);
        std::memcpy(chunk, &pools.chunks, sizeof(void*));
        pools.chunks = chunk;
        // Handed out in ascending address order, from the first 64 bytes on.
        const std::size_t stride = poolClassBytes(poolClass);
        for (std::size_t i = (kChunkBytes - 64) / stride; i > 0; --i)
            shared.push(chunk + 64 + (i - 1) * stride);
    }
    shared.moveTo(t_poolSpares[poolClass], t_poolState == PoolThreadState::Ended ? 1 : kTradedBlocks);
}

// A release on a thread that has not registered its end, or has ended, or keeps too many.
[[gnu::noinline]] void releasePooledSlowly(void* block, int32_t poolClass) noexcept
{
    if (t_poolState == PoolThreadState::Fresh)
        registerPoolThreadEnd();
    SharedPools& pools = sharedPools();
    const std::lock_guard<std::mutex> lock(pools.mutex);
    if (t_poolState == PoolThreadState::Ended) {
        pools.spare[poolClass].push(block);
        return;
    }
    PoolSpares& spares = t_poolSpares[poolClass];
    spares.push(block);
    if (spares.count > kKeptBlocks)
        spares.moveTo(pools.spare[poolClass], kTradedBlocks);
}

} // namespace

void* takePooledBlock(std::size_t size)
{
    const int32_t poolClass = poolClassOf(size);
    PoolSpares& spares = t_poolSpares[poolClass];
    if (!spares.head) [[unlikely]]
        refillPool(poolClass);
    return spares.pop();
}

void givePooledBlock(void* block, std::size_t size) noexcept
{
    const int32_t poolClass = poolClassOf(size);
    PoolSpares& spares = t_poolSpares[poolClass];
    if (t_poolState != PoolThreadState::Registered || spares.count >= kKeptBlocks) [[unlikely]] {
        releasePooledSlowly(block, poolClass);
        return;
    }
    spares.push(block);
}

void* allocatePooled(std::size_t size)
{
    if (size == 0 || size > kMaxPooledBlockBytes)
        return allocate(size);
    if (t_failAfter >= 0) [[unlikely]] {
        if (t_failAfter-- == 0)
            throw BadAlloc();
    }
    void* block = takePooledBlock(size);
    record(size, allocationAlignment(size));
    return block;
}

void releasePooled(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (size == 0 || size > kMaxPooledBlockBytes) {
        deallocate(block);
        return;
    }
    givePooledBlock(block, size);
}

#else // the sanitizers see every block as an allocation of its own

void* allocatePooled(std::size_t size)
{
    return allocate(size);
}

void releasePooled(void* block, std::size_t size) noexcept
{
    (void)size;
    deallocate(block);
}

void* takePooledBlock(std::size_t size)
{
    return allocate(size);
}

void givePooledBlock(void* block, std::size_t size) noexcept
{
    (void)size;
    deallocate(block);
}

#endif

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
