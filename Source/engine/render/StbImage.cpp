// The one translation unit that holds stb_image's decoder. It allocates on the engine allocator
// (null on failure, never a throw), so a decoded image is a block kj::deallocate frees and can
// be kept without a copy.
#include "engine/core/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

void* stbAllocate(std::size_t size) noexcept
{
    return kj::allocateNoThrow(size, kj::kMaxAllocationAlignment);
}

void* stbReallocate(void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    void* grown = stbAllocate(newSize);
    if (grown && block)
        std::memcpy(grown, block, std::min(oldSize, newSize));
    if (grown)
        kj::deallocate(block);
    return grown;
}

} // namespace

#define STBI_MALLOC(size) stbAllocate(size)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) stbReallocate(block, oldSize, newSize)
#define STBI_FREE(block) kj::deallocate(block)
// Only the formats the game reads: PNG and TGA (its data and the files its tools make), JPEG and
// BMP (which the texture loader looks for). Image.cpp checks each header's claim first.
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
