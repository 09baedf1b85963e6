#include "simulation/LandscapeLookup.h"

#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(LandscapeLookup, ReadsTheLowByteOfTheCellUnderThePoint)
{
    // 4 x 3 cells of 2 world units; cell (x, y) holds 0x0200 + 10 y + x + 1.
    WorldParams params;
    params.tileScale = 2.0f;
    WorldMap map;
    map.landscape = Grid16(4, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            map.landscape.at(x, y) = uint16_t(0x0200 + 10 * y + x + 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    const struct {
        float x, y;
        int32_t expected; // the low byte, 0 for Unset
    } cases[] = {
        {0.0f, 0.0f, 1},      {1.99f, 1.99f, 1},   {2.0f, 0.0f, 2}, // a boundary belongs to the positive side
        {0.0f, 2.0f, 11},     {7.9f, 5.9f, 24},    {3.0f, 5.0f, 22},
        {-0.001f, 1.0f, 0},   {1.0f, -0.001f, 0},  {8.0f, 1.0f, 0}, // off the grid: Unset
        {1.0f, 6.0f, 0},      {nan, 1.0f, 0},      {1e12f, 1.0f, 0},
        {-1e12f, 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(int32_t(getLandscapeIdAt({c.x, c.y, 55.0f}, params, map)), c.expected);
    }
    // Only the low byte names the landscape.
    map.landscape.at(1, 1) = 0x0203;
    EXPECT_EQ(getLandscapeIdAt({3.0f, 3.0f, 0.0f}, params, map), LandscapeId::Snow);
}

TEST(LandscapeLookup, AMapWithoutAGridIsUnsetEverywhere)
{
    WorldParams params;
    WorldMap map;
    EXPECT_EQ(getLandscapeIdAt({0.5f, 0.5f, 0.0f}, params, map), LandscapeId::Unset);
}

} // namespace
