#pragma once
// Aligned heap blocks, as the engine allocator expects of the C runtime.
#include <cstddef>

namespace platform {

// Returns a block of at least size bytes aligned to alignment (a power of two), or null.
void* _aligned_malloc(std::size_t size, std::size_t alignment) noexcept;
// Releases a block from _aligned_malloc; null is ignored.
void _aligned_free(void* block) noexcept;
// Hands the whole free pages of the heap back to the system (the heap keeps them otherwise, see
// Memory.cpp): for the end of a large job whose scratch will not be asked for again soon.
void releaseFreePages() noexcept;

} // namespace platform
