#include "platform/Memory.h"

#include <cstdlib>

namespace platform {

void* _aligned_malloc(std::size_t size, std::size_t alignment) noexcept
{
    if (size == 0)
        size = 1;
    // glibc's malloc already aligns to 16 bytes.
    if (alignment <= 16)
        return std::malloc(size);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

void _aligned_free(void* block) noexcept
{
    std::free(block);
}

} // namespace platform
