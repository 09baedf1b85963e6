#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(AlignedMalloc, BlocksAreAlignedWritableAndApart)
{
    struct Case {
        std::size_t size;
        std::size_t alignment;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {16, 16}, {24, 32}, {100, 64}, {4000, 64}, {100, 4096}, {1 << 20, 64}};
    for (const Case& c : cases) {
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 8; ++i) {
            auto* block = static_cast<unsigned char*>(platform::_aligned_malloc(c.size, c.alignment));
            ASSERT_NE(block, nullptr) << c.size << " bytes at " << c.alignment;
            EXPECT_EQ(std::uintptr_t(block) % c.alignment, 0u) << c.size << " bytes at " << c.alignment;
            std::memset(block, 0xA0 + i, c.size);
            blocks.push_back(block);
        }
        for (int i = 0; i < 8; ++i)
            for (std::size_t b = 0; b < c.size; b += 97)
                ASSERT_EQ(blocks[i][b], 0xA0 + i) << "blocks of " << c.size << " bytes overlap";
        for (unsigned char* block : blocks)
            platform::_aligned_free(block);
    }
}

TEST(AlignedMalloc, ImpossibleRequestsGiveNullAndNullFreesNothing)
{
    EXPECT_EQ(platform::_aligned_malloc(SIZE_MAX - 8, 64), nullptr);
    EXPECT_EQ(platform::_aligned_malloc(64, 48), nullptr);
    platform::_aligned_free(nullptr);
}

} // namespace
