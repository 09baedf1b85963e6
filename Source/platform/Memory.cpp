#include "platform/Memory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

constexpr std::size_t kMallocAlignment = 16;

// Raises the alignment to malloc's own; false for an alignment that is no power of two or a size
// that cannot be served.
bool fitRequest(std::size_t size, std::size_t& alignment) noexcept
{
    if (alignment < kMallocAlignment)
        alignment = kMallocAlignment;
    return (alignment & (alignment - 1)) == 0 && size <= SIZE_MAX / 2 - alignment;
}

// A level or a save read frees megabytes and takes them again at once; handing them back to the
// system in between makes every page fault anew. The heap keeps up to 64 MB at its top and maps
// only blocks of 32 MB or more on their own (glibc's own ceilings for its sliding thresholds).
// Every thread allocates from the one heap: an arena of its own per busy thread (the workers,
// the loaders, the physics) kept its freed pages apart, some 25 MB of them in the world.
const bool g_heapTuned = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);
    return true;
}();

} // namespace

#if defined(__SANITIZE_ADDRESS__)

// Under the address sanitizer its own aligned allocation serves, so that it sees each block's
// exact size and catches the first byte past it.
void* _aligned_malloc(std::size_t size, std::size_t alignment) noexcept
{
    if (!fitRequest(size, alignment))
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size ? size : 1) != 0)
        return nullptr;
    return block;
}

void _aligned_free(void* block) noexcept
{
    std::free(block);
}

#else

// glibc's memalign splits a larger chunk and frees the ends, which fragments the heap and costs
// several times a plain malloc. Every block is instead one malloc of size + alignment, with the
// malloc'd address kept in the word before the aligned block, as the C runtime this emulates does.
void* _aligned_malloc(std::size_t size, std::size_t alignment) noexcept
{
    if (!fitRequest(size, alignment))
        return nullptr;
    void* raw = std::malloc(size + alignment);
    if (!raw)
        return nullptr;
    // malloc aligns to 16, so the gap before the aligned block is 16 to alignment bytes: room for
    // the word.
    std::uintptr_t block = (std::uintptr_t(raw) + kMallocAlignment + alignment - 1) & ~std::uintptr_t(alignment - 1);
    static_cast<void**>(reinterpret_cast<void*>(block))[-1] = raw;
    return reinterpret_cast<void*>(block);
}

void _aligned_free(void* block) noexcept
{
    if (block)
        std::free(static_cast<void**>(block)[-1]);
}

#endif

void releaseFreePages() noexcept
{
    malloc_trim(0);
}

} // namespace platform
