#pragma once
// kj::TextureData: a texture's pixels on the CPU side: every mip level of every face in one block,
// faces one after the other and within a face the levels from 0 down, with a table of where each
// level starts. The policy says who owns the block:
//
//   kj::TextureData made(256, 256, 9, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
//   made.levels[0][1]            // level 1 of face 0, 262,144 bytes after made.data
//   kj::TextureData view(w, h, 1, format, TextureDataPolicy::UsePtr, bytes, false);   // bytes outlive view
//
// NoMemory has no payload (data and every level pointer null); CreateMemory allocates it
// uninitialised and CopyFromPtr allocates and copies it (both free it again); UsePtr points at
// the caller's bytes and never frees them. Level w x h of level l is max(1, width >> l) by
// max(1, height >> l) (kj::textureLevelSize gives its bytes).
#include "engine/render/TexFormat.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

enum class TextureDataPolicy : int32_t { NoMemory = 0, CreateMemory = 1, CopyFromPtr = 2, UsePtr = 3, Last = 4 };

namespace kj {

class TextureData {
public:
    static constexpr int32_t kMaxFaces = 6;
    // 4096 x 4096 has 13 levels.
    static constexpr int32_t kMaxMipLevels = 13;

    // Builds the payload and the level table. Throws kj::Exception for mip levels outside 0 to
    // kMaxMipLevels, a payload over 2 GiB, a policy past UsePtr, or no source bytes for
    // CopyFromPtr or UsePtr; std::bad_alloc ("bad allocation") when the payload cannot be had.
    TextureData(int32_t width, int32_t height, int32_t mipLevels, TexFormat format, TextureDataPolicy policy,
                const void* source, bool cube);
    // One level of one face held in block, a block of kj::allocate or kj::allocateAligned of at
    // least the level's bytes, which the data takes over (policy CreateMemory). Throws like the
    // constructor above, and the block then stays the caller's.
    struct AdoptBlock {};
    TextureData(AdoptBlock, int32_t width, int32_t height, TexFormat format, void* block);
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;
    ~TextureData();

    TexFormat format;
    // Of level 0, in pixels.
    int32_t width;
    int32_t height;
    int32_t mipLevels;
    // 6 for a cube, else 1.
    int32_t faces;
    // [face][level]: the level's first byte inside data; null past faces and mipLevels, and
    // everywhere without a payload.
    uint8_t* levels[kMaxFaces][kMaxMipLevels];
    uint8_t* data;
    TextureDataPolicy policy;
};

// Byte size of a whole payload: the levels 0 to mipLevels - 1 of one face, times faces. Zero mip
// levels give 0; a size past INT32_MAX gives INT32_MAX.
int32_t textureDataSize(int32_t faces, int32_t width, int32_t height, int32_t mipLevels, TexFormat format);

} // namespace kj

KJ_DECLARE_ENUM(TextureDataPolicy);
