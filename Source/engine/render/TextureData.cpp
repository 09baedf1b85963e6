/*
 * Builds, measures and frees the single block that holds a texture's pixels. The constructor
 * checks its arguments, obtains or borrows the block according to the policy and then fills the
 * level table by walking it face by face. The size calculation and the table use the same
 * per-level byte function, so the last level ends exactly at the computed size. The policy is
 * kept, since the destructor reads it to decide whether to free the block.
 */
#include "engine/render/TextureData.h"

#include "engine/core/Exception.h"
#include "engine/core/Memory.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflect.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace kj {

namespace {

// A 4 x 4 RGBA texture of 4 bytes per pixel with 3 levels takes 64 + 16 + 4 = 84 bytes a face, 504
// for a cube. The sum is 64-bit so that callers can compare it with INT32_MAX.
int64_t payloadBytes(int32_t faces, int32_t width, int32_t height, int32_t mipLevels, TexFormat format)
{
    // From level 31 on every level is 1 x 1.
    const int32_t distinct = std::min(mipLevels, 31);
    int64_t faceBytes = 0;
    for (int32_t l = 0; l < distinct; ++l)
        faceBytes += detail::textureLevelBytes(textureLevelExtent(width, l), textureLevelExtent(height, l),
                                               format);
    if (mipLevels > distinct)
        faceBytes += int64_t(mipLevels - distinct) * detail::textureLevelBytes(1, 1, format);
    return faceBytes * std::max(faces, 0);
}

} // namespace

int32_t textureDataSize(int32_t faces, int32_t width, int32_t height, int32_t mipLevels, TexFormat format)
{
    const int64_t bytes = payloadBytes(faces, width, height, mipLevels, format);
    return int32_t(std::min<int64_t>(bytes, INT32_MAX));
}

TextureData::TextureData(int32_t width_, int32_t height_, int32_t mipLevels_, TexFormat format_,
                         TextureDataPolicy policy_, const void* source, bool cube)
    : format(format_), width(width_), height(height_), mipLevels(mipLevels_), faces(cube ? 6 : 1), levels{},
      data(nullptr), policy(policy_)
{
    // All checks come before the allocation, because a constructor that throws does not run its
    // destructor and would leak the block. This one also keeps the level index inside the table.
    if (mipLevels < 0 || mipLevels > kMaxMipLevels)
        throw Exception(String::format("texture data of %d mip levels: the level table holds %d", mipLevels,
                                       kMaxMipLevels));
    if (int32_t(policy) < 0 || policy >= TextureDataPolicy::Last)
        throw Exception(String::format("invalid texture data policy %d", int32_t(policy)));
    const int64_t size = payloadBytes(faces, width, height, mipLevels, format);
    if (size > INT32_MAX)
        throw Exception(String::format("texture data of %d x %d, %d levels, %d faces: %lld bytes is too large",
                                       width, height, mipLevels, faces, (long long)size));
    if (!source && (policy == TextureDataPolicy::CopyFromPtr || policy == TextureDataPolicy::UsePtr))
        throw Exception("texture data: no source bytes to copy or use");

    switch (policy) {
    // Returns with data and the zero-initialised level table still null.
    case TextureDataPolicy::NoMemory:
        return;
    case TextureDataPolicy::UsePtr:
        // The const is cast away since data serves all policies; bytes borrowed from constant
        // memory must not be written through it.
        data = static_cast<uint8_t*>(const_cast<void*>(source));
        break;
    case TextureDataPolicy::CreateMemory:
    case TextureDataPolicy::CopyFromPtr:
        data = static_cast<uint8_t*>(allocateAligned(std::size_t(size), 64));
        if (policy == TextureDataPolicy::CopyFromPtr && size > 0)
            std::memcpy(data, source, std::size_t(size));
        break;
    default:
        return;
    }

    int64_t offset = 0;
    for (int32_t face = 0; face < faces; ++face) {
        for (int32_t l = 0; l < mipLevels; ++l) {
            // For 8 x 8 RGBA with 2 levels, a face takes 256 + 64 bytes, so face 1 starts at
            // offset 320.
            levels[face][l] = data + offset;
            offset += detail::textureLevelBytes(textureLevelExtent(width, l), textureLevelExtent(height, l),
                                                format);
        }
    }
}

// Delegates with UsePtr so that the block is neither copied nor allocated anew; a null block is
// refused there.
TextureData::TextureData(AdoptBlock, int32_t width_, int32_t height_, TexFormat format_, void* block)
    : TextureData(width_, height_, 1, format_, TextureDataPolicy::UsePtr, block, false)
{
    // Ownership passes here, after every check has succeeded; until then a throw leaves the block
    // alone.
    policy = TextureDataPolicy::CreateMemory;
}

TextureData::~TextureData()
{
    // Reads the public policy and data as they are now, so changing either after construction
    // changes what is freed.
    if (policy == TextureDataPolicy::CreateMemory || policy == TextureDataPolicy::CopyFromPtr)
        deallocate(data);
    data = nullptr;
}

} // namespace kj

KJ_REGISTER_ENUM(TextureDataPolicy, KJ_ENUM_VALUE(NoMemory), KJ_ENUM_VALUE(CreateMemory), KJ_ENUM_VALUE(CopyFromPtr),
                 KJ_ENUM_VALUE(UsePtr), KJ_ENUM_VALUE(Last));
