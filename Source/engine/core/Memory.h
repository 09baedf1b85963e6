#pragma once
// The engine allocator: every allocation of the program goes through the replaced global
// operator new, which aligns a block to the smallest power of two not below its size,
// clamped to 4..64 bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

namespace kj {

constexpr std::size_t kMinAllocationAlignment = 4;
constexpr std::size_t kMaxAllocationAlignment = 64;

// Alignment the engine allocator asks for a block of size bytes.
constexpr std::size_t allocationAlignment(std::size_t size) noexcept
{
    std::size_t a = std::bit_ceil(size < 1 ? std::size_t(1) : size);
    if (a < kMinAllocationAlignment)
        return kMinAllocationAlignment;
    if (a > kMaxAllocationAlignment)
        return kMaxAllocationAlignment;
    return a;
}

// Thrown when the allocator has no memory left.
class BadAlloc : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

// Allocates size bytes by the engine rule; throws kj::BadAlloc on failure.
void* allocate(std::size_t size);
// Allocates with at least the given power-of-two alignment.
void* allocateAligned(std::size_t size, std::size_t alignment);
// Like allocateAligned with the alignment taken as given, but returns null on failure.
void* allocateNoThrow(std::size_t size, std::size_t alignment) noexcept;
// Releases a block of allocate or allocateAligned; null is ignored.
void deallocate(void* block) noexcept;
// A block aligned to 16 bytes, for the few large objects that need it.
void* alignedAlloc16(std::size_t size);
// A block aligned to 64 bytes (a cache line), released with deallocate.
void* alignedAlloc64(std::size_t size);

// The blocks of kj::Array's storage. Up to kMaxPooledBlockBytes they come from pools of blocks
// of one size each (aligned as allocate aligns them, counted and failed like its allocations):
// each thread keeps the blocks it releases for its next ones, and the threads trade spare blocks
// through shared lists. Larger blocks are allocate's. releasePooled takes the size the block
// was asked for with; any thread may release any block.
constexpr std::size_t kMaxPooledBlockBytes = 1024;
void* allocatePooled(std::size_t size);
void releasePooled(void* block, std::size_t size) noexcept;
// The same pools without the allocation count or injected failures, for the engine's own
// bookkeeping blocks (shared pointers' control blocks); size is from 1 to kMaxPooledBlockBytes.
// Where the pools are off (the sanitizers), these are allocate and deallocate.
void* takePooledBlock(std::size_t size);
void givePooledBlock(void* block, std::size_t size) noexcept;

// Allocations made by the calling thread since it started (tests and benchmarks).
struct AllocationStats {
    uint64_t count = 0;
    uint64_t bytes = 0;
    std::size_t lastSize = 0;
    std::size_t lastAlignment = 0; // 0 where the engine allocator is not in use
};
AllocationStats allocationStats() noexcept;
// True when allocations are counted in this build.
bool allocationCountingAvailable() noexcept;

// Tests: after count more allocations of the calling thread, the next one fails (once). False
// where the engine allocator is not in use (sanitizer builds), and nothing then fails.
bool failAllocationAfter(uint32_t count) noexcept;
void stopFailingAllocations() noexcept;

// Counts the allocations made while it lives, on the calling thread.
class AllocationCounter {
public:
    AllocationCounter() noexcept : m_start(allocationStats()) {}
    uint64_t count() const noexcept { return allocationStats().count - m_start.count; }
    uint64_t bytes() const noexcept { return allocationStats().bytes - m_start.bytes; }

private:
    AllocationStats m_start;
};

} // namespace kj
