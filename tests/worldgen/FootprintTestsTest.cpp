// The footprint's ground test: the nine points, the range bounds, points off the ground.
#include "worldgen/FootprintTests.h"
#include "worldgen/Grid.h"
#include "worldgen/SpawnGround.h"

#include <gtest/gtest.h>

namespace {

// The axes are the world's, so the box covers x - halfX to x + halfX and likewise in y.
kj::OrientedBox boxAt(float x, float y, float halfX, float halfY)
{
    kj::OrientedBox box{};
    box.center = kj::Vector3<float>(x, y, 0.0f);
    box.halfExtents = kj::Vector3<float>(halfX, halfY, 1.0f);
    box.axisX = kj::Vector3<float>(1.0f, 0.0f, 0.0f);
    box.axisY = kj::Vector3<float>(0.0f, 1.0f, 0.0f);
    box.axisZ = kj::Vector3<float>(0.0f, 0.0f, 1.0f);
    return box;
}

TEST(FootprintTests, TheLargestDifferenceOverTheFootprintIsHeldToTheRange)
{
    // 16 x 16 cells of one unit, heights 0 west of x = 8 and 0.5 (times 4: 2 units) east of it.
    FloatGrid heights(16, 16, 0.0f);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 8; x < 16; ++x)
            heights.at(x, y) = 0.5f;
    const SpawnGround ground(&heights, 1.0f, 4.0f);
    struct Case {
        const char* label;
        kj::OrientedBox box;
        kj::Vector2<float> range;
        bool expected;
    };
    // The box across the step spans x = 6 to 10 and meets heights 0 and 2, a difference of 2: too
    // much for a limit of 1, fine for 2.5. The range also has a lower end, so flat ground fails a
    // minimum of 0.5. The box at x = 1 reaches to -1, and a -1 among zeros is more than 0.5 apart.
    // A negative upper end switches the test off before the minimum or the ground matters, so even
    // the box at -50 passes.
    const Case cases[] = {
        {"flat ground", boxAt(3.0f, 8.0f, 1.5f, 1.5f), {0.0f, 0.1f}, true},
        {"flat ground below the least difference", boxAt(3.0f, 8.0f, 1.5f, 1.5f), {0.5f, 3.0f}, false},
        {"across the step", boxAt(8.0f, 8.0f, 2.0f, 2.0f), {0.0f, 1.0f}, false},
        {"across the step, range wide enough", boxAt(8.0f, 8.0f, 2.0f, 2.0f), {0.0f, 2.5f}, true},
        {"a corner off the ground counts -1", boxAt(1.0f, 8.0f, 2.0f, 2.0f), {0.0f, 0.5f}, false},
        {"no upper bound: no test", boxAt(8.0f, 8.0f, 2.0f, 2.0f), {0.0f, -1.0f}, true},
        {"no upper bound even off the ground", boxAt(-50.0f, 8.0f, 2.0f, 2.0f), {5.0f, -1.0f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(footprintHeightDiffInRange(c.range, ground, c.box), c.expected) << c.label;
}

} // namespace
