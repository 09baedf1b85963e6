#include "renderer/RegionId.h"

#include "support/ArchiveSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RegionId, AFieldlessReflectedClass)
{
    const kj::RTTITypeClass* type = kj::typeOf<RegionId>();
    EXPECT_STREQ(type->name, "RegionId");
    EXPECT_EQ(type->parent, nullptr);
    EXPECT_EQ(type->fields().begin(), type->fields().end());
    // Type id and no fields; reading it leaves the coordinates alone.
    const kjtest::Bytes bytes = kjtest::writeValue(RegionId{3, 4});
    EXPECT_EQ(bytes, kjtest::Builder().u32(type->id).u32(0).bytes);
    RegionId back{7, 8};
    kjtest::readValue(bytes, back);
    EXPECT_EQ(back, (RegionId{7, 8}));
}

// The region tables mask the hash by their bucket count: a row, a column and a block of regions
// must each spread over the buckets rather than share a chain.
TEST(RegionId, RowsAndColumnsOfRegionsSpreadOverTheBuckets)
{
    struct Case {
        const char* what;
        int32_t columns, rows, firstX, firstY;
        uint32_t buckets;
        std::size_t atLeast;
    };
    const Case cases[] = {
        {"a row", 64, 1, 0, 5, 64, 32},
        {"a column", 1, 64, 9, 0, 64, 32},
        {"a 64 x 64 grid", 64, 64, 0, 0, 4096, 2048},
        {"negative coordinates", 16, 16, -8, -8, 256, 128},
    };
    for (const Case& c : cases) {
        std::set<uint32_t> used;
        for (int32_t y = 0; y < c.rows; ++y)
            for (int32_t x = 0; x < c.columns; ++x)
                used.insert(hashKey(RegionId{c.firstX + x, c.firstY + y}) & (c.buckets - 1));
        EXPECT_GE(used.size(), c.atLeast) << c.what;
    }
}

} // namespace
