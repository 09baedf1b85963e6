// Texture payloads: level sizes per format, the whole payload's size, the level table of 2D,
// cube and block-compressed payloads, who owns the bytes under each policy, and what is refused.
#include "engine/render/TextureData.h"

#include "engine/core/Memory.h"
#include "support/ArchiveSupport.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

using kj::TextureData;

TEST(TextureLevelSize, FollowsEachFormatFamilysRule)
{
    struct Case {
        TexFormat format;
        int32_t w, h;
        int32_t bytes;
    };
    // Rows are not padded: 3 x 3 texels of 2 bytes are 18 bytes. A 5 x 5 BC3 level rounds each
    // side up to 2 blocks, so 4 blocks of 16 bytes make 64, while BC4 blocks take 8 bytes and 8 x
    // 4 gives 16. PVRTC2 at 32 x 8 is 256 texels of 2 bits, or 64 bytes.
    const Case cases[] = {
        {TexFormat::L8, 1, 1, 1},
        {TexFormat::R5G6B5, 3, 3, 18},
        {TexFormat::R8G8B8, 3, 1, 9},
        {TexFormat::R8G8B8A8, 256, 256, 262144},
        {TexFormat::SRGB_R8G8B8A8, 2, 2, 16},
        {TexFormat::Depth16, 4, 2, 16},
        // Tile formats have a smallest tile: 16 x 8 for 2 bits per pixel, 8 x 8 for 4.
        {TexFormat::PVRTC2_RGBA, 16, 8, 32},
        {TexFormat::PVRTC2_RGBA, 1, 1, 32},
        {TexFormat::PVRTC2_RGB, 32, 8, 64},
        {TexFormat::PVRTC4_RGB, 1, 1, 32},
        {TexFormat::PVRTC4_RGBA, 16, 8, 64},
        {TexFormat::ETC1_RGB, 1, 1, 8},
        {TexFormat::ETC1_RGB, 8, 4, 16},
        // Block formats: whole 4 x 4 blocks, at least one.
        {TexFormat::BC3, 1, 1, 16},
        {TexFormat::BC3, 5, 5, 64},
        {TexFormat::SRGB_BC2, 8, 8, 64},
        {TexFormat::BC5_TYPELESS, 4, 12, 48},
        {TexFormat::BC4_UNORM, 8, 4, 16},
        {TexFormat::BC4_SNORM, 2, 2, 8},
    };
    // gtest evaluates the streamed text when a check fails, and texFormatInfo's result is
    // dereferenced there, so a new row needs a format that has an info entry.
    for (const Case& c : cases)
        EXPECT_EQ(kj::textureLevelSize(c.w, c.h, c.format), c.bytes)
            << kj::texFormatInfo(c.format)->name << " " << c.w << "x" << c.h;
}

TEST(TextureLevelSize, AMarkerValueCountsNothingAndSaysSo)
{
    // The capture has to begin before the calls, because the messages are written while they run.
    kjtest::StderrCapture capture;
    EXPECT_EQ(kj::textureLevelSize(4, 4, TexFormat::DontCare), 0);
    // The cast makes a value beyond the named formats. The log reports the raw number, which is
    // also why DontCare shows up as 31.
    EXPECT_EQ(kj::textureLevelSize(4, 4, TexFormat(99)), 0);
    // Taken once into a string, so that both searches look through the same complete log.
    const std::string log = capture.take();
    EXPECT_NE(log.find("invalid texture format 31"), std::string::npos) << log;
    EXPECT_NE(log.find("invalid texture format 99"), std::string::npos) << log;
}

TEST(TextureDataSize, SumsTheLevelsOfEveryFace)
{
    struct Case {
        const char* what;
        int32_t faces, w, h, levels;
        TexFormat format;
        int32_t bytes;
    };
    // The 256 x 256 RGBA chain is 262144 + 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 =
    // 349524 bytes. The 40-level row goes past 31, the highest valid shift count for a 32-bit
    // side, so halving by a plain shift would be undefined there. The last row needs 6442450944
    // bytes, more than an int32_t holds, and gives INT32_MAX instead of a wrapped value.
    const Case cases[] = {
        {"full chain", 1, 256, 256, 9, TexFormat::R8G8B8A8, 349524},
        {"cube", 6, 256, 256, 9, TexFormat::R8G8B8A8, 6 * 349524},
        {"block levels down to 1 x 1 are one block each", 1, 4, 4, 3, TexFormat::BC3, 48},
        {"the short side stops at 1", 1, 8, 2, 4, TexFormat::R8G8B8A8, 64 + 16 + 8 + 4},
        {"tile formats never shrink below their tile", 1, 16, 8, 5, TexFormat::PVRTC2_RGBA, 5 * 32},
        {"no levels", 1, 256, 256, 0, TexFormat::R8G8B8A8, 0},
        {"levels past 1 x 1 repeat it", 1, 1, 1, 40, TexFormat::L8, 40},
        {"past 2 GiB saturates", 6, 16384, 16384, 1, TexFormat::R8G8B8A8, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kj::textureDataSize(c.faces, c.w, c.h, c.levels, c.format), c.bytes) << c.what;
}

// Offsets of every level pointer from the payload's start, face by face; -1 for a null entry.
std::vector<std::vector<int64_t>> levelOffsets(const TextureData& t)
{
    std::vector<std::vector<int64_t>> faces;
    // Walks the whole table and not just the faces and levels the payload was made with, so an
    // entry left non-null beyond them shows up as a wrong offset.
    for (int32_t f = 0; f < TextureData::kMaxFaces; ++f) {
        std::vector<int64_t> levels;
        for (int32_t l = 0; l < TextureData::kMaxMipLevels; ++l)
            levels.push_back(t.levels[f][l] ? t.levels[f][l] - t.data : -1);
        faces.push_back(levels);
    }
    return faces;
}

TEST(TextureData, LevelTableOfTwoDimensionalCubeAndBlockPayloads)
{
    // A row with no levels. It has the table's full width because vectors of different lengths
    // never compare equal.
    const std::vector<int64_t> none(TextureData::kMaxMipLevels, -1);
    {
        TextureData t(256, 256, 9, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
        EXPECT_EQ(t.faces, 1);
        // Each offset is the sum of the levels before it, e.g. level 2 at 262144 + 65536 = 327680.
        // Nine levels are set and the other four of the 13 entries stay null.
        const std::vector<int64_t> chain{0, 262144, 327680, 344064, 348160, 349184, 349440, 349504, 349520, -1, -1, -1, -1};
        const auto offsets = levelOffsets(t);
        EXPECT_EQ(offsets[0], chain);
        for (int f = 1; f < 6; ++f)
            EXPECT_EQ(offsets[size_t(f)], none) << "face " << f;
    }
    {
        TextureData t(256, 256, 9, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, true);
        EXPECT_EQ(t.faces, 6);
        const auto offsets = levelOffsets(t);
        for (int f = 0; f < 6; ++f) {
            // Faces lie one after another, each with its complete chain. The last level starts
            // 349520 bytes into its face and takes 4, which ends exactly where the next face
            // begins.
            EXPECT_EQ(offsets[size_t(f)][0], f * 349524) << "face " << f;
            EXPECT_EQ(offsets[size_t(f)][8], f * 349524 + 349520) << "face " << f;
            EXPECT_EQ(offsets[size_t(f)][9], -1);
        }
    }
    {
        // 8 x 8 BC3: four blocks, then one block for each of 4 x 4, 2 x 2 and 1 x 1.
        TextureData t(8, 8, 4, TexFormat::BC3, TextureDataPolicy::CreateMemory, nullptr, false);
        const std::vector<int64_t> chain{0, 64, 80, 96, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        EXPECT_EQ(levelOffsets(t)[0], chain);
    }
    {
        // A 13-level chain fills the table's row; a non-square 4096 x 16 stops halving at 1.
        TextureData t(4096, 16, 13, TexFormat::L8, TextureDataPolicy::CreateMemory, nullptr, false);
        const auto offsets = levelOffsets(t);
        // The last level's end must be the payload's end, which ties the level table to
        // textureDataSize: a gap or an overlap between levels would break the equality.
        EXPECT_EQ(offsets[0][12] + kj::textureLevelSize(1, 1, TexFormat::L8),
                  kj::textureDataSize(1, 4096, 16, 13, TexFormat::L8));
        // Level 4 is 256 x 1 and takes 256 bytes. From level 5 on the height would shift to 0 and
        // has to be held at 1, or the remaining levels would be empty.
        EXPECT_EQ(offsets[0][5] - offsets[0][4], 256 * 1) << "4096 >> 4 by 16 >> 4";
    }
}

TEST(TextureData, EachPolicyOwnsOrBorrowsTheBytesAsItSays)
{
    // 48 bytes are the three one-block BC3 levels (4 x 4, 2 x 2, 1 x 1) used below. The fill gives
    // 48 different values and starts with 1, so a misplaced copy or the later write of 0 is
    // noticed.
    std::vector<uint8_t> source(48);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + 1);

    {
        // The source holds far fewer bytes than this cube would need, so it must not be read. The
        // dimensions are kept without any bytes behind them, and the level table stays null
        // throughout.
        TextureData t(4096, 4096, 13, TexFormat::R8G8B8A8, TextureDataPolicy::NoMemory, source.data(), true);
        EXPECT_EQ(t.data, nullptr) << "whatever the size";
        const std::vector<int64_t> none(TextureData::kMaxMipLevels, -1);
        for (const auto& face : levelOffsets(t))
            EXPECT_EQ(face, none);
    }
    {
        TextureData t(4, 4, 3, TexFormat::BC3, TextureDataPolicy::CopyFromPtr, source.data(), false);
        ASSERT_NE(t.data, nullptr);
        EXPECT_NE(t.data, source.data());
        // Memory the object allocates itself starts on a 64-byte boundary, here and under
        // CreateMemory below.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.data) % 64, 0u);
        EXPECT_EQ(std::vector<uint8_t>(t.data, t.data + 48), source);
        EXPECT_EQ(t.levels[0][2], t.data + 32);
        t.data[0] = 0;
        EXPECT_EQ(source[0], 1) << "a copy, not the source";
    }
    {
        TextureData t(4, 4, 3, TexFormat::BC3, TextureDataPolicy::CreateMemory, source.data(), false);
        ASSERT_NE(t.data, nullptr);
        EXPECT_NE(t.data, source.data()) << "the given pointer is not used";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.data) % 64, 0u);
        // Touches the last byte of the third block, so a payload allocated too small is caught by
        // a memory checker.
        t.data[47] = 0xAB; // the whole block is ours to write
    }
    {
        // Borrowed bytes on the stack: freeing them at destruction would corrupt the heap.
        uint8_t borrowed[48] = {};
        {
            // The inner scope ends the object's life before the array's, so the check after it
            // also shows that destruction left the borrowed bytes alone.
            TextureData t(4, 4, 3, TexFormat::BC3, TextureDataPolicy::UsePtr, borrowed, false);
            EXPECT_EQ(t.data, borrowed);
            EXPECT_EQ(t.levels[0][1], borrowed + 16);
            t.levels[0][1][0] = 5;
        }
        EXPECT_EQ(borrowed[16], 5) << "writes go to the caller's bytes, which outlive the object";
    }
    {
        // An adopted block is freed with the data (a leak or a double free under the sanitizer).
        auto* block = static_cast<uint8_t*>(kj::allocate(16));
        // This constructor takes no level count or source policy: it describes one face with one
        // level, here 2 x 2 x 4 = 16 bytes, the size of the block. The policy then reads
        // CreateMemory, as for bytes the object allocated itself.
        TextureData t(TextureData::AdoptBlock{}, 2, 2, TexFormat::R8G8B8A8, block);
        EXPECT_EQ(t.data, block);
        EXPECT_EQ(t.levels[0][0], block);
        EXPECT_EQ(t.levels[0][1], nullptr);
        EXPECT_EQ(t.policy, TextureDataPolicy::CreateMemory);
    }
    {
        // Refused: the block stays the caller's.
        auto* block = static_cast<uint8_t*>(kj::allocate(16));
        // 65536 x 65536 x 4 is 17179869184. The message has the exact figure, so the refusal works
        // from a 64-bit size and not from the saturated int32_t one.
        EXPECT_EQ(kjtest::messageOf([&] {
                      TextureData t(TextureData::AdoptBlock{}, 65536, 65536, TexFormat::R8G8B8A8, block);
                  }),
                  "texture data of 65536 x 65536, 1 levels, 1 faces: 17179869184 bytes is too large");
        // The constructor threw, so no destructor ran for the object. Had it freed the block
        // before throwing, this would be a second free.
        kj::deallocate(block);
    }
}

TEST(TextureData, RefusesWhatItCannotHoldBeforeAllocating)
{
    // Gives the row with the bad policy a valid source, so that the policy is the one thing left
    // to refuse.
    uint8_t bytes[16] = {};
    struct Case {
        int32_t w, h, levels;
        TexFormat format;
        TextureDataPolicy policy;
        const void* source;
        bool cube;
        const char* message;
    };
    // The level count is checked even under NoMemory, as the -1 row shows. 8192 x 8192 really has
    // 14 levels down to 1 x 1, one more than a table row. In the cube row a face takes 1073741824
    // + 268435456 bytes, and six of them make 8053063680.
    const Case cases[] = {
        {8192, 8192, 14, TexFormat::L8, TextureDataPolicy::CreateMemory, nullptr, false,
         "texture data of 14 mip levels: the level table holds 13"},
        {4, 4, -1, TexFormat::L8, TextureDataPolicy::NoMemory, nullptr, false,
         "texture data of -1 mip levels: the level table holds 13"},
        {4, 4, 1, TexFormat::L8, TextureDataPolicy::Last, bytes, false, "invalid texture data policy 4"},
        {4, 4, 1, TexFormat::L8, TextureDataPolicy::CopyFromPtr, nullptr, false,
         "texture data: no source bytes to copy or use"},
        {4, 4, 1, TexFormat::L8, TextureDataPolicy::UsePtr, nullptr, false, "texture data: no source bytes to copy or use"},
        {16384, 16384, 2, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, true,
         "texture data of 16384 x 16384, 2 levels, 6 faces: 8053063680 bytes is too large"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kjtest::messageOf([&] { TextureData t(c.w, c.h, c.levels, c.format, c.policy, c.source, c.cube); }),
                  c.message);
}

TEST(TextureData, APayloadThatCannotBeAllocatedThrowsBadAllocation)
{
    // A count of 0 makes the very next engine allocation fail. The call returns false when the
    // failure cannot be injected, and the test then has nothing to check.
    if (!kj::failAllocationAfter(0))
        GTEST_SKIP() << "the engine allocator is not in use in this build";
    // Stays in place if the constructor returns normally, so the comparison at the end fails with
    // a readable text.
    std::string message = "<no exception>";
    try {
        TextureData t(64, 64, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    } catch (const std::bad_alloc& error) {
        message = error.what();
    }
    // Switched off before the check, so that nothing after the payload is refused memory.
    kj::stopFailingAllocations();
    EXPECT_EQ(message, "bad allocation");
}

} // namespace
